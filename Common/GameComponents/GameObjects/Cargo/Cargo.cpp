/*
 * Keeps an ordered list of object pointers within a capacity and passes the owner's operations on
 * to them. A member's position in the list doubles as its index into the owner's locator table, so
 * removing or inserting one shifts the seats of those behind it. Ticking, drawing and animation
 * skip members without a seat, while state changes, saving and transforms reach the whole list.
 * Insert does not test the capacity, so a caller that must respect it asks IsFull first.
 */
#include "GameComponents/GameObjects/Cargo/Cargo.h"

#include <algorithm>

namespace objects {

bool Cargo::Contains(const GameObject& object) const {
  return std::any_of(members_.begin(), members_.end(),
                     [&](const GameObjectPtr& member) { return member.get() == &object; });
}

void Cargo::Insert(const GameObjectPtr& object, std::int32_t index) {
  // The sign test comes first because a negative index cast to an unsigned type would become huge.
  // With three members, index 1 lands between the first and second, while 3 or -1 appends.
  if (index < 0 || static_cast<std::size_t>(index) >= members_.size()) {
    members_.push_back(object);
  } else {
    members_.insert(members_.begin() + index, object);
  }
}

void Cargo::Remove(const GameObject& object) {
  members_.erase(std::remove_if(members_.begin(), members_.end(),
                                [&](const GameObjectPtr& member) { return member.get() == &object; }),
                 members_.end());
}

void Cargo::RemoveLast(std::int32_t n) {
  if (n <= 0) return;
  // Capping before the subtraction keeps the unsigned size from wrapping: three members and n = 5
  // drop three, leaving none.
  const std::size_t drop = std::min(static_cast<std::size_t>(n), members_.size());
  members_.resize(members_.size() - drop);
}

void Cargo::SetCapacity(std::int32_t capacity) {
  capacity_ = std::max(capacity, 0);
  // Resizes only downwards, since growing the vector would fill it with null pointers that the
  // walks dereference.
  if (members_.size() > static_cast<std::size_t>(capacity_)) members_.resize(static_cast<std::size_t>(capacity_));
}

GameObjectPtr Cargo::TakeFirstSoldier() {
  const auto found = std::find_if(members_.begin(), members_.end(), [](const GameObjectPtr& member) {
    return (member->GetFlags() & flags::Soldier) != 0;
  });
  if (found == members_.end()) return nullptr;
  // The pointer is copied before the erase, which invalidates the iterator and gives up the list's
  // own hold on the object.
  GameObjectPtr soldier = *found;
  members_.erase(found);
  return soldier;
}

// Each walk runs over a copy: an operation may make a member leave (a death, a release).
void Cargo::ApplyChanges() {
  for (const GameObjectPtr& member : std::vector<GameObjectPtr>(members_)) member->ApplyChanges();
}

void Cargo::PreSave() {
  for (const GameObjectPtr& member : std::vector<GameObjectPtr>(members_)) member->PreSave();
}

void Cargo::PostLoad() {
  for (const GameObjectPtr& member : std::vector<GameObjectPtr>(members_)) {
    // Set before the member's own PostLoad, so that code already finds the flag in place.
    member->SetFlags(flags::Cargo);
    member->PostLoad();
  }
}

void Cargo::EnterCameraView() {
  for (const GameObjectPtr& member : std::vector<GameObjectPtr>(members_)) member->EnterCameraView();
}

void Cargo::LeaveCameraView() {
  for (const GameObjectPtr& member : std::vector<GameObjectPtr>(members_)) member->LeaveCameraView();
}

void Cargo::Start() {
  for (const GameObjectPtr& member : std::vector<GameObjectPtr>(members_)) member->Start();
}

void Cargo::SetPlayer(const PlayerPtr& player) {
  for (const GameObjectPtr& member : std::vector<GameObjectPtr>(members_)) member->SetPlayer(player);
}

void Cargo::ReleaseLinks() {
  for (const GameObjectPtr& member : std::vector<GameObjectPtr>(members_)) member->ReleaseLinks();
}

void Cargo::Live(const Locators& locators, int tick) {
  // The copy also keeps seats matched to members: if member 0 leaves during its Live, the next one
  // is still tested against locators[1], not locators[0].
  const std::vector<GameObjectPtr> members(members_);
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (SeatOf(locators, i) >= 0) members[i]->Live(tick);
  }
}

void Cargo::Render(const Locators& locators) {
  // Walks the list itself, not a copy, so a member's Render must not add or remove members.
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (SeatOf(locators, i) >= 0) members_[i]->Render();
  }
}

void Cargo::RenderShadow(const Locators& locators) {
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (SeatOf(locators, i) >= 0) members_[i]->RenderShadow();
  }
}

void Cargo::RenderEditor(const Locators& locators) {
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (SeatOf(locators, i) >= 0) members_[i]->RenderEditor();
  }
}

void Cargo::UpdateAnimation(const Locators& locators, float factor, const math::mat4x4& owner, bool changed) {
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (SeatOf(locators, i) >= 0) members_[i]->DoUpdateAnimationAttached(factor, owner, changed);
  }
}

void Cargo::UpdateTransforms(const ModelInstance& model, const Locators& locators, const math::mat4x4& owner) {
  for (std::size_t i = 0; i < members_.size(); ++i) {
    const int seat = SeatOf(locators, i);
    // The index from the table is also checked against the model, which may lack that locator.
    const bool seated = seat >= 0 && model.IsValidLocator(seat);
    const math::mat4x4 local = seated ? model.GetLocatorMatrix(seat) : math::mat4x4();
    // Multiplying by the owner matrix carries the seat's transform from the owner's model into the
    // world.
    members_[i]->SetTransform(seated ? local * owner : owner);
    members_[i]->SetPlacementTransform(local);
  }
}

}  // namespace objects
