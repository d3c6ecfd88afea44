#include "GameComponents/GameObjects/SpecialObject/Trench.h"

namespace objects {

Trench::Trench(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

}  // namespace objects
