/*
 * Draws model subsets through two skinning effects: the effect binds the values shared by a whole
 * pass, and its instances bind those of one material or one object. Begin or BeginInstanced has to
 * run first, because it picks the technique and settles shadowMode_, which the instances read back
 * while binding materials. In an ordinary draw PreparePass then uploads material, bones and frames
 * as shader parameters. In an instanced draw WriteInstanceData packs the object into a record
 * instead, and its layout must agree with the vertex declaration built here.
 */
#include "Particles/SkinEffects.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Engine/render/Camera.h"
#include "Engine/render/Renderer.h"
#include "Engine/render/ShadowMapRef.h"
#include "Engine/render/Texture.h"
#include "Models/Model.h"

namespace models {

namespace {

math::vec4 SkinColour(const render::ColorValue& c) { return math::vec4(c.r, c.g, c.b, c.a); }

// The geometry layouts in stream 0 and the record's rows in stream 1 (usage 7, texture coordinates
// from the given index on): four rows, the visibilities, the first frame.
render::VertexDeclarationDesc SkinDeclaration(bool billboard) {
  render::VertexDeclarationDesc made;
  if (billboard) {
    made.Elements = {{0, 0, 3, 0, 0}, {0, 16, 2, 2, 0}, {0, 28, 0, 5, 0},
                     {0, 32, 4, 6, 0}, {0, 36, 1, 7, 0}, {0, 44, 1, 7, 1}};
  } else {
    made.Elements = {{0, 0, 3, 0, 0}, {0, 16, 2, 2, 0}, {0, 28, 1, 7, 0}};
  }
  // The record's texture coordinates start after those the geometry uses: billboards occupy 0 and
  // 1, so their record takes 2 to 7, while meshes occupy 0 and their record takes 1 to 6.
  const int first = billboard ? 2 : 1;
  // Must match FillRecord: rows 0 to 3 are record[0..15], row 4 at byte 64 is record[16..19], and
  // the single float at byte 80 is record[20], which ends the record at 84 bytes.
  for (int row = 0; row < 5; ++row) made.Elements.push_back({1, 16 * row, 3, 7, first + row});
  made.Elements.push_back({1, 80, 0, 7, first + 5});
  return made;
}

// The direction the light shines along: its camera's view direction.
math::vec3 SkinLightDirection(render::Light* light) {
  const render::Camera* part = light != nullptr ? light->GetCameraPart() : nullptr;
  // Without a light the direction is straight down, so vLightDir still gets a unit vector.
  return part != nullptr ? part->dir : math::vec3(0.0f, -1.0f, 0.0f);
}

}  // namespace

// ---- the effects

SkinEffect::SkinEffect(render::EffectImplPtr impl, bool billboard, const wchar_t* registryName, int priority,
                       int shadowPriority)
    : BasicEffect(std::move(impl)),
      WarFogHelper(Impl()),
      billboard_(billboard),
      registryName_(registryName),
      priority_(priority),
      shadowPriority_(shadowPriority),
      techShadow_(Impl().GetTechnique("TechShadow")),
      techDraw_(Impl().GetTechnique("TechDraw")),
      techShadowInst_(Impl().GetTechnique("TechShadowInst")),
      techDrawInst_(Impl().GetTechnique("TechDrawInst")),
      matViewProj_(Impl().GetParameter("matViewProj")),
      matLightViewProj_(Impl().GetParameter("matLightViewProj")),
      matShadowTexProj_(Impl().GetParameter("matShadowTexProj")),
      vEyePos_(billboard ? -1 : Impl().GetParameter("vEyePos")),
      vLightDir_(Impl().GetParameter("vLightDir")),
      cLightDiffuse_(Impl().GetParameter("cLightDiffuse")),
      cLightAmbient_(Impl().GetParameter("cLightAmbient")),
      tShadowMap_(Impl().GetParameter("tShadowMap")),
      vBillBrdUp_(billboard ? Impl().GetParameter("vBillBrdUp") : -1),
      vBillBrdRight_(billboard ? Impl().GetParameter("vBillBrdRight") : -1) {
  params_.arrBones = Impl().GetParameter("arrBones");
  params_.arrFrames = Impl().GetParameter("arrFrames");
  params_.tBaseTexture = Impl().GetParameter("tBaseTexture");
  // Billboards have no damage texture parameter, and asking for a missing one fails the
  // construction, so the handle stays -1 and SetupSubset must not use it for them.
  params_.tDamageTexture = billboard ? -1 : Impl().GetParameter("tDamageTexture");
  params_.cMatDiffuse = Impl().GetParameter("cMatDiffuse");
  params_.cMatAmbient = Impl().GetParameter("cMatAmbient");
  params_.matWorld = Impl().GetParameter("matWorld");
  params_.vParams = Impl().GetParameter("vParams");
  declaration_ = SkinDeclaration(billboard);
  // Without a renderer nothing is created here; BeginInstanced makes the declaration later if the
  // holder is still null.
  if (render::Renderer* renderer = render::GetRenderer()) renderer->CreateVertexDeclaration(declaration_);
}

SkinEffect::~SkinEffect() { ReleaseInstances(); }

// Does nothing when there is no holder, so the destructor may run it after an earlier release.
// With the renderer gone, the holder is deleted directly and nulled.
void SkinEffect::ReleaseInstances() {
  if (declaration_.Holder == nullptr) return;
  if (render::Renderer* renderer = render::GetRenderer()) {
    renderer->ReleaseInstanceStream(declaration_.Holder);
  } else {
    delete declaration_.Holder;
    declaration_.Holder = nullptr;
  }
}

int SkinEffect::Begin() { return BeginWith(techShadow_, techDraw_); }

int SkinEffect::BeginInstanced() {
  if (render::Renderer* renderer = render::GetRenderer()) {
    // The declaration may have been released, or never made, since construction, so it is created
    // again on demand before being selected.
    if (declaration_.Holder == nullptr) renderer->CreateVertexDeclaration(declaration_);
    renderer->SetVertexDeclaration(declaration_.Holder);
  }
  return BeginWith(techShadowInst_, techDrawInst_);
}

// Tolerates a missing renderer, camera or light by leaving out the values that depend on it. The
// depth bias and lightW have no parameters of their own: they travel in the fourth components of
// vEyePos or vBillBrdUp and of vLightDir.
int SkinEffect::BeginWith(int shadowTechnique, int drawTechnique) {
  render::Renderer* renderer = render::GetRenderer();
  render::EffectImpl& impl = Impl();
  const render::ShadowMapRef* shadow = renderer != nullptr ? &renderer->GetShadowMap() : nullptr;
  render::Camera* camera = renderer != nullptr ? renderer->GetCamera() : nullptr;
  render::Light* light = renderer != nullptr ? renderer->GetLightCamera() : nullptr;
  const render::Camera* lightCamera = light != nullptr ? light->GetCameraPart() : nullptr;
  const float bias = shadow != nullptr ? shadow->DepthBias : 0.0f;
  const float lightW = billboard_ ? 0.25f : 0.66f;
  const math::vec3 direction = SkinLightDirection(light);

  // Set before any instance binds its material, since SetupSubset branches on it. True implies
  // that shadow is not null, which is why the shadow branch below uses it untested.
  shadowMode_ = shadow != nullptr && shadow->Enabled && shadow->InPass;
  impl.SetTechnique(shadowMode_ ? shadowTechnique : drawTechnique);
  const int passes = impl.Begin();
  if (shadowMode_) {
    // In the shadow pass sprites turn towards the light's camera instead of the viewer's, so the
    // shadow is cast by the quad as the light sees it.
    if (billboard_ && lightCamera != nullptr) {
      impl.SetVector(vBillBrdUp_, math::vec4(lightCamera->up, bias));
      impl.SetVector3(vBillBrdRight_, lightCamera->right);
    }
    impl.SetMatrix(matLightViewProj_, shadow->LightViewProjection);
    impl.SetVector(vLightDir_, math::vec4(direction, lightW));
    // The shadow map is being drawn into during this pass, so it must not be bound for reading as
    // well.
    impl.SetTexture(tShadowMap_, render::TexturePtr());
    return passes;
  }
  Apply(impl);
  if (billboard_) {
    if (camera != nullptr) {
      impl.SetVector(vBillBrdUp_, math::vec4(camera->up, bias));
      impl.SetVector3(vBillBrdRight_, camera->right);
    }
  } else if (camera != nullptr) {
    impl.SetVector(vEyePos_, math::vec4(camera->eye, bias));
  }
  impl.SetTexture(tShadowMap_, shadow != nullptr ? shadow->GetTexture() : render::TexturePtr());
  impl.SetVector(vLightDir_, math::vec4(direction, lightW));
  if (light != nullptr) {
    impl.SetVector(cLightDiffuse_, SkinColour(light->Diffuse));
    impl.SetVector(cLightAmbient_, SkinColour(light->Ambient));
  }
  if (camera != nullptr) impl.SetMatrix(matViewProj_, camera->viewProjection);
  if (shadow != nullptr) {
    impl.SetMatrix(matLightViewProj_, shadow->LightViewProjection);
    impl.SetMatrix(matShadowTexProj_, shadow->ShadowTextureProjection);
  }
  return passes;
}

void SkinEffect::End() {
  // Unbound before the effect ends so that the texture can become a render target again in a later
  // shadow pass.
  Impl().SetTexture(tShadowMap_, render::TexturePtr());
  BasicEffect::End();
}

// The last number ends up in shadowPriority_, which GetInstancedPriority returns: ordinary mesh
// draws get 200 and instanced ones 205.
SkinMeshEffect::SkinMeshEffect(render::EffectImplPtr impl) : SkinEffect(std::move(impl), false, RegistryName, 200, 205) {}

SkinBillboardEffect::SkinBillboardEffect(render::EffectImplPtr impl)
    : SkinEffect(std::move(impl), true, RegistryName, 210, 215) {}

// ---- the instances

SkinEffectInstance::SkinEffectInstance(render::BasicEffectPtr effect) : ModelEffectInstance(std::move(effect)) {}

MeshEffectInstance::MeshEffectInstance(boost::intrusive_ptr<SkinMeshEffect> effect)
    : SkinEffectInstance(std::move(effect)) {}

BillboardEffectInstance::BillboardEffectInstance(boost::intrusive_ptr<SkinBillboardEffect> effect)
    : SkinEffectInstance(std::move(effect)) {}

// Despite its name it alters neither instance and just compares them. An instance without a subset
// matches nothing, not even itself.
bool SkinEffectInstance::Merge(render::EffectInstance& other) {
  const auto* skin = dynamic_cast<const SkinEffectInstance*>(&other);
  if (skin == nullptr || GetSubset() == nullptr || skin->GetSubset() == nullptr) return false;
  const Subset& mine = *GetSubset();
  const Subset& theirs = *skin->GetSubset();
  return render::SameMaterial(mine.Material, theirs.Material) && render::SameResource(mine.DamageTexture, theirs.DamageTexture);
}

bool SkinEffectInstance::IsCompatible(int level, const render::EffectInstance& other) {
  if (level != 0) return &other == this;
  // The cast is needed because Merge takes a non-const reference; it holds because Merge only
  // reads the other instance.
  return Merge(const_cast<render::EffectInstance&>(other));
}

int SkinEffectInstance::GetBatchMode(int level) { return level == 0 ? 1 : level == 1 ? 2 : 3; }

// Level 1 binds nothing: its ranges share the material already set at level 0.
int SkinEffectInstance::PreparePass(int level) {
  if (level == 0) SetupSubset();
  if (level == 2) SetupObject();
  return 0;
}

void SkinEffectInstance::Reset() { SetupSubset(); }

void SkinEffectInstance::SetupSubset() {
  const Subset* subset = GetSubset();
  if (subset == nullptr) return;
  SkinEffect& effect = Skin();
  render::EffectImpl& impl = effect.Impl();
  const SkinEffect::Parameters& p = effect.Params();
  impl.SetTexture(p.tBaseTexture, subset->Material.Texture);
  // The shadow pass needs the base texture alone, so colours and damage are left out.
  if (effect.IsShadowMode()) return;
  impl.SetVector(p.cMatDiffuse, SkinColour(subset->Material.Diffuse));
  if (!effect.IsBillboard()) impl.SetTexture(p.tDamageTexture, subset->DamageTexture);
  impl.SetVector(p.cMatAmbient, SkinColour(subset->Material.Ambient));
}

void SkinEffectInstance::SetupObject() {
  const Subset* subset = GetSubset();
  if (subset == nullptr) return;
  SkinEffect& effect = Skin();
  render::EffectImpl& impl = effect.Impl();
  const SkinEffect::Parameters& p = effect.Params();
  impl.SetVector(p.vParams, vParams);
  impl.SetMatrix(p.matWorld, World);
  // The palette is cut to MaxBones because placed has a fixed size; bones past the limit are not
  // uploaded.
  const int bones = std::min(static_cast<int>(subset->BonePalette.size()), MaxBones);
  // A palette bone the state lacks has no matrix: the identity stands in for it.
  const math::mat4x4* placed[MaxBones];
  static const math::mat4x4 identity;
  for (int i = 0; i < bones; ++i) placed[i] = Bones[i] != nullptr ? Bones[i] : &identity;
  impl.SetMatrixPointerArrayN(p.arrBones, placed, bones);
  // A negative FrameCount uploads no frames, and one above MaxFrames is cut to it.
  impl.SetVectorArrayN(p.arrFrames, FrameData, std::clamp(subset->FrameCount, 0, MaxFrames));
}

// Packs the object into 21 floats. Only Bones[0] is used, so the record can describe a subset that
// follows a single bone, not a blend of several. With 2 frames on a mesh, record[3] and record[7]
// hold their damages, record[16] and record[17] their visibilities, and record[11], [15], [18] and
// [19] are 0.
void SkinEffectInstance::FillRecord(float (&record)[SkinInstanceRecordSize / 4]) const {
  const Subset* subset = GetSubset();
  const int frames = subset != nullptr ? std::clamp(subset->FrameCount, 0, 4) : 0;
  math::mat4x4 placed = World;
  // The bone comes first and the world second; without a bone the object is placed by its world
  // matrix alone.
  if (Bones[0] != nullptr) placed = *Bones[0] * World;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) record[row * 4 + column] = placed.m[row][column];
    // Only the subset's own frames: the rest are undamaged and hidden.
    if (DamageInRecord()) record[row * 4 + 3] = row < frames ? FrameData[row].y : 0.0f;
  }
  for (int frame = 0; frame < 4; ++frame) record[16 + frame] = frame < frames ? FrameData[frame].z : 0.0f;
  record[20] = subset != nullptr ? static_cast<float>(subset->StartFrame) : 0.0f;
}

