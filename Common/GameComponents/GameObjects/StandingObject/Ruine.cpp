/*
 * Reloads a ruin's countdown at every set-up, lowers it on each tick and kills the ruin when it
 * runs out.
 */
#include "GameComponents/GameObjects/StandingObject/Ruine.h"

#include "GameComponents/GameObjects/GameObject/StateWriter.h"

namespace objects {

Ruine::Ruine(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

void Ruine::ReinitializeFromDesc() {
  GameObjectLeaf::ReinitializeFromDesc();
  countdown_ = GetLeafDesc().TimeToLive;
}

void Ruine::TakeModel(const GameObject& dying) {
  if (!dying.GetModel().IsValid()) return;
  model_.Assign(dying.GetModel());
  SetFlags(flags::Mobile, false);
}

void Ruine::Live(int tick) {
  GameObjectLeaf::Live(tick);
  // A TimeToLive of 3 dies on the third tick. A start of 0 or less is never lowered, and a spent
  // countdown cannot kill again.
  if (countdown_ >= 1 && --countdown_ == 0) Die();
}

bool Ruine::FixPlacement() {
  if (flags_ & flags::Dead) {
    SetFlags(flags::PlacementPending, false);
    return true;
  }
  return CompletePlacement();
}

void Ruine::WriteStateCheck(StateWriter& out) const {
  GameObjectLeaf::WriteStateCheck(out);
  out.Put(countdown_);
}

}  // namespace objects
