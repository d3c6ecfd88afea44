/*
 * Builds a stand by completing its creation once the base is constructed.
 */
#include "GameComponents/GameObjects/StandingObject/Stand.h"

namespace objects {

Stand::Stand(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

}  // namespace objects
