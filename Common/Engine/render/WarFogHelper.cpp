/*
 * Hands a shader the fog texture and inverse map size of one program-wide source, which
 * SetWarFogSource replaces, returning the previous one so that a caller can restore it.
 */
#include "Engine/render/WarFogHelper.h"

#include "Engine/render/Effect.h"
#include "Engine/render/Texture.h"

namespace render {

namespace {

// A raw pointer that nothing here deletes, so a source must outlive its installation.
WarFogSource*& InstalledFogSource() {
  static WarFogSource* source = nullptr;
  return source;
}

}  // namespace

WarFogSource::~WarFogSource() = default;

WarFogSource* SetWarFogSource(WarFogSource* source) {
  WarFogSource* before = InstalledFogSource();
  InstalledFogSource() = source;
  return before;
}

WarFogHelper::WarFogHelper(EffectImpl& impl)
    : invMapSize_(impl.GetParameter("InvMapSize")), fogTexture_(impl.GetParameter("WarFogTexture")) {}

void WarFogHelper::Apply(EffectImpl& impl) const {
  const WarFogSource* source = InstalledFogSource();
  const float size = source != nullptr ? source->GetMapSize() : 0.0f;
  // A map size of 512 gives 1/512; no source or a size of 0 gives 0 and avoids the division.
  impl.SetFloat(invMapSize_, size > 0.0f ? 1.0f / size : 0.0f);
  impl.SetTexture(fogTexture_, source != nullptr ? source->GetFogTexture() : TexturePtr());
}

}  // namespace render
