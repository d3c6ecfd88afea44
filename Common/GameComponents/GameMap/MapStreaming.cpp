// The patches' drawn parts streamed with the views, and the cache pass that lets them go. The
// ground of every patch is held from the map's build to its unload, so nothing here reads patch
// files, re-places objects or changes an answer the simulation gets: a slot coming into view only
// makes its render meshes and textures, and the pass drops them again once no view has seen the
// slot for the keep time. The cache clock decides only what is drawn.
#include <algorithm>

#include "Foundation/common/Exception.h"
#include "Foundation/math/Integer.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapCamera.h"

namespace map {

// ---- View caches ------------------------------------------------------------------------------------

int GameMap::RegisterView(math::BaseCamera* camera, int id) {
  if (id < 0) id = nextViewId_;
  auto view = std::make_unique<ViewCache>();
  view->Camera = camera;
  if (camera) camera->changed = true;
  auto existing = viewCaches_.find(id);
  if (existing != viewCaches_.end()) EmptyView(*existing->second);
  viewCaches_[id] = std::move(view);
  // A view id from a record may be the largest int.
  nextViewId_ = math::AddInt32(std::max(nextViewId_, id), 1);
  return id;
}

ViewCache& GameMap::GetCacheEntry(int id) {
  const auto found = viewCaches_.find(id);
  if (found == viewCaches_.end()) throw common::failure(COMMON_HERE, L"Cache[%d] not found") % id;
  return *found->second;
}

ViewCache* GameMap::FindCacheEntry(int id) {
  const auto found = viewCaches_.find(id);
  return found == viewCaches_.end() ? nullptr : found->second.get();
}

void GameMap::ClearViewCaches() {
  for (auto& entry : viewCaches_) EmptyView(*entry.second);
  viewCaches_.clear();
}

void GameMap::ReleaseVisibleSlots(ViewCache& view) {
  for (MapLeaf* slot : view.VisibleSlots) {
    if (slot->ViewCount > 0) --slot->ViewCount;
  }
  view.VisibleSlots.clear();
}

void GameMap::EmptyView(ViewCache& view) {
  ReleaseVisibleSlots(view);
  for (const objects::GameObjectPtr& object : view.StaticSet) object->LeaveCameraView();
  for (const objects::GameObjectPtr& object : view.MovingSet) object->LeaveCameraView();
  view.StaticSet.Clear();
  view.MovingSet.Clear();
  view.Instancing.Clear();
  view.VisibleLeaves.clear();
  view.ChangedLeaves.clear();
  view.LowY = FLT_MAX;
  view.HighY = -FLT_MAX;
  view.Emptied = true;
}

// ---- The view update ----------------------------------------------------------------------------------

void GameMap::AcquireSlot(MapLeaf& slot) {
  if (slot.Patch) slot.Patch->AcquireDrawn();
  slot.Temporary = 0;
}

bool GameMap::UpdateVisiblePatches(ViewCache& view) { return UpdateView(view, true); }

bool GameMap::StreamVisiblePatches(ViewCache& view) { return UpdateView(view, false); }

bool GameMap::UpdateView(ViewCache& view, bool mapTools) {
  math::BaseCamera* camera = view.Camera;
  bool changed = false;
  if (camera) {
    changed = camera->IsChanged(true);
    const bool forced = mapTools && (flags_ & ForcePatchUpdate) != 0;
    if (changed || forced || view.Emptied) {
      view.Emptied = false;
      ReleaseVisibleSlots(view);
      std::vector<int> collected;
      CollectPatchSlots(*camera, collected);
      visibleSlots_.clear();
      bool slotsChanged = false;
      for (const int index : collected) {
        MapLeaf& slot = patches_.GetLeaf(index);
        ++slot.ViewCount;
        if (slot.State == SlotHidden) {
          // Back within the keep time: the drawn part is still there.
          slot.State = SlotState::SlotSeen;
          slot.Temporary = 0;
          slotsChanged = true;
        } else if (slot.State != SlotState::SlotSeen) {
          AcquireSlot(slot);
          slot.State = SlotState::SlotSeen;
          loadedSlots_.push_back(&slot);
          slotsChanged = true;
        }
        view.VisibleSlots.push_back(&slot);
        visibleSlots_.push_back(&slot);
      }
      CullObjectLeaves(view, CullingFrustumOf(*camera));
      view.Area.Update(*this, *camera);
      if (slotsChanged || forced) {
        ApplyVisiblePendingDecals();
        water_.Begin();
        decals_.ClearBatches();
        for (MapLeaf* slot : view.VisibleSlots) {
          if (!slot->Patch) continue;
          if (mapTools) slot->Patch->RebuildMesh();
          slot->Patch->AddWaterMesh(water_);
          decals_.ShowPatchDecals(GetPatchIndex(*slot));
        }
        decals_.RebuildBatches();
        water_.Restore();
        if (mapTools) flags_ &= ~ForcePatchUpdate;
      }
    }
  }
  UpdateDrawSets(view);
  return changed;
}

// ---- The cache pass -------------------------------------------------------------------------------------

bool GameMap::LoadPatchTemporarily(MapLeaf& slot) {
  if (slot.State == SlotState::SlotSeen || slot.State == SlotHidden || slot.Temporary) return false;
  // The ground is held already: the hold only keeps the slot listed while its decals are cut.
  cacheClock_.Update();
  slot.Temporary = 1;
  slot.LoadedAt = cacheClock_.GameSeconds();
  temporarySlots_.push_back(&slot);
  return true;
}

void GameMap::UpdatePatchCache(bool saving) {
  cacheClock_.Update();
  const float now = cacheClock_.GameSeconds();
  std::vector<MapLeaf*> kept;
  kept.reserve(loadedSlots_.size());
  for (MapLeaf* slot : loadedSlots_) {
    if (slot->ViewCount != 0) {
      kept.push_back(slot);
      continue;
    }
    if (slot->State == SlotState::SlotSeen) {
      slot->State = SlotHidden;
      slot->HiddenSince = now;
      kept.push_back(slot);
      continue;
    }
    if (slot->State != SlotHidden) continue;
    if (now < slot->HiddenSince + PatchKeepTime) {
      kept.push_back(slot);
      continue;
    }
    if (slot->Patch) {
      if (saving && slot->Patch->Changed) {
        // An edited patch survives only in "Temp/": a slot whose write failed stays for the next pass.
        if (!TrySavePatch(*slot, LoadTemp)) {
          kept.push_back(slot);
          continue;
        }
        slot->Patch->Changed = 0;
      } else {
        slot->State = slot->LoadFrom;
        slot->Temporary = 0;
      }
      slot->Patch->ReleaseDrawn();
    } else {
      slot->State = slot->LoadFrom;
    }
  }
  loadedSlots_.swap(kept);

  std::vector<MapLeaf*> held;
  for (MapLeaf* slot : temporarySlots_) {
    if (slot->Temporary && now < slot->LoadedAt + TemporaryKeepTime) {
      held.push_back(slot);
    } else {
      slot->Temporary = 0;
    }
  }
  temporarySlots_.swap(held);
  RefreshObjectLeaves();
}

}  // namespace map
