/*
 * Works out, from shared read-only model data, what one object's state looks like: bone
 * transforms, frame visibility and damage, and locator placement. InitState sizes or resets a
 * state and binds its effect instances. After that, UpdateState runs the animation, re-poses the
 * drawn bones and refreshes frame data according to the Dirty flags. The simulation has a second
 * pose, with its own SimDirty flag, which is recomputed only when a query goes through SimPose.
 * The group setters flag frame changes for the next UpdateState, while the remaining functions
 * serve lookups and the building of a model.
 */
#include "Models/Model.h"

#include "Foundation/common/CaseFold.h"
#include "Foundation/common/Exception.h"
#include "Foundation/geometry/MeshClip.h"
#include "Foundation/managers/TimeManager.h"
#include "Models/ModelEffectInstance.h"
#include "Models/ModelState.h"

namespace models {

bool EqualNoCase(const std::wstring& a, const std::wstring& b) { return common::EqualIgnoringCase(a, b); }

namespace {

// Stands for object space as the root bone's parent, and for "no change" as the Local of a bone
// that is not animated.
const math::mat4x4 Identity;

template <class Record>
int FindName(const std::vector<Record>& records, const std::wstring& name) {
  // With duplicate names the lowest index wins, so the order of the stored records matters.
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (EqualNoCase(records[i].Name, name)) return static_cast<int>(i);
  }
  return -1;
}

template <class Record>
const Record& At(const std::vector<Record>& records, int index, const wchar_t* what, const std::wstring& model) {
  // The negative test comes first so that the cast only sees values it can represent. A failed
  // name lookup's -1 therefore ends in the exception, not in a read outside the list.
  if (index < 0 || static_cast<std::size_t>(index) >= records.size()) {
    throw common::failure(COMMON_HERE, L"Incorrect %s(%i) for Model(%s)") % what % index % model;
  }
  return records[index];
}

// Centre and extents must all be zero: a box without extent that lies away from the origin still
// counts as a box.
bool IsEmpty(const math::box& b) {
  return math::IsZero(b.centre.x) && math::IsZero(b.centre.y) && math::IsZero(b.centre.z) && math::IsZero(b.half.x) &&
         math::IsZero(b.half.y) && math::IsZero(b.half.z);
}

// Grows a box to the axis-aligned union of both. An all-zero target means nothing has been merged
// yet and is replaced, otherwise the origin would be pulled into the union. On one axis, centre 0
// half 1 merged with centre 3 half 1 gives low -1 and high 4.
void Merge(math::box& into, const math::box& other) {
  if (IsEmpty(into)) {
    into = other;
    return;
  }
  math::vec3 low, high;
  for (int axis = 0; axis < 3; ++axis) {
    low[axis] = std::fmin(into.centre[axis] - into.half[axis], other.centre[axis] - other.half[axis]);
    high[axis] = std::fmax(into.centre[axis] + into.half[axis], other.centre[axis] + other.half[axis]);
  }
  into = math::box::FromCorners(low, high);
}

// Depth first, each bone before its children.
template <class Visit>
void VisitBones(const Bone& bone, Visit& visit) {
  visit(bone);
  for (const BonePtr& child : bone.Childs) VisitBones(*child, visit);
}

}  // namespace

// ---- Bone

const Bone* Bone::FindBone(int id) const {
  if (Id == id) return this;
  for (auto child = Childs.begin(); child != Childs.end(); ++child) {
    // Example: a bone 0 has children 1 and 4. For id 3, the child after 1 has id 4 > 3, so the
    // search goes into child 1. For id 4 that test fails, and child 4, being last, is taken. An
    // absent id runs down to a leaf and yields null. Ids out of depth-first order would break
    // this.
    const auto next = std::next(child);
    // Ids are numbered depth first: the child's subtree ends where the next child's begins.
    if (next == Childs.end() || (*next)->Id > id) return (*child)->FindBone(id);
  }
  return nullptr;
}

