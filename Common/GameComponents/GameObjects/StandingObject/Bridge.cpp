#include "GameComponents/GameObjects/StandingObject/Bridge.h"

namespace objects {

Bridge::Bridge(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

}  // namespace objects
