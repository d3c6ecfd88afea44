/*
 * Holds a projectile at the map's sea level, both in flight and when placed. Launch lets the base
 * compute the full curve and then flattens it.
 */
#include "GameComponents/GameObjects/ShellObject/Torpedo.h"

#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameObjects/Ship/SeaLevel.h"

namespace objects {

Torpedo::Torpedo(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

void Torpedo::Launch(Unit& unit, std::int32_t gun, const std::wstring& detonationDesc, const math::vec3& direction,
                     const math::vec3& aim) {
  ShellObject::Launch(unit, gun, detonationDesc, direction, aim);
  LevelFlight(map::MapInfoData::Instance().SeaLevel);
}

bool Torpedo::FixPlacement() {
  if (flags_ & flags::Dead) {
    SetFlags(flags::PlacementPending, false);
    return true;
  }
  if (CompletePlacement()) return true;
  MoveToSeaLevel(NextStateRef());
  SetFlags(flags::PlacementPending, false);
  // Set even when the torpedo was already within the sea-level tolerance and did not move.
  SetFlags(flags::Changed);
  return true;
}

}  // namespace objects