namespace {

// The inverse of the simulation's bones is made when a ray asks for it; the drawn bones have none.
void PoseInverseLater(ModelState::BoneTransformState&) {}
// Overload resolution on the state type picks this for simulation bones. Without it SimInverse
// would go on returning the inverse of the previous pose.
void PoseInverseLater(SimBoneState& posed) { posed.Posed(); }

// The object-space transforms of the bone and its subtree in one pose (the drawn bones or the
// simulation's), from the parent's.
template <class BoneState>
void PoseSubtree(const Bone& bone, std::vector<BoneState>& states, const math::mat4x4& parent) {
  // A bone whose id lies outside the states is passed over, and its children hang directly from
  // the nearest posed ancestor.
  const math::mat4x4* transform = &parent;
  if (bone.Id >= 0 && static_cast<std::size_t>(bone.Id) < states.size()) {
    BoneState& posed = states[bone.Id];
    if (bone.Animated) {
      math::MultiplyMatrices(posed.Transform, posed.Local, parent);
    } else {
      // Order matters: Local acts first, inside the rest transform, then the parent. With an
      // identity Local the bone simply sits at rest.
      math::MultiplyMatrices(posed.Transform, posed.Local, bone.DefTransform);
      posed.Transform.Multiply(parent);
    }
    PoseInverseLater(posed);
    transform = &posed.Transform;
  }
  for (const BonePtr& child : bone.Childs) PoseSubtree(*child, states, *transform);
}

}  // namespace

void Bone::UpdateBoneTransforms(ModelState& state, const math::mat4x4& parent) const {
  PoseSubtree(*this, state.BoneStates, parent);
}

// The state is const yet its SimBones are written: they act as a cache that const queries bring up
// to date.
void Bone::UpdateSimTransforms(const ModelState& state, const math::mat4x4& parent) const {
  PoseSubtree(*this, state.SimBones, parent);
}

// ---- records

Subset::Subset() : DamageTexture(new render::Texture()) {}

// ---- Model

Model::Model() = default;
Model::Model(const std::wstring& modelName) : ModelName(modelName) {}
Model::~Model() = default;

int Model::GetFrameGroupId(const std::wstring& name) const { return FindName(Groups, name); }
int Model::GetDamageZoneId(const std::wstring& name) const { return FindName(DamageZones, name); }
int Model::GetAnimationId(const std::wstring& name) const { return FindName(Animation.Tracks, name); }
int Model::GetLocatorId(const std::wstring& name) const { return FindName(Locators, name); }

const Bone* Model::FindBone(int id) const { return RootBone ? RootBone->FindBone(id) : nullptr; }

const Frame& Model::GetFrame(int index) const { return At(Frames, index, L"FrameId", ModelName); }
const FrameGroup& Model::GetFrameGroup(int id) const { return At(Groups, id, L"GroupId", ModelName); }
const Locator& Model::GetLocator(int index) const { return At(Locators, index, L"LocatorId", ModelName); }
const DamageZone& Model::GetDamageZone(int index) const { return At(DamageZones, index, L"DamageZoneId", ModelName); }

float Model::GetAnimationLength(int track) const {
  // Unlike the getters above this does not throw, so the -1 of a failed GetAnimationId can be
  // passed straight in and reads as length 0.
  if (track < 0 || static_cast<std::size_t>(track) >= Animation.Tracks.size()) return 0.0f;
  return Animation.Tracks[track].TrackTime;
}

void Model::InitPose(ModelState& state) const {
  for (int id = 0; id < static_cast<int>(state.BoneStates.size()); ++id) {
    const Bone* bone = FindBone(id);
    // An animated bone's Local replaces DefTransform, so it must start as a copy of it. For other
    // bones PoseSubtree multiplies DefTransform in itself, and a copy here would apply it twice.
    state.BoneStates[id].Local = bone != nullptr && bone->Animated ? bone->DefTransform : Identity;
    if (static_cast<std::size_t>(id) < state.SimBones.size()) state.SimBones[id].Local = state.BoneStates[id].Local;
  }
  if (RootBone) RootBone->UpdateBoneTransforms(state, Identity);
  state.Dirty |= ModelState::DirtyBones;
  // Only the drawn transforms are computed here; the simulation's follow at the first SimPose.
  state.SimDirty = true;
}

