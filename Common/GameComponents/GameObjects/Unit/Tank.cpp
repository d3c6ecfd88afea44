#include "GameComponents/GameObjects/Unit/Tank.h"

namespace objects {

Tank::Tank(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement, KindUnit, flags::VehicleType, 0) {
  CompleteCreation();
}

Tank::Tank() : GameObjectLeaf(KindUnit, flags::VehicleType, 0) {}

}  // namespace objects
