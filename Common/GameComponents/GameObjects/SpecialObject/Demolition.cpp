/*
 * Creates a demolition charge: the base takes its placement, then creation is completed.
 */
#include "GameComponents/GameObjects/SpecialObject/Demolition.h"

namespace objects {

Demolition::Demolition(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

}  // namespace objects
