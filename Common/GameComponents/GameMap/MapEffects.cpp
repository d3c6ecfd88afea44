/*
 * Feeds the map's shaders with camera, light, shadow and fog values, and places the light camera
 * that the shadow values come from. An effect object is shared: its Begin picks a technique,
 * starts the effect and then sets the scene-wide parameters, while a light instance object sets
 * what differs per draw through Apply. DirLight::SetShadowBox hands its matrices to the renderer's
 * shadow state, which Begin reads, so it has to run before the effects that should see the new
 * light. A separate chain makes the water's bump texture by reading an image back, differencing
 * neighbouring heights and filling a new texture.
 */
#include "GameComponents/GameMap/MapEffects.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Engine/render/PixelFormat.h"
#include "Engine/render/Renderer.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureImpl.h"
#include "Engine/render/ShadowMapRef.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameMap/TerrainMap.h"

namespace render {

namespace {

math::vec3 MapEffectVec3(const ColorValue& c) { return math::vec3(c.r, c.g, c.b); }
math::vec4 MapEffectVec4(const ColorValue& c) { return math::vec4(c.r, c.g, c.b, c.a); }

// The light the renderer shadows with, when it is ours.
const DirLight* MapSceneLight(Renderer& renderer) { return dynamic_cast<const DirLight*>(renderer.GetLightCamera()); }

// The values every map effect binds alike at Begin: the scene camera's view-projection and the shadow
// state's matrices and texture (none while the shadow pass runs or with shadows off).
struct MapSceneBindings {
  // These are parameter handles from GetParameter. Callers fill the struct by position and the
  // four have one type, so a changed order here would still compile and bind matrices to the wrong
  // parameters.
  int viewProjection;
  int lightViewProjection;
  int shadowTextureProjection;
  int shadowMap;

