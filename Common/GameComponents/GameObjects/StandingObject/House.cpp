#include "GameComponents/GameObjects/StandingObject/House.h"

namespace objects {

House::House(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

}  // namespace objects