void Model::InitState(ModelState& state) const {
  const int subsets = static_cast<int>(Subsets.size());
  // Matching counts are the whole test for keeping the pose and frame states. Effect instances and
  // active zones are renewed either way.
  if (state.BoneStates.size() == static_cast<std::size_t>(BoneCount) && state.FrameStates.size() == Frames.size()) {
    state.ResetEffectInstances(subsets);
  } else {
    state.Resize(BoneCount, static_cast<int>(Frames.size()), subsets);
    InitPose(state);
    for (std::size_t frame = 0; frame < Frames.size(); ++frame) state.FrameStates[frame] = Frames[frame].DefFrameState;
    state.Dirty |= ModelState::DirtyFrames;
  }
  state.ZoneActive.assign(DamageZones.size(), 1);
  // All or nothing: an effect that cannot be made (a file lacking a technique or parameter) fails the
  // attach and leaves the state with empty slots, never with some subsets made.
  std::vector<std::unique_ptr<ModelEffectInstance>> made(static_cast<std::size_t>(subsets));
  for (int subset = 0; subset < subsets; ++subset) {
    made[subset] = CreateEffectInstance(Subsets[subset]);
    made[subset]->Bind(*this, Subsets[subset], state);
  }
  state.EffectInstances.swap(made);
  state.Dirty = 0;
}

float Model::UpdateState(ModelState& state) const {
  // Must precede the Dirty tests, so that bones moved by the animation are posed in this same
  // call.
  const float t = state.UpdateAnimation(Animation.Tracks, managers::TimeManager::Instance().Clock().GameSeconds());
  if ((state.Dirty & ModelState::DirtyBones) && RootBone) RootBone->UpdateBoneTransforms(state, Identity);
  if (state.Dirty & ModelState::DirtyFrames) {
    for (const auto& instance : state.EffectInstances) {
      if (instance) instance->RefreshFrames(state);
    }
  }
  // SimDirty is left alone: this call does not bring the simulation's pose up to date.
  state.Dirty = 0;
  return t;
}

namespace {

// Instanced subsets are drawn from their instance records; after a change they are drawn one by one
// until the next instancing pass has taken the change in, and their stale records are skipped.
void DrawChangedIndividually(ModelState& state) {
  for (const auto& instance : state.EffectInstances) {
    // Instanced stays set. Clearing SkipIndividual is enough to bring the subset back to Render,
    // which leaves out only subsets with both flags set.
    if (instance && instance->Instanced) instance->SkipIndividual = instance->InstancingReady = false;
  }
}

}  // namespace

namespace {

// Calls f on the state of every frame of the group that the state holds, in the group's order.
template <class State, class F>
void ForGroupFrames(const FrameGroup& group, State& state, F f) {
  for (const std::int32_t frame : group.SubFrames) {
    if (frame >= 0 && static_cast<std::size_t>(frame) < state.FrameStates.size()) f(state.FrameStates[frame]);
  }
}

}  // namespace

void Model::SetGroupVisible(ModelState& state, int group, bool visible) const {
  // The group id is checked before anything changes. Dirty is set inside the callback, so a group
  // with no frames in the state flags nothing.
  ForGroupFrames(GetFrameGroup(group), state, [&](ModelFrameState& frame) {
    frame.Visible = visible;
    state.Dirty |= ModelState::DirtyFrames;
  });
  DrawChangedIndividually(state);
}

void Model::SetGroupDamage(ModelState& state, int group, float damage) const {
  ForGroupFrames(GetFrameGroup(group), state, [&](ModelFrameState& frame) {
    frame.Damage = damage;
    state.Dirty |= ModelState::DirtyFrames;
  });
  DrawChangedIndividually(state);
}

int Model::GetGroupVisible(const ModelState& state, int group) const {
  int visible = -1;  // none seen
  ForGroupFrames(GetFrameGroup(group), state, [&visible](const ModelFrameState& frame) {
    const int here = frame.Visible ? 1 : 0;
    // Once mixed, the result stays 2, because 2 never equals a 0 or 1. Frames visible, hidden,
    // visible give 1, 2, 2.
    visible = visible == -1 || visible == here ? here : 2;
  });
  return visible == -1 ? 0 : visible;
}

float Model::GetGroupDamage(const ModelState& state, int group) const {
  bool first = true;
  float damage = 0.0f;
  ForGroupFrames(GetFrameGroup(group), state, [&](const ModelFrameState& frame) {
    if (first) damage = frame.Damage;
    first = false;
  });
  return damage;
}

