#include "GameComponents/GameObjects/Airplane/Airfield.h"

namespace objects {

Airfield::Airfield(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

}  // namespace objects
