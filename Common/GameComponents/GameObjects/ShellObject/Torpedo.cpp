#include "GameComponents/GameObjects/ShellObject/Torpedo.h"

namespace objects {

Torpedo::Torpedo(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

}  // namespace objects