namespace {

// The transform of the locator's parent bone in the state, null when it has none.
const math::mat4x4* ParentTransform(const Locator& locator, const std::vector<SimBoneState>& pose) {
  if (locator.ParentBone < 0 || static_cast<std::size_t>(locator.ParentBone) >= pose.size()) return nullptr;
  return &pose[locator.ParentBone].Transform;
}

}  // namespace

const std::vector<SimBoneState>& Model::SimPose(const ModelState& state) const {
  if (state.SimDirty) {
    if (RootBone) RootBone->UpdateSimTransforms(state, Identity);
    // Cleared after posing, so repeated queries cost nothing until the flag is set again.
    state.SimDirty = false;
  }
  return state.SimBones;
}

const math::mat4x4& Model::SimInverse(const ModelState& state, std::size_t bone) const {
  // Has to run before inverseMade_ is read: re-posing is what resets that flag. The bone index is
  // not checked here.
  SimPose(state);
  SimBoneState& posed = state.SimBones[bone];
  if (!posed.inverseMade_) {
    posed.inverse_ = posed.Transform;
    posed.inverse_.Invert();
    posed.inverseMade_ = true;
  }
  return posed.inverse_;
}

void Model::GetLocatorTransform(const ModelState& state, int index, math::mat4x4& out) const {
  const Locator& locator = GetLocator(index);
  out = locator.Transform;
  // Locator first, then bone: the locator's transform is relative to its parent. Without a parent
  // bone it is already in object space.
  if (const math::mat4x4* parent = ParentTransform(locator, SimPose(state))) out.Multiply(*parent);
}

void Model::GetLocatorPosition(const ModelState& state, int index, math::vec3& out) const {
  const Locator& locator = GetLocator(index);
  out = locator.Transform.GetTranslation();
  if (const math::mat4x4* parent = ParentTransform(locator, SimPose(state))) out.Transform(*parent);
}

void Model::GetLocatorDirection(const ModelState& state, int index, math::vec3& out) const {
  const Locator& locator = GetLocator(index);
  // Row 0 holds the x axis, as vectors are multiplied from the left. TransformNormal then leaves
  // out the bone's translation, which must not affect a direction.
  out = math::vec3(locator.Transform.m[0][0], locator.Transform.m[0][1], locator.Transform.m[0][2]);
  if (const math::mat4x4* parent = ParentTransform(locator, SimPose(state))) out.TransformNormal(*parent);
}

void Model::GetDrawnLocatorTransform(const ModelState& state, int index, math::mat4x4& out) const {
  const Locator& locator = GetLocator(index);
  out = locator.Transform;
  // Reads the drawn transforms as last computed, without refreshing them, so the result is as
  // current as the last UpdateState.
  if (locator.ParentBone >= 0 && static_cast<std::size_t>(locator.ParentBone) < state.BoneStates.size()) {
    out.Multiply(state.BoneStates[locator.ParentBone].Transform);
  }
}

void Model::ComputeBox() {
  Box = math::box();
  ModelState rest;
  // A temporary state with bones only: InitPose needs neither frames nor effect instances.
  // BoneCount and the bone tree must be in place by now.
  rest.Resize(BoneCount, 0, 0);
  InitPose(rest);
  for (const Frame& frame : Frames) {
    if (!frame.DefFrameState.Visible) continue;
    math::box placed = frame.Box;
    // A frame without a valid bone keeps its box as it is, taken as object space.
    if (frame.BoneId >= 0 && frame.BoneId < BoneCount) placed.Transform(rest.BoneStates[frame.BoneId].Transform);
    Merge(Box, placed);
  }
}

void Model::AddLocatorsFromBones() {
  if (!RootBone) return;
  auto add = [this](const Bone& bone) {
    Locator locator;
    locator.Name = bone.Name;
    locator.ParentBone = bone.Id;
    locator.ParentBoneName = bone.Name;
    locator.Type = 0;
    // Appended after existing locators, so GetLocatorId prefers an earlier one of the same name.
    Locators.push_back(locator);
  };
  VisitBones(*RootBone, add);
}

bool Model::IntersectPathSurface(const math::ray& ray, math::vec3& hit) const {
  return geometry::IntersectTriangles(hit, PathSurface, ray);
}

}  // namespace models
