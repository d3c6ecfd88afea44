// What the map does for its views and its decals: culling, the draw sets, drawing, the camera's
// ground point and the pending decals. All of it is presentation; it reads the clock and the cameras
// and never changes what the simulation reads.
#include <algorithm>
#include <cfloat>

#include "Engine/render/ColoringEffect.h"
#include "Foundation/geometry/Mesh.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameObjects/StandingObject/House.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "Platform/Clock/Clock.h"

namespace map {

// ---- Culling and draw sets ---------------------------------------------------------------------------

void GameMap::CollectPatchSlots(const math::frustrum& frustum, std::vector<int>& slots) const {
  patches_.WalkFrustum(frustum, slots);
}

// Lists the object leaves in the frustum and works out which ones came or went. ChangedLeaves
// starts as the old visible set; a leaf seen again is taken out and a new one is put in. With A
// and B visible before and B and C now, A and C remain.
void GameMap::CullObjectLeaves(ViewCache& view, const math::frustrum& frustum) {
  view.ChangedLeaves = std::set<ObjectLeaf*>(view.VisibleLeaves.begin(), view.VisibleLeaves.end());
  view.VisibleLeaves.clear();
  // The range starts inverted so that the first leaf sets both ends; with no leaf in sight, LowY
  // stays above HighY.
  view.LowY = FLT_MAX;
  view.HighY = -FLT_MAX;
  std::vector<int> leaves;
  objectTree_.WalkFrustum(frustum, leaves);
  for (const int index : leaves) {
    ObjectLeaf* leaf = &objectTree_.GetLeaf(index);
    view.VisibleLeaves.push_back(leaf);
    if (!view.ChangedLeaves.erase(leaf)) view.ChangedLeaves.insert(leaf);
    view.LowY = std::min(view.LowY, leaf->Box.centre.y - leaf->Box.half.y);
    view.HighY = std::max(view.HighY, leaf->Box.centre.y + leaf->Box.half.y);
  }
  // These flags belong to the map and not to the view, so UpdateDrawSets must follow for the same
  // view, as it does in UpdateView.
  if (!view.ChangedLeaves.empty()) flags_ |= StaticSetChanged | MovingSetChanged;
}

namespace {

// Empties a draw set, each object leaving the view.
void LeaveView(ObjectSet& set) {
  for (const objects::GameObjectPtr& object : set) object->LeaveCameraView();
  set.Clear();
}

// Fills a draw set from the kinds [first, end) of the view's leaves; each object enters the view once.
void EnterView(ObjectSet& set, const std::vector<ObjectLeaf*>& leaves, int first, int end) {
  for (ObjectLeaf* leaf : leaves) {
    for (auto it = leaf->Objects.KindBegin(first); it != leaf->Objects.KindBegin(end); ++it) {
      // Insert reports whether the object was new. An object listed in several leaves therefore
      // enters once, matching the single leave call it gets when the set is emptied.
      if (set.Insert(*it)) (*it)->EnterCameraView();
    }
  }
}

}  // namespace

// Rebuilds a flagged set completely from the visible leaves, so an object that stays in sight
// leaves and enters again. The kinds split at KindBridge: those from KindUnit up to it are moving,
// those from it up to KindNull are static. The instancing data is cleared along with the static
// set, because RenderInstanced fills it again.
void GameMap::UpdateDrawSets(ViewCache& view) {
  if (flags_ & StaticSetChanged) {
    LeaveView(view.StaticSet);
    view.Instancing.Clear();
    EnterView(view.StaticSet, view.VisibleLeaves, objects::KindBridge, objects::KindNull);
    for (const objects::GameObjectPtr& object : view.StaticSet) object->RenderInstanced(view.Instancing);
    flags_ &= ~StaticSetChanged;
  }
  if (flags_ & MovingSetChanged) {
    LeaveView(view.MovingSet);
    EnterView(view.MovingSet, view.VisibleLeaves, objects::KindUnit, objects::KindBridge);
    // These objects are added without culling, whatever the camera sees.
    for (const objects::GameObjectPtr& object : unindexed_) {
      if (view.MovingSet.Insert(object)) object->EnterCameraView();
    }
    flags_ &= ~MovingSetChanged;
  }
}

// ---- Drawing -------------------------------------------------------------------------------------------

void GameMap::Render(ViewCache& view) {
  if (blendInstance_) blendInstance_->Blend().SetBlendNoise(blendParameters_.NoiseTexture, blendParameters_.NoiseScale);
  // The water scrolls with the map's game seconds.
  if (render::WaterEffectInstance* water = water_.GetInstance()) water->Water().SetTime(cacheClock_.GameSeconds());
  // The ground is drawn before the water and the decals that lie on it. A visible slot may have no
  // patch.
  for (MapLeaf* slot : view.VisibleSlots) {
    if (slot->Patch) slot->Patch->Render();
  }
  water_.Render();
  decals_.Render();
}

// Draws the patches alone, without water or decals.
void GameMap::RenderPass(ViewCache& view, int flags) {
  for (MapLeaf* slot : view.VisibleSlots) {
    if (slot->Patch) slot->Patch->RenderPass(flags);
  }
}

render::EffectInstance* GameMap::GetColoringInstance() const { return coloringInstance_.get(); }

namespace {

// A house draws with its garrison at the fire positions: the soldiers inside are off the map and in
// no draw set of their own.
objects::House* AsHouse(const objects::GameObjectPtr& object) {
  // The cheap test of the kind comes first, so the cast runs for houses only. Null sends the
  // caller to the ordinary drawing call.
  return object->GetKind() == objects::KindHouse ? dynamic_cast<objects::House*>(object.get()) : nullptr;
}

}  // namespace

void GameMap::RenderObjects(ViewCache& view) {
  for (const objects::GameObjectPtr& object : view.StaticSet) {
    if (objects::House* house = AsHouse(object)) {
      house->RenderWithGarrison();
    } else {
      object->Render();
    }
  }
  // Draws in one go what the static objects handed over when UpdateDrawSets last rebuilt their
  // set.
  view.Instancing.Render();
  for (const objects::GameObjectPtr& object : view.MovingSet) object->Render();
}

void GameMap::RenderObjectShadows(ViewCache& view) {
  for (const objects::GameObjectPtr& object : view.StaticSet) {
    if (objects::House* house = AsHouse(object)) {
      house->RenderShadowWithGarrison();
    } else {
      object->RenderShadow();
    }
  }
  view.Instancing.Render();
  for (const objects::GameObjectPtr& object : view.MovingSet) object->RenderShadow();
}

void GameMap::RenderObjectOverlays(ViewCache& view) {
  // Kinds are half-open ranges, so KindTransient itself is left out.
  for (auto it = view.MovingSet.KindBegin(objects::KindUnit); it != view.MovingSet.KindBegin(objects::KindTransient);
       ++it) {
    if (auto* unit = dynamic_cast<objects::Unit*>(it->get())) unit->RenderPath();
  }
}

void GameMap::UpdateAnimations(ViewCache& view) {
  for (const objects::GameObjectPtr& object : view.StaticSet) object->UpdateAnimation();
  for (const objects::GameObjectPtr& object : view.MovingSet) object->UpdateAnimation();
}

// Tries the terrain and objects first, then the level plane at the default ground height, and
// finally falls back on the point found last time. From 50 above that plane, a look 45 degrees
// downwards that hits nothing else gives a point 50 ahead.
math::vec3 GameMap::GetCameraGroundPoint(ViewCache& view) {
  if (!view.Camera) return view.CameraGroundPoint;
  const math::ray look(view.Camera->eye, view.Camera->dir);
  math::vec3 point;
  if (!IntersectRay(look, point, RayAll)) {
    const math::plane ground(math::vec3(0.0f, MapInfoData::Instance().DefGroundLevel, 0.0f), math::AxisY);
    // A look parallel to the plane has no single crossing point, so the previous one is kept.
    if (ground.IntersectRay(point, look) != math::PlaneIntersection::Point) point = view.CameraGroundPoint;
  }
  view.CameraGroundPoint = point;
  return point;
}

// ---- Decals --------------------------------------------------------------------------------------------

namespace {

// Hands a patch's ground meshes (relief and modifier meshes) to a decal's cut.
class DecalCut : public MeshCollector {
 public:
  explicit DecalCut(Decal& decal) : decal_(decal) {}
  void Collect(const geometry::Mesh& mesh) override { decal_.CutFrom(mesh); }