  void Bind(EffectImpl& impl, Renderer& renderer) const {
    // Without a scene camera the matrix parameter is left as it was; the shadow values are set
    // either way.
    if (const Camera* camera = renderer.GetCamera()) impl.SetMatrix(viewProjection, camera->viewProjection);
    const ShadowMapRef& shadow = renderer.GetShadowMap();
    impl.SetMatrix(lightViewProjection, shadow.LightViewProjection);
    impl.SetMatrix(shadowTextureProjection, shadow.ShadowTextureProjection);
    impl.SetTexture(shadowMap, shadow.GetTexture());
  }
};

}  // namespace

// ---- War fog -------------------------------------------------------------------------------------

namespace {

// The map's size and its visibility map's fog texture, for every effect that hides what the player
// cannot see.
class MapWarFogSource final : public WarFogSource {
 public:
  float GetMapSize() const override { return map::MapInfoData::Instance().MapSize; }
  TexturePtr GetFogTexture() const override { return map::GameMap::Instance().GetVisibilityMap().GetFogTexture(); }
};

// Must stay above the flag: objects in one source file are initialised in order of definition, so
// the source is constructed before its address is handed over. The flag's comma expression exists
// to make that call run during static initialisation.
MapWarFogSource g_mapWarFog;
// The map library installs its source as it is loaded; the renderer reaches the map through it only.
const bool g_mapWarFogInstalled = (SetWarFogSource(&g_mapWarFog), true);

}  // namespace

// ---- Directional light ---------------------------------------------------------------------------

DirLight::DirLight()
    : Light(ColorValue(0.5f, 0.5f, 0.5f, 0.0f), ColorValue(0.75f, 0.75f, 0.75f, 0.0f), ColorValue()) {
  // The light starts pointing straight down. Going through SetDirection also fills Right and Up,
  // which the field initialisers leave to it.
  SetAspect(1.0f);
  SetDirection(math::vec3(0.0f, -1.0f, 0.0f));
}

void DirLight::SetDirection(const math::vec3& direction) {
  const float length = direction.Length();
  // The length test keeps a near-zero vector from being divided by its own length. For example (0,
  // -2, 0) has length 2 and is scaled by 0.5 to (0, -1, 0).
  Direction = length <= math::Epsilon ? math::vec3() : direction * (1.0f / length);
  UpdateAxes();
}

void DirLight::UpdateAxes() {
  const float g = math::Dot(Direction, math::AxisY);
  math::vec3 reference = math::AxisY;
  // A vertical direction is parallel to the Y axis and their cross product would vanish, so the
  // reference is tilted by 45 degrees along Z. Straight down gives g = -1 and a reference along
  // (0, 1, -1), from which Right becomes (-1, 0, 0) and Up (0, 0, -1).
  if (std::fabs(std::fabs(g) - 1.0f) <= math::Epsilon)
    reference = math::Normalize(math::AxisY + math::vec3(0.0f, 0.0f, 1.0f) * g);
  Right = math::Normalize(math::Cross(reference, Direction));
  Up = math::Normalize(math::Cross(Direction, Right));
  changed = true;
}

void DirLight::DrawDebug(const math::vec3& position) {
  Renderer* renderer = GetRenderer();
  if (renderer == nullptr) return;
  // Starting six units against the light makes the red direction line end exactly at the given
  // position. The green line is Up and the blue one is Right, both drawn from the far end.
  const math::vec3 start = position - Direction * 6.0f;
  const math::mat4x4 identity;
  renderer->DrawLine(start, start + Direction * 6.0f, ColorValue(1.0f, 0.0f, 0.0f, 1.0f), identity);
  renderer->DrawLine(start, start + Up * 3.0f, ColorValue(0.0f, 1.0f, 0.0f, 1.0f), identity);
  renderer->DrawLine(start, start + Right * 3.0f, ColorValue(0.0f, 0.0f, 1.0f, 1.0f), identity);
}

// The box is measured along the light's axes: width along Right, height along Up and depth along
// Direction. The height must be above zero, as it divides both the aspect and the density; a
// height of 64 gives 2048 / 64 = 32 texels per unit.
void DirLight::SetShadowBox(const math::vec3& centre, float width, float height, float depth) {
  ShadowDepth = depth;
  ShadowWidth = width;
  ShadowCentre = centre;
  TexelDensity = ShadowMapSide / height;
  SetAspect(width / height);
  SetOrthographic(height, 1.0f, depth + 1.0f);
  // The axes are the light's own, so the view is built from them as they are.
  eye = centre - Direction * (depth * 0.5f + 1.0f);
  dir = Direction;
  up = Up;
  right = Right;
  UpdateView();
  frustrum::Set(eye, dir, up, right);
  changed = true;
  // Comes last because view and projection must both be final when they are handed over. Without a
  // renderer only the light's own camera is updated.
  if (Renderer* renderer = GetRenderer()) renderer->GetShadowMap().Set(view, projection, DepthBias);
}

bool DirLight::PlaceShadowCaster(math::mat4x4& world, const math::box& local) const {
  // The length of the half extents is the radius of a sphere around the box, which holds for any
  // rotation. Stepping back by it starts the ray at the side of the object that faces the light.
  const float r = local.half.Length();
  math::vec3 position = world.GetTranslation() - Direction * r;
  bool moved = false;
  math::vec3 hit;
  const math::plane& nearPlane = planes[0];
  const float along = math::Dot(nearPlane.normal, Direction);
  // A ray parallel to the near plane never meets it, and dividing by a value this small would be
  // meaningless; the caster then counts as not moved.
  if (std::fabs(along) > math::Epsilon) {
    // Solves for the signed distance along the light to the near plane. With light straight down,
    // the plane at height 100, an object at 120 and r = 5, the start is 125 and t is 25. An object
    // at 50 starts at 55 and gets t = -45, so it is already past the plane.
    const float t = -nearPlane.Distance(position) / along;
    if (t >= -math::Epsilon) {
      hit = position + Direction * t;
      // Half a unit past the plane keeps rounding from putting the point outside the volume in the
      // Contains test. In the example above this is height 99.5.
      position = hit + Direction * 0.5f;
      moved = true;
    }
  }
  // A caster the light reaches keeps its place; only one above the volume is brought into it.
  if (!moved) position = world.GetTranslation();
  // The test uses the point just inside the near plane, before the radius is added back, so the
  // object's size does not decide the result. A caster beside the volume fails here and world is
  // left untouched.
  if (!Contains(position)) return false;
  // Undoes the step back by r, so the object's near side lies just inside the volume: 99.5 becomes
  // 94.5 in the example.
  if (moved) position += Direction * r;
  world.SetTranslation(position);
  return true;
}

// ---- Water ---------------------------------------------------------------------------------------

WaterEffect::WaterEffect(EffectImplPtr impl)
    : RegisteredEffect(std::move(impl)),
      viewProjection_(Impl().GetParameter("matViewProj")),
      lightDir_(Impl().GetParameter("vLightDir")),
      lightDiffuse_(Impl().GetParameter("cLightDiffuse")),
      lightAmbient_(Impl().GetParameter("cLightAmbient")),
      eyePos_(Impl().GetParameter("vEyePos")),
      cubeEnvMap_(Impl().GetParameter("tCubeEnvMap")),
      bumpTex_(Impl().GetParameter("tBumpTex")),
      gradientTex_(Impl().GetParameter("tGradientTex")),
      params2_(Impl().GetParameter("vParams")),
      bumpSpeed_(Impl().GetParameter("vBumpSpeed")),
      lightViewProjection_(Impl().GetParameter("matLightViewProj")),
      shadowTextureProjection_(Impl().GetParameter("matShadowTexProj")),
      shadowMap_(Impl().GetParameter("tShadowMap")),
      technique_(Impl().GetTechnique("TechDefault")) {
  SetDesc(WaterDesc());
}

int WaterEffect::Begin() {
  // The technique is selected before Impl().Begin, which returns the number of passes for it. The
  // parameters follow and are in place before the caller draws a pass.
  Impl().SetTechnique(technique_);
  const int passes = Impl().Begin();
  if (Renderer* renderer = GetRenderer()) {
    MapSceneBindings{viewProjection_, lightViewProjection_, shadowTextureProjection_, shadowMap_}.Bind(Impl(),
                                                                                                   *renderer);
    const float bias = renderer->GetShadowMap().DepthBias;
    // The fourth component carries the shadow depth bias, so the shader gets both in one
    // parameter.
    if (const Camera* camera = renderer->GetCamera()) Impl().SetVector(eyePos_, math::vec4(camera->eye, bias));
    // Null when the renderer's light camera is not a DirLight; the light parameters then keep
    // their earlier values.
    if (const DirLight* light = MapSceneLight(*renderer)) {
      Impl().SetVector3(lightDir_, light->Direction);
      Impl().SetVector(lightDiffuse_, MapEffectVec4(light->Diffuse));
      Impl().SetVector(lightAmbient_, MapEffectVec4(light->Ambient));
    }
  }
  Impl().SetTexture(bumpTex_, bump_);
  Impl().SetTexture(cubeEnvMap_, reflection_);
  Impl().SetTexture(gradientTex_, gradient_);
  Impl().SetVector(bumpSpeed_, bumpSpeeds_);
  Impl().SetVector(params2_, params_);
  return passes;
}

void WaterEffect::End() {
  // Clears the shadow texture parameter that Begin filled, before the base class ends the effect,
  // so the map is not left as an input here once drawing is over.
  Impl().SetInt(shadowMap_, 0);
  BasicEffect::End();
}

void WaterEffect::SetDesc(const WaterDesc& description) {
  // The new textures are held in locals until the last one is made, so an exception on the way
  // leaves the current set whole. MakeBumpTexture can also return none without throwing, and that
  // result is stored.
  TexturePtr reflection(new Texture(description.Reflection));
  TexturePtr bump = MakeBumpTexture(description.Bump);
  TexturePtr gradient(new Texture(description.Gradient));
  reflection_ = reflection;
  bump_ = bump;
  gradient_ = gradient;
  bumpSpeeds_ = description.BumpSpeeds;
  // The components are time, the two bump scales and an unused zero, so scales 2 and 5 give (0, 2,
  // 5, 0). The time goes back to 0 here until SetTime is called again.
  params_ = math::vec4(0.0f, description.BumpScales.x, description.BumpScales.y, 0.0f);
}

WaterEffectInstance::WaterEffectInstance() : EffectInstance(GetSharedEffect<WaterEffect>()) {}

TexturePtr MakeFilledTexture(int format, int width, int height, int bytesPerTexel,
                             const std::vector<std::vector<std::uint8_t>>& levels) {
  if (GetRenderer() == nullptr || levels.empty()) return TexturePtr();
  const TextureDesc description(TexturePlain, UsageDynamic, width, height, 1, static_cast<int>(levels.size()),
                                format);
  TexturePtr texture(new Texture(description));
  if (!texture->GetImpl()) return TexturePtr();
  _TextureImpl& impl = *texture->GetImpl();
  for (std::size_t level = 0; level < levels.size(); ++level) {
    // Each level halves the size but never drops below one texel: 8 x 2 is followed by 4 x 1, 2 x
    // 1 and 1 x 1.
    const int w = std::max(width >> level, 1);
    const int h = std::max(height >> level, 1);
    SurfaceSelector selector;
    selector.Level = static_cast<int>(level);
    SurfaceData surface;
    impl.Lock(surface, 2, selector);
    auto* bytes = static_cast<std::uint8_t*>(surface.Data);
    const std::size_t row = static_cast<std::size_t>(w) * bytesPerTexel;
    const std::vector<std::uint8_t>& source = levels[level];
    for (int y = 0; y < std::min(h, surface.Height) && bytes != nullptr; ++y) {
      // A level with too few bytes is filled up to its last complete row and the remaining rows
      // are not written.
      if (source.size() < (y + 1) * row) break;
      // Source rows are packed while surface rows lie Pitch bytes apart, so the two offsets
      // differ. Five texels of two bytes make a row of 10; with a pitch of 12, row 3 is read from
      // byte 30 and written to byte 36.
      std::copy_n(source.data() + y * row, std::min<std::size_t>(row, surface.Pitch), bytes + y * surface.Pitch);
    }
    // Set before Unlock, which gets the flag together with the surface.
    surface.Modified = 1;
    impl.Unlock(surface);
  }
  return texture;
}

std::vector<std::uint8_t> BumpBytes(const std::vector<std::uint8_t>& heights, int width, int height) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 2);
  const auto at = [&](int row, int column) {
    // The size is added first because the remainder of a negative number is negative in C++. With
    // height 4, row -1 becomes 3 and row 4 becomes 0; the neighbours asked for are at most one
    // step outside.
    row = (row + height) % height;
    column = (column + width) % width;
    return static_cast<int>(heights[static_cast<std::size_t>(row) * width + column]);
  };
  for (int i = 0; i < height; ++i) {
    for (int j = 0; j < width; ++j) {
      // Integer division truncates toward zero, as the halved differences must.
      const int du = (at(i, j - 1) - at(i, j + 1)) / 2;
      const int dv = (at(i - 1, j) - at(i + 1, j)) / 2;
      const std::size_t texel = (static_cast<std::size_t>(i) * width + j) * 2;
      // Heights are 0 to 255, so a halved difference lies between -127 and 127 and fits a signed
      // byte. A left neighbour of 10 and a right one of 15 give -5 / 2 = -2, stored as the byte
      // 254.
      out[texel] = static_cast<std::uint8_t>(static_cast<std::int8_t>(du));
      out[texel + 1] = static_cast<std::uint8_t>(static_cast<std::int8_t>(dv));
    }
  }
  return out;
}

