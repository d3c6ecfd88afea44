#include "GameComponents/GameObjects/Unit/Cannon.h"

namespace objects {

Cannon::Cannon(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

bool Cannon::FixPlacement() { return FixUprightPlacement(); }

}  // namespace objects
