#pragma once
// How each device format lives in OpenGL: internal format, upload format and type, and the swizzle that
// makes sampling answer what the device answers (missing channels read as 1, luminance spread over
// red, green and blue). Texel bytes keep the device's memory layout (ARGB words, so BGRA bytes), so
// locked data goes to OpenGL unchanged.
#include <cstdint>

#include "Platform/Gfx/GfxTypes.h"

namespace gfx {
namespace gl {

struct FormatInfo {
  std::uint32_t internal = 0;  // 0: not supported
  std::uint32_t format = 0;
  std::uint32_t type = 0;
  std::int32_t swizzle[4] = {0, 0, 0, 0};  // 0: identity
  bool compressed = false;
  bool depth = false;
  bool stencil = false;
  bool renderable = false;  // usable as a colour render target
  bool filterable = true;
};

FormatInfo Info(Format format);

// What CheckDeviceFormat answers for a usage and resource type, without a context.
bool Supports(Format format, std::uint32_t usage, ResourceType type);

}  // namespace gl
}  // namespace gfx