int SkinEffectInstance::WriteInstanceData(render::InstanceStreamImpl& stream) {
  float record[SkinInstanceRecordSize / 4];
  FillRecord(record);
  std::uint8_t* at = stream.GetWritePointer();
  // With no room to write, the stream advances by 0 bytes, so no half-filled record is left
  // behind.
  if (at == nullptr) return stream.Advance(0);
  std::memcpy(at, record, sizeof record);
  return stream.Advance(SkinInstanceRecordSize);
}

// ---- creation

std::unique_ptr<ModelEffectInstance> CreateSkinEffectInstance(const Subset& subset) {
  // Tested before a shared effect is requested, since the first request would have to build it.
  if (render::GetRenderer() == nullptr) return nullptr;
  if (subset.EffectClass != 0)
    return std::make_unique<BillboardEffectInstance>(render::GetSharedEffect<SkinBillboardEffect>());
  return std::make_unique<MeshEffectInstance>(render::GetSharedEffect<SkinMeshEffect>());
}

void InstallSkinEffects() { SetEffectInstanceFactory(&CreateSkinEffectInstance); }

// A default-constructed factory stands for no maker, which returns the model library to its plain
// instances.
void UninstallSkinEffects() { SetEffectInstanceFactory(EffectInstanceFactory()); }

}  // namespace models
