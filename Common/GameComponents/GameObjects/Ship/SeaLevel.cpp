/*
 * Puts water objects at sea level without needing the ground. FixWaterPlacement runs the caller's
 * own completion first and uses MoveToSeaLevel only when that returns false.
 */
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

bool FixWaterPlacement(Unit& unit, const std::function<bool()>& complete) {
  if (unit.GetFlags() & flags::Dead) {
    unit.SetFlags(flags::PlacementPending, false);
    return true;
  }
  if (complete()) return true;
  MoveToSeaLevel(unit.NextStateRef());
  unit.ResetPlacementTransform();
  unit.SetFlags(flags::PlacementPending, false);
  unit.SetFlags(flags::Changed);
  // Comes after Changed is set, because Ship::UpdateAttached returns early when neither Changed
  // nor CargoChanged is set.
  unit.UpdateAttached();
  return true;
}

}  // namespace objects
