#pragma once
// The cross-fade of two screen-space textures the loading screen draws: the picture moves from one
// texture to the other as the coefficient goes from 0 to 1. Shared through the effect registry
// (GetSharedEffect<TextureMorph2DEffect>()).
#include "Engine/render/Effect.h"
#include "Engine/render/Texture.h"

namespace render {

class TextureMorph2DEffect : public BasicEffect {
 public:
  static constexpr const wchar_t* RegistryName = L"TextureMorph2D";
  static constexpr const wchar_t* EffectFile = L"Effects/morphtex_tl";
  static constexpr int Priority = 1300;

  // Looks up "tTextureFrom", "tTextureTo", "vCoeff" and "vInvScreenSize", in this order.
  explicit TextureMorph2DEffect(EffectImplPtr impl);

  // Technique 0, the implementation's Begin, then "vInvScreenSize" from the current viewport.
  int Begin() override;
  int GetPriority() const override { return Priority; }
  std::wstring GetResourceName() const override { return RegistryName; }

  void SetMorph(const TexturePtr& from, const TexturePtr& to, float coefficient);

 private:
  int textureFrom_;
  int textureTo_;
  int coefficient_;
  int invScreenSize_;
};

// One cross-fade's parameters: the picture it comes from, the one it goes to and how far (0 to 1).
// The owner sets the three fields directly before each draw.
class TextureMorph2DEffectInstance : public EffectInstance {
 public:
  // The shared effect: the registered one, else loaded from its file and registered.
  TextureMorph2DEffectInstance();

  void Apply() override;
  // Both textures on the same resources and the same coefficient.
  bool IsCompatible(int level, const EffectInstance& other) override;
  int GetBatchMode(int level) override { return CommonBatchMode(level); }
  int PreparePass(int level) override { return CommonPreparePass(level); }

  TexturePtr From;
  TexturePtr To;
  float Coefficient = 0.0f;
};

}  // namespace render
