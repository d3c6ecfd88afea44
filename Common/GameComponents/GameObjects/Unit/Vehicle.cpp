/*
 * Fits a vehicle into the unit's tick, death and placement, leaving nearly all the work to shared
 * unit code.
 */
#include "GameComponents/GameObjects/Unit/Vehicle.h"

namespace objects {

Vehicle::Vehicle(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

void Vehicle::Live(int tick) {
  // A repeat call for the same tick must leave before the clearing below, or changes already
  // flagged would be lost.
  if (HasLived(tick)) return;
  SetFlags(flags::Changed, false);
  Unit::Live(tick);
}

void Vehicle::Die() {
  Unit::Die();
  SpawnRemains();
}

bool Vehicle::FixPlacement() { return FixHullPlacement(); }

void Vehicle::ApplyRelativeTransform(const math::plane& ramp, const math::mat4x4& relative) {
  PlaceHullOnRamp(ramp, relative, false);
}

}  // namespace objects
