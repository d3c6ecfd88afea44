#pragma once
// What one object keeps of a shared model: the pose of every bone, the damage and visibility of every
// frame, which damage zones are active, the running animation and one effect instance per subset.
// The model's operations (Model.h) fill and read it; objects reach both through their
// objects::ModelInstance. Animation runs on the game clock's seconds, not on ticks.
#include <cstdint>
#include <memory>
#include <vector>

#include "Foundation/math/Matrix.h"
#include "Models/Model.h"

namespace models {

class ModelEffectInstance;

class ModelState {
 public:
  struct BoneTransformState {
    math::mat4x4 Local;          // the bone's local transform for this object
    math::mat4x4 Transform;      // object space: object point = bone point x Transform
    std::int32_t KeyCursor = 0;  // the animation key used last for this bone
  };

  enum DirtyBits {
    DirtyBones = 0x1,   // some Local changed: transforms must be recomputed
    DirtyFrames = 0x2,  // some frame state changed: the effect instances must copy them again
  };

  ModelState();
  ~ModelState();
  ModelState(ModelState&&) noexcept;
  ModelState& operator=(ModelState&&) noexcept;
  ModelState(const ModelState&) = delete;
  ModelState& operator=(const ModelState&) = delete;

  // Starts the animation of the track index at the game clock's time; the id already running is not
  // restarted. -1 stops the animation, keeping the key cursors and the pose.
  void SetAnimation(int id);
  // Poses the animated bones at `now` (game seconds) and returns the animation position. A looping
  // track wraps; a track that has run its length poses its end and stops. Nothing for no animation.
  float UpdateAnimation(const std::vector<AnimationTrack>& tracks, float now);
  // Takes the other state's poses (drawn and simulated), frames, zones and animation, with new effect instances for the
  // model's subsets bound to this state.
  void Assign(const ModelState& other, const Model& model);
  // Swaps saved frame states in (loading a saved game) and marks them for the effect instances.
  void SetFrameFlags(std::vector<ModelFrameState>& flags);
  void SetDamageZoneFlags(std::vector<std::uint8_t>& flags);
  // New bone states rest at the identity with cursor 0, new frame states are {0, visible}; the effect
  // instances are deleted and replaced by empty slots.
  void Resize(int bones, int frames, int subsets);
  // Deletes the effect instances and leaves `count` empty slots.
  void ResetEffectInstances(int count);

  std::vector<BoneTransformState> BoneStates;  // by bone id

  // The pose the simulation reads (locators, ray tests): each bone's local transform as the
  // simulation set it (turrets, recoil, what scripts turn) and the object-space transforms made from
  // it. Drawing poses BoneStates between ticks (animation on the game clock, interpolated turrets,
  // spinning parts) and never this, so what a tick computes does not depend on the frames drawn
  // before it, on this machine or any other. The transforms are brought up to date when next read
  // (Model::SimPose).
  mutable std::vector<SimBoneState> SimBones;  // by bone id
  mutable bool SimDirty = true;
  std::vector<ModelFrameState> FrameStates;    // by frame index
  std::vector<std::unique_ptr<ModelEffectInstance>> EffectInstances;  // by subset
  std::vector<std::uint8_t> ZoneActive;        // by damage zone, 0 or 1
  float AnimationStart = 0.0f;                 // game seconds at which the running animation started
  std::int32_t AnimationId = -1;               // running track, -1 none
  std::int32_t Dirty = DirtyBones | DirtyFrames;
};

}  // namespace models
