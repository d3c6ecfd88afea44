#include "GameComponents/GameObjects/Ship/Ship.h"

namespace objects {

Ship::Ship(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

}  // namespace objects
