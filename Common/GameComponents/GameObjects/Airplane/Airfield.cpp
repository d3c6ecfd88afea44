#include "GameComponents/GameObjects/Airplane/Airfield.h"

namespace objects {

Airfield::Airfield(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement, KindUnit, flags::Strategic | flags::VehicleType, 0) {
  CompleteCreation();
}

Airfield::Airfield() : GameObjectLeaf(KindUnit, flags::Strategic | flags::VehicleType, 0) {}

}  // namespace objects
