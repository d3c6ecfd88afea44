#include "GameComponents/GameObjects/Soldier/Soldier.h"

namespace objects {

Soldier::Soldier(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement, KindUnit, flags::StandingType | flags::Soldier, 0) {
  CompleteCreation();
}

Soldier::Soldier() : GameObjectLeaf(KindUnit, flags::StandingType | flags::Soldier, 0) {}

}  // namespace objects
