/*
 * Guards the shadow texture by the pass state and derives the matrices for shadow sampling from
 * the light's view and projection.
 */
#include "Engine/render/ShadowMapRef.h"

#include "Engine/render/Texture.h"

namespace render {

ShadowMapRef::ShadowMapRef() = default;
ShadowMapRef::~ShadowMapRef() = default;

TexturePtr ShadowMapRef::GetTexture() const { return InPass || !Enabled ? TexturePtr() : Texture; }

TexturePtr ShadowMapRef::GetTarget() const { return InPass ? Texture : TexturePtr(); }

void ShadowMapRef::Set(const math::mat4x4& view, const math::mat4x4& projection, float depthBias) {
  LightViewProjection = view * projection;
  // Uses TextureAdjustment as it stands now, so that must be set beforehand.
  ShadowTextureProjection = LightViewProjection * TextureAdjustment;
  DepthBias = depthBias;
}

}  // namespace render
