#include "GameComponents/GameObjects/Tracer/Tracer.h"

namespace objects {

Tracer::Tracer(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

}  // namespace objects
