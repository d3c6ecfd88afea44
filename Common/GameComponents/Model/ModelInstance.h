#pragma once
// What one object holds of a shared model: the model and the object's own model state (bone poses,
// frame damage and visibility, active damage zones, the running animation). Objects and scripts reach
// the model only through the instance. Index-taking queries report a bad index by their result (false,
// -1, 0) instead of failing, so an object whose model changed under a saved game goes on.
#include <cstdint>
#include <string>
#include <vector>

#include "GameComponents/Model/Model.h"

namespace models {

class ModelState {
 public:
  struct BoneTransformState {
    math::mat4x4 Local;             // the bone's local transform for this object
    math::mat4x4 Transform;         // the bone's transform in object space
    math::mat4x4 InverseTransform;  // kept in step with Transform
  };

  enum DirtyBits { DirtyBones = 0x1, DirtyFrames = 0x2 };

  // Restarts the animation clock unless the id already runs; -1 stops the animation, keeping the pose.
  void SetAnimation(int id);
  // Swaps saved frame states in, as after loading a saved game.
  void SetFrameFlags(std::vector<ModelFrameState>& flags);
  void SetDamageZoneFlags(std::vector<std::uint8_t>& flags);

  std::vector<BoneTransformState> BoneStates;
  std::vector<ModelFrameState> FrameStates;
  std::vector<std::uint8_t> ZoneActive;
  float AnimationStart = 0.0f;  // game time in seconds at which the running animation started
  int AnimationId = -1;
  int Dirty = DirtyBones | DirtyFrames;
};

}  // namespace models

namespace objects {

class ModelInstance {
 public:
  ModelInstance() = default;

  bool IsValid() const { return model_ != nullptr; }
  const models::ModelPtr& GetModel() const { return model_; }
  const models::ModelState& GetState() const { return state_; }
  models::ModelState& GetState() { return state_; }

  // Attaches the model with a fresh state (every zone active, frames at their file defaults, the rest
  // pose) and starts the animation. A null model only releases the old one.
  void SetModel(const models::ModelPtr& model, int animation);
  // Takes the other instance's model and state.
  void Assign(const ModelInstance& other);

  void SetAnimation(int id);
  // Seconds; 0 for a bad index.
  float GetAnimationLength(int id) const;
  // Recomputes the bone transforms after a pose change.
  void UpdateFrames();

  const math::box& GetBoundingBox() const;

  int GetLocatorId(const std::wstring& name) const;
  int GetFrameGroupId(const std::wstring& name) const;
  int GetDamageZoneId(const std::wstring& name) const;
  bool IsValidLocator(int locator) const;
  bool IsValidDamageZone(int zone) const;
  // The locator's bone when it is attached to one, else -1.
  int GetLocatorFrameId(int locator) const;
  // Object space, through the locator's bone. False for a bad index.
  bool GetLocatorTransform(int locator, math::mat4x4& out) const;
  math::mat4x4 GetLocatorMatrix(int locator) const;
  bool GetLocatorPosition(math::vec3& out, int locator) const;
  bool GetLocatorDirection(math::vec3& out, int locator) const;
  bool GetDamageZoneCenter(int zone, math::vec3& out) const;
  void ActivateDamageZone(int zone, bool active);

  // Frame groups: every frame of the group shown or hidden, or given the damage. A bad group index
  // changes nothing.
  void SetGroupVisible(int group, bool visible);
  void SetGroupDamage(int group, float damage);
  // Whether any frame of the group is visible; the damage of its first frame. False and 0 for a bad
  // group index or a group without frames.
  bool GetGroupVisible(int group) const;
  float GetGroupDamage(int group) const;

  // Pose changes of one bone (turrets, propellers); a bad bone id is ignored.
  void RotateFrame(int bone, const math::vec3& axis, float angle);
  void SetFrameRotation(int bone, const math::vec3& axis, float angle);
  void SetFramePosition(int bone, const math::vec3& offset);

 private:
  const models::Locator* FindLocator(int locator) const;
  const math::mat4x4* BoneTransform(int bone) const;
  bool IsValidBone(int bone) const;
  // The frames of the group; null for a bad index.
  const std::vector<int>* GroupFrames(int group) const;
  template <class Change>
  void ChangeGroup(int group, Change change);
  void InitState();
  void UpdateBoneTransforms();

  models::ModelPtr model_;
  models::ModelState state_;
};

}  // namespace objects
