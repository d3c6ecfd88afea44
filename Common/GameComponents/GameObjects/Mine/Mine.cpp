#include "GameComponents/GameObjects/Mine/Mine.h"

namespace objects {

Mine::Mine(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement, KindGround, flags::VehicleType, options::Bit1) {
  CompleteCreation();
}

Mine::Mine() : GameObjectLeaf(KindGround, flags::VehicleType, options::Bit1) {}

}  // namespace objects
