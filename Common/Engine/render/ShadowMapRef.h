#pragma once
// The renderer's shadow-map state: the render target the shadow pass draws into, the light's matrices
// that effects sampling shadows bind, and whether the pass is running. The texture is handed out as a
// sampler only outside the pass and as a render target only inside it, so no effect samples the
// target it draws into.
#include "Engine/render/RenderFwd.h"
#include "Foundation/math/Matrix.h"

namespace render {

class ShadowMapRef {
 public:
  ShadowMapRef();
  ~ShadowMapRef();
  ShadowMapRef(const ShadowMapRef&) = delete;
  ShadowMapRef& operator=(const ShadowMapRef&) = delete;

  // The texture for sampling: none while the pass runs or when shadows are off.
  TexturePtr GetTexture() const;
  // The texture as render target: only while the pass runs.
  TexturePtr GetTarget() const;

  // From the light's view and projection: light view-projection = view x projection, shadow texture
  // projection = light view-projection x the adjustment matrix; and the depth bias.
  void Set(const math::mat4x4& view, const math::mat4x4& projection, float depthBias);

  TexturePtr Texture;  // made by the back end
  math::mat4x4 LightViewProjection;
  math::mat4x4 ShadowTextureProjection;
  math::mat4x4 TextureAdjustment;
  float DepthBias = 0.0f;
  bool InPass = false;
  bool Enabled = true;
};

}  // namespace render
