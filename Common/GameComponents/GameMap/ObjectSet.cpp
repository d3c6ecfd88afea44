/*
 * Keeps three structures in step: the object list in kind order, a vector of list iterators sorted
 * by id for binary search, and the start position of each kind's group. Insert and Erase must
 * update all three and raise the kind's revision. This works because list iterators survive other
 * insertions and removals. An object's id and kind must not change while it is in the set.
 */
#include "GameComponents/GameMap/ObjectSet.h"

#include <algorithm>

#include "GameComponents/ObjectManager/ObjectManager.h"

namespace map {

namespace {
bool IdEntryLess(const std::pair<std::int32_t, ObjectSet::iterator>& entry, std::int32_t id) { return entry.first < id; }
}  // namespace

// Revisions start at 1, so that a copy marked 0 is never current.
ObjectSet::ObjectSet() {
  positions_.fill(objects_.end());
  revisions_.fill(1);
}

std::vector<ObjectSet::IdEntry>::iterator ObjectSet::LowerBound(std::int32_t id) {
  return std::lower_bound(ids_.begin(), ids_.end(), id, IdEntryLess);
}

std::vector<ObjectSet::IdEntry>::const_iterator ObjectSet::LowerBound(std::int32_t id) const {
  return std::lower_bound(ids_.begin(), ids_.end(), id, IdEntryLess);
}

bool ObjectSet::Insert(const objects::GameObjectPtr& object) {
  const int kind = object->GetKind();
  if (kind < 0 || kind >= KindCount) return false;
  const std::int32_t id = object->GetId();
  const auto slot = LowerBound(id);
  if (slot != ids_.end() && slot->first == id) return false;
  // The start of the next kind is the end of this group, so inserting before it appends to the
  // group.
  const iterator next = positions_[kind + 1];
  const iterator node = objects_.insert(next, object);
  for (int k = 0; k <= kind; ++k) {
    // Empty groups up to this kind shared that position and now start at the new node. With kinds
    // 0 and 6 present, adding kind 2 moves positions 1 and 2, while 0 and 3 to 6 stay.
    if (positions_[k] == next) positions_[k] = node;
  }
  ids_.insert(slot, IdEntry(id, node));
  ++revisions_[kind];
  return true;
}

bool ObjectSet::Erase(std::int32_t id) {
  const auto slot = LowerBound(id);
  if (slot == ids_.end() || slot->first != id) return false;
  const iterator node = slot->second;
  ids_.erase(slot);
  const iterator next = std::next(node);
  for (iterator& position : positions_) {
    if (position == node) position = next;
  }
  // Read before the erase, which destroys the list's pointer and may release the object.
  const int kind = (*node)->GetKind();
  objects_.erase(node);
  ++revisions_[kind];
  return true;
}

objects::GameObjectPtr ObjectSet::Find(std::int32_t id) const {
  const auto slot = LowerBound(id);
  if (slot != ids_.end() && slot->first == id) return *slot->second;
  return objects::GetNullGameObject();
}

bool ObjectSet::Holds(const objects::GameObject& object) const {
  const auto slot = LowerBound(object.GetId());
  // The address is compared too, so another object with the same id does not count as held.
  return slot != ids_.end() && slot->first == object.GetId() && slot->second->get() == &object;
}

bool ObjectSet::Contains(std::int32_t id) const {
  const auto slot = LowerBound(id);
  return slot != ids_.end() && slot->first == id;
}

void ObjectSet::Clear() {
  ids_.clear();
  objects_.clear();
  positions_.fill(objects_.end());
  // Revisions go on counting instead of restarting, so copies made before the clear are seen as
  // out of date.
  for (std::uint32_t& revision : revisions_) ++revision;
}

}  // namespace map