TexturePtr MakeBumpTexture(const TexturePtr& source) {
  Renderer* renderer = GetRenderer();
  if (renderer == nullptr || !source || !source->GetImpl()) return TexturePtr();
  SurfaceData texels;
  // A failed readback is logged and turned into an empty result, so a caller such as
  // WaterEffect::SetDesc can go on without a bump texture. Other exception types pass through.
  try {
    renderer->ReadTextureData(texels, source, nullptr, SurfaceSelector());
  } catch (const common::failure& error) {
    debug::LogFormat(common::format(L"Can't read bump texture %s (%s)") % source->GetImpl()->GetResourceName() % error.message());
    return TexturePtr();
  }
  const int width = texels.Width;
  const int height = texels.Height;
  // A pitch smaller than a row of texels would make the copy below read across row ends, so such a
  // surface is refused along with an empty one. The texels are released on this way out too.
  if (texels.Data == nullptr || width <= 0 || height <= 0 || texels.BytesPerPixel <= 0 ||
      texels.Pitch < width * texels.BytesPerPixel) {
    Renderer::ReleaseTextureData(texels);
    debug::LogFormat(common::format(L"Can't read bump texture %s") % source->GetImpl()->GetResourceName());
    return TexturePtr();
  }
  std::vector<std::uint8_t> heights(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const auto* bytes = static_cast<const std::uint8_t*>(texels.Data);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      heights[static_cast<std::size_t>(y) * width + x] =
          bytes[static_cast<std::size_t>(y) * texels.Pitch + static_cast<std::size_t>(x) * texels.BytesPerPixel];
    }
  }
  // The heights are a copy of their own by now, so the read-back texels can go before the new
  // texture is made.
  Renderer::ReleaseTextureData(texels);
  return MakeFilledTexture(FormatV8U8, width, height, 2, {BumpBytes(heights, width, height)});
}

