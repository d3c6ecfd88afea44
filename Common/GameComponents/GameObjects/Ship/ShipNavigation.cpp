// How a ship finds and follows its way: only cells deep enough for its hull, detours clear of other
// hulls by their boxes, paths thinned to its length, and a look ahead that slows it before shallows
// and stops a moving ship there.
#include <cmath>
#include <optional>

#include "Descs/objects/ShipDesc.h"
#include "Foundation/geometry/Box.h"
#include "Foundation/geometry/Primitives.h"
#include "Foundation/math/Integer.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/GridMap.h"
#include "GameComponents/GameObjects/Ship/Ship.h"
#include "GameComponents/GameObjects/Unit/UnitPathMetric.h"

namespace objects {

namespace {

// Detours are tested against other hulls only this many cells around the ship.
constexpr float DetourReachCells = 16.0f;
// How far ahead the ship looks, in half lengths of its hull, and how deep the water there must be, in
// parts of the depth the ship needs.
constexpr float LookAheadHalfLengths = 1.5f;
constexpr float ShallowFraction = 0.5f;
// What a ship without a unit descriptor reads (the descriptor's default).
constexpr float DefaultNeededDepth = 0.5f;

float NeededDepth(const Ship& ship) {
  const UnitDesc* desc = ship.GetUnitDesc();
  return desc ? desc->WaterDepth : DefaultNeededDepth;
}

float BoundingRadiusOfShip(const Ship& ship) { return ship.GetDesc() ? ship.GetDesc()->BoundingRadius : 0.0f; }

}  // namespace

bool Ship::CanPassCell(const map::Cell* cell) { return cell && cell->WaterDepth > NeededDepth(*this); }

bool Ship::CanStepOn(const map::CellGround& from, const map::CellGround& to, bool fromStart) {
  if (to.WaterDepth > NeededDepth(*this)) return true;
  // A ship stuck in shallow water may still leave it, towards water no shallower than its own; one
  // afloat never steps into shallows, not even on its first step.
  return fromStart && from.WaterDepth <= NeededDepth(*this) && to.WaterDepth >= from.WaterDepth;
}

bool Ship::PlansByUnitMetric() const { return false; }

bool Ship::ClearOfHulls(std::int32_t x, std::int32_t y, const map::GridMap& grid) {
  const float side = static_cast<float>(grid.GetGrid().GetCellSize());
  const float half = static_cast<float>(grid.GetHalfSize());
  const math::vec3 place(static_cast<float>(x) - half, 0.0f, static_cast<float>(y) - half);
  const math::vec3 position = CurrentState().GetPosition();
  if (std::fabs(position.x - place.x) + std::fabs(position.z - place.z) > DetourReachCells * side) return true;

  const float radius = BoundingRadiusOfShip(*this);
  for (const UnitPtr& other : NearbyUnits) {
    if (!other || other.get() == this || other->GetKind() == KindTransient) continue;
    const UnitDesc* desc = other->GetUnitDesc();
    if (!(other->GetFlags() & flags::Water) && !(desc && desc->IsAmphibian)) continue;
    // Long hulls block by their boxes, not by a circle round their centre.
    const math::sphere local(math::Transform(place, other->CurrentState().Inverse), radius);
    math::vec3 touch;
    if (other->GetLocalBoundingBox().IntersectSphere(touch, local)) return false;
  }
  return true;
}

map::PathPtr Ship::SearchOwnPath(map::GridMap& grid, map::Cell& from, map::Cell& to, std::int32_t& counter) {
  struct Strategy {
    std::int32_t Estimate(const map::astar::Place& cell, const map::astar::Place& goal) const {
      return Metric.Estimate(cell, goal);
    }
    std::int32_t StepCost(const map::astar::Place& a, const map::astar::Place& b) const { return Metric.StepCost(a, b); }
    bool CanStep(const map::GridMap::Step& step) const {
      if (!Hull.CanStepOn(*step.From.Ground, *step.To.Ground, step.FromStart)) return false;
      return step.FromStart || Hull.ClearOfHulls(step.To.X, step.To.Y, *step.Grid);
    }

    Ship& Hull;
    const UnitPathMetric& Metric;
    std::int32_t BudgetLeft;
    std::int32_t* Counter;
  };
  std::optional<UnitPathMetric> own;
  Strategy strategy{*this, UnitPathMetric::Of(*this, grid, own), grid.GetSearchBudget(), &counter};
  return grid.Search(from, to, strategy);
}

void Ship::SetPath(const map::PathPtr& path) {
  const float side = static_cast<float>(map::GameMap::Instance().GetGridMap().GetGrid().GetCellSize());
  const std::int32_t k = side > 0.0f ? math::ToInt32(std::floor(BoundingRadiusOfShip(*this) / side)) : 0;
  if (!path || path->Size() <= 1 || k <= 1) {
    GameObjectLeaf::SetPath(path);
    return;
  }
  const map::PathPtr thinned(new map::Path());
  const std::size_t last = path->Size() - 1;
  const auto step = static_cast<std::size_t>(k);
  for (std::size_t i = 0; i < last; i += step) thinned->PushBack((*path)[i].Position, (*path)[i].Cell);
  // The goal stays, and so does whether the path reaches it.
  thinned->PushBack(path->Back().Position, path->Back().Cell);
  if (path->IsComplete()) thinned->SetLast(path->Back().Position, path->Back().Cell);
  GameObjectLeaf::SetPath(thinned);
}

void Ship::OnPathfinding(float angle, float distance) {
  if (MoveFlags & (Suspending | Suspended)) return;
  UnitState& next = NextUnitStateRef();
  // Where it already is: the ship stops there, it does not brake into a turn.
  if (math::Distance(next.Goal, next.GetPosition()) < BoundingRadiusOfShip(*this)) {
    StopMovement();
    return;
  }
  // The unit's search and retries; a new path sets the ship off with its ramp up.
  const map::PathPtr before = CurrentPath;
  GameObjectLeaf::OnPathfinding(angle, distance);
  if (CurrentPath && CurrentPath != before) ShowRamp(false);
}

bool Ship::SlowBeforeShallows() {
  UnitState& next = NextUnitStateRef();
  math::vec3 forward = math::TransformNormal(math::AxisX, next.Matrix);
  if (MoveFlags & Reversing) forward = forward * -1.0f;
  const math::vec3 ahead = next.GetPosition() + forward * (LookAheadHalfLengths * GetLocalBoundingBox().half.x);
  const map::CellPtr cell = map::GameMap::Instance().GetGridMap().GetCell(ahead);
  if (!cell || !(NeededDepth(*this) * ShallowFraction > cell->WaterDepth)) return false;
  next.Speed *= 0.5f;
  next.TurnRate *= 0.5f;
  SetFlags(flags::Changed);
  return true;
}

void Ship::OnBraking(float angle, float distance) {
  GameObjectLeaf::OnBraking(angle, distance);
  SlowBeforeShallows();
}

void Ship::OnMoving(float angle, float distance) {
  GameObjectLeaf::OnMoving(angle, distance);
  if (SlowBeforeShallows()) StopMovement();
}

void Ship::ShowRamp(bool unloading) {
  if (!desc_ || !model_.IsValid()) return;
  const ShipDesc& desc = GetLeafDesc();
  if (desc.Trap01Group < 0 || desc.Trap02Group < 0) return;
  model_.SetGroupVisible(desc.Trap01Group, !unloading);
  model_.SetGroupVisible(desc.Trap02Group, unloading);
  SetFlags(flags::FramesChanged);
}

}  // namespace objects
