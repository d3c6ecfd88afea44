#pragma once
// A set of map objects kept in tick order: grouped by kind in ascending kind order (units first, trees
// last), each group in insertion order, and findable by id. A new object joins the end of its kind's
// group; iterators stay valid while objects are added, so a pass over a kind range that is still
// running takes in objects created during it when their group lies ahead. Walks never depend on
// addresses, only on kinds, ids and insertion order.
#include <array>
#include <cstdint>
#include <list>
#include <utility>
#include <vector>

#include "GameComponents/GameObjects/GameObject/GameObject.h"

namespace map {

class ObjectSet {
 public:
  using List = std::list<objects::GameObjectPtr>;
  using iterator = List::iterator;
  using const_iterator = List::const_iterator;

  static constexpr int KindCount = 7;  // kinds 0 to 6 can be in a set

  ObjectSet();
  ObjectSet(const ObjectSet&) = delete;
  ObjectSet& operator=(const ObjectSet&) = delete;

  // False, adding nothing, when the id is present or the kind is outside 0 to 6.
  bool Insert(const objects::GameObjectPtr& object);
  // False when the object's id is absent.
  bool Erase(const objects::GameObject& object) { return Erase(object.GetId()); }
  bool Erase(std::int32_t id);
  // The object of that id, or the null game object.
  objects::GameObjectPtr Find(std::int32_t id) const;
  bool Contains(std::int32_t id) const;
  // Whether the object is in the set under its id (as Find(its id) is it).
  bool Holds(const objects::GameObject& object) const;
  void Clear();

  std::size_t Size() const { return objects_.size(); }
  bool Empty() const { return objects_.empty(); }
  iterator begin() { return objects_.begin(); }
  iterator end() { return objects_.end(); }
  const_iterator begin() const { return objects_.begin(); }
  const_iterator end() const { return objects_.end(); }
  // The first object of the kind, or of the first later kind that has one (end when none); kind 7 is
  // always the end. A walk of kinds [a, b) runs from KindBegin(a) to KindBegin(b), re-reading the
  // second as it goes when objects may join.
  iterator KindBegin(int kind) { return positions_[kind]; }
  const_iterator KindBegin(int kind) const { return positions_[kind]; }
  // Changes every time an object of the kind joins or leaves: a copy of a kind's objects made
  // elsewhere is current while the number it was made at still stands.
  std::uint32_t KindRevision(int kind) const { return revisions_[kind]; }

 private:
  using IdEntry = std::pair<std::int32_t, iterator>;
  std::vector<IdEntry>::iterator LowerBound(std::int32_t id);
  std::vector<IdEntry>::const_iterator LowerBound(std::int32_t id) const;

  List objects_;
  std::vector<IdEntry> ids_;                     // sorted by id
  std::array<iterator, KindCount + 1> positions_;
  std::array<std::uint32_t, KindCount> revisions_;
};

}  // namespace map
