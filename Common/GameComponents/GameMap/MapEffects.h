#pragma once
// The map's shader effects and the scene's directional light.
// - LayerBlendEffect ("Effects/terrain", "TechLayerBlend"): a patch drawn once per group of three
//   ground layers, blended with the map's noise texture, tinted by the colour map.
// - TerrainShadowGenEffect ("Effects/terrain", "TechShadowGen"): the ground into the shadow map.
// - DecalEffect ("Effects/decals"): the decal batches, one per decal texture.
// - SplineEffect ("Effects/splines"): the modifier meshes (roads, tracks) over the terrain layers,
//   one instance per mesh carrying its texture; draws of one texture share a group.
// - WaterEffect ("Effects/Water", "TechDefault"): the water surface of the visible patches.
// - The map's source of the war-fog parameters (render::WarFogHelper): its size and fog texture.
// - DirLight: the light whose orthographic camera renders the shadow map, fitted to the seen ground.
// Each effect is shared through the renderer's registry; what varies per draw is in its instance, whose
// batch mode is the number of passes it groups (4, or 1 for a decal batch that may share its textures).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/render/Camera.h"
#include "Engine/render/Effect.h"
#include "Engine/render/Texture.h"
#include "Engine/render/WarFogHelper.h"
#include "Foundation/math/Matrix.h"
#include "Foundation/geometry/Box.h"
#include "Foundation/math/Vector.h"
#include "GameComponents/GameMap/WaterDesc.h"

namespace render {

// What every map effect reports alike: its priority, for drawing and for the shadow pass, and its
// registry name as its resource name. Derived names both as static members.
template <class Derived>
class RegisteredEffect : public BasicEffect {
 public:
  using BasicEffect::BasicEffect;
  int GetPriority() const override { return Derived::Priority; }
  int GetInstancedPriority() const override { return Derived::Priority; }
  std::wstring GetResourceName() const override { return Derived::RegistryName; }
};

// The directional light of the scene and its shadow camera (aspect 1, looking along the light).
class DirLight : public Light, public Camera {
 public:
  // The shadow map's side in texels, which the texel density is taken from.
  static constexpr float ShadowMapSide = 2048.0f;
  static constexpr float DepthBias = 0.003f;

  DirLight();
  // The direction normalised (zero when too short), then the axes.
  void SetDirection(const math::vec3& direction);
  // Right and up from the direction; straight up or down takes a tilted reference so the axes exist.
  void UpdateAxes();
  // The light's axes as lines at a point, for debugging.
  virtual void DrawDebug(const math::vec3& position);
  // Places the light camera around the box and hands its matrices to the renderer's shadow state.
  void SetShadowBox(const math::vec3& centre, float width, float height, float depth);
  // Moves a high object's shadow position into the light volume; false when it casts no shadow.
  bool PlaceShadowCaster(math::mat4x4& world, const math::box& local) const;

  math::vec3 Direction{0.0f, -1.0f, 0.0f};
  math::vec3 Up;
  math::vec3 Right;
  ColorValue Third{0.0f, 0.0f, 0.0f, 0.0f};
  float ShadowWidth = 0.0f;
  float ShadowDepth = 0.0f;
  math::vec3 ShadowCentre;
  float TexelDensity = 0.0f;
};

class WaterEffect : public RegisteredEffect<WaterEffect> {
 public:
  static constexpr const wchar_t* RegistryName = L"WaterEffect";
  static constexpr const wchar_t* EffectFile = L"Effects/Water";
  static constexpr int Priority = 500;

  explicit WaterEffect(EffectImplPtr impl);
  int Begin() override;
  void End() override;

  // Loads the three textures (kept only once all exist) and takes the speeds and scales.
  void SetDesc(const WaterDesc& description);
  void SetTime(float seconds) { params_.x = seconds; }

  const TexturePtr& GetBumpTexture() const { return bump_; }
  const math::vec4& GetParams() const { return params_; }
  const math::vec4& GetBumpSpeeds() const { return bumpSpeeds_; }

