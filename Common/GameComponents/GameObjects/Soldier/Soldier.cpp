#include "GameComponents/GameObjects/Soldier/Soldier.h"

namespace objects {

Soldier::Soldier(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

void Soldier::EnterCrewState() {}

}  // namespace objects