 private:
  Decal& decal_;
};

}  // namespace

// True if at least one view sees the slot. Inside GameMap this name hides the enumerator of the
// same name, which therefore has to be written SlotState::SlotSeen.
bool GameMap::SlotSeen(int slot) const { return patches_.GetLeaf(slot).ViewCount > 0; }

void GameMap::AddDecal(const std::wstring& descName, const math::vec3& position, float size, float angle) {
  const CellPtr cell = grid_.GetCell(position);
  // A cell takes four decals at most; a fifth is ignored, as is a position for which the grid has
  // no cell.
  if (!cell || cell->DecalCount >= 4) return;
  ++cell->DecalCount;
  Decal* decal = decals_.CreateDecal(descName, position, size, angle);
  std::vector<int> slots;
  patches_.WalkOrientedBox(decal->GetLocalBox(), decal->GetTransform(), slots);
  PendingDecal entry;
  entry.Entry = decal;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // A sixth slot and later ones take the fifth place.
    entry.Slots[std::min<std::size_t>(i, 4)] = slots[i];
  }
  FilePendingDecal(entry);
}

// Seen is worked out afresh on a copy, so an entry filed earlier can be filed again after the
// views have moved.
void GameMap::FilePendingDecal(const PendingDecal& entry) {
  PendingDecal filed = entry;
  filed.Seen = false;
  for (const int slot : filed.Slots) {
    if (slot >= 0 && SlotSeen(slot)) filed.Seen = true;
  }
  (filed.Seen ? seenDecals_ : unseenDecals_).push_back(filed);
}

