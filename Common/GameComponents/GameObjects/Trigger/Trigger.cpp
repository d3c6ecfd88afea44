#include "GameComponents/GameObjects/Trigger/Trigger.h"

namespace objects {

Trigger::Trigger(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

}  // namespace objects
