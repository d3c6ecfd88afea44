/*
 * Gives the path cell its out-of-line parts: the node base's destructor and a copy of a template's
 * ground values that leaves place and count alone.
 */
#include "GameComponents/GameMap/Cell.h"

namespace map {

namespace astar {

node_counted::~node_counted() = default;

}  // namespace astar

void Cell::CopyTerrain(const Cell& from) {
  MinHeight = from.MinHeight;
  MaxHeight = from.MaxHeight;
  WaterDepth = from.WaterDepth;
  InclineCosine = from.InclineCosine;
  Transparency = from.Transparency;
  Normal = from.Normal;
  Passability = from.Passability;
  HumanPassability = from.HumanPassability;
  TerrainType = from.TerrainType;
  DecalCount = from.DecalCount;
}

}  // namespace map