 private:
  int viewProjection_, lightDir_, lightDiffuse_, lightAmbient_, eyePos_, cubeEnvMap_, bumpTex_, gradientTex_,
      params2_, bumpSpeed_, lightViewProjection_, shadowTextureProjection_, shadowMap_;
  int technique_;
  TexturePtr reflection_, gradient_, bump_;
  math::vec4 bumpSpeeds_;
  math::vec4 params_;
};

class WaterEffectInstance : public EffectInstance {
 public:
  WaterEffectInstance();
  void Apply() override {}
  bool IsCompatible(int, const EffectInstance&) override { return true; }
  int GetBatchMode(int) override { return 4; }
  int PreparePass(int) override { return 0; }
  WaterEffect& Water() const { return static_cast<WaterEffect&>(Effect()); }
};

// A dynamic texture filled level by level: `levels` holds each mip level's texels as tight rows of
// `bytesPerTexel`, level k being (width >> k) x (height >> k) (at least 1). None without a renderer or
// when the renderer cannot make it.
TexturePtr MakeFilledTexture(int format, int width, int height, int bytesPerTexel,
                             const std::vector<std::vector<std::uint8_t>>& levels);

// The water's bump texels from a height image: for each texel the halved differences of its left and
// right, then its upper and lower neighbours, as two signed bytes (pixel format 28), neighbours
// wrapping around the edges. `heights` holds the first byte of each source texel, row by row.
std::vector<std::uint8_t> BumpBytes(const std::vector<std::uint8_t>& heights, int width, int height);

// The water's bump texture: a texture of the source's size in V8U8 (pixel format 28), one level, of
// BumpBytes of the first byte of each source texel as the renderer reads it back (A8R8G8B8). None,
// with a log line, when the source has no texels to read; the source is let go.
TexturePtr MakeBumpTexture(const TexturePtr& source);
// The same of the image file loaded as a texture by name.
TexturePtr MakeBumpTexture(const std::wstring& path);

}  // namespace render

namespace map {

struct TerrainLayer;

class LayerBlendEffect : public render::RegisteredEffect<LayerBlendEffect> {
 public:
  static constexpr const wchar_t* RegistryName = L"LayerBlendEffect";
  static constexpr const wchar_t* EffectFile = L"Effects/terrain";
  static constexpr int Priority = 10;

  explicit LayerBlendEffect(render::EffectImplPtr impl);
  int Begin() override;
  void End() override;

  void SetBlendNoise(const render::TexturePtr& noise, float scale);

  int LayerMatrixParameter(int k) const { return layerMatrix_[k]; }
  int LayerTextureParameter(int k) const { return layerTexture_[k]; }
  int DiffuseMapParameter() const { return diffuseMap_; }
  int ColorMapParameter() const { return colorMap_; }
  int LayersParameter() const { return layers_; }
  const math::vec4& GetParams() const { return params_; }

 private:
  render::WarFogHelper fog_;
  int viewProjection_, lightViewProjection_, shadowTextureProjection_, layers_, lightDir_, lightDiffuse_,
      lightAmbient_, paramsParameter_, diffuseMap_, blendMap_, shadowMap_;
  std::array<int, 3> layerMatrix_;
  std::array<int, 3> layerTexture_;
  int colorMap_;
  int technique_;
  render::TexturePtr noise_;
  math::vec4 params_;
};

// One group of up to three layers of a patch.
class LayerBlendEffectInstance : public render::EffectInstance {
 public:
  LayerBlendEffectInstance();
  void SetLayer(int slot, const TerrainLayer* layer, float value);
  // Stores n and sets the values of the unused slots to 1.
  void SetLayerCount(int n);
  void SetLayerMap(const render::TexturePtr& texture) { layerMap_ = texture; }
  void SetColorMap(const render::TexturePtr& texture) { colorMap_ = texture; }

  void Apply() override;
  bool IsCompatible(int, const render::EffectInstance&) override { return false; }
  int GetBatchMode(int) override { return 4; }
  int PreparePass(int) override {
    Apply();
    return 0;
  }

  LayerBlendEffect& Blend() const { return static_cast<LayerBlendEffect&>(Effect()); }
  int GetLayerCount() const { return count_; }
  const TerrainLayer* GetLayer(int slot) const { return layers_[slot]; }
  const math::vec3& GetValues() const { return values_; }  // For tests.
  const render::TexturePtr& GetLayerMap() const { return layerMap_; }  // For tests.
  const render::TexturePtr& GetColorMap() const { return colorMap_; }  // For tests.

 private:
  std::array<const TerrainLayer*, 3> layers_{};
  int count_ = 0;
  math::vec3 values_{1.0f, 1.0f, 1.0f};
  render::TexturePtr layerMap_;
  render::TexturePtr colorMap_;
};

class TerrainShadowGenEffect : public render::RegisteredEffect<TerrainShadowGenEffect> {
 public:
  static constexpr const wchar_t* RegistryName = L"TerrainShadowGenEffect";
  static constexpr const wchar_t* EffectFile = L"Effects/terrain";
  static constexpr int Priority = 30;

