#include "Engine/d3dEffect/d3dEffect.h"

#include "Engine/d3dRenderer/d3dRenderer.h"

namespace render {
namespace d3dRender {

d3dEffect::d3dEffect(d3dRenderer* renderer) : renderer_(renderer) {}

d3dEffect::~d3dEffect() {
  if (renderer_ != nullptr) renderer_->Unregister(*this);
}

int d3dEffect::Begin() { return 0; }

void d3dEffect::End() {
  if (renderer_ != nullptr) renderer_->SetStateManagerEffect(nullptr);
}

void d3dEffect::SetWorldMatrix(const math::mat4x4& matrix) {
  if (renderer_ == nullptr || renderer_->GetDevice() == nullptr) return;
  gfx::Matrix m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = matrix.m[r][c];
  renderer_->GetDevice()->SetTransform(gfx::TransformWorld, &m);
}

void d3dEffect::OnLostDevice() {}
void d3dEffect::OnResetDevice() {}

}  // namespace d3dRender
}  // namespace render
