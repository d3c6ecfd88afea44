/*
 * Pairs a texture's neutral data with the implementation made by the global renderer. The loading
 * methods first choose a data object and then force RealizeWith, which picks the renderer call by
 * the kind of data. They catch TextureError and drop the implementation, while Realize, RealizeEx
 * and EnsureRealized let it pass to the caller.
 */
#include "Engine/render/Texture.h"

#include "Engine/render/Renderer.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureError.h"
#include "Engine/render/TextureImpl.h"
#include "Foundation/poly/PolyContext.h"

namespace render {

Texture::Texture() : data_(GetDefaultTextureData()) {}

Texture::Texture(const std::wstring& name, bool skip) : data_(GetDefaultTextureData()) {
  if (!name.empty()) Load(name, skip);
}

Texture::Texture(const std::wstring& name, const poly::PolyContext& context, bool skip)
    : data_(GetDefaultTextureData()) {
  if (!name.empty()) LoadEx(name, context, skip);
}

Texture::Texture(const TextureDesc& description) : data_(GetDefaultTextureData()) { CreateFromDesc(description); }

Texture::~Texture() = default;

void Texture::Load(const std::wstring& name, bool skip) {
  try {
    // Skipping takes the same path as a failed load: the catch clears the implementation, and the
    // data stays as it was.
    if (skip) throw TextureError(COMMON_HERE, GenericFailureResult, TextureLoadingSkipped);
    // Stored before realising, so a failed load still keeps the data with its name.
    data_ = new _StaticTextureData(name);
    Realize(true);
  } catch (const TextureError&) {
    impl_.reset();
  }
}

void Texture::LoadEx(const std::wstring& name, const poly::PolyContext& context, bool skip) {
  try {
    if (skip) throw TextureError(COMMON_HERE, GenericFailureResult, TextureLoadingSkipped);
    data_ = new _StaticTextureData(name);
    RealizeEx(context, true);
  } catch (const TextureError&) {
    impl_.reset();
  }
}

void Texture::CreateFromDesc(const TextureDesc& description) {
  try {
    switch (description.Usage) {
      case UsageStatic: data_ = new _StaticTextureData(description); break;
      case UsageDynamic: data_ = new _DynamicTextureData(description); break;
      case UsageRenderTarget:
      case UsageShadowMap: data_ = new _RenderTargetData(description); break;
      default:
        // The data is dropped before the throw, so the texture does not keep data from an earlier
        // description.
        data_.reset();
        throw TextureError(COMMON_HERE, GenericFailureResult, TextureUsageNotCreatable);
    }
    Realize(true);
  } catch (const TextureError&) {
    impl_.reset();
  }
}

TextureImplPtr Texture::Realize(bool force) { return RealizeWith(nullptr, force); }

TextureImplPtr Texture::RealizeEx(const poly::PolyContext& context, bool force) { return RealizeWith(&context, force); }

void Texture::EnsureRealized() {
  if (!impl_) RealizeWith(nullptr, false);
}

TextureImplPtr Texture::RealizeWith(const poly::PolyContext* context, bool force) {
  if (impl_ && !force) return impl_;
  Renderer* renderer = GetRenderer();
  // Without data or a renderer, even a forced call keeps and returns the present implementation.
  if (!data_ || renderer == nullptr) return impl_;
  TextureImplPtr made;
  if (data_->IsStatic()) {
    const std::wstring name = data_->GetName();
    // Unnamed static data is built from its description, and named data from its file. The context
    // matters only for the named case.
    if (name.empty()) {
      const TextureDesc description = data_->GetDesc();
      // A proxy description asks nothing of the renderer, so made stays empty.
      if (description.Type != TextureProxy) renderer->CreateTextureImpl(made, description, data_);
    } else if (context != nullptr) {
      renderer->CreateTextureImplFrom(made, name, *context, data_);
    } else {
      renderer->CreateTextureImplShared(made, name, data_);
    }
  } else if (data_->IsDynamic()) {
    const TextureDesc description = data_->GetDesc();
    if (description.Type != TextureProxy) renderer->CreateTextureImpl(made, description, data_);
  } else if (data_->IsRenderTarget() || data_->IsShadowMap()) {
    renderer->CreateTextureImpl(made, data_->GetDesc(), data_);
  }
  // Assigned even when nothing was made, so a forced call can leave the texture without an
  // implementation. If the renderer throws, this line is not reached and the old one stays until a
  // caller's catch resets it.
  impl_ = made;
  if (impl_) {
    // The implementation may supply its own data object, which then replaces the one it was made
    // from.
    TextureDataPtr own;
    impl_->GetData(own);
    if (own) data_ = own;
  }
  return impl_;
}

bool SameResource(const TexturePtr& a, const TexturePtr& b) {
  if (a == b) return true;
  // The implementation must exist, so two different unrealised textures do not count as the same
  // resource.
  return a && b && a->GetImpl() && a->GetImpl() == b->GetImpl();
}

}  // namespace render
