#include "GameComponents/GameObjects/StandingObject/Tree.h"

namespace objects {

Tree::Tree(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

}  // namespace objects
