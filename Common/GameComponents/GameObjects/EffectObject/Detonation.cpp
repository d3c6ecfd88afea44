#include "GameComponents/GameObjects/EffectObject/Detonation.h"

namespace objects {

Detonation::Detonation(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

void Detonation::Detonate(int terrainType, float value) {
  terrainType_ = terrainType;
  value_ = value;
}

}  // namespace objects
