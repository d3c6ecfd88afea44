/*
 * Puts a tank's tick, death and hull placement on top of the unit's.
 */
#include "GameComponents/GameObjects/Unit/Tank.h"

namespace objects {

Tank::Tank(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

void Tank::Live(int tick) {
  // A repeated call must leave before the flag is cleared, or the change the first one marked
  // would be lost.
  if (HasLived(tick)) return;
  SetFlags(flags::Changed, false);
  Unit::Live(tick);
}

void Tank::Die() {
  Unit::Die();
  SpawnRemains();
}

bool Tank::FixPlacement() { return FixHullPlacement(); }

void Tank::ApplyRelativeTransform(const math::plane& ramp, const math::mat4x4& relative) {
  PlaceHullOnRamp(ramp, relative, true);
}

}  // namespace objects
