#pragma once
// Water objects (ships, submarines, torpedoes) float at the map's sea level: while the ground under
// them is not ready they place themselves there without waiting for it.
#include <functional>

#include "GameComponents/GameObjects/GameObject/Transformation.h"

namespace objects {

class Unit;

// Within this height of the sea level an object is left where it is.
constexpr float SeaLevelTolerance = 0.03f;

// Moves the placement to the map's sea level, x, z and rotation kept (the inverse follows), unless it
// is within the tolerance already. Whether it moved.
bool MoveToSeaLevel(Transformation& placement);

// The placement of ships and submarines: a dead one only stops waiting; otherwise, unless the game
// object's own completion (complete) placed it, its next state goes to sea level without the ground,
// drawn where it is, the placement no longer pending, its seated members following.
bool FixWaterPlacement(Unit& unit, const std::function<bool()>& complete);

}  // namespace objects
