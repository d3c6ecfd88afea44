#pragma once
// The small conversions between the program's enumerations and the device's: pixel formats both
// ways with their names, resource-type and usage texts for the debugger, primitive types, fog modes
// and image-file kinds.
#include <cstdint>
#include <string>

#include "Platform/Gfx/GfxTypes.h"

namespace render {
namespace d3dRender {

// The device format of a PixelFormat id; ids 20, 44, 51 and unknown ones give FormatUnknown.
gfx::Format ToD3DFormat(int pixelFormat);
// The PixelFormat id of a device format; formats the program has no id for give 51.
int FromD3DFormat(gfx::Format format);
// The program's name of a device format.
std::wstring GetD3DFormatName(gfx::Format format);
// "Surface", "Volume", "Texture", "VolumeTexture", "CubeTexture", "VertexBuffer", "IndexBuffer" or
// "Unknown".
std::wstring GetResourceTypeName(std::uint32_t type);
// The usage bits as "DS|Dyn|RT|W/O|AGMM|DMap|Pts|Soft" (those set, in that order).
std::wstring GetUsageText(std::uint32_t usage);
// Program primitives 1 point list, 2 line strip, 3 line list, 4 triangle list; others 0.
std::uint32_t ToD3DPrimitiveType(int primitive);
// Program fog formulas 0 linear, 1 exponential, 2 exponential squared; others none.
std::uint32_t ToD3DFogMode(int formula);
// The program's image-file kinds 0 BMP, 2 PNG, 3 DDS, 4 DIB, 5 HDR, 6 PFM, anything else JPEG, as the
// image services number them (image::FileFormat).
int ToD3DXImageFormat(int fileFormat);

}  // namespace d3dRender
}  // namespace render
