/*
 * Gives a trigger its construction, its tick, its death and its white editor marker, each a thin
 * layer over the base class's own step.
 */
#include "GameComponents/GameObjects/Trigger/Trigger.h"

#include "Foundation/math/Color.h"

namespace objects {

Trigger::Trigger(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

void Trigger::Die() {
  GameObjectLeaf::Die();
  SpawnRemains();
}

void Trigger::Live(int tick) {
  SetFlags(flags::Changed, false);
  GameObjectLeaf::Live(tick);
}

void Trigger::RenderEditor() { RenderDebugMarker(math::color4(1.0f, 1.0f, 1.0f, 1.0f)); }

}  // namespace objects
