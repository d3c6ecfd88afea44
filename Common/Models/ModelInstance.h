#pragma once
// What one game object holds of its model: the shared model and the object's own model state. Objects
// and scripts reach the model only through the instance: they set the model, start animations, turn
// turret bones, show, hide and damage frame groups, switch damage zones, ask for locators, the
// bounding box and the path surface, and hand saved frame states back after loading a game.
//
// Without a model an instance answers name lookups with -1 and validity checks with false, and ignores
// changes to bones; the index-taking queries throw common::failure naming the model and the index when
// the index lies outside its list (a list is empty without a model).
#include <cstdint>
#include <string>
#include <vector>

#include "Models/Model.h"
#include "Models/ModelState.h"

namespace managers {
class InstancingManager;
}

namespace objects {

class ModelInstance {
 public:
  ModelInstance();
  ~ModelInstance();
  ModelInstance(const ModelInstance&) = delete;
  ModelInstance& operator=(const ModelInstance&) = delete;

  bool IsValid() const { return model_ != nullptr; }
  const models::ModelPtr& GetModel() const { return model_; }
  const models::ModelState& GetState() const { return state_; }
  models::ModelState& GetState() { return state_; }

  // Attaches the model with its state at rest (frames at their file defaults, every zone active),
  // starts the animation and updates once. A null model only releases the old one; the state stays.
  void SetModel(const models::ModelPtr& model, int animation);
  // Takes the other instance's model and, with a model, a copy of its state.
  void Assign(const ModelInstance& other);

  void SetAnimation(int id);
  // Brings bone transforms and shader frame data up to date after animation, bone or frame changes.
  void UpdateFrames();
  // Whether UpdateFrames has anything to do: a bone or frame changed since, or an animation runs.
  bool FramesPending() const { return model_ && (state_.Dirty != 0 || state_.AnimationId >= 0); }
  // Counts the changes of the bones' local transforms by any of the operations below and of the
  // model or state: whoever set a bone can tell that nothing else moved it since.
  std::uint32_t GetPoseChanges() const { return poseChanges_; }
  // Seconds; 0 for a bad index.
  float GetAnimationLength(int track) const;

  const math::box& GetBoundingBox() const;
  const geometry::Mesh& GetPathSurface() const;
  const models::Frame& GetMesh(int frame) const;

  int GetFrameGroupId(const std::wstring& name) const;
  int GetDamageZoneId(const std::wstring& name) const;
  int GetLocatorId(const std::wstring& name) const;
  bool IsValidLocator(int locator) const;
  bool IsValidDamageZone(int zone) const;

  // Object space, through the locator's parent bone when it has one, in the simulation's pose: the
  // bones as the ticks set them, never as drawing posed them between ticks.
  void GetLocatorTransform(int locator, math::mat4x4& out) const;
  math::mat4x4 GetLocatorMatrix(int locator) const;
  // As drawn in this frame (presentation only: effects that follow the drawn model).
  math::mat4x4 GetDrawnLocatorMatrix(int locator) const;
  void GetLocatorPosition(math::vec3& out, int locator) const;
  void GetLocatorDirection(math::vec3& out, int locator) const;
  // The locator's bone when its Type is 0, else -1; -1 for an index outside the locators.
  int GetLocatorFrameId(int locator) const;
  // The zone's centre inside the shared model.
  const math::vec3* GetDamageZoneCenter(int zone) const;
  // An index outside the zones is ignored.
  void ActivateDamageZone(int zone, bool active);

  void SetGroupVisible(int group, bool visible);
  void SetGroupDamage(int group, float damage);
  // True when at least one frame of the group is visible.
  bool GetGroupVisible(int group) const;
  // The damage of the group's first frame.
  float GetGroupDamage(int group) const;

  // Pose changes of one bone by the simulation (turrets, recoil, lids), in its pose and the drawn one;
  // a bone id outside the model's bones is ignored. RotateFrame turns the bone further,
  // SetFrameRotation sets its rotation keeping its offset, SetFramePosition moves it along its own axes.
  void RotateFrame(int bone, const math::vec3& axis, float angle);
  void SetFrameRotation(int bone, const math::vec3& axis, float angle);
  void SetFramePosition(int bone, const math::vec3& offset);
  // Pose changes by drawing alone (a turret between two ticks, a spinning propeller): the drawn pose
  // only. PoseFrameRotation sets the rotation keeping the offset, SpinFrame turns the bone further.
  void PoseFrameRotation(int bone, const math::vec3& axis, float angle);
  void SpinFrame(int bone, const math::vec3& axis, float angle);

  // Drawing, presentation only (models::Model's operations on this object's state). Render leaves
  // out the subsets the last instancing pass took, RenderAll draws every one; AddToInstancing hands
  // the instanceable subsets to the manager. Nothing without a model; each returns the number of
  // subsets handed over.
  int Render(const math::mat4x4& world);
  int RenderAll(const math::mat4x4& world);
  int AddToInstancing(managers::InstancingManager& manager, const math::mat4x4& world);

  // Picking in object space (models::Model's operations); false without a model.
  bool IntersectsBox(const math::ray& ray) const;
  bool IntersectRay(const math::segment& segment, int& part, math::vec3& point) const;
  bool CollectDamageZones(const math::sphere& sphere, std::vector<models::DamageZoneHit>& hits) const;

  // A saved game's frame states and damage-zone switches, swapped in when their count matches the
  // model; returns whether they were taken.
  bool SetFrameFlags(std::vector<models::ModelFrameState>& flags);
  bool SetDamageZoneFlags(std::vector<std::uint8_t>& flags);

 private:
  const models::Model& Shared() const;
  // The bone's drawn local transform and its simulated one; null for a bone outside the model.
  math::mat4x4* Local(int bone);
  math::mat4x4* SimLocal(int bone);

  models::ModelPtr model_;
  models::ModelState state_;
  std::uint32_t poseChanges_ = 0;
};

}  // namespace objects
