/*
 * Keeps a trench's link to its one occupant as a pointer and an id that are set and cleared
 * together. Start rebuilds the pointer from the id, and ReleaseLinks undoes the link.
 */
#include "GameComponents/GameObjects/SpecialObject/Trench.h"

#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"

namespace objects {

Trench::Trench(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

void Trench::SetOccupant(const GameObjectPtr& unit) {
  occupant_ = unit;
  occupied_ = unit ? unit->GetId() : 0;
}

void Trench::ClearOccupant() {
  occupant_.reset();
  occupied_ = 0;
}

void Trench::Start() {
  if (occupied_ < 1) return;
  occupant_ = map::GameMap::Instance().GetObjectById(occupied_);
  if (!occupant_ || occupant_->GetId() == 0) {
    ClearOccupant();
    return;
  }
  occupant_->SetHolder(GameObjectPtr(this));
}

// Only a free trench can be hit.
bool Trench::IsHitByRay(const math::ray& ray) const { return occupied_ < 1 && GameObjectLeaf::IsHitByRay(ray); }

void Trench::ReleaseLinks() {
  // The occupant leaves with the trench: out of it, it stands on the ground again.
  const GameObjectPtr occupant = occupant_;
  ClearOccupant();
  // An occupant that already has another holder is left where it is.
  if (occupant && occupant->GetHolder().get() == this) {
    occupant->LeaveTrench();
    map::GameMap::Instance().MoveObject(occupant);
  }
  GameObjectLeaf::ReleaseLinks();
}

void Trench::WriteStateCheck(StateWriter& out) const {
  GameObjectLeaf::WriteStateCheck(out);
  out.Put(occupied_);
}

}  // namespace objects
