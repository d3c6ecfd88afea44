/*
 * Keeps an object's own pose, frame states and zone flags beside a model it shares with others.
 * SetModel sizes this state to the model; the pose setters then change a bone's Local and raise
 * DirtyBones, and UpdateFrames turns the Locals into the Transforms that the locator queries read.
 * A query made between a pose change and UpdateFrames therefore still sees the old pose. Bones and
 * frame states are checked against the state's vectors, names and locators against the model.
 */
#include "GameComponents/Model/ModelInstance.h"

#include <utility>

#include "Foundation/managers/TimeManager.h"

namespace models {

void ModelState::SetAnimation(int id) {
  // Asking again for the running id leaves its start time alone, so repeated calls do not hold the
  // animation at its beginning.
  if (id == AnimationId) return;
  AnimationId = id;
  AnimationStart = managers::TimeManager::Instance().Clock().GameSeconds();
}

void ModelState::SetFrameFlags(std::vector<ModelFrameState>& flags) {
  // The caller's vector is left holding the previous states.
  FrameStates.swap(flags);
  Dirty |= DirtyFrames;
}

void ModelState::SetDamageZoneFlags(std::vector<std::uint8_t>& flags) { ZoneActive.swap(flags); }

}  // namespace models

namespace objects {

namespace {

const models::Locator DetachedLocator;
const math::box EmptyBox;

bool InRange(int index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

}  // namespace

void ModelInstance::SetModel(const models::ModelPtr& model, int animation) {
  model_ = model;
  if (!model_) return;
  InitState();
  SetAnimation(animation);
  UpdateFrames();
}

void ModelInstance::Assign(const ModelInstance& other) {
  model_ = other.model_;
  if (!model_) return;
  state_ = other.state_;
  // The copied Transforms can be read at once; the bits make the next UpdateFrames of this
  // instance compute them anew from the copied Locals.
  state_.Dirty = models::ModelState::DirtyBones | models::ModelState::DirtyFrames;
}

void ModelInstance::InitState() {
  const std::size_t bones = model_->Bones.size();
  const std::size_t frames = model_->Frames.size();
  if (state_.BoneStates.size() != bones || state_.FrameStates.size() != frames) {
    state_.BoneStates.assign(bones, models::ModelState::BoneTransformState());
    for (std::size_t b = 0; b < bones; ++b) {
      // The Local of an animated bone is its whole transform relative to the parent, so it starts
      // from DefTransform. For other bones UpdateBoneTransforms applies DefTransform itself.
      if (model_->Bones[b].Animated) state_.BoneStates[b].Local = model_->Bones[b].DefTransform;
    }
    state_.FrameStates.resize(frames);
    for (std::size_t f = 0; f < frames; ++f) state_.FrameStates[f] = model_->Frames[f].DefFrameState;
    UpdateBoneTransforms();
  }
  state_.ZoneActive.assign(model_->DamageZones.size(), 1);
  state_.Dirty = 0;
}

void ModelInstance::UpdateBoneTransforms() {
  // Parents precede their children, so one pass in id order sees every parent's transform first.
  for (std::size_t b = 0; b < state_.BoneStates.size(); ++b) {
    const models::Bone& bone = model_->Bones[b];
    models::ModelState::BoneTransformState& pose = state_.BoneStates[b];
    // Products apply from left to right: the bone's own pose, its rest offset, then the parent.
    // With a quarter turn about Y in Local and a DefTransform 2 up, the point (3, 0, 0) goes to
    // (0, 0, -3) and then to (0, 2, -3); the other order would swing the offset too.
    math::mat4x4 local = bone.Animated ? pose.Local : pose.Local * bone.DefTransform;
    // The bound is b, not the bone count: a parent id of -1, or one not yet computed, leaves the
    // bone relative to the object.
    if (InRange(bone.Parent, b)) local.Multiply(state_.BoneStates[bone.Parent].Transform);
    pose.Transform = local;
    pose.InverseTransform = local;
    pose.InverseTransform.Invert();
  }
}

void ModelInstance::SetAnimation(int id) {
  if (model_) state_.SetAnimation(id);
}

float ModelInstance::GetAnimationLength(int id) const { return model_ ? model_->GetAnimationLength(id) : 0.0f; }

void ModelInstance::UpdateFrames() {
  if (!model_) return;
  // A one-shot animation that has run its length stops; the pose it reached stays.
  if (state_.AnimationId >= 0) {
    const float length = model_->GetAnimationLength(state_.AnimationId);
    const float now = managers::TimeManager::Instance().Clock().GameSeconds();
    // With a length of 0.4, an animation started at 10.0 still runs at 10.3 and is stopped by the
    // first update after 10.4.
    if (now - state_.AnimationStart > length) state_.AnimationId = -1;
  }
  if (state_.Dirty & models::ModelState::DirtyBones) UpdateBoneTransforms();
  // This clears DirtyFrames as well, so code that watches that bit must look before the call.
  state_.Dirty = 0;
}

const math::box& ModelInstance::GetBoundingBox() const { return model_ ? model_->Box : EmptyBox; }

int ModelInstance::GetLocatorId(const std::wstring& name) const { return model_ ? model_->GetLocatorId(name) : -1; }

int ModelInstance::GetFrameGroupId(const std::wstring& name) const {
  return model_ ? model_->GetFrameGroupId(name) : -1;
}

int ModelInstance::GetDamageZoneId(const std::wstring& name) const {
  return model_ ? model_->GetDamageZoneId(name) : -1;
}

bool ModelInstance::IsValidLocator(int locator) const {
  return model_ && InRange(locator, model_->LocatorNames.size());
}

bool ModelInstance::IsValidDamageZone(int zone) const { return model_ && InRange(zone, model_->DamageZones.size()); }

bool ModelInstance::IsValidBone(int bone) const { return InRange(bone, state_.BoneStates.size()); }

const models::Locator* ModelInstance::FindLocator(int locator) const {
  if (!IsValidLocator(locator)) return nullptr;
  // Validity goes by the names, and a model may name more locators than it has entries for. Such a
  // locator gets the shared default one, so null means a bad index and nothing else.
  return InRange(locator, model_->Locators.size()) ? &model_->Locators[locator] : &DetachedLocator;
}

const math::mat4x4* ModelInstance::BoneTransform(int bone) const {
  return IsValidBone(bone) ? &state_.BoneStates[bone].Transform : nullptr;
}

int ModelInstance::GetLocatorFrameId(int locator) const {
  const models::Locator* found = FindLocator(locator);
  // A locator of another Type gives -1 here even when it has a ParentBone and moves with that bone
  // in the transform queries.
  return found && found->Type == 0 ? found->ParentBone : -1;
}

bool ModelInstance::GetLocatorTransform(int locator, math::mat4x4& out) const {
  const models::Locator* found = FindLocator(locator);
  if (!found) return false;
  out = found->Transform;
  // BoneTransform gives null for an id outside the bones; the locator's transform then already is
  // the result.
  if (const math::mat4x4* bone = BoneTransform(found->ParentBone)) out.Multiply(*bone);
  return true;
}

math::mat4x4 ModelInstance::GetLocatorMatrix(int locator) const {
  math::mat4x4 out;
  GetLocatorTransform(locator, out);
  return out;
}

bool ModelInstance::GetLocatorPosition(math::vec3& out, int locator) const {
  const models::Locator* found = FindLocator(locator);
  if (!found) return false;
  out = found->Transform.GetTranslation();
  if (const math::mat4x4* bone = BoneTransform(found->ParentBone)) out.Transform(*bone);
  return true;
}

bool ModelInstance::GetLocatorDirection(math::vec3& out, int locator) const {
  const models::Locator* found = FindLocator(locator);
  if (!found) return false;
  // The first row is where the locator's own X axis points. TransformNormal leaves the bone's
  // translation out, so a turret's height does not bend the direction.
  out = math::vec3(found->Transform.m[0][0], found->Transform.m[0][1], found->Transform.m[0][2]);
  if (const math::mat4x4* bone = BoneTransform(found->ParentBone)) out.TransformNormal(*bone);
  return true;
}

bool ModelInstance::GetDamageZoneCenter(int zone, math::vec3& out) const {
  if (!IsValidDamageZone(zone)) return false;
  out = model_->DamageZones[zone].Box.centre;
  return true;
}

void ModelInstance::ActivateDamageZone(int zone, bool active) {
  // The state's own vector sets the bound, since SetDamageZoneFlags can swap in one of another
  // length than the model's zone list.
  if (InRange(zone, state_.ZoneActive.size())) state_.ZoneActive[zone] = active ? 1 : 0;
}

const std::vector<int>* ModelInstance::GroupFrames(int group) const {
  if (!model_ || !InRange(group, model_->FrameGroupFrames.size())) return nullptr;
  return &model_->FrameGroupFrames[group];
}

template <class Change>
void ModelInstance::ChangeGroup(int group, Change change) {
  const std::vector<int>* frames = GroupFrames(group);
  if (!frames) return;
  for (int frame : *frames) {
    // SetFrameFlags can likewise leave fewer states than the model has frames; group entries
    // beyond them are passed over.
    if (InRange(frame, state_.FrameStates.size())) change(state_.FrameStates[frame]);
  }
  state_.Dirty |= models::ModelState::DirtyFrames;
}

void ModelInstance::SetGroupVisible(int group, bool visible) {
  ChangeGroup(group, [visible](models::ModelFrameState& frame) { frame.Visible = visible; });
}

void ModelInstance::SetGroupDamage(int group, float damage) {
  ChangeGroup(group, [damage](models::ModelFrameState& frame) { frame.Damage = damage; });
}

bool ModelInstance::GetGroupVisible(int group) const {
  const std::vector<int>* frames = GroupFrames(group);
  if (!frames) return false;
  for (int frame : *frames) {
    if (InRange(frame, state_.FrameStates.size()) && state_.FrameStates[frame].Visible) return true;
  }
  return false;
}

float ModelInstance::GetGroupDamage(int group) const {
  const std::vector<int>* frames = GroupFrames(group);
  // SetGroupDamage writes one value to the whole group, so after it the first frame speaks for the
  // rest.
  if (!frames || frames->empty() || !InRange(frames->front(), state_.FrameStates.size())) return 0.0f;
  return state_.FrameStates[frames->front()].Damage;
}

void ModelInstance::RotateFrame(int bone, const math::vec3& axis, float angle) {
  if (!IsValidBone(bone)) return;
  math::mat4x4 rotation;
  rotation.RotationAxis(axis, angle);
  math::mat4x4& local = state_.BoneStates[bone].Local;
  // The new rotation goes on the left, so it turns the bone about its own origin and adds up: two
  // calls with 0.1 about one axis give 0.2.
  local = rotation * local;
  state_.Dirty |= models::ModelState::DirtyBones;
}

void ModelInstance::SetFrameRotation(int bone, const math::vec3& axis, float angle) {
  if (!IsValidBone(bone)) return;
  math::mat4x4& local = state_.BoneStates[bone].Local;
  // Saving the translation and putting it back keeps the bone's offset. Unlike RotateFrame, a
  // second call with 0.1 still leaves 0.1.
  const math::vec3 translation = local.GetTranslation();
  local.RotationAxis(axis, angle);
  local.SetTranslation(translation);
  state_.Dirty |= models::ModelState::DirtyBones;
}

void ModelInstance::SetFramePosition(int bone, const math::vec3& offset) {
  if (!IsValidBone(bone)) return;
  math::mat4x4& local = state_.BoneStates[bone].Local;
  // The offset adds to the present position, along the bone's axes as Local has turned them. Two
  // calls with (0, 1, 0) on an unturned bone move it by 2.
  local = math::mat4x4::Translation(offset) * local;
  state_.Dirty |= models::ModelState::DirtyBones;
}

}  // namespace objects
