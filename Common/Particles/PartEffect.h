#pragma once
// The particle effect ("Effects/newparticles"): camera-facing quads expanded on the GPU. Every vertex
// of a particle carries its centre, colour, image, size and angle plus a corner number, and the vertex
// shader spreads the corner along the camera's right and up vectors, so the CPU writes nothing that
// depends on the camera. One effect is shared through the renderer's registry; each particle buffer
// holds an instance with its texture and blend technique.
#include <string>

#include "Engine/render/Effect.h"
#include "Engine/render/Texture.h"
#include "Engine/render/WarFogHelper.h"
#include "Foundation/math/Vector.h"

namespace partsys {

// The blend of a technique: source and destination factors in the program's blend codes.
struct PartBlend {
  const wchar_t* Name;
  int Source;
  int Destination;
};
// 0 "Replace" (source alpha, inverse source alpha), 1 "Add" (source alpha, one).
constexpr PartBlend PartBlends[] = {{L"Replace", 4, 5}, {L"Add", 4, 1}};
constexpr int PartBlendCount = 2;

class PartEffect : public render::BasicEffect, public render::WarFogHelper {
 public:
  static constexpr const wchar_t* RegistryName = L"PartEffect";
  static constexpr const wchar_t* EffectFile = L"Effects/newparticles";
  static constexpr int Priority = 700;

  // Looks up "matViewProj", "tPartTex", "vParams", "vBillBrdUp" and "vBillBrdRight".
  explicit PartEffect(render::EffectImplPtr impl);
  // Fog off (back on at End), the first technique, the war fog, the camera's vectors and
  // view-projection, the blend of technique 0.
  int Begin() override;
  void End() override;
  void ReleaseInstances() override {}
  int GetPriority() const override { return Priority; }
  int GetInstancedPriority() const override { return Priority; }
  std::wstring GetResourceName() const override { return RegistryName; }

  void SetParameters(const render::TexturePtr& texture, const math::vec4& params);

 private:
  int viewProjection_;
  int texture_;
  int params_;
  int up_;
  int right_;
  bool fogSwitchedOff_ = false;
};

class PartEffectInstance : public render::EffectInstance {
 public:
  // The shared effect, no texture, technique 0.
  PartEffectInstance();

  // The technique's blend as the device's codes, with the shader's constants: (source, destination,
  // 20, 21). A technique outside the table blends as technique 0.
  void SetTechnique(int technique);
  void SetTexture(const render::TexturePtr& texture) { texture_ = texture; }
  int GetTechnique() const { return technique_; }
  const render::TexturePtr& GetTexture() const { return texture_; }
  const math::vec4& GetParams() const { return params_; }

  void Apply() override;
  // Never with itself asked as such; else the same texture resource and the same blend.
  bool IsCompatible(int level, const render::EffectInstance& other) override;
  int GetBatchMode(int level) override { return CommonBatchMode(level); }
  int PreparePass(int level) override;

 private:
  render::TexturePtr texture_;
  int technique_ = 0;
  math::vec4 params_;
};

}  // namespace partsys
