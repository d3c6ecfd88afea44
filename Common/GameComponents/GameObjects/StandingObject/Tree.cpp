#include "GameComponents/GameObjects/StandingObject/Tree.h"

namespace objects {

Tree::Tree(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement, KindTree, flags::StandingType, options::Pickable) {
  CompleteCreation();
}

Tree::Tree() : GameObjectLeaf(KindTree, flags::StandingType, options::Pickable) {}

}  // namespace objects
