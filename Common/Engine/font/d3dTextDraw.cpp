#include "Engine/font/d3dTextDraw.h"

namespace render {
namespace d3dRender {

d3dTextDrawImpl::d3dTextDrawImpl(d3dDeviceContextPtr context) : context_(std::move(context)) {
  RecreateDeviceObjects();
}

d3dTextDrawImpl::~d3dTextDrawImpl() = default;

void d3dTextDrawImpl::ReleaseDeviceObjects() { vertices_.reset(); }

void d3dTextDrawImpl::RecreateDeviceObjects() {
  vertices_.reset();
  if (!context_ || context_->device == nullptr) return;
  context_->device->CreateVertexBuffer(BufferBytes, gfx::UsageDynamic | gfx::UsageWriteOnly,
                                       gfx::FvfXyz | gfx::FvfDiffuse | gfx::FvfTex1, gfx::PoolDefault,
                                       vertices_.out());
}

}  // namespace d3dRender
}  // namespace render
