// Drawing a model's subsets through their effect instances, handing the rigid ones to the instancing
// batches, and picking against damage zones and visible frames.
#include <cfloat>

#include "Engine/managers/InstancingManager.h"
#include "Engine/render/Renderer.h"
#include "Models/Model.h"
#include "Models/ModelEffectInstance.h"
#include "Models/ModelState.h"

namespace models {

namespace {

bool SubsetIndexIn(int index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

// The drawing step every path shares: the instance is placed and takes the renderer's cull code; the
// answer is the subset's render mesh, none when there is nothing to draw it with.
render::RenderMeshPtr PlaceSubset(const Model& model, const Subset& subset, ModelEffectInstance& instance,
                                  const math::mat4x4& world, render::Renderer* renderer) {
  instance.World = world;
  if (renderer == nullptr) return render::RenderMeshPtr();
  instance.vParams.y = static_cast<float>(renderer->ToCullMode(3));
  if (!SubsetIndexIn(subset.MeshId, model.Meshes.size())) return render::RenderMeshPtr();
  return model.Meshes[subset.MeshId].GetRenderMesh();
}

int DrawModelSubsets(const Model& model, ModelState& state, const math::mat4x4& world, bool all) {
  render::Renderer* renderer = render::GetRenderer();
  int drawn = 0;
  for (std::size_t i = 0; i < model.Subsets.size() && i < state.EffectInstances.size(); ++i) {
    ModelEffectInstance* instance = state.EffectInstances[i].get();
    if (instance == nullptr || (!all && instance->Instanced && instance->SkipIndividual)) continue;
    const Subset& subset = model.Subsets[i];
    const render::RenderMeshPtr mesh = PlaceSubset(model, subset, *instance, world, renderer);
    if (!mesh) continue;
    renderer->DrawMesh(mesh, subset.GeometryMeshSubset, *instance);
    ++drawn;
  }
  return drawn;
}

// The ray in the space of the frame's bone in the simulation's pose; unchanged for a frame whose bone
// the pose lacks.
math::ray IntoBoneSpace(const Model& model, const ModelState& state, const Frame& frame, const math::ray& ray) {
  if (!SubsetIndexIn(frame.BoneId, model.SimPose(state).size())) return ray;
  const math::mat4x4& toBone = model.SimInverse(state, static_cast<std::size_t>(frame.BoneId));
  math::ray local;
  local.origin = math::Transform(ray.origin, toBone);
  local.direction = math::TransformNormal(ray.direction, toBone);
  return local;
}

bool FrameShown(const ModelState& state, std::size_t frame) {
  return frame < state.FrameStates.size() && state.FrameStates[frame].Visible;
}

bool ZoneOn(const ModelState& state, std::size_t zone) {
  return zone < state.ZoneActive.size() && state.ZoneActive[zone] != 0;
}

}  // namespace

int Model::Render(ModelState& state, const math::mat4x4& world) const {
  return DrawModelSubsets(*this, state, world, false);
}

int Model::RenderAll(ModelState& state, const math::mat4x4& world) const {
  return DrawModelSubsets(*this, state, world, true);
}

bool Model::IsInstanceable(const Subset& subset) const {
  const render::Renderer* renderer = render::GetRenderer();
  if (renderer == nullptr || !renderer->IsInstancingEnabled()) return false;
  if (subset.BonePalette.size() != 1 || subset.FrameCount >= 5) return false;
  // A bone the model lacks has no transform to write into the record.
  const Bone* bone = FindBone(subset.BonePalette[0]);
  return bone != nullptr && !bone->Animated;
}

int Model::AddToInstancing(ModelState& state, managers::InstancingManager& manager, const math::mat4x4& world) const {
  render::Renderer* renderer = render::GetRenderer();
  int added = 0;
  for (std::size_t i = 0; i < Subsets.size() && i < state.EffectInstances.size(); ++i) {
    ModelEffectInstance* instance = state.EffectInstances[i].get();
    if (instance == nullptr) continue;
    const Subset& subset = Subsets[i];
    bool taken = false;
    if (IsInstanceable(subset)) {
      const render::RenderMeshPtr mesh = PlaceSubset(*this, subset, *instance, world, renderer);
      taken = mesh && manager.AddInstance(mesh, subset.GeometryMeshSubset, *instance);
    }
    // The batches draw a record only while its subset is not drawn by itself: a group change clears
    // SkipIndividual and InstancingReady together.
    instance->Instanced = instance->SkipIndividual = taken;
    instance->InstancingEnabled = instance->InstancingReady = taken;
    if (taken) ++added;
  }
  return added;
}

bool Model::IntersectsBox(const ModelState& state, const math::ray& ray) const {
  if (!Box.TestRay(ray.origin, ray.direction)) return false;
  // A model without drawn frames (a marker, a stand-in) has only its box to be hit at.
  if (Frames.empty()) return true;
  for (std::size_t i = 0; i < Frames.size(); ++i) {
    if (!FrameShown(state, i)) continue;
    const math::ray local = IntoBoneSpace(*this, state, Frames[i], ray);
    if (Frames[i].Box.TestRay(local.origin, local.direction)) return true;
  }
  return false;
}

bool Model::IntersectRay(const ModelState& state, const math::segment& segment, int& part, math::vec3& point) const {
  if (!Box.TestSegment(segment)) return false;
  const math::ray ray(segment.p0, segment.p1 - segment.p0);
  float nearest = FLT_MAX;
  bool found = false;
  if (!DamageZones.empty()) {
    for (std::size_t zone = 0; zone < DamageZones.size(); ++zone) {
      math::vec3 hit;
      if (!ZoneOn(state, zone) || !DamageZones[zone].Box.IntersectRay(hit, ray)) continue;
      const float distance = math::DistanceSq(hit, segment.p0);
      if (distance < nearest) {
        nearest = distance;
        part = static_cast<int>(zone);
        point = hit;
        found = true;
      }
    }
    return found;
  }
  for (std::size_t i = 0; i < Frames.size(); ++i) {
    if (!FrameShown(state, i)) continue;
    const Frame& frame = Frames[i];
    math::vec3 hit;
    const std::vector<SimBoneState>& pose = SimPose(state);
    if (!frame.Box.IntersectRay(hit, IntoBoneSpace(*this, state, frame, ray))) continue;
    if (SubsetIndexIn(frame.BoneId, pose.size())) hit = math::Transform(hit, pose[frame.BoneId].Transform);
    const float distance = math::DistanceSq(hit, segment.p0);
    if (distance < nearest) {
      nearest = distance;
      part = -1;
      point = hit;
      found = true;
    }
  }
  return found;
}

bool Model::CollectDamageZones(const ModelState& state, const math::sphere& sphere,
                               std::vector<DamageZoneHit>& hits) const {
  if (!Box.TestSphere(sphere)) return false;
  hits.clear();
  if (DamageZones.empty()) return true;
  hits.reserve(DamageZones.size());
  for (std::size_t zone = 0; zone < DamageZones.size(); ++zone) {
    math::vec3 closest;
    if (ZoneOn(state, zone) && DamageZones[zone].Box.IntersectSphere(closest, sphere))
      hits.push_back(DamageZoneHit{static_cast<std::int32_t>(zone), closest});
  }
  return !hits.empty();
}

}  // namespace models
