#include "GameComponents/GameObjects/Airplane/Airfield.h"

namespace objects {

Airfield::Airfield(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
  // Nobody selects or commands an airfield; its own behaviour serves the planes.
  SetOptions(options::Controllable, false);
}

void Airfield::Live(int tick) {
  SetFlags(flags::Changed, false);
  Unit::Live(tick);
}

void Airfield::Die() {
  Unit::Die();
  SpawnRemains();
}

bool Airfield::FixPlacement() { return FixUprightPlacement(); }

}  // namespace objects
