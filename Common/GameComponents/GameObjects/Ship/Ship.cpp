#include "GameComponents/GameObjects/Ship/Ship.h"

namespace objects {

Ship::Ship(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement, KindUnit, flags::Strategic | flags::VehicleType | flags::Water, 0) {
  CompleteCreation();
}

Ship::Ship() : GameObjectLeaf(KindUnit, flags::Strategic | flags::VehicleType | flags::Water, 0) {}

}  // namespace objects
