#include "GameComponents/GameObjects/EffectObject/Effect.h"

namespace objects {

Effect::Effect(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement, KindTransient, flags::Mobile, 0) {
  CompleteCreation();
}

Effect::Effect() : GameObjectLeaf(KindTransient, flags::Mobile, 0) {}

}  // namespace objects
