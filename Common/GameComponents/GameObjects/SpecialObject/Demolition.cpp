#include "GameComponents/GameObjects/SpecialObject/Demolition.h"

namespace objects {

Demolition::Demolition(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement, KindGround, 0, 0) {
  CompleteCreation();
}

Demolition::Demolition() : GameObjectLeaf(KindGround, 0, 0) {}

}  // namespace objects
