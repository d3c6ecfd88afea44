#pragma once
// The leaves of the map's two quadtrees. A patch slot (MapLeaf) holds the terrain patch of one
// place of the patch grid from the map's build to its unload: its ground answers every height, ray
// and terrain query whatever the cameras look at. What the views draw of it is kept apart, in the
// slot's view count and state, which only decide drawing and streaming. An object leaf holds the
// objects standing on 32 x 32 world units, its height tracking theirs.
#include <cstdint>
#include <vector>

#include "Foundation/geometry/Box.h"
#include "GameComponents/GameMap/BasePatch.h"
#include "GameComponents/GameMap/ObjectSet.h"

namespace map {

// Where a slot's patch comes from; a slot that no view shows has its source as its state.
enum LoadSource : std::uint8_t {
  LoadDefault = 1,  // a default patch made in memory
  LoadTemp = 3,     // the edited copy in "Temp/"
  LoadPatches = 4,  // the map's "Patches/" (and "Heights/") files
};

// Drawing states of a slot beside its source.
enum SlotState : std::uint8_t {
  SlotSeen = 2,    // drawn, some view sees it
  SlotHidden = 5,  // drawn resources kept a while after the last view lost it
};

struct MapLeaf {
  math::box Box;  // y spans the patch's heights
  std::uint8_t ViewCount = 0;  // views whose last culling saw this slot
  std::uint8_t State = LoadPatches;
  std::uint8_t LoadFrom = LoadPatches;
  std::uint8_t Temporary = 0;
  float HiddenSince = 0.0f;
  float LoadedAt = 0.0f;
  PatchPtr Patch;  // the ground, held from the map's build to its unload
};

struct ObjectLeaf {
  math::box Box;  // x and z fixed at build; y spans the objects in it
  ObjectSet Objects;
};

}  // namespace map
