#include "GameComponents/GameObjects/Airplane/Airplane.h"

namespace objects {

Airplane::Airplane(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

}  // namespace objects
