/*
 * Carries the camera, war fog and blend settings to the particle shader. PartEffect::Begin sets
 * what the particles have in common; each PartEffectInstance then supplies its own texture and
 * blend through Apply, which PreparePass calls at level 0. An instance's technique number selects
 * no technique of the effect: BlendParams turns it into the vector for "vParams". Begin and End
 * must be paired, since End restores the fog that Begin switched off.
 */
#include "Particles/PartEffect.h"

#include "Engine/render/Camera.h"
#include "Engine/render/Renderer.h"
#include "Foundation/math/Scalar.h"

namespace partsys {

namespace {

math::vec4 BlendParams(int technique) {
  const PartBlend& blend = PartBlends[technique >= 0 && technique < PartBlendCount ? technique : 0];
  const render::Renderer* renderer = render::GetRenderer();
  // Without a renderer a code simply maps to code + 1, so technique 1 with its factors 4 and 1
  // gives (5, 2, 20, 21).
  const auto device = [renderer](int code) { return renderer != nullptr ? renderer->ToBlendFactor(code) : code + 1; };
  return {static_cast<float>(device(blend.Source)), static_cast<float>(device(blend.Destination)), 20.0f, 21.0f};
}

}  // namespace

// BasicEffect has to be the first base: it takes over impl, and the initializers after it reach
// the effect through Impl().
PartEffect::PartEffect(render::EffectImplPtr impl)
    : BasicEffect(std::move(impl)),
      WarFogHelper(Impl()),
      viewProjection_(Impl().GetParameter("matViewProj")),
      texture_(Impl().GetParameter("tPartTex")),
      params_(Impl().GetParameter("vParams")),
      up_(Impl().GetParameter("vBillBrdUp")),
      right_(Impl().GetParameter("vBillBrdRight")) {}

int PartEffect::Begin() {
  render::Renderer* renderer = render::GetRenderer();
  // Remembered so that End turns on only fog that was on before.
  fogSwitchedOff_ = renderer != nullptr && renderer->IsFogEnabled();
  if (fogSwitchedOff_) renderer->EnableFog(false);
  render::EffectImpl& impl = Impl();
  impl.SetTechnique(0);
  // Set before the passes begin, so that the first pass already sees them.
  WarFogHelper::Apply(impl);
  if (const render::Camera* camera = renderer != nullptr ? renderer->GetCamera() : nullptr) {
    impl.SetVector(up_, math::vec4(camera->up, 0.0f));
    impl.SetVector(right_, math::vec4(camera->right, 0.0f));
    impl.SetMatrix(viewProjection_, camera->viewProjection);
  }
  impl.SetVector(params_, BlendParams(0));
  return impl.Begin();
}

void PartEffect::End() {
  if (fogSwitchedOff_) {
    if (render::Renderer* renderer = render::GetRenderer()) renderer->EnableFog(true);
    fogSwitchedOff_ = false;
  }
  Impl().End();
}

void PartEffect::SetParameters(const render::TexturePtr& texture, const math::vec4& params) {
  SetTexture(texture_, texture);
  Impl().SetVector(params_, params);
}

PartEffectInstance::PartEffectInstance() : EffectInstance(render::GetSharedEffect<PartEffect>()) { SetTechnique(0); }

void PartEffectInstance::SetTechnique(int technique) {
  technique_ = technique;
  params_ = BlendParams(technique);
}

void PartEffectInstance::Apply() { static_cast<PartEffect&>(Effect()).SetParameters(texture_, params_); }

bool PartEffectInstance::IsCompatible(int, const render::EffectInstance& other) {
  const auto* theirs = dynamic_cast<const PartEffectInstance*>(&other);
  if (theirs == nullptr) return false;
  // The blends are compared, not the technique numbers. Techniques 0 and 7 both blend as entry 0
  // and are compatible here, though PartBuffer::Accepts, which compares the numbers, keeps them in
  // separate buffers.
  const math::vec4& p = theirs->params_;
  return render::SameResource(texture_, theirs->texture_) && math::Equals(params_.x, p.x) &&
         math::Equals(params_.y, p.y) && math::Equals(params_.z, p.z) && math::Equals(params_.w, p.w);
}

int PartEffectInstance::PreparePass(int level) {
  if (level == 0) Apply();
  return 0;
}

}  // namespace partsys
