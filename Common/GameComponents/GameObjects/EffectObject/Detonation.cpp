#include "GameComponents/GameObjects/EffectObject/Detonation.h"

namespace objects {

Detonation::Detonation(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement, KindTransient, flags::Mobile, 0) {
  CompleteCreation();
}

Detonation::Detonation() : GameObjectLeaf(KindTransient, flags::Mobile, 0) {}

}  // namespace objects