  explicit TerrainShadowGenEffect(render::EffectImplPtr impl);
  int Begin() override;

 private:
  int lightViewProjection_, shadowMap_, technique_;
};

class TerrainShadowGenInstance : public render::EffectInstance {
 public:
  TerrainShadowGenInstance();
  void Apply() override {}
  bool IsCompatible(int, const render::EffectInstance& other) override { return &other == this; }
  int GetBatchMode(int) override { return 4; }
  int PreparePass(int) override { return 0; }
};

// What the decal and spline effects bind alike at Begin: the scene camera's view-projection, the
// shadow state's matrices and map, the light's direction with the depth bias ("vLightDir") and its
// colours as 4-vectors.
struct LitSurfaceParameters {
  explicit LitSurfaceParameters(render::EffectImpl& impl);
  void Bind(render::EffectImpl& impl) const;

  int viewProjection, lightViewProjection, shadowTextureProjection, lightDir, lightDiffuse, lightAmbient, shadowMap;
};

class DecalEffect : public render::RegisteredEffect<DecalEffect> {
 public:
  static constexpr const wchar_t* RegistryName = L"DecalEffect";
  static constexpr const wchar_t* EffectFile = L"Effects/decals";
  static constexpr int Priority = 15;

  explicit DecalEffect(render::EffectImplPtr impl);
  int Begin() override;
  void End() override;

  int BaseTextureParameter() const { return baseTexture_; }
  int BumpTextureParameter() const { return bumpTexture_; }

 private:
  render::WarFogHelper fog_;
  LitSurfaceParameters lit_;
  int baseTexture_, bumpTexture_, eyePos_;
};

// The textures of one decal batch. With `Separate` set a batch never shares its Apply with another.
class DecalEffectInstance : public render::EffectInstance {
 public:
  DecalEffectInstance(const render::TexturePtr& texture, const render::TexturePtr& bump);
  void Apply() override;
  bool IsCompatible(int level, const render::EffectInstance& other) override;
  // Batches of one texture group together; inside the group the draws append (a group asked for at
  // every level would nest without end in the draw queue).
  int GetBatchMode(int level) override { return Separate || level > 0 ? 4 : 1; }
  // Level 0 applies the textures.
  int PreparePass(int level) override;

  bool Separate = false;
  render::TexturePtr Texture;
  render::TexturePtr Bump;
};

// The modifier meshes' effect. Drawn after the terrain layers (priority 10) and before the decals
// (15), which lie on the meshes as on the ground.
class SplineEffect : public render::RegisteredEffect<SplineEffect> {
 public:
  static constexpr const wchar_t* RegistryName = L"SplineEffect";
  static constexpr const wchar_t* EffectFile = L"Effects/splines";
  static constexpr int Priority = 12;

  explicit SplineEffect(render::EffectImplPtr impl);
  // The scene's camera, the light and the shadow state: "matViewProj", "matLightViewProj",
  // "matShadowTexProj", "tShadowMap", "vLightDir" (the direction and the depth bias), "cLightDiffuse",
  // "cLightAmbient", and the war fog.
  int Begin() override;
  void End() override;

  int BaseTextureParameter() const { return baseTexture_; }

 private:
  render::WarFogHelper fog_;
  LitSurfaceParameters lit_;
  int baseTexture_;
};

// What a modifier mesh is drawn with: the shared spline effect (none without a renderer, so that the
// map tools and the simulation read meshes without one) and the mesh's texture, named by its file.
class SplineEffectInstance : public render::EffectInstance {
 public:
  explicit SplineEffectInstance(const std::wstring& textureName);

  const std::wstring& TextureName() const { return textureName_; }
  const render::TexturePtr& GetTexture() const { return texture_; }
  // Draws sort into batches by texture.
  bool Compare(const SplineEffectInstance& other) const { return textureName_ < other.textureName_; }

  // "tBaseTexture".
  void Apply() override;
  // One group per texture; inside it every draw keeps its own mesh.
  bool IsCompatible(int level, const render::EffectInstance& other) override;
  int GetBatchMode(int level) override { return level > 0 ? 4 : 1; }
  int PreparePass(int level) override;

 private:
  std::wstring textureName_;
  render::TexturePtr texture_;
};

}  // namespace map
