/*
 * Connects the GUI's effects to the renderer: the effects choose the technique and set the
 * screen-space parameters, while the instances supply the texture and decide what may share a
 * batch. Instances of one class share a single effect object, so the texture is set on it just
 * before drawing, through PreparePass. HasSameEffect is what a draw buffer asks before it takes
 * another instance's vertices; IsCompatible is a separate, looser test for textured instances.
 */
#include "Gui/GuiEffects.h"

#include <typeinfo>

#include "Engine/render/TextureData.h"
#include "Gui/Window.h"

namespace gui {

namespace {

// Every effect a GUI instance holds is a ScreenEffect of its own class.
int TextureParameter(const render::BasicEffect& effect) {
  // The cast is unchecked, so an effect of any other base must not reach it. An untextured effect
  // would give -1.
  return static_cast<const ScreenEffect&>(effect).GetTextureParameter();
}

std::wstring TextureName(const render::TexturePtr& texture) {
  return texture && texture->GetData() ? texture->GetData()->GetName() : std::wstring();
}

}  // namespace

// ---- effects

ScreenEffect::ScreenEffect(render::EffectImplPtr impl, const wchar_t* name, int priority, bool textured)
    : BasicEffect(std::move(impl)), TLHelper(Impl()), name_(name), priority_(priority) {
  // The argument was already moved into the base, so the lookup has to go through Impl().
  if (textured) textureParameter_ = Impl().GetParameter("tTexture");
}

int ScreenEffect::Begin() {
  Impl().SetTechnique(0);
  SetTLParams(Impl());
  return Impl().Begin();
}

int PatternLineEffect::Begin() {
  Impl().SetTechnique(0);
  const int passes = Impl().Begin();
  SetTLParams(Impl());
  return passes;
}

// ---- vertex colour

VertexColorEffectInstance::VertexColorEffectInstance()
    : EffectInstance(render::GetSharedEffect<VertexColorEffect>()) {}

bool VertexColorEffectInstance::IsCompatible(int, const render::EffectInstance& other) {
  return EffectInstance::HasSameEffect(other);
}

// ---- textured

bool TexturedEffectInstance::IsCompatible(int, const render::EffectInstance& other) {
  if (&other == this) return true;
  const auto* textured = dynamic_cast<const TexturedEffectInstance*>(&other);
  // The effect isn't compared: a TextureEffectInstance and a TextureVColorModEffectInstance on the
  // same texture pass here but fail HasSameEffect.
  return textured != nullptr && render::SameResource(texture_, textured->texture_);
}

int TexturedEffectInstance::PreparePass(int level) {
  if (level != 0) return level;
  Effect().SetTexture(TextureParameter(Effect()), texture_);
  return 0;
}

// Asked for every buffer a textured request walks past: the effect and the class are compared
// before the texture, and without a cross-cast.
bool TexturedEffectInstance::HasSameEffect(const render::EffectInstance& other) const {
  if (&other == this) return true;
  // The exact class match is what makes the static_cast below valid.
  if (&other.Effect() != &Effect() || typeid(other) != typeid(*this)) return false;
  const render::TexturePtr& texture = static_cast<const TexturedEffectInstance&>(other).texture_;
  // Equal pointers, two null ones included, settle it without the resource comparison.
  return texture == texture_ || render::SameResource(texture_, texture);
}

void TexturedEffectInstance::GetName(std::wstring& out) const { out = TextureName(texture_); }

TextureEffectInstance::TextureEffectInstance() : TexturedEffectInstance(render::GetSharedEffect<TextureEffect>()) {}

TextureVColorModEffectInstance::TextureVColorModEffectInstance()
    : TexturedEffectInstance(render::GetSharedEffect<TextureVColorModEffect>()) {}

// ---- pattern lines

PatternLineEffectInstance::PatternLineEffectInstance(const std::wstring& patternFile)
    : EffectInstance(render::GetSharedEffect<PatternLineEffect>()), texture_(new render::Texture(patternFile)) {
  const Size size = Window::GetTextureSize(texture_);
  uScale_ = size.cx > 0 ? 1.0f / static_cast<float>(size.cx) : 0.0f;
  // Turns a pattern row into v. With a texture 64 texels high the scale is 4 / 64 = 0.0625, so row
  // 3 starts at v = 0.1875, which is texel row 12.
  vScale_ = size.cy > 0 ? 4.0f / static_cast<float>(size.cy) : 0.0f;
}

void PatternLineEffectInstance::Apply() {
  Effect().SetTexture(TextureParameter(Effect()), texture_);
}

int PatternLineEffectInstance::PreparePass(int) {
  // The texture is set whatever the level, unlike in the textured instances, which do so at level
  // 0 alone.
  Apply();
  return 0;
}

void PatternLineEffectInstance::GetName(std::wstring& out) const { out = TextureName(texture_); }

}  // namespace gui
