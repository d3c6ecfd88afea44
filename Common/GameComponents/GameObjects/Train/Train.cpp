#include "GameComponents/GameObjects/Train/Train.h"

namespace objects {

Train::Train(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

}  // namespace objects
