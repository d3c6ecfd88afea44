/*
 * Creates bridges and settles them on the terrain's base height.
 */
#include "GameComponents/GameObjects/StandingObject/Bridge.h"

#include "GameComponents/GameMap/GameMap.h"

namespace objects {

Bridge::Bridge(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

bool Bridge::FixPlacement() {
  if (CompletePlacement()) return true;
  constexpr int baseMask = map::GameMap::BaseGround | map::GameMap::BaseSpline | map::GameMap::BaseSea;
  // Starting from the bridge's own height gives FitPlacement a usable value when no patch answers.
  float height = NextState().GetPosition().y;
  const bool found = map::GameMap::Instance().GetBaseHeight(NextState().GetPosition(), height, baseMask);
  FitPlacement(found, height, true);
  // False means the placement is still pending.
  return !(flags_ & flags::PlacementPending);
}

}  // namespace objects
