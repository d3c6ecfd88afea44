/*
 * Fills the parameter data of one subset's draw and makes the instances that carry it. Bind stores
 * the subset and the bone pointers and ends with RefreshFrames, which can then be called alone
 * when only damage or visibility changed. Creation goes through one factory slot that the whole
 * process shares.
 */
#include "Models/ModelEffectInstance.h"

#include <algorithm>
#include <utility>

#include "Models/ModelState.h"

namespace models {

namespace {

// Built on the first call, so an installer that runs during static initialisation finds it ready.
EffectInstanceFactory& Factory() {
  static EffectInstanceFactory factory;
  return factory;
}

}  // namespace

ModelEffectInstance::ModelEffectInstance(render::BasicEffectPtr effect) : render::EffectInstance(std::move(effect)) {}

ModelEffectInstance::~ModelEffectInstance() = default;

void ModelEffectInstance::Bind(const Model& model, const Subset& subset, const ModelState& state) {
  subset_ = &subset;
  vParams.x = static_cast<float>(subset.StartFrame);
  const int bones = static_cast<int>(state.BoneStates.size());
  const int palette = std::min(static_cast<int>(subset.BonePalette.size()), MaxBones);
  for (int slot = 0; slot < MaxBones; ++slot) {
    const int bone = slot < palette ? subset.BonePalette[slot] : -1;
    // The pointers lead into the state's own vector: new transforms show without another Bind, but
    // a resize of BoneStates calls for one.
    Bones[slot] = bone >= 0 && bone < bones ? &state.BoneStates[bone].Transform : nullptr;
  }
  const int frames = static_cast<int>(model.Frames.size());
  for (int i = 0; i < MaxFrames; ++i) {
    const int frame = subset.StartFrame + i;
    // With StartFrame 10 and FrameCount 3, entries 0 to 2 take frames 10 to 12 and the rest become
    // zero.
    const bool drawn = i < subset.FrameCount && frame >= 0 && frame < frames;
    FrameData[i] = math::vec4(drawn ? static_cast<float>(model.Frames[frame].BonePaletteId) : 0.0f, 0.0f, 0.0f, 0.0f);
  }
  RefreshFrames(state);
}

void ModelEffectInstance::RefreshFrames(const ModelState& state) {
  if (subset_ == nullptr) return;
  // The model guarantees the range; the state of a model being replaced may be shorter.
  const int first = subset_->StartFrame;
  const int frames = static_cast<int>(state.FrameStates.size());
  const int count = std::min(subset_->FrameCount, MaxFrames);
  for (int i = 0; i < count; ++i) {
    const int frame = first + i;
    // A skipped entry keeps its earlier values; straight after Bind these are zero, which means
    // hidden.
    if (frame < 0 || frame >= frames) continue;
    const ModelFrameState& frameState = state.FrameStates[frame];
    FrameData[i].y = frameState.Damage;
    FrameData[i].z = frameState.Visible ? 1.0f : 0.0f;
  }
}

void ModelEffectInstance::Apply() {
  if (!GetEffect()) return;
  SetupSubset();
  SetupObject();
}

bool ModelEffectInstance::IsCompatible(int, const render::EffectInstance& other) { return &other == this; }

void ModelEffectInstance::SetupSubset() {}
void ModelEffectInstance::SetupObject() {}

EffectInstanceFactory SetEffectInstanceFactory(EffectInstanceFactory factory) {
  std::swap(factory, Factory());
  return factory;
}

std::unique_ptr<ModelEffectInstance> CreateEffectInstance(const Subset& subset) {
  if (const EffectInstanceFactory& factory = Factory()) {
    // A factory may decline with null; the subset then gets the plain instance.
    if (std::unique_ptr<ModelEffectInstance> made = factory(subset)) return made;
  }
  return std::make_unique<ModelEffectInstance>();
}

}  // namespace models
