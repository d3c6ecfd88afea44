#include "GameComponents/GameObjects/Trigger/Trigger.h"

namespace objects {

Trigger::Trigger(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement, KindTransient, flags::Mobile, 0) {
  CompleteCreation();
}

Trigger::Trigger() : GameObjectLeaf(KindTransient, flags::Mobile, 0) {}

}  // namespace objects
