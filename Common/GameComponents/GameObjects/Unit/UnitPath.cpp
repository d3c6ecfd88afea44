// Path following: the search for a path, the turn and speed control of every tick, the handlers of
// Pathfinding, Moving and ReachedGoal, and the straightening of the path ahead.
//
// Speeds, accelerations and turn rates are per tick, angles in radians. An angle to a point is
// negative when the point lies towards the unit's local +z.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Descs/objects/UnitDesc.h"
#include "Engine/render/Renderer.h"
#include "Foundation/math/Integer.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/GridMap.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GameObjects/Unit/UnitPathMetric.h"

namespace objects {

namespace {

constexpr float PathEpsilon = math::Epsilon;
// Unless on water, a search aims at most this far.
constexpr float SearchReach = 200.0f;
// Infantry close to its waypoint re-plans at most this often (ticks).
constexpr std::int32_t InfantryReplanInterval = 200;
constexpr std::int32_t WaterTerrainType = 9;
// The corners of the square a straightened point must leave clear, in units of the unit's Radius.
constexpr math::vec2 BodyCorners[] = {{1.0f, 1.0f}, {-1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}};

float DistanceXZ(const math::vec3& a, const math::vec3& b) {
  const float dx = a.x - b.x;
  const float dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

float DistanceXZSq(const math::vec3& a, const math::vec3& b) {
  const float dx = a.x - b.x;
  const float dz = a.z - b.z;
  return dx * dx + dz * dz;
}

// TurnRate and Speed step towards their targets by at most the limit.
float StepTowards(float value, float target, float limit) {
  if (std::fabs(target - value) + PathEpsilon < limit) return target;
  return target - value < 0.0f ? value - limit : value + limit;
}

// The point of the line through a and b nearest to p (not clamped to the segment).
math::vec3 ClosestOnLine(const math::vec3& a, const math::vec3& b, const math::vec3& p) {
  const math::vec3 ab = b - a;
  const float length = math::Dot(ab, ab);
  if (length <= PathEpsilon) return a;
  return a + ab * (math::Dot(p - a, ab) / length);
}

}  // namespace

float Unit::AngleTo(const UnitState& state, const math::vec3& point) {
  const math::vec3 local = math::Transform(point, state.Inverse);
  if (std::fabs(local.x) <= 0.5f && std::fabs(local.z) <= 0.5f) return 0.0f;
  return math::AngleBetween2D(math::vec2(1.0f, 0.0f), math::vec2(local.x, local.z));
}

void Unit::SetPath(const map::PathPtr& path) {
  CurrentPath = path;
  plannedAround_.clear();
}

void Unit::SetWaypoint(UnitState& state, const map::PathPoint& point) {
  state.Waypoint = state.TurnTarget = point.Position;
  if (point.Cell) state.WaypointTerrain = point.Cell->TerrainType;
}

void Unit::ResetWaypoints(const math::vec3& point) {
  const map::PathPoint place{point, map::GameMap::Instance().GetGridMap().GetCell(point)};
  SetWaypoint(static_cast<UnitState&>(CurrentStateRef()), place);
  SetWaypoint(NextUnitStateRef(), place);
}

float Unit::SideLimit() const {
  const UnitDesc& desc = MoveDesc();
  if (desc.IsAmphibian) {
    const math::vec3 position = NextState().GetPosition();
    const map::Cell* cell = map::GameMap::Instance().GetGridMap().FindCell(position.x, position.z);
    if (cell && cell->WaterDepth >= WaterlineHeight) return math::TwoPi;
  }
  return desc.AngleToDestination;
}

map::PathPtr Unit::RequestPath(const math::vec3& from, const math::vec3& to) {
  const UnitDesc& desc = MoveDesc();
  NextPathRequest = math::AddInt32(NextState().Tick, desc.PathfindDelay);
  RefreshNearbyUnits();
  math::vec3 goal = to;
  if (!(flags_ & flags::Water)) {
    const math::vec3 way = to - from;
    if (way.LengthSquared() >= SearchReach * SearchReach) goal = from + math::Normalize(way) * SearchReach;
  }
  map::GridMap& grid = map::GameMap::Instance().GetGridMap();
  map::PathPtr path;
  {
    // The metric is read once for the search, and the unit's own metric operations answer from it
    // while the search runs (also when it throws).
    const UnitPathMetric metric(*this, grid);
    struct SearchScope {
      Unit& unit;
      ~SearchScope() { unit.activePathMetric_ = nullptr; }
    } scope{*this};
    activePathMetric_ = &metric;
    path = grid.FindPath(*this, from, goal);
  }
  if (path && path->Empty()) path.reset();
  if (path && path->Size() > 1 &&
      DistanceXZ(path->Front().Position, scanPosition_) < static_cast<float>(grid.GetGrid().GetCellSize())) {
    path->PopFront();
  }
  NearbyUnits.clear();
  return path;
}

void Unit::DriveLeg(UnitState& state, bool reverse, bool start) {
  const UnitDesc& desc = MoveDesc();
  const std::int32_t terrain = state.WaypointTerrain;
  state.MaxAcceleration = LegAcceleration(terrain);
  state.MaxSpeed = reverse ? -(LegSpeed(terrain) * desc.BackMovingSpeedCoef) : LegSpeed(terrain);
  MoveFlags = reverse ? MoveFlags | Reversing : MoveFlags & ~Reversing;
  // A leg that follows another keeps the brakes as they are: a suspending unit goes on braking.
  if (start) MoveFlags = (MoveFlags | Driving) & ~Braking;
  SetMoveState(state, Moving);
}

void Unit::StartFollowingPath() {
  UnitState& next = NextUnitStateRef();
  const UnitDesc& desc = MoveDesc();
  if (AcknowledgePending) {
    PlaySound(desc.AcknowledgeSound.CommandAccepted);
    AcknowledgePending = 0;
  }
  if (CheckPathAhead()) {
    Hold(next);
    return;
  }
  if (!CurrentPath || CurrentPath->Empty()) return;
  SetWaypoint(next, CurrentPath->Front());
  const std::int32_t terrain = next.WaypointTerrain;
  next.MaxTurnSpeed = SpeedFactor * desc.MaxTurnSpeed;
  next.TurnAcceleration = SpeedFactor * desc.TurnAcceleration;
  next.MaxAcceleration = LegAcceleration(terrain);
  MoveFlags = (MoveFlags | Steering) & ~HoldTurn;
  StartEngineEffects();
  SetTraceTerrain(terrain);

  const float angle = std::fabs(AngleTo(next, next.TurnTarget));
  const math::vec3 position = next.GetPosition();
  if (angle > desc.BackMovingAngle + PathEpsilon && math::Distance(position, next.Goal) < 6.0f * radius_) {
    DriveLeg(next, true, true);
    NextUnitScan = next.Tick;
  } else if (angle + PathEpsilon >= SideLimit()) {
    next.TargetSpeed = 0.0f;
    next.MaxSpeed = 0.0f;
    // A leg driven backwards before ends here: the turn is made facing forwards.
    MoveFlags = (MoveFlags | Braking) & ~Reversing;
    SetMoveState(next, Turning);
  } else {
    DriveLeg(next, false, true);
    NextUnitScan = next.Tick;
  }
}

float Unit::UpdateTurn(UnitState& state) {
  const UnitDesc& desc = MoveDesc();
  float angle = AngleTo(state, state.TurnTarget);
  if (MoveFlags & Reversing) angle = angle < 0.0f ? angle + math::Pi : angle - math::Pi;
  const float rate = state.TurnRate;
  float target = state.TargetTurnRate;
  if (std::fabs(rate) > PathEpsilon && (MoveFlags & Steering)) {
    // The heading turns by the rate unless that would carry it past the turn target; then it stops
    // on the target.
    if ((angle - rate) * angle > 0.0f) {
      state.SetAngle(state.Yaw + rate);
    } else {
      state.SetAngle(state.Yaw + angle);
      target = 0.0f;
    }
    MoveFlags |= HeadingChanged;
  }
  if (!(MoveFlags & HoldTurn)) {
    float most = state.MaxTurnSpeed;
    if (std::fabs(rate) * desc.SlowTurnLead > std::fabs(angle)) most *= desc.SlowTurnFactor;
    if (std::fabs(angle) <= desc.StopTurnFactor * desc.TurnAcceleration && std::fabs(state.Speed) > PathEpsilon) {
      target = 0.0f;
    } else {
      target = angle < 0.0f ? -most : most;
    }
  }
  state.TargetTurnRate = target;
  state.TurnRate = StepTowards(rate, target, desc.TurnAcceleration);
  return angle;
}

float Unit::UpdateSpeed(UnitState& state) {
  const float distance = DistanceXZ(CurrentState().GetPosition(), state.Waypoint);
  if (distance <= PathEpsilon) return 0.0f;
  const float speed = state.Speed;
  if (std::fabs(speed) > PathEpsilon) {
    const math::vec3 forward = math::TransformNormal(math::AxisX, state.Matrix);
    state.SetTranslation(state.GetPosition() + forward * speed);
    MoveFlags |= PositionChanged;
  }
  float target = state.TargetSpeed;
  if (!(MoveFlags & Braking)) {
    if (distance > MoveDesc().CruiseLead * state.MaxAcceleration) target = state.MaxSpeed;
    state.TargetSpeed = target;
  }
  state.Speed = StepTowards(speed, target, state.MaxAcceleration);
  return distance;
}

void Unit::OnPathfinding(float, float) {
  if (MoveFlags & (Suspending | Suspended)) return;
  UnitState& next = NextUnitStateRef();
  const math::vec3 position = next.GetPosition();
  if (math::Distance(next.Goal, position) < radius_) {
    // Already there: the order is done.
    StopMovement();
    return;
  }
  if (const map::PathPtr path = RequestPath(position, next.Goal)) {
    SetPath(path);
    StartFollowingPath();
    return;
  }
  if (AddFailedSearch()) {
    FailMoving();
  } else {
    StartPathfinding(math::AddInt32(MoveDesc().PathfindDelay, random_.Next() % 4));
  }
}

void Unit::OnMoving(float, float distance) {
  UnitState& next = NextUnitStateRef();
  const UnitDesc& desc = MoveDesc();
  if (CheckPathAhead()) {
    const float away = math::DistanceSq(next.GetPosition(), next.Goal);
    BlockedDeadline = math::AddInt32(next.Tick, math::ToInt32(std::fmin(0.1f * away, 1.0e9f)));
    MoveFlags &= ~(Driving | Steering | EngineRunning | Reversing);
    Hold(next);
    StopTraces();
    SetMoveState(next, PathBlocked);
    return;
  }
  if (distance <= desc.DistanceToDestination) {
    SetMoveState(next, ReachedGoal);
    return;
  }
  if ((flags_ & flags::Soldier) || distance <= 3.0f * desc.DistanceToDestination) {
    if (math::AddInt32(NextPathRequest, InfantryReplanInterval) < next.Tick) {
      NextPathRequest = next.Tick;
      StopTraces();
      SetMoveState(next, Pathfinding);
    }
    return;
  }
  SetMoveState(next, Pathfinding);
}

void Unit::OnReachedGoal(float, float) {
  UnitState& next = NextUnitStateRef();
  const UnitDesc& desc = MoveDesc();
  const math::vec3 position = next.GetPosition();
  if (std::fabs(next.ApproachDistance) > PathEpsilon && DistanceXZ(position, next.Goal) < next.ApproachDistance) {
    if (ArrivalCallback && !Leader) CallArrival(true);
    StopMovement();
    return;
  }
  if (CurrentPath && CurrentPath->Size() > 1) {
    CurrentPath->PopFront();
    const map::PathPoint& point = CurrentPath->Front();
    if (point.Cell && Pass(*point.Cell) > desc.MaxPassability) {
      MoveFlags &= ~(Driving | Steering | Reversing);
      Hold(next);
      StopTraces();
      SetMoveState(next, Pathfinding);
      MoveFlags &= ~EngineRunning;
      return;
    }
    SetTraceTerrain(map::GameMap::Instance().GetGridMap().GetCellTerrainType(position));
    SetWaypoint(next, point);
    const float angle = std::fabs(AngleTo(next, next.TurnTarget));
    if (angle > desc.BackMovingAngle + PathEpsilon && math::Distance(position, next.Goal) < 6.0f * radius_) {
      DriveLeg(next, true, false);
      return;
    }
    if (SideLimit() > angle + PathEpsilon) {
      DriveLeg(next, false, false);
    } else {
      MoveFlags = (MoveFlags & ~(Driving | Reversing)) | Braking;
      next.TargetSpeed = 0.0f;
      SetMoveState(next, Turning);
    }
    return;
  }
  const float near = ((flags_ & flags::Soldier) ? 16.0f : 4.0f) * radius_;
  if (DistanceXZ(position, next.Goal) < near) {
    StopMovement();
    return;
  }
  // The path ended short of the goal: search on from here.
  FailedSearches = 0;
  StopTraces();
  SetMoveState(next, Pathfinding);
  MoveFlags &= ~(EngineRunning | Reversing);
}

// Presentation only: the circles around the path's points and, with ShowBlockers, the unit's box in
// red while something stands in its way.
void Unit::RenderPath() {
  render::Renderer* renderer = render::GetRenderer();
  if (!renderer) return;
  const math::mat4x4 world;
  if (CurrentPath) {
    const render::ColorValue white(1.0f, 1.0f, 1.0f, 1.0f);
    for (const map::PathPoint& point : *CurrentPath) {
      renderer->DrawCircleCentred(point.Position, math::AxisY, radius_, 16, white, world);
    }
  }
  if (MoveFlags & ShowBlockers) {
    const render::ColorValue colour =
        Blockers.empty() ? render::ColorValue(0.0f, 1.0f, 0.0f, 1.0f) : render::ColorValue(1.0f, 0.0f, 0.0f, 1.0f);
    renderer->DrawBox(GetLocalBoundingBox(), colour, renderTransform_);
  }
}

bool Unit::StraightenPath() {
  const UnitState& next = NextUnitState();
  const UnitDesc& desc = MoveDesc();
  if (next.Tick < NextStraighten) return false;
  NextStraighten = math::AddInt32(next.Tick, desc.StraightenInterval);
  if (!CurrentPath || CurrentPath->Empty()) return false;

  map::GridMap& grid = map::GameMap::Instance().GetGridMap();
  // The points smoothed: as many as the descriptor asks, and the path has; the factor is data and
  // may be anything.
  const std::size_t smoothed = static_cast<std::size_t>(std::max(desc.SmoothingFactor, 0));
  const std::size_t taken = std::min(CurrentPath->Size(), std::min(smoothed, CurrentPath->Size()) + 1);
  std::vector<map::PathPoint> points;
  points.reserve(taken + 1);
  points.push_back({next.GetPosition(), grid.GetCell(next.GetPosition())});
  for (std::size_t i = 0; i < taken; ++i) points.push_back((*CurrentPath)[i]);

  bool changed = false;
  for (std::size_t i = 0; i < smoothed && i + 2 < points.size(); ++i) {
    const math::vec3 p = points[i].Position;
    map::PathPoint& q = points[i + 1];
    const math::vec3 b = points[i + 2].Position;
    if (DistanceXZSq(p, q.Position) > DistanceXZSq(p, b)) {
      // A point behind the next one: halfway between its neighbours instead.
      q.Position = (p + b) * 0.5f;
      q.Cell = grid.GetCell(q.Position);
      changed = true;
      continue;
    }
    const math::vec2 pq(q.Position.x - p.x, q.Position.z - p.z);
    const math::vec2 pb(b.x - p.x, b.z - p.z);
    if (std::fabs(math::Cross2D(pq, pb)) <= PathEpsilon) continue;
    const math::vec3 x = ClosestOnLine(p, b, q.Position);
    const map::CellPtr cell = grid.GetCell(x);
    if (!cell || !q.Cell || cell->TerrainType != q.Cell->TerrainType || !CanPassCell(cell.get())) break;
    if (cell->TerrainType != WaterTerrainType) {
      bool clear = true;
      for (const math::vec2& corner2 : BodyCorners) {
        const map::Cell* corner = grid.FindCell(x.x + corner2.x * radius_, x.z + corner2.y * radius_);
        if (!corner || Pass(*corner) >= desc.MaxPassability) {
          clear = false;
          break;
        }
      }
      if (!clear) continue;
    }
    q.Position = x;
    q.Cell = cell;
    changed = true;
  }
  if (!changed) return false;

  const map::PathPtr straightened(new map::Path(*CurrentPath));
  for (std::size_t i = 1; i < points.size(); ++i) straightened->SetPoint(i - 1, points[i]);
  RefreshNearbyUnits();
  BlockerScan scan(*this);
  ScanPoints(scan, *straightened, 2);
  if (scan.MustStop) return false;
  // Straightened, the path still goes round what it was planned around.
  std::vector<std::int32_t> around = std::move(plannedAround_);
  SetPath(straightened);
  plannedAround_ = std::move(around);
  return true;
}

}  // namespace objects