TexturePtr MakeBumpTexture(const std::wstring& path) {
  // An empty path gives none without a log line, unlike an image that cannot be read.
  if (path.empty() || GetRenderer() == nullptr) return TexturePtr();
  return MakeBumpTexture(TexturePtr(new Texture(path)));
}

}  // namespace render

namespace map {

// ---- Layer blend ---------------------------------------------------------------------------------

LayerBlendEffect::LayerBlendEffect(render::EffectImplPtr impl)
    : RegisteredEffect(std::move(impl)),
      fog_(Impl()),
      viewProjection_(Impl().GetParameter("matViewProj")),
      lightViewProjection_(Impl().GetParameter("matLightViewProj")),
      shadowTextureProjection_(Impl().GetParameter("matShadowTexProj")),
      layers_(Impl().GetParameter("vLayers")),
      lightDir_(Impl().GetParameter("vLightDir")),
      lightDiffuse_(Impl().GetParameter("cLightDiffuse")),
      lightAmbient_(Impl().GetParameter("cLightAmbient")),
      paramsParameter_(Impl().GetParameter("vParams")),
      diffuseMap_(Impl().GetParameter("tDiffuseMap")),
      blendMap_(Impl().GetParameter("tBlendMap")),
      shadowMap_(Impl().GetParameter("tShadowMap")),
      layerMatrix_{Impl().GetParameter("matLayer0"), Impl().GetParameter("matLayer1"),
                   Impl().GetParameter("matLayer2")},
      layerTexture_{Impl().GetParameter("tLayerTex0"), Impl().GetParameter("tLayerTex1"),
                    Impl().GetParameter("tLayerTex2")},
      colorMap_(Impl().GetParameter("tColorMap")),
      technique_(Impl().GetTechnique("TechLayerBlend")) {}

int LayerBlendEffect::Begin() {
  Impl().SetTechnique(technique_);
  const int passes = Impl().Begin();
  fog_.Apply(Impl());
  if (render::Renderer* renderer = render::GetRenderer()) {
    render::MapSceneBindings{viewProjection_, lightViewProjection_, shadowTextureProjection_, shadowMap_}.Bind(
        Impl(), *renderer);
    // Written on each Begin with a renderer, so the vector must be sent after this block. The w
    // component keeps the noise scale from SetBlendNoise.
    params_.z = renderer->GetShadowMap().DepthBias;
    if (const render::DirLight* light = render::MapSceneLight(*renderer)) {
      Impl().SetVector3(lightDir_, light->Direction);
      Impl().SetVector3(lightAmbient_, render::MapEffectVec3(light->Ambient));
      Impl().SetVector3(lightDiffuse_, render::MapEffectVec3(light->Diffuse));
    }
  }
  Impl().SetTexture(blendMap_, noise_);
  Impl().SetVector(paramsParameter_, params_);
  return passes;
}

void LayerBlendEffect::End() {
  Impl().SetInt(shadowMap_, 0);
  BasicEffect::End();
}

// Only stores the values; the shader gets them at the next Begin.
void LayerBlendEffect::SetBlendNoise(const render::TexturePtr& noise, float scale) {
  noise_ = noise;
  params_.w = scale;
}

LayerBlendEffectInstance::LayerBlendEffectInstance() : EffectInstance(render::GetSharedEffect<LayerBlendEffect>()) {}

void LayerBlendEffectInstance::SetLayer(int slot, const TerrainLayer* layer, float value) {
  // The checked access throws for a slot outside 0 to 2, a negative one included since the cast
  // makes it huge, before the unchecked write to values_ below. The layer pointer is not owned and
  // must stay valid until the last Apply.
  layers_.at(static_cast<std::size_t>(slot)) = layer;
  (&values_.x)[slot] = value;
}

void LayerBlendEffectInstance::SetLayerCount(int n) {
  count_ = n;
  // With n = 2 only the third value is reset to 1. The count must be 0 to 3, because Apply walks
  // that many slots.
  for (int k = n; k < 3; ++k) (&values_.x)[k] = 1.0f;
}

void LayerBlendEffectInstance::Apply() {
  auto& effect = static_cast<LayerBlendEffect&>(Effect());
  for (int k = 0; k < count_; ++k) {
    // An empty slot is skipped, so its matrix and texture parameters keep what an earlier draw
    // set.
    if (layers_[k] == nullptr) continue;
    effect.Impl().SetMatrix(effect.LayerMatrixParameter(k), layers_[k]->GetTextureMatrix());
    effect.Impl().SetTexture(effect.LayerTextureParameter(k), layers_[k]->DetailTexture);
  }
  effect.Impl().SetTexture(effect.DiffuseMapParameter(), layerMap_);
  effect.Impl().SetTexture(effect.ColorMapParameter(), colorMap_);
  // The three values go out together whatever the count, which is why SetLayerCount gives the
  // unused ones a defined value.
  effect.Impl().SetVector3(effect.LayersParameter(), values_);
}

// ---- Terrain shadow generation -------------------------------------------------------------------

TerrainShadowGenEffect::TerrainShadowGenEffect(render::EffectImplPtr impl)
    : RegisteredEffect(std::move(impl)),
      lightViewProjection_(Impl().GetParameter("matLightViewProj")),
      shadowMap_(Impl().GetParameter("tShadowMap")),
      technique_(Impl().GetTechnique("TechShadowGen")) {}

int TerrainShadowGenEffect::Begin() {
  Impl().SetTechnique(technique_);
  const int passes = Impl().Begin();
  if (render::Renderer* renderer = render::GetRenderer())
    Impl().SetMatrix(lightViewProjection_, renderer->GetShadowMap().LightViewProjection);
  // The shadow map is the target of this pass, so it must not be bound as an input at the same
  // time.
  Impl().SetTexture(shadowMap_, render::TexturePtr());
  return passes;
}

TerrainShadowGenInstance::TerrainShadowGenInstance()
    : EffectInstance(render::GetSharedEffect<TerrainShadowGenEffect>()) {}

// ---- Decals --------------------------------------------------------------------------------------

LitSurfaceParameters::LitSurfaceParameters(render::EffectImpl& impl)
    : viewProjection(impl.GetParameter("matViewProj")),
      lightViewProjection(impl.GetParameter("matLightViewProj")),
      shadowTextureProjection(impl.GetParameter("matShadowTexProj")),
      lightDir(impl.GetParameter("vLightDir")),
      lightDiffuse(impl.GetParameter("cLightDiffuse")),
      lightAmbient(impl.GetParameter("cLightAmbient")),
      shadowMap(impl.GetParameter("tShadowMap")) {}

void LitSurfaceParameters::Bind(render::EffectImpl& impl) const {
  render::Renderer* renderer = render::GetRenderer();
  if (renderer == nullptr) return;
  render::MapSceneBindings{viewProjection, lightViewProjection, shadowTextureProjection, shadowMap}.Bind(impl, *renderer);
  const float bias = renderer->GetShadowMap().DepthBias;
  if (const render::DirLight* light = render::MapSceneLight(*renderer)) {
    // The depth bias travels in the fourth component of the direction, where WaterEffect puts it
    // beside the eye position instead.
    impl.SetVector(lightDir, math::vec4(light->Direction, bias));
    impl.SetVector(lightAmbient, render::MapEffectVec4(light->Ambient));
    impl.SetVector(lightDiffuse, render::MapEffectVec4(light->Diffuse));
  }
}

DecalEffect::DecalEffect(render::EffectImplPtr impl)
    : RegisteredEffect(std::move(impl)),
      fog_(Impl()),
      lit_(Impl()),
      baseTexture_(Impl().GetParameter("tBaseTexture")),
      bumpTexture_(Impl().GetParameter("tBumpTexture")),
      eyePos_(Impl().GetParameter("vEyePos")) {}

int DecalEffect::Begin() {
  // The file's first technique is the one in force.
  Impl().SetTechnique(0);
  const int passes = Impl().Begin();
  fog_.Apply(Impl());
  lit_.Bind(Impl());
  if (render::Renderer* renderer = render::GetRenderer()) {
    // Three components are enough here, as lit_.Bind has already passed the depth bias with the
    // light direction.
    if (const render::Camera* camera = renderer->GetCamera()) Impl().SetVector3(eyePos_, camera->eye);
  }
  return passes;
}

void DecalEffect::End() {
  Impl().SetInt(lit_.shadowMap, 0);
  BasicEffect::End();
}

DecalEffectInstance::DecalEffectInstance(const render::TexturePtr& texture, const render::TexturePtr& bump)
    : EffectInstance(render::GetSharedEffect<DecalEffect>()), Texture(texture), Bump(bump) {}

void DecalEffectInstance::Apply() {
  auto& effect = static_cast<DecalEffect&>(Effect());
  effect.Impl().SetTexture(effect.BaseTextureParameter(), Texture);
  effect.Impl().SetTexture(effect.BumpTextureParameter(), Bump);
}

bool DecalEffectInstance::IsCompatible(int /*level*/, const render::EffectInstance& other) {
  if (Separate) return false;
  const auto* decal = dynamic_cast<const DecalEffectInstance*>(&other);
  // Textures are compared by resource, so two batches can share a group although they hold
  // separate texture objects. Both the base and the bump texture have to match.
  return decal != nullptr && render::SameResource(Texture, decal->Texture) && render::SameResource(Bump, decal->Bump);
}

int DecalEffectInstance::PreparePass(int level) {
  // The textures are set once at the group's outer level; draws at deeper levels have matching
  // textures and reuse them.
  if (level == 0) Apply();
  return 0;
}

// ---- Splines ------------------------------------------------------------------------------------

SplineEffect::SplineEffect(render::EffectImplPtr impl)
    : RegisteredEffect(std::move(impl)), fog_(Impl()), lit_(Impl()), baseTexture_(Impl().GetParameter("tBaseTexture")) {}

int SplineEffect::Begin() {
  // Index 0 selects the effect file's first technique, as in DecalEffect, so no technique handle
  // is kept.
  Impl().SetTechnique(0);
  const int passes = Impl().Begin();
  fog_.Apply(Impl());
  lit_.Bind(Impl());
  return passes;
}

void SplineEffect::End() {
  Impl().SetInt(lit_.shadowMap, 0);
  BasicEffect::End();
}

// Both branches are cast to the base pointer type because the conditional needs one common type.
// An instance made without a renderer has no effect, so it can be read for its texture name but
// must not reach Apply.
SplineEffectInstance::SplineEffectInstance(const std::wstring& textureName)
    : EffectInstance(render::GetRenderer() != nullptr ? render::BasicEffectPtr(render::GetSharedEffect<SplineEffect>())
                                                      : render::BasicEffectPtr()),
      textureName_(textureName),
      texture_(new render::Texture(textureName)) {}

void SplineEffectInstance::Apply() {
  auto& effect = static_cast<SplineEffect&>(Effect());
  effect.Impl().SetTexture(effect.BaseTextureParameter(), texture_);
}

bool SplineEffectInstance::IsCompatible(int /*level*/, const render::EffectInstance& other) {
  const auto* spline = dynamic_cast<const SplineEffectInstance*>(&other);
  // Neither name sorting before the other means they are equal, so the grouping follows the same
  // order that Compare gives for sorting. It is the names that are compared, exactly as written.
  return spline != nullptr && !Compare(*spline) && !spline->Compare(*this);
}

int SplineEffectInstance::PreparePass(int level) {
  // Level 0 sets the texture for the whole group, whose members share its name.
  if (level == 0) Apply();
  return 0;
}

}  // namespace map
