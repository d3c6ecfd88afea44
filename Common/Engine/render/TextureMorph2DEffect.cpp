/*
 * Drives the shader that fades one texture into another. The effect looks up its parameter handles
 * at construction, Begin sets the technique and screen size, and an instance's Apply pushes its
 * textures and coefficient into the shared effect, which therefore holds the values of the
 * instance applied last.
 */
#include "Engine/render/TextureMorph2DEffect.h"

#include "Engine/render/Renderer.h"
#include "Engine/render/Texture.h"

namespace render {

TextureMorph2DEffect::TextureMorph2DEffect(EffectImplPtr impl)
    : BasicEffect(std::move(impl)),
      textureFrom_(Impl().GetParameter("tTextureFrom")),
      textureTo_(Impl().GetParameter("tTextureTo")),
      coefficient_(Impl().GetParameter("vCoeff")),
      invScreenSize_(Impl().GetParameter("vInvScreenSize")) {}

int TextureMorph2DEffect::Begin() {
  Renderer* renderer = GetRenderer();
  // Without a renderer a default Viewport stands in, so the pass count is still returned.
  const Viewport viewport = renderer != nullptr ? renderer->GetViewport() : Viewport();
  Impl().SetTechnique(0);
  const int passes = Impl().Begin();
  Impl().SetVector(invScreenSize_, MakeTLParams(viewport.Width, viewport.Height));
  return passes;
}

void TextureMorph2DEffect::SetMorph(const TexturePtr& from, const TexturePtr& to, float coefficient) {
  Impl().SetTexture(textureFrom_, from);
  Impl().SetTexture(textureTo_, to);
  Impl().SetFloat(coefficient_, coefficient);
}

TextureMorph2DEffectInstance::TextureMorph2DEffectInstance() : EffectInstance(GetSharedEffect<TextureMorph2DEffect>()) {}

void TextureMorph2DEffectInstance::Apply() {
  // The cast holds because the constructor hands the base the shared TextureMorph2DEffect.
  static_cast<TextureMorph2DEffect&>(Effect()).SetMorph(From, To, Coefficient);
}

bool TextureMorph2DEffectInstance::IsCompatible(int, const EffectInstance& other) {
  const auto* morph = dynamic_cast<const TextureMorph2DEffectInstance*>(&other);
  // The coefficients are compared exactly, so even a tiny difference makes two instances
  // incompatible.
  return morph != nullptr && SameResource(From, morph->From) && SameResource(To, morph->To) &&
         Coefficient == morph->Coefficient;
}

}  // namespace render
