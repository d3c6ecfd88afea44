#pragma once
// The program's own pixel-format ids, used in texture descriptions, mip levels, view parameters and
// archives, with their names, byte sizes and classes. Back ends translate them to their own formats.
#include <string>

namespace render {

enum PixelFormat {
  FormatA16B16G16R16 = 0,
  FormatA8R8G8B8 = 1,
  FormatA8B8G8R8 = 2,
  FormatX8R8G8B8 = 3,
  FormatX8B8G8R8 = 4,
  FormatA2R10G10B10 = 5,
  FormatA2B10G10R10 = 6,
  FormatG16R16 = 7,
  FormatR8G8B8 = 8,
  FormatA4R4G4B4 = 9,
  FormatX4R4G4B4 = 10,
  FormatR5G6B5 = 11,
  FormatX1R5G5B5 = 12,
  FormatA1R5G5B5 = 13,
  FormatA8R3G3B2 = 14,
  FormatR3G3B2 = 15,
  FormatA8P8 = 16,
  FormatA8L8 = 17,
  FormatL16 = 18,
  FormatP8 = 19,
  FormatUnused20 = 20,  // no text, no size
  FormatX8 = 21,
  FormatA4L4 = 22,
  FormatQ16W16V16U16 = 23,
  FormatQ8W8V8U8 = 24,
  FormatV16U16 = 25,
  FormatX8L8V8U8 = 26,
  FormatA2W10V10U10 = 27,
  FormatV8U8 = 28,
  FormatL6V5U5 = 29,
  FormatCxV8U8 = 30,
  FormatR16F = 31,
  FormatG16R16F = 32,
  FormatA16B16G16R16F = 33,
  FormatR32F = 34,
  FormatG32R32F = 35,
  FormatA32B32G32R32F = 36,
  FormatD16 = 37,
  FormatD24X8 = 38,
  FormatD32 = 39,
  FormatD32F = 40,
  FormatD15S1 = 41,
  FormatD24S8 = 42,
  FormatD24X4S4 = 43,
  FormatD32S8 = 44,
  FormatD24FS8 = 45,
  FormatDXT1 = 46,
  FormatDXT2 = 47,
  FormatDXT3 = 48,
  FormatDXT4 = 49,
  FormatDXT5 = 50,
  FormatUndefined = 51,
  // Not a pixel format: the texels of a texture that holds a whole image file as raw bytes.
  FormatRawFileBytes = 52,
};

// Assigns the format's name to text; id 20 and ids outside 0..51 leave text as it was.
void GetPixelFormatName(int format, std::wstring& text);
// The name, or the empty text where the form above leaves its string unchanged.
std::wstring GetPixelFormatName(int format);
// Bytes per texel: -1 for block-compressed and undefined formats, 0 for id 20 and unknown ids.
int GetBytesPerPixel(int format);

bool IsDepthFormat(int format);             // 37 to 45
bool HasStencil(int format);                // 41 to 45
bool IsColorFormat(int format);             // 0 to 19, 21 to 36, 46 to 51
bool IsDepthOrUndefinedFormat(int format);  // 37 to 45 and 51

}  // namespace render
