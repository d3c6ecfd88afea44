#pragma once
// Named places of a mission. A waypoint is a named point with flags; missions and scripts ask for its
// position by name ("GetWayPoint"). The manager keeps them ordered by name, so names are unique and a
// save lists them in the same order on every machine; it is stored with the game record under
// "WayPoints". Main thread only.
#include <cstdint>
#include <set>
#include <string>

#include "Foundation/common/ArchiveFwd.h"
#include "Foundation/common/Singleton.h"
#include "Foundation/math/Vector.h"

namespace scripts {

struct WayPoint {
  std::wstring Name;
  math::vec3 Coords;
  std::int32_t Flags = 0;

  // "Name", "Coords" ("X", "Y", "Z"), "Flags".
  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

}  // namespace scripts

namespace managers {

class WayPointManager {
 public:
  struct CompareWayPoints {
    bool operator()(const scripts::WayPoint& a, const scripts::WayPoint& b) const { return a.Name < b.Name; }
  };
  using WayPointSet = std::set<scripts::WayPoint, CompareWayPoints>;

  // Made on first use; an access after its destruction at exit raises std::logic_error
  // "Dead Reference Detected".
  static WayPointManager& Instance();

  // The waypoint of that name; common::failure "Unknown waypoint name(%s)" when there is none.
  const scripts::WayPoint& Find(const std::wstring& name) const;
  // Adds the waypoint unless its name is taken; whether it was added.
  bool Add(const scripts::WayPoint& point) { return wayPoints_.insert(point).second; }
  void Clear() { wayPoints_.clear(); }
  const WayPointSet& GetWayPoints() const { return wayPoints_; }  // For tests.

  // The collection: the count, then every waypoint in name order. Loading replaces the set; of two
  // waypoints of one name the first read is kept.
  template <class Archive>
  void save(Archive& ar, unsigned version) const;
  template <class Archive>
  void load(Archive& ar, unsigned version);
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  // The archive library's class record asks for it; only the singleton holder destroys the manager.
  ~WayPointManager() = default;

 private:
  friend struct Loki::CreateUsingNew<WayPointManager>;
  WayPointManager() = default;
  WayPointManager(const WayPointManager&) = delete;
  WayPointManager& operator=(const WayPointManager&) = delete;

  WayPointSet wayPoints_;
};

}  // namespace managers
