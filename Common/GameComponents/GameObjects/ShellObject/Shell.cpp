#include "GameComponents/GameObjects/ShellObject/Shell.h"

namespace objects {

Shell::Shell(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

}  // namespace objects
