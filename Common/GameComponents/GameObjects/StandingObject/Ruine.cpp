#include "GameComponents/GameObjects/StandingObject/Ruine.h"

namespace objects {

Ruine::Ruine(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

}  // namespace objects
