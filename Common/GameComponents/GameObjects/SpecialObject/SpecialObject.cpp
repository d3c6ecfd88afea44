/*
 * Spawns remains after the base death and clears the changed mark before the base tick.
 */
#include "GameComponents/GameObjects/SpecialObject/SpecialObject.h"

namespace objects {

void SpecialObject::Die() {
  GameObject::Die();
  SpawnRemains();
}

void SpecialObject::Live(int tick) {
  SetFlags(flags::Changed, false);
  GameObject::Live(tick);
}

}  // namespace objects