// Enters the decal for every slot its box touches, without the limit of five and without cutting
// any mesh.
void GameMap::RegisterDecal(Decal* decal) {
  std::vector<int> slots;
  patches_.WalkOrientedBox(decal->GetLocalBox(), decal->GetTransform(), slots);
  for (const int slot : slots) decals_.AddToPatch(decal, slot);
}

void GameMap::ApplyPendingDecal(const PendingDecal& entry) {
  Decal& decal = *entry.Entry;
  decals_.BeginDecal(decal);
  for (const int slot : entry.Slots) {
    // The places are filled from the front, so the first negative one ends the list.
    if (slot < 0) break;
    // Every patch's ground is held: no slot needs loading for its decals.
    if (BasePatch* patch = patches_.GetLeaf(slot).Patch.get()) {
      DecalCut cut(decal);
      patch->CollectMeshes(cut);
    }
    // The decal is listed for the slot even when there is no patch to cut from.
    decals_.AddToPatch(&decal, slot);
  }
  decals_.EndDecal(decal);
}

bool GameMap::BuildPendingDecals(float frameTime, bool rebuild) {
  if (seenDecals_.empty() && unseenDecals_.empty()) return false;
  const platform::ClockSource& clock = platform::CurrentClock();
  // Seconds to spend: 5 ms when the last frame took over 30 ms, otherwise 20 ms.
  const double budget = frameTime > 0.03f ? 0.005 : 0.02;
  const std::int64_t start = clock.Counter();
  const double frequency = static_cast<double>(clock.Frequency());
  std::size_t seenApplied = 0;
  std::size_t unseenApplied = 0;
  bool anySeen = false;
  while (seenApplied + unseenApplied < seenDecals_.size() + unseenDecals_.size()) {
    // Decals in sight are built first; the others get whatever time is left.
    const bool fromSeen = seenApplied < seenDecals_.size();
    const PendingDecal& entry = fromSeen ? seenDecals_[seenApplied++] : unseenDecals_[unseenApplied++];
    ApplyPendingDecal(entry);
    anySeen = anySeen || entry.Seen;
    // Tested after the work, so each call builds at least one decal and the queues shrink even if
    // a single cut exceeds the budget.
    if (static_cast<double>(clock.Counter() - start) / frequency >= budget) break;
  }
  // Erased only after the loop, which indexes both queues from their fronts and holds references
  // into them.
  seenDecals_.erase(seenDecals_.begin(), seenDecals_.begin() + static_cast<std::ptrdiff_t>(seenApplied));
  unseenDecals_.erase(unseenDecals_.begin(), unseenDecals_.begin() + static_cast<std::ptrdiff_t>(unseenApplied));
  if (rebuild && anySeen) RebuildVisibleDecals();
  return anySeen;
}

// Files all waiting decals again by what is visible now, then builds every visible one with no
// time limit, so that the batches UpdateView makes next include them. The queues are moved into
// locals first, because filing appends to those same queues.
void GameMap::ApplyVisiblePendingDecals() {
  if (seenDecals_.empty() && unseenDecals_.empty()) return;
  std::vector<PendingDecal> entries;
  entries.swap(seenDecals_);
  entries.insert(entries.end(), unseenDecals_.begin(), unseenDecals_.end());
  unseenDecals_.clear();
  for (const PendingDecal& entry : entries) FilePendingDecal(entry);
  std::vector<PendingDecal> seen;
  seen.swap(seenDecals_);
  for (const PendingDecal& entry : seen) ApplyPendingDecal(entry);
}

// Uses the slots of the view that collected its patches last. The batches must be emptied before
// the slots are shown again, or their decals would be added to the old ones.
void GameMap::RebuildVisibleDecals() {
  decals_.ClearBatches();
  for (MapLeaf* slot : visibleSlots_) decals_.ShowPatchDecals(GetPatchIndex(*slot));
  decals_.RebuildBatches();
}

}  // namespace map
