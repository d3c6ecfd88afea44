#pragma once
// What the map keeps for one camera that draws it: the patch slots and object leaves its last
// culling saw, its height range, the two sets of objects it draws (standing objects, and moving and
// aerial ones) and the batches its standing objects are drawn in. Everything here is presentation:
// the simulation never reads a view.
#include <cfloat>
#include <memory>
#include <set>
#include <vector>

#include "Engine/managers/InstancingManager.h"
#include "Foundation/geometry/BaseCamera.h"
#include "GameComponents/GameMap/MapLeaf.h"
#include "GameComponents/GameMap/VisibleArea.h"

namespace map {

class GameMap;

struct ViewCache {
  ViewCache() = default;
  ViewCache(const ViewCache&) = delete;
  ViewCache& operator=(const ViewCache&) = delete;

  math::BaseCamera* Camera = nullptr;  // not owned
  VisibleArea Area;
  math::vec3 CameraGroundPoint;
  std::vector<MapLeaf*> VisibleSlots;
  std::vector<ObjectLeaf*> VisibleLeaves;
  ObjectSet StaticSet;  // kinds 3 to 6
  ObjectSet MovingSet;  // kinds 0 to 2 and every unindexed object
  float LowY = FLT_MAX;   // of the visible object leaves
  float HighY = -FLT_MAX;
  // The view's instancing batches: its standing objects hand their rigid subsets to them when the
  // standing set is rebuilt, and the map draws them between the two draw sets.
  managers::InstancingManager Instancing;
  // Leaves that entered or left the view at the last culling; compared by address, only its
  // emptiness is read.
  std::set<ObjectLeaf*> ChangedLeaves;
  // The map let go of the view's slots (a new map, or the views cleared): the next update culls
  // whether or not the camera moved. The camera itself is not touched then: it may be gone.
  bool Emptied = false;
};

}  // namespace map
