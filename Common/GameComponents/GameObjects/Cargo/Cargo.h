#pragma once
// The container a unit keeps its crew and its passengers in, and a house its garrison: an ordered
// list of objects with a capacity. Members are off the map, so the owner drives them through the
// container: it forwards the per-tick and per-frame operations the map and the tick driver would
// otherwise apply. Member i sits at the owner's locator locators[i] (the owner's descriptor table);
// a member without one (a negative index, or a position beyond the table) rides inside: its state is
// still applied every tick, but it is neither drawn nor lived by the container.
//
// Members keep their boarding order; every operation walks them in that order. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/serialization/version.hpp>

#include "GameComponents/GameObjects/GameObject/GameObject.h"

namespace objects {

class Cargo {
 public:
  using Locators = std::vector<int>;

  bool IsFull() const { return static_cast<std::int64_t>(members_.size()) >= capacity_; }
  bool IsEmpty() const { return members_.empty(); }
  bool Contains(const GameObject& object) const;
  // The caller checks IsEmpty first.
  const GameObjectPtr& First() const { return members_.front(); }
  const GameObjectPtr& Last() const { return members_.back(); }
  std::size_t Size() const { return members_.size(); }
  const GameObjectPtr& operator[](std::size_t index) const { return members_[index]; }
  const std::vector<GameObjectPtr>& Members() const { return members_; }
  std::int32_t GetCapacity() const { return capacity_; }

  // Before position index; an index below 0 or at or past the end appends.
  void Insert(const GameObjectPtr& object, std::int32_t index);
  // Every occurrence; the others keep their order.
  void Remove(const GameObject& object);
  // The last n members (all of them when n is larger; none when n is not positive).
  void RemoveLast(std::int32_t n);
  // A negative capacity is 0; members beyond the capacity are dropped from the end.
  void SetCapacity(std::int32_t capacity);
  // Takes the first soldier (flag 0x10) out and returns it; null when there is none.
  GameObjectPtr TakeFirstSoldier();
  // Every member leaves; the capacity stays.
  void Clear() { members_.clear(); }

  // Forwarded to every member.
  void ApplyChanges();
  void PreSave();
  // Every member is marked as inside a carrier, then loaded.
  void PostLoad();
  void EnterCameraView();
  void LeaveCameraView();
  void Start();
  void SetPlayer(const PlayerPtr& player);
  void ReleaseLinks();

  // Forwarded to the seated members only.
  void Live(const Locators& locators, int tick);
  void Render(const Locators& locators);
  void RenderShadow(const Locators& locators);
  void RenderEditor(const Locators& locators);
  void UpdateAnimation(const Locators& locators, float factor, const math::mat4x4& owner, bool changed);
  // Every member placed at its seat of the owner's model under the owner matrix (the owner matrix
  // itself for one without a seat, or whose seat the model lacks): its next state takes the world
  // transform and its placement the seat's transform.
  void UpdateTransforms(const ModelInstance& model, const Locators& locators, const math::mat4x4& owner);

  // The seat of position i: its locator index, or -1.
  static int SeatOf(const Locators& locators, std::size_t i) {
    return i < locators.size() ? locators[i] : -1;
  }

  // The saved record, class version 3 (UnitArchive.cpp): "Capacity", then "Members", every member
  // through the game object's pointer. Version 1 held "Crew" and version 2 "Members", both lists of
  // units; version 0 nothing.
  template <class Archive>
  void save(Archive& archive, unsigned version) const;
  template <class Archive>
  void load(Archive& archive, unsigned version);
  template <class Archive>
  void serialize(Archive& archive, unsigned version);

 private:
  std::vector<GameObjectPtr> members_;
  std::int32_t capacity_ = 0;
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::Cargo, 3)
