#include "GameComponents/GameObjects/StandingObject/Ruine.h"

namespace objects {

Ruine::Ruine(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

void Ruine::TakeModel(const GameObject& dying) {
  if (!dying.GetModel().IsValid()) return;
  model_.Assign(dying.GetModel());
  SetFlags(flags::Mobile, false);
}

}  // namespace objects
