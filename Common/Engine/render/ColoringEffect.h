#pragma once
// The plain effect of the engine: geometry in one colour with a world matrix and four switch values.
// The renderer keeps one default instance for its debug and auxiliary drawing, and every caller that
// draws a coloured mesh uses the same effect, shared through the effect registry under
// "ColoringEffect" (file "Effects/Coloring").
//
// In the draw batch queue, draws of equal colour and switch values share one group whose colour and
// values are set once; each draw sets its own world matrix.
#include "Engine/render/Effect.h"
#include "Engine/render/EffectNames.h"
#include "Engine/render/RenderTypes.h"
#include "Foundation/math/Matrix.h"

namespace render {

class ColoringEffect : public BasicEffect {
 public:
  static constexpr const wchar_t* RegistryName = names::Coloring.registryName;
  static constexpr const wchar_t* EffectFile = names::Coloring.effectFile;
  static constexpr int Priority = 1000;

  // Looks up "matWorld", "matViewProj", "vColor" and "vParams", in this order.
  explicit ColoringEffect(EffectImplPtr impl);

  // Technique 0, the implementation's Begin, then "matViewProj" from the current camera (left as it
  // is without one). Returns the pass count.
  int Begin() override;
  int GetPriority() const override { return Priority; }
  int GetInstancedPriority() const override { return Priority; }
  std::wstring GetResourceName() const override { return RegistryName; }

  // Sets "vColor", "matWorld" and "vParams" = (value, b, b and c, a) at once.
  void SetParams(const ColorValue& color, const math::mat4x4& world, float value, bool a, bool b, bool c);

  int WorldParameter() const { return world_; }
  int ViewProjectionParameter() const { return viewProjection_; }
  int ColorParameter() const { return color_; }
  int ParamsParameter() const { return params_; }

 private:
  int world_;
  int viewProjection_;
  int color_;
  int params_;
};

// The switch values (value, b, b and c, a) as the effect reads them, switches as 0 or 1.
ColorValue ColoringParams(float value, bool a, bool b, bool c);

class ColoringEffectInstance : public EffectInstance {
 public:
  // White, the identity matrix, params (3, 1, 1, 0). Both constructors obtain the shared effect.
  ColoringEffectInstance();
  ColoringEffectInstance(const ColorValue& color, const math::mat4x4& world, float value, bool a, bool b, bool c);

  // "vColor", "matWorld" and "vParams".
  void Apply() override;
  // Only at level 0: the same instance, or an equal colour and params equal within the tolerance.
  bool IsCompatible(int level, const EffectInstance& other) override;
  int GetBatchMode(int level) override { return CommonBatchMode(level); }
  // Level 0: colour and params; level 1: the world matrix.
  int PreparePass(int level) override;

  ColoringEffect& Coloring() const;

  ColorValue Color{1.0f, 1.0f, 1.0f, 1.0f};
  math::mat4x4 World;
  ColorValue Params{3.0f, 1.0f, 1.0f, 0.0f};
};

}  // namespace render
