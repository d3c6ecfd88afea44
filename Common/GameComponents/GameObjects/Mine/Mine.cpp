#include "GameComponents/GameObjects/Mine/Mine.h"

namespace objects {

Mine::Mine(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

}  // namespace objects
