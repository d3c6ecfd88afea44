#pragma once
// The one map of the running game. Every object in play is on it: the all-objects set holds them in
// tick order and finds them by id; aerial objects are also kept apart, out of the spatial index. New
// objects join at once (AddObject); removal is deferred to the start of the next tick
// (FlushRemovedObjects), so a pass over the objects never loses its place. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/common/Singleton.h"
#include "GameComponents/GameMap/GridMap.h"
#include "GameComponents/GameMap/ObjectSet.h"

namespace map {

class GameMap {
 public:
  // Map flags.
  enum : std::uint32_t {
    StaticSetChanged = 0x1,   // an object that never moves joined or left
    MovingSetChanged = 0x2,   // a mobile or aerial object joined or left
    RemovalsPending = 0x40000000,
    Loaded = 0x80000000,
  };

  // Made on first use; an access after its destruction at exit raises std::logic_error
  // "Dead Reference Detected".
  static GameMap& Instance();

  // Back to the state of a new map: no objects, no removals, no selection. For tests.
  void Reset();

  // Takes a new object in (or one leaving a carrier): marks it changed, corrects its placement,
  // updates its render transform, applies its changes and indexes it. An object already on the map
  // stays there once.
  void AddObject(const objects::GameObjectPtr& object);
  // Queues the object's removal for the start of the next tick.
  void RemoveObject(const objects::GameObjectPtr& object);
  // The per-tick pass: every queued object leaves the selection and every set.
  void FlushRemovedObjects();
  // After loading a saved game: the given objects become the map's objects, as they are.
  void ReinsertObjects(const std::vector<objects::GameObjectPtr>& objects);

  // The object of that id on the map, or the null game object.
  objects::GameObjectPtr GetObjectById(std::int32_t id) const;
  // The first object in set order whose Name is exactly the name, or the null game object.
  objects::GameObjectPtr GetObjectByName(const std::wstring& name) const;

  ObjectSet& GetObjects() { return objects_; }
  const ObjectSet& GetObjects() const { return objects_; }
  ObjectSet& GetUnindexedObjects() { return unindexed_; }
  const std::vector<objects::GameObjectPtr>& GetSelection() const { return selection_; }
  GridMap& GetGridMap() { return grid_; }
  // The path-grid overlay's boxes for a view (none while the map has no grid).
  void CollectGridCellsInView(const math::frustrum& view, std::vector<GridMap::OverlayBox>& out) const;
  std::uint32_t GetFlags() const { return flags_; }
  void SetFlags(std::uint32_t bits, bool on) { flags_ = on ? flags_ | bits : flags_ & ~bits; }

 private:
  friend struct Loki::CreateUsingNew<GameMap>;
  GameMap() = default;
  ~GameMap();
  GameMap(const GameMap&) = delete;
  GameMap& operator=(const GameMap&) = delete;

  void Index(const objects::GameObjectPtr& object);
  void Unindex(const objects::GameObject& object);
  void MarkSetChanged(const objects::GameObject& object);
  void RemoveFromSelection(const objects::GameObject& object);

  ObjectSet objects_;
  ObjectSet unindexed_;
  std::vector<objects::GameObjectPtr> pendingRemovals_;
  std::vector<objects::GameObjectPtr> selection_;
  GridMap grid_;
  std::uint32_t flags_ = 0;
};

}  // namespace map
