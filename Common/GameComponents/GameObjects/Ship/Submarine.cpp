/*
 * Lets a submarine live its tick and die as a plain unit does, spawning its remains in the same
 * call as the death, and hands its placement to the shared water helper.
 */
#include "GameComponents/GameObjects/Ship/Submarine.h"

#include "GameComponents/GameObjects/Ship/SeaLevel.h"

namespace objects {

Submarine::Submarine(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

void Submarine::Live(int tick) {
  if (HasLived(tick)) return;
  SetFlags(flags::Changed, false);
  Unit::Live(tick);
}

void Submarine::Die() {
  Unit::Die();
  SpawnRemains();
}

bool Submarine::FixPlacement() {
  return FixWaterPlacement(*this, [this] { return CompletePlacement(); });
}

}  // namespace objects
