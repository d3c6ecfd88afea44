/*
 * Draws geometry in one colour by writing four effect parameters whose handles are looked up once
 * at construction. Begin sets the camera matrix; colour, world matrix and switch values then come
 * from SetParams, or from an instance through Apply or PreparePass. The instance splits its values
 * by level so that draws alike in colour and switches can share one setup.
 */
#include "Engine/render/ColoringEffect.h"

#include "Engine/render/Camera.h"
#include "Engine/render/Renderer.h"
#include "Foundation/math/Vector.h"

namespace render {

namespace {

math::vec4 Vector(const ColorValue& c) { return math::vec4(c.r, c.g, c.b, c.a); }

}  // namespace

ColoringEffect::ColoringEffect(EffectImplPtr impl)
    : BasicEffect(std::move(impl)),
      world_(Impl().GetParameter("matWorld")),
      viewProjection_(Impl().GetParameter("matViewProj")),
      color_(Impl().GetParameter("vColor")),
      params_(Impl().GetParameter("vParams")) {}

int ColoringEffect::Begin() {
  Impl().SetTechnique(0);
  const int passes = Impl().Begin();
  Renderer* renderer = GetRenderer();
  // Set once per Begin; none of the per-draw setters touch this matrix again.
  if (const Camera* camera = renderer != nullptr ? renderer->GetCamera() : nullptr)
    Impl().SetMatrix(viewProjection_, camera->viewProjection);
  return passes;
}

void ColoringEffect::SetParams(const ColorValue& color, const math::mat4x4& world, float value, bool a, bool b,
                               bool c) {
  Impl().SetVector(color_, Vector(color));
  Impl().SetMatrix(world_, world);
  Impl().SetVector(params_, Vector(ColoringParams(value, a, b, c)));
}

ColorValue ColoringParams(float value, bool a, bool b, bool c) {
  // The third value needs both b and c: (3, false, true, true) gives (3, 1, 1, 0), while c without
  // b gives (3, 0, 0, 0).
  return ColorValue(value, b ? 1.0f : 0.0f, (b && c) ? 1.0f : 0.0f, a ? 1.0f : 0.0f);
}

ColoringEffectInstance::ColoringEffectInstance() : EffectInstance(GetSharedEffect<ColoringEffect>()) {}

ColoringEffectInstance::ColoringEffectInstance(const ColorValue& color, const math::mat4x4& world, float value,
                                               bool a, bool b, bool c)
    : EffectInstance(GetSharedEffect<ColoringEffect>()), Color(color), World(world),
      Params(ColoringParams(value, a, b, c)) {}

ColoringEffect& ColoringEffectInstance::Coloring() const { return static_cast<ColoringEffect&>(Effect()); }

void ColoringEffectInstance::Apply() {
  ColoringEffect& effect = Coloring();
  effect.Impl().SetVector(effect.ColorParameter(), Vector(Color));
  effect.Impl().SetMatrix(effect.WorldParameter(), World);
  effect.Impl().SetVector(effect.ParamsParameter(), Vector(Params));
}

bool ColoringEffectInstance::IsCompatible(int level, const EffectInstance& other) {
  if (level != 0) return false;
  if (&other == this) return true;
  const auto* coloring = dynamic_cast<const ColoringEffectInstance*>(&other);
  // World is not compared, since PreparePass sets it at level 1. Instances with nearly equal
  // Params are drawn with those of the group's first instance.
  return coloring != nullptr && coloring->Color == Color && coloring->Params.IsNear(Params);
}

int ColoringEffectInstance::PreparePass(int level) {
  ColoringEffect& effect = Coloring();
  if (level == 0) {
    effect.Impl().SetVector(effect.ColorParameter(), Vector(Color));
    effect.Impl().SetVector(effect.ParamsParameter(), Vector(Params));
  } else if (level == 1) {
    // Anything added at this level is set per draw; a value set only at level 0 must also be
    // compared in IsCompatible.
    effect.Impl().SetMatrix(effect.WorldParameter(), World);
  }
  return 0;
}

}  // namespace render
