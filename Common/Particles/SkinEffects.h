#pragma once
// The two effects every model subset draws with, and the per-object instances that carry an object's
// bones and frames to them.
// - SkinMeshEffect ("MSkin", "Effects/mskin"): skinned geometry; SkinBillboardEffect ("BBSkin",
//   "Effects/bbskin"): skinned sprites facing the camera. Both skin by a palette of bone matrices
//   ("arrBones") and read per-frame damage and visibility ("arrFrames"); both draw into the shadow map
//   and have instanced techniques reading an 84-byte per-object record from stream 1.
// - MeshEffectInstance, BillboardEffectInstance: the model library's ModelEffectInstance on these
//   effects. The batch queue groups draws by material at level 0 (SetupSubset), merges mesh ranges at
//   level 1, and sets each object's bones and frames at level 2 (SetupObject).
// The model library never sees this one: InstallSkinEffects puts the maker of these instances into its
// creation hook.
#include <string>

#include "Engine/render/Effect.h"
#include "Engine/render/InstanceStream.h"
#include "Engine/render/WarFogHelper.h"
#include "Models/ModelEffectInstance.h"

namespace models {

// What both skin effects share: the techniques, the parameters and the vertex declaration of the
// instanced path. A technique or parameter the file lacks fails the construction with the
// implementation's error naming the file and the name.
class SkinEffect : public render::BasicEffect, public render::WarFogHelper {
 public:
  ~SkinEffect() override;

  // Releases the instanced vertex declaration.
  void ReleaseInstances() override;
  // The shadow technique while the renderer's shadow pass runs, else the drawing one; per-frame
  // values bound; the pass count.
  int Begin() override;
  // The same with the instanced techniques, the two-stream declaration selected first.
  int BeginInstanced() override;
  // Leaves no shadow map bound, then ends.
  void End() override;
  int GetPriority() const override { return priority_; }
  int GetInstancedPriority() const override { return shadowPriority_; }
  std::wstring GetResourceName() const override { return registryName_; }

  bool IsShadowMode() const { return shadowMode_; }
  bool IsBillboard() const { return billboard_; }
  const render::VertexDeclarationDesc& GetDeclaration() const { return declaration_; }

  // Parameter handles the instances set.
  struct Parameters {
    int arrBones, arrFrames, tBaseTexture, tDamageTexture, cMatDiffuse, cMatAmbient, matWorld, vParams;
  };
  const Parameters& Params() const { return params_; }

 protected:
  SkinEffect(render::EffectImplPtr impl, bool billboard, const wchar_t* registryName, int priority,
             int shadowPriority);

 private:
  int BeginWith(int shadowTechnique, int drawTechnique);

  bool shadowMode_ = false;
  const bool billboard_;
  const std::wstring registryName_;
  const int priority_, shadowPriority_;
  int techShadow_, techDraw_, techShadowInst_, techDrawInst_;
  int matViewProj_, matLightViewProj_, matShadowTexProj_, vEyePos_, vLightDir_, cLightDiffuse_, cLightAmbient_,
      tShadowMap_, vBillBrdUp_, vBillBrdRight_;
  Parameters params_;
  render::VertexDeclarationDesc declaration_;
};

class SkinMeshEffect : public SkinEffect {
 public:
  static constexpr const wchar_t* RegistryName = L"MSkin";
  static constexpr const wchar_t* EffectFile = L"Effects/mskin";
  explicit SkinMeshEffect(render::EffectImplPtr impl);
};

class SkinBillboardEffect : public SkinEffect {
 public:
  static constexpr const wchar_t* RegistryName = L"BBSkin";
  static constexpr const wchar_t* EffectFile = L"Effects/bbskin";
  explicit SkinBillboardEffect(render::EffectImplPtr impl);
};

// The record of an instanced subset: rows of bone x world (a mesh instance puts the damages of frames
// 0..3 into their fourth column), the visibilities of frames 0..3, the first frame. Frames the subset
// lacks read as damage 0 and visibility 0.
constexpr int SkinInstanceRecordSize = 84;

class SkinEffectInstance : public ModelEffectInstance {
 public:
  // Level 0: subsets of equal material and damage texture; deeper levels: this instance only.
  bool IsCompatible(int level, const render::EffectInstance& other) override;
  // 1 (groups) at level 0, 2 (merged ranges) at level 1, 3 (the instances) below.
  int GetBatchMode(int level) override;
  // Level 0 sets the material part, level 2 the object part.
  int PreparePass(int level) override;
  bool Merge(render::EffectInstance& other) override;
  void Reset() override;
  int GetInstanceDataSize() const override { return SkinInstanceRecordSize; }
  int WriteInstanceData(render::InstanceStreamImpl& stream) override;

  void SetupSubset() override;
  void SetupObject() override;

  // The record as WriteInstanceData writes it.
  void FillRecord(float (&record)[SkinInstanceRecordSize / 4]) const;

 protected:
  explicit SkinEffectInstance(render::BasicEffectPtr effect);
  SkinEffect& Skin() const { return static_cast<SkinEffect&>(Effect()); }
  virtual bool DamageInRecord() const = 0;
};

class MeshEffectInstance : public SkinEffectInstance {
 public:
  explicit MeshEffectInstance(boost::intrusive_ptr<SkinMeshEffect> effect);

 protected:
  bool DamageInRecord() const override { return true; }
};

class BillboardEffectInstance : public SkinEffectInstance {
 public:
  explicit BillboardEffectInstance(boost::intrusive_ptr<SkinBillboardEffect> effect);

 protected:
  bool DamageInRecord() const override { return false; }
};

// A new instance for the subset on the shared effect of its class (a billboard one for an EffectClass
// other than 0), the effect made and registered on first use. Null without a global renderer.
std::unique_ptr<ModelEffectInstance> CreateSkinEffectInstance(const Subset& subset);
// Installs CreateSkinEffectInstance as the model library's maker of effect instances; Uninstall
// brings the plain instances back.
void InstallSkinEffects();
void UninstallSkinEffects();

}  // namespace models
