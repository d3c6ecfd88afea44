#include "GameComponents/GameObjects/Ship/Submarine.h"

namespace objects {

Submarine::Submarine(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement, KindUnit, flags::VehicleType, 0) {
  CompleteCreation();
}

Submarine::Submarine() : GameObjectLeaf(KindUnit, flags::VehicleType, 0) {}

}  // namespace objects
