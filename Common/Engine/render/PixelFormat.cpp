/*
 * Answers questions about pixel formats in two ways. Names and texel sizes come from a table
 * indexed directly by format id, reached through the bounds check in Find. The class tests compare
 * ids against ranges of the enum and never touch the table, so a new or moved id means updating
 * the enum, the table and the ranges together.
 */
#include "Engine/render/PixelFormat.h"

namespace render {

namespace {

struct FormatInfo {
  const wchar_t* name;  // null: the id has no name
  int bytesPerPixel;
};

// Row position is the format id: row 1 is FormatA8R8G8B8. The null row holds the place of id 20,
// so that FormatX8 stays at 21.
constexpr FormatInfo Formats[] = {
    {L"A16B16G16R16 (64 bits)", 8},
    {L"A8R8G8B8 (32 bits)", 4},
    {L"A8B8G8R8 (32 bits)", 4},
    {L"X8R8G8B8 (32 bits)", 4},
    {L"X8B8G8R8 (32 bits)", 4},
    {L"A2R10G10B10 (32 bits)", 4},
    {L"A2B10G10R10 (32 bits)", 4},
    {L"G16R16 (32 bits)", 4},
    {L"R8G8B8 (24 bits)", 3},
    {L"A4R4G4B4 (16 bits)", 2},
    {L"X4R4G4B4 (16 bits)", 2},
    {L"R5G6B5 (16 bits)", 2},
    {L"X1R5G5B5 (16 bits)", 2},
    {L"A1R5G5B5 (16 bits)", 2},
    {L"A8R3G3B2 (16 bits)", 2},
    {L"R3G3B2 (8 bits)", 1},
    {L"A8P8 (Indexed 16 bits)", 2},
    {L"A8L8 (16 bits)", 2},
    {L"L16", 2},
    {L"P8 (Indexed 8 bits)", 1},
    {nullptr, 0},
    {L"X8", 1},
    {L"A4L4 (8 bits)", 1},
    {L"Q16W16V16U16 (Bump 64 bits)", 8},
    {L"Q8W8V8U8 (Bump 32 bits)", 4},
    {L"V16U16 (Bump 32 bits)", 4},
    {L"X8L8V8U8 (Bump 32 bits)", 4},
    {L"A2W10V10U10 (Bump 32 bits)", 4},
    {L"V8U8 (Bump 16 bits)", 2},
    {L"L6V5U5 (Bump 16 bits)", 2},
    {L"CxV8U8 (Bump 16 bits)", 2},
    {L"R16 (Floating)", 2},
    {L"G16R16 (Floating 32 bits)", 4},
    {L"A16B16G16R16 (Floating 32 bits)", 8},
    {L"R32 (Floating)", 4},
    {L"G32R32 (Floating 64 bits)", 8},
    {L"A32B32G32R32 (Floating 128 bits)", 16},
    {L"D16(S0)", 2},
    {L"D24(X8)", 4},
    {L"D32(S0)", 4},
    {L"D32(S0) Floating", 4},
    {L"D15(S1)", 2},
    {L"D24(S8)", 4},
    {L"D24(S4)", 4},
    {L"D32(S8)", 5},
    {L"D24(S8) Floating", 4},
    {L"DXT1 (Compressed)", -1},
    {L"DXT2 (Compressed)", -1},
    {L"DXT3 (Compressed)", -1},
    {L"DXT4 (Compressed)", -1},
    {L"DXT5 (Compressed)", -1},
    {L"Undefined Format", -1},
};
constexpr int FormatCount = static_cast<int>(sizeof(Formats) / sizeof(Formats[0]));
// Checks the number of rows, not their order; two swapped rows would still compile.
// FormatRawFileBytes, 52, lies past the table on purpose of this count, so Find gives null for it.
static_assert(FormatCount == FormatUndefined + 1, "one entry per pixel format id");

const FormatInfo* Find(int format) {
  return format >= 0 && format < FormatCount ? &Formats[format] : nullptr;
}

}  // namespace

void GetPixelFormatName(int format, std::wstring& text) {
  // Both an id outside the table and the nameless row end without an assignment, so a caller
  // reusing a string must clear it first.
  const FormatInfo* info = Find(format);
  if (info != nullptr && info->name != nullptr) text = info->name;
}

std::wstring GetPixelFormatName(int format) {
  std::wstring text;
  GetPixelFormatName(format, text);
  return text;
}

// Test the result before computing a size with it: FormatDXT1 gives -1 and FormatRawFileBytes
// gives 0.
int GetBytesPerPixel(int format) {
  const FormatInfo* info = Find(format);
  return info != nullptr ? info->bytesPerPixel : 0;
}

bool IsDepthFormat(int format) { return format >= FormatD16 && format <= FormatD24FS8; }

// A subset of the depth range: ids 37 to 40 are depth formats without stencil.
bool HasStencil(int format) { return format >= FormatD15S1 && format <= FormatD24FS8; }

// The gaps are id 20 and the depth formats. FormatUndefined counts as colour here and is also
// accepted by IsDepthOrUndefinedFormat, so the two tests do not exclude each other.
bool IsColorFormat(int format) {
  return (format >= 0 && format <= FormatP8) || (format >= FormatX8 && format <= FormatA32B32G32R32F) ||
         (format >= FormatDXT1 && format <= FormatUndefined);
}

bool IsDepthOrUndefinedFormat(int format) { return IsDepthFormat(format) || format == FormatUndefined; }

}  // namespace render
