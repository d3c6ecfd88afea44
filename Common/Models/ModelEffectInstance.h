#pragma once
// The per-object, per-subset parameter set of a model draw: which subset it draws, pointers to the
// object's palette bone transforms, the subset's frame data (palette slot, damage, visibility) and the
// shader's vParams. The skinned mesh and billboard effects derive from it and live in a library above
// this one; they reach the model state through the creation hook below, which this library owns and
// never sees past. Until one is installed every subset gets a plain instance without an effect, which
// keeps its data current and sets nothing.
#include <functional>
#include <memory>

#include "Engine/render/Effect.h"
#include "Foundation/math/Matrix.h"

namespace models {

class Model;
class ModelState;
struct Subset;

class ModelEffectInstance : public render::EffectInstance {
 public:
  static constexpr int MaxBones = 36;   // palette bones of one subset
  static constexpr int MaxFrames = 80;  // frames one subset draws

  explicit ModelEffectInstance(render::BasicEffectPtr effect = render::BasicEffectPtr());
  ~ModelEffectInstance() override;

  // Binds the instance to a subset of the model and to the state it belongs to: vParams.x = the
  // subset's first frame, the bone pointers at the state's palette bone transforms (past the palette,
  // or for a bone the state lacks, null), the frame data from the frames' palette slots and the
  // state's frame states. The subset and the state must outlive the binding.
  void Bind(const Model& model, const Subset& subset, const ModelState& state);
  // Copies Damage and Visible of the subset's frames again (after the state's DirtyFrames).
  void RefreshFrames(const ModelState& state);
  const Subset* GetSubset() const { return subset_; }

  // SetupSubset, then SetupObject; nothing without an effect.
  void Apply() override;
  // The same instance only: a plain instance shares nothing.
  bool IsCompatible(int level, const render::EffectInstance& other) override;
  int GetBatchMode(int level) override { return CommonBatchMode(level); }
  int PreparePass(int level) override { return CommonPreparePass(level); }

  // The material part and the object part of the parameters; the effects set them.
  virtual void SetupSubset();
  virtual void SetupObject();

  bool Instanced = false;       // drawn through the instancing batches
  bool SkipIndividual = false;  // left out of individual drawing while an instancing pass draws it
  const math::mat4x4* Bones[MaxBones] = {};
  math::mat4x4 World;                  // the object's world matrix of the last drawing step
  math::vec4 FrameData[MaxFrames];     // (palette slot, Damage, Visible 1/0, 0) per frame of the subset
  math::vec4 vParams;                  // (first frame, cull mode, 0, 0)

 private:
  const Subset* subset_ = nullptr;
};

// Makes the effect instance of a subset (a billboard one for an EffectClass other than 0, a mesh one
// otherwise). The state binds it afterwards.
using EffectInstanceFactory = std::function<std::unique_ptr<ModelEffectInstance>(const Subset& subset)>;

// Installs the maker of effect instances and returns the previous one; an empty one brings the plain
// instances back (also the reset between tests).
EffectInstanceFactory SetEffectInstanceFactory(EffectInstanceFactory factory);
// A new instance for the subset from the installed maker, or a plain one.
std::unique_ptr<ModelEffectInstance> CreateEffectInstance(const Subset& subset);

}  // namespace models
