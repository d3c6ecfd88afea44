/*
 * Joins one object's own state to a model that other objects may share: queries and changes go to
 * the model with the state passed along. Without a model, an empty one answers the queries.
 * Simulation changes write a bone's local transform in both the drawn and the simulated pose,
 * drawing changes only in the drawn one. Either kind marks the state dirty and moves the change
 * counter, and UpdateFrames then derives the transforms from it.
 */
#include "Models/ModelInstance.h"

#include "Engine/render/Mesh.h"
#include "Engine/render/Renderer.h"
#include "Foundation/geometry/Primitives.h"
#include "Models/ModelEffectInstance.h"

namespace objects {

namespace {

// What an instance without a model answers with: empty lists, a zero box, an empty surface.
const models::Model& NoModel() {
  // One object for the whole process, so references handed out from it outlive the instance that
  // was asked.
  static const models::Model none(L"");
  return none;
}

bool InRange(int index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

}  // namespace

ModelInstance::ModelInstance() = default;
ModelInstance::~ModelInstance() = default;

const models::Model& ModelInstance::Shared() const { return model_ ? *model_ : NoModel(); }

// InitState puts the state at rest, so the animation is set after it and the update comes last. A
// null model still counts as a change, and the old state stays behind.
void ModelInstance::SetModel(const models::ModelPtr& model, int animation) {
  ++poseChanges_;
  model_ = model;
  if (!model_) return;
  model_->InitState(state_);
  state_.SetAnimation(animation);
  model_->UpdateState(state_);
}

void ModelInstance::Assign(const ModelInstance& other) {
  // Assigning an instance to itself changes nothing, so the counter must not move either.
  if (&other == this) return;
  ++poseChanges_;
  model_ = other.model_;
  if (model_) state_.Assign(other.state_, *model_);
}

void ModelInstance::SetAnimation(int id) {
  if (model_) state_.SetAnimation(id);
}

// Bone edits were already counted in Local; only the movement by an animation is counted here.
void ModelInstance::UpdateFrames() {
  if (!model_) return;
  // A running animation poses bones.
  if (state_.AnimationId >= 0) ++poseChanges_;
  model_->UpdateState(state_);
}

float ModelInstance::GetAnimationLength(int track) const { return Shared().GetAnimationLength(track); }

const math::box& ModelInstance::GetBoundingBox() const { return Shared().Box; }
const geometry::Mesh& ModelInstance::GetPathSurface() const { return Shared().PathSurface; }
const models::Frame& ModelInstance::GetMesh(int frame) const { return Shared().GetFrame(frame); }

int ModelInstance::GetFrameGroupId(const std::wstring& name) const { return Shared().GetFrameGroupId(name); }
int ModelInstance::GetDamageZoneId(const std::wstring& name) const { return Shared().GetDamageZoneId(name); }
int ModelInstance::GetLocatorId(const std::wstring& name) const { return Shared().GetLocatorId(name); }

bool ModelInstance::IsValidLocator(int locator) const { return InRange(locator, Shared().Locators.size()); }
bool ModelInstance::IsValidDamageZone(int zone) const { return InRange(zone, Shared().DamageZones.size()); }

void ModelInstance::GetLocatorTransform(int locator, math::mat4x4& out) const {
  Shared().GetLocatorTransform(state_, locator, out);
}

math::mat4x4 ModelInstance::GetLocatorMatrix(int locator) const {
  math::mat4x4 out;
  GetLocatorTransform(locator, out);
  return out;
}

math::mat4x4 ModelInstance::GetDrawnLocatorMatrix(int locator) const {
  math::mat4x4 out;
  Shared().GetDrawnLocatorTransform(state_, locator, out);
  return out;
}

void ModelInstance::GetLocatorPosition(math::vec3& out, int locator) const {
  Shared().GetLocatorPosition(state_, locator, out);
}

void ModelInstance::GetLocatorDirection(math::vec3& out, int locator) const {
  Shared().GetLocatorDirection(state_, locator, out);
}

int ModelInstance::GetLocatorFrameId(int locator) const {
  if (!IsValidLocator(locator)) return -1;
  const models::Locator& found = Shared().Locators[locator];
  return found.Type == 0 ? found.ParentBone : -1;
}

// Points into the shared model, so it is good only while someone holds that model.
const math::vec3* ModelInstance::GetDamageZoneCenter(int zone) const { return &Shared().GetDamageZone(zone).Box.centre; }

void ModelInstance::ActivateDamageZone(int zone, bool active) {
  // The range is that of the state's list, which remains after the model is released.
  if (InRange(zone, state_.ZoneActive.size())) state_.ZoneActive[zone] = active ? 1 : 0;
}

void ModelInstance::SetGroupVisible(int group, bool visible) { Shared().SetGroupVisible(state_, group, visible); }
void ModelInstance::SetGroupDamage(int group, float damage) { Shared().SetGroupDamage(state_, group, damage); }
bool ModelInstance::GetGroupVisible(int group) const { return Shared().GetGroupVisible(state_, group) != 0; }
float ModelInstance::GetGroupDamage(int group) const { return Shared().GetGroupDamage(state_, group); }

// Marks and counts the change before the caller writes, so it is not for mere reading. The bone
// must lie within both the model and the state: with BoneCount 8 and 12 bone states, bone 9 gives
// null.
math::mat4x4* ModelInstance::Local(int bone) {
  if (!model_ || bone < 0 || bone >= model_->BoneCount || !InRange(bone, state_.BoneStates.size())) return nullptr;
  state_.Dirty |= models::ModelState::DirtyBones;
  ++poseChanges_;
  return &state_.BoneStates[bone].Local;
}

// Does not check the bone: callers go through Local first and stop on null. It leaves the counter
// alone because Local has already counted the change.
math::mat4x4* ModelInstance::SimLocal(int bone) {
  if (state_.SimBones.size() != state_.BoneStates.size()) state_.SimBones.resize(state_.BoneStates.size());
  state_.SimDirty = true;
  return &state_.SimBones[static_cast<std::size_t>(bone)].Local;
}

namespace {

void Rotate(math::mat4x4& local, const math::vec3& axis, float angle) {
  math::mat4x4 rotation;
  rotation.RotationAxis(axis, angle);
  // The turn is the left factor, so it adds to the rotation already there: two calls of 0.1 about
  // one axis turn the bone by 0.2.
  local = rotation * local;
}

void SetRotation(math::mat4x4& local, const math::vec3& axis, float angle) {
  // RotationAxis replaces the matrix, so the offset is saved first and put back afterwards.
  // Repeating the call with the same angle changes nothing more.
  const math::vec3 offset = local.GetTranslation();
  local.RotationAxis(axis, angle);
  local.SetTranslation(offset);
}

}  // namespace

void ModelInstance::RotateFrame(int bone, const math::vec3& axis, float angle) {
  math::mat4x4* local = Local(bone);
  if (local == nullptr) return;
  Rotate(*local, axis, angle);
  // Each pose turns from its own current value, so a difference made by drawing alone remains.
  Rotate(*SimLocal(bone), axis, angle);
}

void ModelInstance::SetFrameRotation(int bone, const math::vec3& axis, float angle) {
  math::mat4x4* local = Local(bone);
  if (local == nullptr) return;
  SetRotation(*local, axis, angle);
  // Both poses get the same rotation here, which ends any difference in rotation that drawing had
  // made.
  SetRotation(*SimLocal(bone), axis, angle);
}

// The offset adds to the current position: an unrotated bone at x = 2 moved by 1 along x stands at
// 3, and at 4 after a second call.
void ModelInstance::SetFramePosition(int bone, const math::vec3& offset) {
  math::mat4x4* local = Local(bone);
  if (local == nullptr) return;
  *local = math::mat4x4::Translation(offset) * *local;
  math::mat4x4& simulated = *SimLocal(bone);
  simulated = math::mat4x4::Translation(offset) * simulated;
}

// The simulated pose stays as it was, so locators asked for in that pose do not follow this
// change, though the counter moves.
void ModelInstance::PoseFrameRotation(int bone, const math::vec3& axis, float angle) {
  if (math::mat4x4* local = Local(bone)) SetRotation(*local, axis, angle);
}

void ModelInstance::SpinFrame(int bone, const math::vec3& axis, float angle) {
  if (math::mat4x4* local = Local(bone)) Rotate(*local, axis, angle);
}

bool ModelInstance::SetFrameFlags(std::vector<models::ModelFrameState>& flags) {
  // A list of 10 states is refused by a model of 12 frames, and a refusal leaves both the list and
  // the state untouched.
  if (!model_ || flags.size() != model_->Frames.size()) return false;
  state_.SetFrameFlags(flags);
  return true;
}

bool ModelInstance::SetDamageZoneFlags(std::vector<std::uint8_t>& flags) {
  if (!model_ || flags.size() != model_->DamageZones.size()) return false;
  state_.SetDamageZoneFlags(flags);
  return true;
}

// ---- Drawing and tests ------------------------------------------------------------------------------

int ModelInstance::Render(const math::mat4x4& world) { return model_ ? model_->Render(state_, world) : 0; }

int ModelInstance::RenderAll(const math::mat4x4& world) { return model_ ? model_->RenderAll(state_, world) : 0; }

// Belongs before Render in a drawing pass: it sets the flags by which Render leaves out the
// subsets taken here.
int ModelInstance::AddToInstancing(managers::InstancingManager& manager, const math::mat4x4& world) {
  return model_ ? model_->AddToInstancing(state_, manager, world) : 0;
}

bool ModelInstance::IntersectsBox(const math::ray& ray) const { return model_ && model_->IntersectsBox(state_, ray); }

// On a hit, part is the zone's index, or -1 when a model without zones was hit at a visible frame.
bool ModelInstance::IntersectRay(const math::segment& segment, int& part, math::vec3& point) const {
  return model_ && model_->IntersectRay(state_, segment, part, point);
}

// Read hits only after true, since a sphere that misses the model's box leaves earlier entries in
// it. True with an empty list means the model has no zones and the sphere touches its box.
bool ModelInstance::CollectDamageZones(const math::sphere& sphere, std::vector<models::DamageZoneHit>& hits) const {
  return model_ && model_->CollectDamageZones(state_, sphere, hits);
}

}  // namespace objects
