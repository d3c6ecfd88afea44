#include "GameComponents/GameObjects/Ship/Submarine.h"

namespace objects {

Submarine::Submarine(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

}  // namespace objects
