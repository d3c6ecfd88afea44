#include "GameComponents/GameObjects/EffectObject/Effect.h"

namespace objects {

Effect::Effect(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

}  // namespace objects
