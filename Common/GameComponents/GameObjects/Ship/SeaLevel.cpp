#include "GameComponents/GameObjects/Ship/SeaLevel.h"

#include <cmath>

#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameObjects/Unit/Unit.h"

namespace objects {

bool MoveToSeaLevel(Transformation& placement) {
  const float sea = map::MapInfoData::Instance().SeaLevel;
  math::vec3 p = placement.GetPosition();
  if (std::fabs(sea - p.y) <= SeaLevelTolerance) return false;
  p.y = sea;
  placement.SetTranslation(p);
  return true;
}

void FloatAtSeaLevel(Unit& unit) {
  MoveToSeaLevel(unit.NextStateRef());
  unit.ResetPlacementTransform();
  unit.SetFlags(flags::PlacementPending, false);
  unit.SetFlags(flags::Changed);
  unit.UpdateAttached();
}

}  // namespace objects
