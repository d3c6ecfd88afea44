#pragma once
// The four small effects the GUI draws with, and the per-draw instances the draw buffers hold. Every
// GUI vertex is already in screen pixels: each effect selects technique 0 of its file and sets
// "TLParameters" from the current view, which the file's vertex shader uses to reach clip space.
//
// One effect of each class exists per process while some instance holds it: the first instance loads
// the effect file and enters the effect into the renderer's registry under its name, later instances
// share it from there, and the last one to let go frees it, which takes it out of the registry again.
// A missing effect file or parameter raises from the renderer's loader; nothing is caught here.
//
// A texture without a back-end implementation (not realised, or its file did not load) reads as
// 0 x 0; the pattern instance then gets scales of 0 instead of dividing by 0.
#include <string>

#include "Engine/render/Effect.h"
#include "Engine/render/Texture.h"

namespace gui {

// The screen-space part every GUI effect shares: its registry name, its draw priority (the shadow
// priority is the same) and, for the textured ones, the "tTexture" parameter.
class ScreenEffect : public render::BasicEffect, public render::TLHelper {
 public:
  // Technique 0, "TLParameters" from the renderer, then the implementation's Begin (its pass count).
  int Begin() override;
  int GetPriority() const override { return priority_; }
  std::wstring GetResourceName() const override { return name_; }

  // The "tTexture" parameter; only the textured effects look it up.
  int GetTextureParameter() const { return textureParameter_; }

 protected:
  ScreenEffect(render::EffectImplPtr impl, const wchar_t* name, int priority, bool textured);

 private:
  const wchar_t* name_;
  int priority_;
  int textureParameter_ = -1;
};

// Vertex colour alone: rectangles and outlines.
class VertexColorEffect : public ScreenEffect {
 public:
  static constexpr const wchar_t* RegistryName = L"VCGUI";
  static constexpr const wchar_t* EffectFile = L"Effects/gui_aux";
  static constexpr int Priority = 1900;
  explicit VertexColorEffect(render::EffectImplPtr impl) : ScreenEffect(std::move(impl), RegistryName, Priority, false) {}
};

// The texture alone: pictures, backgrounds, icons.
class TextureEffect : public ScreenEffect {
 public:
  static constexpr const wchar_t* RegistryName = L"TGUI";
  static constexpr const wchar_t* EffectFile = L"Effects/guisimple";
  static constexpr int Priority = 1700;
  explicit TextureEffect(render::EffectImplPtr impl) : ScreenEffect(std::move(impl), RegistryName, Priority, true) {}
};

// The texture modulated by the vertex colour: the masked progress bars.
class TextureVColorModEffect : public ScreenEffect {
 public:
  static constexpr const wchar_t* RegistryName = L"TCMGUI";
  static constexpr const wchar_t* EffectFile = L"Effects/gui_colormod";
  static constexpr int Priority = 1760;
  explicit TextureVColorModEffect(render::EffectImplPtr impl)
      : ScreenEffect(std::move(impl), RegistryName, Priority, true) {}
};

// Pattern lines: a band of the line-pattern texture stretched along a line in the vertex colour.
class PatternLineEffect : public ScreenEffect {
 public:
  static constexpr const wchar_t* RegistryName = L"PLGUI";
  static constexpr const wchar_t* EffectFile = L"Effects/gui_pline";
  static constexpr int Priority = 1950;
  explicit PatternLineEffect(render::EffectImplPtr impl) : ScreenEffect(std::move(impl), RegistryName, Priority, true) {}
  // As the others, except that "TLParameters" is set after the implementation's Begin.
  int Begin() override;
};

// One instance serves every coloured rectangle and outline; any two instances of the effect batch
// together.
class VertexColorEffectInstance : public render::EffectInstance {
 public:
  VertexColorEffectInstance();

  void Apply() override {}
  bool IsCompatible(int level, const render::EffectInstance& other) override;
  int GetBatchMode(int) override { return 4; }
  int PreparePass(int) override { return 0; }
};

// The instances that draw one texture: two of them batch together when their textures are one
// resource. Texture and TextureVColorMod differ only in their effect.
class TexturedEffectInstance : public render::EffectInstance {
 public:
  // Sets "tTexture" to the instance's texture.
  void Apply() override { PreparePass(0); }
  // The same instance, or another textured instance on the same texture resource.
  bool IsCompatible(int level, const render::EffectInstance& other) override;
  // Groups below level 0 keep every draw; level 0 keeps one.
  int GetBatchMode(int level) override { return level != 0 ? 4 : 1; }
  // Level 0 sets "tTexture"; any other level is handed back untouched.
  int PreparePass(int level) override;
  // The same effect and the same texture resource.
  bool HasSameEffect(const render::EffectInstance& other) const override;
  // The texture's name.
  void GetName(std::wstring& out) const override;

  // Most requests draw the texture the instance already has: no count traffic for those.
  void SetTexture(const render::TexturePtr& texture) {
    if (texture_ != texture) texture_ = texture;
  }
  const render::TexturePtr& GetTexture() const { return texture_; }

 protected:
  explicit TexturedEffectInstance(render::BasicEffectPtr effect) : EffectInstance(std::move(effect)) {}

 private:
  render::TexturePtr texture_;
};

class TextureEffectInstance : public TexturedEffectInstance {
 public:
  TextureEffectInstance();
};

class TextureVColorModEffectInstance : public TexturedEffectInstance {
 public:
  TextureVColorModEffectInstance();
};

// The one instance that draws pattern lines. Pattern row i of its texture is the band of 4 texel rows
// starting at 4 i; along a line the pattern repeats once per texture width of screen pixels. Never
// merged with another instance.
class PatternLineEffectInstance : public render::EffectInstance {
 public:
  // Loads the pattern texture by name and takes its scales: u 1 / width, v 4 / height (0 along an
  // axis of size 0).
  explicit PatternLineEffectInstance(const std::wstring& patternFile);

  void Apply() override;
  bool IsCompatible(int, const render::EffectInstance&) override { return false; }
  int GetBatchMode(int) override { return 4; }
  int PreparePass(int) override;
  // The pattern texture's name.
  void GetName(std::wstring& out) const override;

  float GetUScale() const { return uScale_; }
  float GetVScale() const { return vScale_; }
  const render::TexturePtr& GetTexture() const { return texture_; }

 private:
  float uScale_ = 0.0f;
  float vScale_ = 0.0f;
  render::TexturePtr texture_;
};

}  // namespace gui
