#include "GameComponents/GameObjects/Unit/Vehicle.h"

namespace objects {

Vehicle::Vehicle(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

}  // namespace objects
