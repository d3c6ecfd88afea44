// Blocking and giving way: the lists of units and objects near a unit, the check of the path ahead
// for units in the way, soldiers told to step aside, and collisions reported to what a unit touches.
//
// Both lists are in object-id order without duplicates, so escape requests and collision calls are
// made in the same order on every machine.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Descs/objects/UnitDesc.h"
#include "Foundation/geometry/Primitives.h"
#include "Foundation/math/Integer.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Unit/Unit.h"

namespace objects {

namespace {

constexpr float BlockEpsilon = math::Epsilon;

bool IsInfantry(const GameObject& object) { return (object.GetFlags() & flags::Soldier) != 0; }

template <class Pointer>
void SortById(std::vector<Pointer>& list) {
  std::sort(list.begin(), list.end(), [](const Pointer& a, const Pointer& b) { return a->GetId() < b->GetId(); });
  list.erase(std::unique(list.begin(), list.end(),
                         [](const Pointer& a, const Pointer& b) { return a->GetId() == b->GetId(); }),
             list.end());
}

// The map's object leaves under the square around the centre (those a box walk reaches), in rows.
template <class Visit>
void VisitLeavesNear(map::GameMap& gameMap, const math::vec3& centre, float range, const Visit& visit) {
  const map::ObjectTree& tree = gameMap.GetObjectTree();
  const quadtree::LeafRange leaves = tree.OverlappingLeaves(math::box(centre, math::vec3(range, range, range)));
  for (int row = leaves.Row0; row <= leaves.Row1; ++row) {
    for (int column = leaves.Column0; column <= leaves.Column1; ++column) {
      visit(gameMap.GetObjectLeaf(tree.LeafAt(column, row)));
    }
  }
}

// Every object of the kinds [first, last) indexed in the map's object leaves under the square around
// the centre, or, on a map without leaves, every such object of the map; duplicates are possible.
template <class Visit>
void VisitObjectsNear(const math::vec3& centre, float range, std::int32_t first, std::int32_t last,
                      const Visit& visit) {
  map::GameMap& gameMap = map::GameMap::Instance();
  if (gameMap.GetObjectTree().Empty()) {
    map::ObjectSet& all = gameMap.GetObjects();
    for (auto it = all.KindBegin(first); it != all.KindBegin(last); ++it) visit(*it);
    return;
  }
  VisitLeavesNear(gameMap, centre, range, [&](map::ObjectLeaf& leaf) {
    for (auto it = leaf.Objects.KindBegin(first); it != leaf.Objects.KindBegin(last); ++it) visit(*it);
  });
}

// The units indexed in the map's object leaves under the square around the centre (or every unit of
// a map without leaves), duplicates possible, among them every one whose scan position lies within
// `reach` of the centre: VisitObjectsNear of the unit kind, asked of the map's scan index, which
// gives the units of those leaves filed near (UnitScanIndex.h).
template <class Visit>
void VisitUnitsNear(const math::vec3& centre, float range, float reach, const Visit& visit) {
  map::GameMap& gameMap = map::GameMap::Instance();
  const map::ObjectTree& tree = gameMap.GetObjectTree();
  if (tree.Empty()) {
    VisitObjectsNear(centre, range, KindUnit, KindTransient, [&](const GameObjectPtr& object) { visit(object->AsUnit()); });
    return;
  }
  const quadtree::LeafRange leaves = tree.OverlappingLeaves(math::box(centre, math::vec3(range, range, range)));
  gameMap.GetUnitScanIndex().VisitNear(centre, reach, leaves, visit);
}

// math::DistanceSq(a, b) to the bit, inline: the neighbour scan takes it for every unit around.
inline float ScanDistanceSq(const math::vec3& a, const math::vec3& b) {
  const math::vec3 d = b - a;
  const double x = d.x;
  const double y = d.y;
  const double z = d.z;
  return static_cast<float>(x * x + y * y + z * z);
}

// Whether the sphere meets the object's box placed by its current state.
bool SphereMeetsBody(const GameObject& object, const math::vec3& point, float radius) {
  const math::sphere local(math::Transform(point, object.CurrentState().Inverse), radius);
  return object.GetLocalBoundingBox().TestSphere(local);
}

}  // namespace

// ---- Neighbour lists ----------------------------------------------------------------------------

bool Unit::RefreshNearbyUnits() {
  const std::int32_t tick = NextState().Tick;
  if (tick < NextUnitScan) return false;
  const UnitDesc& desc = MoveDesc();
  NextUnitScan = math::AddInt32(tick, desc.UnitScanInterval);
  const float range = ((flags_ & flags::Water) ? 12.0f : 4.0f) * radius_;
  NearbyUnits.clear();
  const auto take = [&](Unit* other) {
    if (!other || other == this) return;
    const float reach = other->GetRadius() + range;
    if (ScanDistanceSq(other->GetScanPosition(), scanPosition_) <= reach * reach + BlockEpsilon) {
      NearbyUnits.emplace_back(other);
    }
  };
  // Every unit the test can take lies within the largest radius of a unit beyond the range (and a
  // little more, for the rounding of the test).
  const float reach = std::fabs(range) + map::GameMap::Instance().GetUnitScanIndex().GetMaxRadius() + 1.0f;
  VisitUnitsNear(scanPosition_, range + 0.5f * map::GameMap::ObjectLeafSize, reach, take);
  // Units found through several leaves are found once; the unit's own train stays out.
  NearbyUnits.erase(std::remove_if(NearbyUnits.begin(), NearbyUnits.end(),
                                   [&](const UnitPtr& other) {
                                     return other == Towing || other == TowedBy ||
                                            (Leader && other.get() == Leader.get()) ||
                                            (other->Leader && other->Leader.get() == this);
                                   }),
                    NearbyUnits.end());
  SortById(NearbyUnits);
  return true;
}

bool Unit::RefreshNearbyObjects() {
  const std::int32_t tick = NextState().Tick;
  if (tick < NextObjectScan) return false;
  NextObjectScan = math::AddInt32(tick, MoveDesc().ObjectScanInterval);
  const float range = ((flags_ & flags::Water) ? 12.0f : 4.0f) * radius_;
  const math::sphere reach(scanPosition_, range);
  const bool infantry = IsInfantry(*this);
  NearbyObjects.clear();
  const auto take = [&](const GameObjectPtr& object) {
    const std::int32_t kind = object->GetKind();
    if (kind != KindGround && (infantry || kind == KindBridge)) return;
    if (object->GetWorldBoundingBox().TestSphere(reach)) NearbyObjects.push_back(object);
  };
  VisitObjectsNear(scanPosition_, range, KindGround, KindNull, take);
  SortById(NearbyObjects);
  return true;
}

// ---- The way ahead ------------------------------------------------------------------------------

bool Unit::Overlaps(const Unit& other, const math::vec3& point, float radius) {
  if (!IsInfantry(other)) return SphereMeetsBody(other, point, radius);
  const float reach = radius + other.GetRadius();
  return math::DistanceSq(point, other.GetScanPosition()) <= reach * reach + BlockEpsilon;
}

void Unit::TestBlocker(BlockerScan& scan, Unit& other) {
  if (other.GetKind() != KindUnit || (other.GetFlags() & flags::Cargo) || other.GetHolder()) return;
  if (Leader && Leader.get() == &other) return;
  const bool infantry = IsInfantry(*this);
  const bool otherInfantry = IsInfantry(other);
  const math::vec3& point = scan.TestPoint;
  // A group mate about to arrive is not waited for.
  if (infantry && otherInfantry && Leader && other.Leader == Leader &&
      (!other.CurrentPath || other.CurrentPath->Size() < 3)) {
    return;
  }
  if (!infantry && otherInfantry) {
    if (!Overlaps(other, point, scan.Radius)) return;
    // A soldier in front of a vehicle runs aside, away from the line the vehicle drives along.
    const math::vec3 nearest = [&] {
      const math::vec3 way = point - scan.Origin;
      const float length = math::Dot(way, way);
      if (length <= BlockEpsilon) return scan.Origin;
      return scan.Origin + way * (math::Dot(other.GetScanPosition() - scan.Origin, way) / length);
    }();
    math::vec3 away = math::Normalize(nearest - other.GetScanPosition());
    if (away.LengthSquared() == 0.0f) away = math::Normalize(math::Cross(point - scan.Origin, math::AxisY));
    RequestEscape(other, other.GetScanPosition() - away * (other.GetRadius() + scan.Radius));
    return;
  }
  const bool stands = !other.CurrentPath || (other.MoveFlags & (Suspending | Suspended)) ||
                      other.CurrentUnitState().MoveState != Moving || other.CurrentPath->Size() < 2;
  if (stands) {
    if (Overlaps(other, point, scan.Radius)) scan.Found.emplace_back(&other);
    return;
  }
  if (infantry && !otherInfantry) {
    if (Overlaps(other, point, scan.WideRadius)) {
      scan.MustStop = true;
      scan.Found.emplace_back(&other);
    }
    return;
  }
  const float sum = other.GetRadius() + scan.Radius;
  if (math::DistanceSq(other.CurrentPath->Front().Position, point) <= 16.0f * sum * sum &&
      Overlaps(other, point, scan.Radius)) {
    scan.MustStop = true;
    scan.Found.emplace_back(&other);
  }
}

void Unit::ScanPoints(BlockerScan& scan, const map::Path& path, std::size_t points) {
  const std::vector<UnitPtr> nearby = NearbyUnits;  // escape requests may change what units hold
  for (std::size_t i = 0; i < points && i < path.Size() && !scan.MustStop; ++i) {
    scan.TestPoint = path[i].Position;
    for (const UnitPtr& other : nearby) {
      TestBlocker(scan, *other);
      if (scan.MustStop) break;
    }
  }
  SortById(scan.Found);
}

// Between two scans the answer of the last one stands. That answer is kept apart from Blockers: a
// unit that planned around standing blockers goes on, although they are still listed.
bool Unit::CheckPathAhead() {
  if (!RefreshNearbyUnits()) return aheadBlocked_ != 0;
  const bool blocked = ScanPathAhead();
  aheadBlocked_ = blocked ? 1 : 0;
  return blocked;
}

bool Unit::ScanPathAhead() {
  BlockerScan scan(*this);
  if (CurrentPath) ScanPoints(scan, *CurrentPath, (flags_ & flags::Water) ? 3 : 2);
  const bool marked = (MoveFlags & ShowBlockers) != 0;
  if (marked) {
    for (const UnitPtr& blocker : Blockers) blocker->SetFlags(flags::BoxMarker, false);
  }
  Blockers = std::move(scan.Found);
  if (marked) {
    for (const UnitPtr& blocker : Blockers) blocker->SetFlags(flags::BoxMarker, true);
  }
  if (Blockers.empty()) return false;
  if (scan.MustStop) return true;
  // Only standing units in the way: plan around them. A path planned around these very units is
  // kept: the search keeps its cells clear of them already, and planning again at every check
  // while the unit passes them would only give the same path.
  std::vector<std::int32_t> ids;
  ids.reserve(Blockers.size());
  for (const UnitPtr& blocker : Blockers) ids.push_back(blocker->GetId());
  if (!plannedAround_.empty() && std::includes(plannedAround_.begin(), plannedAround_.end(), ids.begin(), ids.end())) {
    return false;
  }
  const UnitState& next = NextUnitState();
  const map::PathPtr path = RequestPath(next.GetPosition(), next.Goal);
  if (!path) return true;
  SetPath(path);
  plannedAround_ = std::move(ids);
  return false;
}

void Unit::OnPathBlocked(float, float) {
  if (MoveFlags & (Suspending | Suspended)) return;
  UnitState& next = NextUnitStateRef();
  if (!CheckPathAhead()) {
    if (CurrentPath && !CurrentPath->Empty()) SetWaypoint(next, CurrentPath->Front());
    StartFollowingPath();
  } else if (BlockedDeadline < next.Tick) {
    FailMoving();
  } else {
    Hold(next);
  }
}

void Unit::RequestEscape(Unit& unit, const math::vec3& point) {
  UnitState& next = unit.NextUnitStateRef();
  if (next.MoveState == Escaping) {
    next.Goal = point;
    unit.SetPath(map::PathPtr(new map::Path(point, map::GameMap::Instance().GetGridMap().GetCell(point))));
    unit.SetWaypoint(next, unit.CurrentPath->Front());
    return;
  }
  if ((unit.MoveFlags & MoveActive) && !unit.MoveCommands.empty()) {
    unit.MoveCommands.front()->Cancel();
    (new MoveToCommand(next.Goal, false, next.ApproachDistance))->Post(unit, GameObjectCommand::Front);
  }
  (new EscapeCommand(point, false))->Post(unit, GameObjectCommand::Front);
}

// ---- Collisions ---------------------------------------------------------------------------------

void Unit::CheckCollisions() {
  if (!RefreshNearbyObjects()) return;
  const math::box body = GetWorldBoundingBox();
  const GameObjectPtr keep(this);
  const std::vector<GameObjectPtr> objects = NearbyObjects;
  for (const GameObjectPtr& object : objects) {
    if (object->GetKind() == KindBridge) continue;
    if (object->GetWorldBoundingBox().Overlaps(body)) object->CheckCollision(*this);
  }
  const std::vector<UnitPtr> units = NearbyUnits;
  for (const UnitPtr& other : units) {
    if (other->GetFlags() & flags::Cargo) continue;
    if (!(flags_ & flags::Train) && !IsInfantry(*other)) continue;
    if (other->GetWorldBoundingBox().Overlaps(body)) other->CheckCollision(*this);
  }
}

}  // namespace objects
