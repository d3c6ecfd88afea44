/*
 * Translates pixel formats, resource types, usage bits, primitives, fog formulas and image-file
 * kinds between the program's numbers and the device's. One table, indexed by PixelFormat id,
 * serves both directions for formats: ToD3DFormat indexes it and FromD3DFormat searches it. The
 * other conversions are switches or a list of bits. Values outside the known ones give a fixed
 * fallback instead of an error, and no state is kept between calls.
 */
#include "Engine/d3dRenderer/d3dFormats.h"

#include "Engine/render/PixelFormat.h"
#include "Platform/Image/Image.h"

namespace render {
namespace d3dRender {

namespace {

// Device formats by PixelFormat id; FormatUnknown where the id has none.
const gfx::Format DeviceFormats[] = {
    gfx::FormatA16B16G16R16, gfx::FormatA8R8G8B8,   gfx::FormatA8B8G8R8,        gfx::FormatX8R8G8B8,
    gfx::FormatX8B8G8R8,     gfx::FormatA2R10G10B10, gfx::FormatA2B10G10R10,     gfx::FormatG16R16,
    gfx::FormatR8G8B8,       gfx::FormatA4R4G4B4,   gfx::FormatX4R4G4B4,        gfx::FormatR5G6B5,
    gfx::FormatX1R5G5B5,     gfx::FormatA1R5G5B5,   gfx::FormatA8R3G3B2,        gfx::FormatR3G3B2,
    gfx::FormatA8P8,         gfx::FormatA8L8,       gfx::FormatL16,             gfx::FormatP8,
    gfx::FormatUnknown,      gfx::FormatL8,         gfx::FormatA4L4,            gfx::FormatQ16W16V16U16,
    gfx::FormatQ8W8V8U8,     gfx::FormatV16U16,     gfx::FormatX8L8V8U8,        gfx::FormatA2W10V10U10,
    gfx::FormatV8U8,         gfx::FormatL6V5U5,     gfx::FormatCxV8U8,          gfx::FormatR16F,
    gfx::FormatG16R16F,      gfx::FormatA16B16G16R16F, gfx::FormatR32F,         gfx::FormatG32R32F,
    gfx::FormatA32B32G32R32F, gfx::FormatD16,       gfx::FormatD24X8,           gfx::FormatD32,
    gfx::FormatD32FLockable, gfx::FormatD15S1,      gfx::FormatD24S8,           gfx::FormatD24X4S4,
    gfx::FormatUnknown,      gfx::FormatD24FS8,     gfx::FormatDXT1,            gfx::FormatDXT2,
    gfx::FormatDXT3,         gfx::FormatDXT4,       gfx::FormatDXT5,            gfx::FormatUnknown,
};
// A row's position is its id, so entries may not be reordered. The assert catches a missing or
// extra entry, but not two that are swapped.
static_assert(sizeof DeviceFormats / sizeof DeviceFormats[0] == FormatUndefined + 1, "one entry per id");

}  // namespace

gfx::Format ToD3DFormat(int pixelFormat) {
  // FormatUndefined itself may pass, since the table has an entry for it.
  if (pixelFormat < 0 || pixelFormat > FormatUndefined) return gfx::FormatUnknown;
  return DeviceFormats[pixelFormat];
}

int FromD3DFormat(gfx::Format format) {
  // This has to come before the search: the table holds FormatUnknown at id 20, so the loop would
  // answer 20 instead of FormatUndefined.
  if (format == gfx::FormatUnknown) return FormatUndefined;
  for (int id = 0; id < FormatUndefined; ++id)
    if (DeviceFormats[id] == format) return id;
  return FormatUndefined;
}

std::wstring GetD3DFormatName(gfx::Format format) { return GetPixelFormatName(FromD3DFormat(format)); }

std::wstring GetResourceTypeName(std::uint32_t type) {
  switch (type) {
    case gfx::ResourceSurface: return L"Surface";
    case gfx::ResourceVolume: return L"Volume";
    case gfx::ResourceTexture: return L"Texture";
    case gfx::ResourceVolumeTexture: return L"VolumeTexture";
    case gfx::ResourceCubeTexture: return L"CubeTexture";
    case gfx::ResourceVertexBuffer: return L"VertexBuffer";
    case gfx::ResourceIndexBuffer: return L"IndexBuffer";
    default: return L"Unknown";
  }
}

std::wstring GetUsageText(std::uint32_t usage) {
  constexpr std::uint32_t DisplacementMap = 0x4000;
  const struct {
    std::uint32_t bit;
    const wchar_t* text;
  } bits[] = {{gfx::UsageDepthStencil, L"DS"}, {gfx::UsageDynamic, L"Dyn"},      {gfx::UsageRenderTarget, L"RT"},
              {gfx::UsageWriteOnly, L"W/O"},   {gfx::UsageAutoGenMipMap, L"AGMM"}, {DisplacementMap, L"DMap"},
              {gfx::UsagePoints, L"Pts"},      {gfx::UsageSoftwareProcessing, L"Soft"}};
  std::wstring text;
  // The order of the array sets the order of the text: depth-stencil with dynamic gives "DS|Dyn".
  // Bits without an entry leave no trace, and a usage of 0 gives an empty text.
  for (const auto& b : bits) {
    if (!(usage & b.bit)) continue;
    if (!text.empty()) text += L'|';
    text += b.text;
  }
  return text;
}

// Direct3D numbers its primitive types from 1, so 0 cannot be mistaken for one of them.
std::uint32_t ToD3DPrimitiveType(int primitive) {
  switch (primitive) {
    case 1: return gfx::PrimitivePointList;
    case 2: return gfx::PrimitiveLineStrip;
    case 3: return gfx::PrimitiveLineList;
    case 4: return gfx::PrimitiveTriangleList;
    default: return 0;
  }
}

std::uint32_t ToD3DFogMode(int formula) {
  switch (formula) {
    case 0: return gfx::FogLinear;
    case 1: return gfx::FogExp;
    case 2: return gfx::FogExp2;
    default: return gfx::FogNone;
  }
}

// Kind 1 has no case of its own and reaches JPEG through the default, as unknown kinds do.
int ToD3DXImageFormat(int fileFormat) {
  switch (fileFormat) {
    case 0: return image::FileBmp;
    case 2: return image::FilePng;
    case 3: return image::FileDds;
    case 4: return image::FileDib;
    case 5: return image::FileHdr;
    case 6: return image::FilePfm;
    default: return image::FileJpg;
  }
}

}  // namespace d3dRender
}  // namespace render
