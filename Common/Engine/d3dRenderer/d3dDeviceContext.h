#pragma once
// What the device resources of the main renderer share with it: the graphics system, the device and
// its capabilities. The renderer fills it when it makes the device and empties it when it goes away,
// so a resource that outlives the renderer finds no device instead of a freed one.
#include <memory>

#include "Platform/Gfx/Device.h"

namespace render {
namespace d3dRender {

struct d3dDeviceContext {
  gfx::Direct3D* d3d = nullptr;  // not held: the renderer holds it
  gfx::Device* device = nullptr;
  gfx::Caps caps;

  // Whether the device accepts the format for the usage and resource type, asked as the renderer
  // asks: default adapter, hardware device, adapter format X8R8G8B8. Returns the device's answer.
  gfx::Result CheckFormat(std::uint32_t usage, gfx::ResourceType type, gfx::Format format) const {
    if (d3d == nullptr) return gfx::ResultInvalidCall;
    return d3d->CheckDeviceFormat(gfx::DefaultAdapter, gfx::DeviceTypeHal, gfx::FormatX8R8G8B8, usage, type, format);
  }
};

using d3dDeviceContextPtr = std::shared_ptr<d3dDeviceContext>;

}  // namespace d3dRender
}  // namespace render
