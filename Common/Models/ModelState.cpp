/*
 * Keeps one object's pose, frame states and running animation, and marks what has changed in Dirty
 * for later steps to pick up. SetAnimation records the start time, and UpdateAnimation turns the
 * current time into a track position and writes the sampled keys into each target bone's Local.
 * Resize and Assign replace the effect instances along with the states they are bound to.
 */
#include "Models/ModelState.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Foundation/managers/TimeManager.h"
#include "Models/ModelEffectInstance.h"

namespace models {

// Defaulted here because the header only declares ModelEffectInstance, and deleting it through
// unique_ptr needs the full type.
ModelState::ModelState() = default;
ModelState::~ModelState() = default;
ModelState::ModelState(ModelState&&) noexcept = default;
ModelState& ModelState::operator=(ModelState&&) noexcept = default;

void ModelState::SetAnimation(int id) {
  if (id == AnimationId) return;
  AnimationId = id;
  AnimationStart = managers::TimeManager::Instance().Clock().GameSeconds();
  if (id == -1) return;
  // The cursors index keys of the previous track, so the new track's search begins at key 0.
  for (BoneTransformState& bone : BoneStates) bone.KeyCursor = 0;
}

float ModelState::UpdateAnimation(const std::vector<AnimationTrack>& tracks, float now) {
  if (AnimationId < 0 || static_cast<std::size_t>(AnimationId) >= tracks.size()) return 0.0f;
  const AnimationTrack& track = tracks[AnimationId];
  float t = now - AnimationStart;
  bool wrapped = false;
  bool ended = false;
  if (t > track.TrackTime) {
    if (track.Loop && track.TrackTime > 0.0f) {
      t = std::fmod(t, track.TrackTime);
      wrapped = true;
      // Moves the start to the current loop: with a 4 s track started at 10, now = 19 gives t = 9,
      // wrapped to 1, and the start becomes 18.
      AnimationStart = now - t;
    } else {
      t = track.TrackTime;
      ended = true;
    }
  }
  const int bones = static_cast<int>(BoneStates.size());
  for (const AnimationSet& set : track.Sets) {
    // The loader refuses a target outside the bones; a state sized for another model skips it.
    if (set.Target < 0 || set.Target >= bones) continue;
    BoneTransformState& bone = BoneStates[set.Target];
    AnimationKey key;
    // After a wrap the time has jumped back, so the search restarts at the first key.
    bone.KeyCursor = set.Sample(key, t, wrapped ? 0 : bone.KeyCursor);
    bone.Local.RotationQuaternion(key.Rotation);
    bone.Local.m[3][0] += key.Translation.x;
    bone.Local.m[3][1] += key.Translation.y;
    bone.Local.m[3][2] += key.Translation.z;
    Dirty |= DirtyBones;
  }
  // Stops only after the loop, so the end pose has been written; stopping leaves it in place.
  if (ended) SetAnimation(-1);
  return t;
}

void ModelState::Assign(const ModelState& other, const Model& model) {
  BoneStates = other.BoneStates;
  SimBones = other.SimBones;
  SimDirty = true;
  FrameStates = other.FrameStates;
  AnimationId = other.AnimationId;
  AnimationStart = other.AnimationStart;
  ZoneActive = other.ZoneActive;
  ResetEffectInstances(static_cast<int>(model.Subsets.size()));
  // All or nothing, as when a model is attached.
  std::vector<std::unique_ptr<ModelEffectInstance>> made(model.Subsets.size());
  for (std::size_t i = 0; i < model.Subsets.size(); ++i) {
    made[i] = CreateEffectInstance(model.Subsets[i]);
    made[i]->Bind(model, model.Subsets[i], *this);
  }
  // Swapped in once every instance is bound; if one throws, `made` frees the rest and the slots
  // stay empty.
  EffectInstances.swap(made);
  Dirty = DirtyBones | DirtyFrames;
}

// The caller's vector comes back holding the former states.
void ModelState::SetFrameFlags(std::vector<ModelFrameState>& flags) {
  FrameStates.swap(flags);
  Dirty |= DirtyFrames;
}

void ModelState::SetDamageZoneFlags(std::vector<std::uint8_t>& flags) { ZoneActive.swap(flags); }

void ModelState::Resize(int bones, int frames, int subsets) {
  // Effect instances point at bone states: they go before the bones may move.
  ResetEffectInstances(subsets);
  BoneStates.resize(static_cast<std::size_t>(std::max(bones, 0)));
  SimBones.resize(BoneStates.size());
  SimDirty = true;
  FrameStates.resize(static_cast<std::size_t>(std::max(frames, 0)));
}

void ModelState::ResetEffectInstances(int count) {
  EffectInstances.clear();
  EffectInstances.resize(static_cast<std::size_t>(std::max(count, 0)));
}

}  // namespace models
