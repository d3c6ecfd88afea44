#include "GameComponents/GameObjects/Unit/Vehicle.h"

namespace objects {

Vehicle::Vehicle(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement, KindUnit, flags::VehicleType, 0) {
  CompleteCreation();
}

Vehicle::Vehicle() : GameObjectLeaf(KindUnit, flags::VehicleType, 0) {}

}  // namespace objects
