// A rail car's movement: it never asks the grid for a path. The locomotive sets the speed and the
// other cars take it, each advancing along the rail's points, turning to follow the line and
// checking the track ahead of the train.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Foundation/math/Scalar.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Train/Train.h"

namespace objects {

namespace {

// v brought within r of the reference by adding or subtracting 2r as often as needed.
float WrapNear(float reference, float v, float r) {
  while (v > reference + r) v -= 2.0f * r;
  while (v < reference - r) v += 2.0f * r;
  return v;
}

float HorizontalDistance(const math::vec3& a, const math::vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The radius of the sphere around an object the track check tests.
float TrackRadius(const GameObject& object) {
  if (const auto* unit = dynamic_cast<const Unit*>(&object)) return unit->GetRadius();
  return object.GetLocalBoundingBox().half.Length();
}

}  // namespace

// ---- The tick -----------------------------------------------------------------------------------------

void Train::UpdateMovement() {
  // The front order runs first, so a goal, speed limit or coupling it sets already counts in this
  // tick. A car without a rail still gets this far, which lets MoveTo fail its orders instead of
  // leaving them in the queue.
  RunFrontCommand(*this, MoveCommands);
  TrainState& next = NextRef();
  SetScanPosition(next.GetPosition());
  if (!Rail) return;
  // The advance comes before the turn, because UpdateTurn reads the new position, rail index and
  // speed.
  const float distance = UpdateSpeed(next);
  // Running off the end of the rail destroyed the car.
  if (IsDyingOrDead()) return;
  const float angle = UpdateTurn(next);
  if (std::fabs(next.Speed) > math::Epsilon) {
    CheckPathAhead();
    UpdateUnloadZone();
  }

  // A suspension takes effect only once the car is at rest; until then it keeps rolling with the
  // request pending.
  if ((MoveFlags & Suspending) && std::fabs(next.Speed) <= math::Epsilon) {
    MoveFlags = (MoveFlags & ~Suspending) | Suspended;
    StopTraces();
  }
  if (MoveFlags & Resuming) {
    if (MoveFlags & Suspended) {
      MoveFlags &= ~Suspended;
      // Resuming goes back through Pathfinding, which works out the rail goal again from the
      // stored Goal and checks the track before the car starts.
      SetMoveState(next, (MoveFlags & MoveActive) && CanMove() ? Pathfinding : Stopped);
    }
    MoveFlags &= ~Resuming;
  }

  // The handler is picked after the suspend and resume steps, so a state they set is acted on in
  // the same tick.
  const UnitState::Handler handler = next.StateHandler ? next.StateHandler : MoveStateHandler(next.MoveState);
  (this->*handler)(angle, distance);

  // Movement, turning and Couple only raise these flags; the map entry is updated once here,
  // however many of them did so. A car destroyed during the tick is not moved on the map.
  if ((MoveFlags & (PositionChanged | HeadingChanged)) && !IsDyingOrDead()) {
    MoveFlags &= ~(PositionChanged | HeadingChanged);
    map::GameMap::Instance().MoveObject(GameObjectPtr(this));
  }
  SetFlags(flags::Changed);
}

float Train::UpdateSpeed(UnitState& unitState) {
  TrainState& s = static_cast<TrainState&>(unitState);
  Train* locomotive = FindLocomotive();
  const bool own = !locomotive || locomotive == this;
  // v: what the car advances by in this tick. base: the speed it accelerates from.
  float v = s.Speed;
  float base = s.Speed;
  if (own) {
    if (locomotive) {
      // The other cars advance by the locomotive's current speed: so does the locomotive, whatever
      // set its next speed during the tick before its own step (a coupling stops the train, from the
      // next tick on, as one).
      v = Current().Speed;
    } else if (Train* front = FrontCar()) {
      v = base = front->Next().Speed;
    }
  } else {
    // Wagons take the direction anew each tick. This also recomputes RailTarget, so a reversed
    // train needs no separate pass over its cars.
    s.SetBackward(locomotive->Current().Backward);
    v = locomotive->Current().Speed;
    if (ClosingGap) {
      // For this one tick the gap replaces the train's speed. It may be negative: the loop below
      // is then skipped and the car slides back from its target without changing its rail index.
      v = CouplingGap();
      ClosingGap = 0;
      CouplingPartner.reset();
    }
  }

  math::vec3 p = s.GetPosition();
  math::vec3 target = RailPoint(s.RailTarget);
  float a = math::Length(target - p);
  if (std::fabs(v) > math::Epsilon) {
    float rest = v;
    // One tick may pass several rail points. With v = 5 and 2 left to the target, the car reaches
    // the point, takes the next segment and goes the remaining 3 along it, so corners are followed
    // and not cut.
    while (a < rest) {
      rest -= a;
      p = target;
      // The end point itself counts as off the rail. With 10 points, a forward car on index 8 is
      // destroyed on passing point 9, and a backward car on index 0 on passing point 0.
      const bool offRail = s.Backward ? s.RailIndex < 1 : s.RailIndex + 1 >= RailPointCount - 1;
      if (offRail) {
        rest = 0.0f;
        // The position is stored before Die, so the car is destroyed at the end of the rail and
        // not where the tick began.
        s.SetPosition(p);
        Die();
        return 0.0f;
      }
      s.RailIndex += s.Backward ? -1 : 1;
      // The car's segment lies between RailIndex and RailIndex + 1 in both directions. Forward on
      // index 4 the target is 5, backward it is 4, so a reversal changes the target but not the
      // index.
      s.RailTarget = s.RailIndex + (1 - s.Backward);
      target = RailPoint(s.RailTarget);
      a = math::Length(target - p);
    }
    if (a > math::Epsilon) p = p + (target - p) * (rest / a);
    s.SetPosition(p);
    MoveFlags |= PositionChanged;
  }
  if (!own) {
    s.Speed = v;
    return 0.0f;
  }

  // The straight distance to the goal is multiplied by the rail points still to go, at least 1.
  // With target 4, goal 7 and 20 units left the estimate is 60; it is a rough measure, not the
  // length of the track.
  const std::int32_t points = std::abs(s.RailTarget - s.RailGoal);
  const float estimate = math::Length(s.Goal - s.GetPosition()) * static_cast<float>(points > 1 ? points : 1);
  // While Braking is set, the target speed must stay as it is, or the zero set by OnMoving would
  // be overwritten on the next tick.
  if (!(MoveFlags & Braking) && estimate > BrakingFactor * s.MaxAcceleration) s.TargetSpeed = s.MaxSpeed;
  const float gap = s.TargetSpeed - base;
  // The speed changes by at most MaxAcceleration a tick and lands exactly on the target. From 0 to
  // 1.0 in steps of 0.3 it goes 0.3, 0.6, 0.9, 1.0, without swinging around the target.
  if (std::fabs(gap) < s.MaxAcceleration + math::Epsilon) {
    s.Speed = s.TargetSpeed;
  } else {
    s.Speed = base + (gap > 0.0f ? s.MaxAcceleration : -s.MaxAcceleration);
  }
  return estimate;
}

float Train::UpdateTurn(UnitState& unitState) {
  TrainState& s = static_cast<TrainState&>(unitState);
  if (std::fabs(s.Speed) <= math::Epsilon) return 0.0f;
  const std::int32_t b = s.RailTarget;
  // This is the other end of the segment: target - 1 when driving forward, target + 1 when driving
  // backward, where the target equals RailIndex.
  const std::int32_t o = std::clamp(s.RailIndex < b ? b - 1 : b + 1, 0, RailPointCount - 1);
  const math::vec3 p = s.GetPosition();
  const float length = HorizontalDistance(RailPoint(o), RailPoint(b));
  // The fraction is 1 at the point behind and 0 at the target, so the heading passes smoothly from
  // one rail direction to the next. A segment without horizontal length uses the target's
  // direction alone.
  const float f = length > math::Epsilon ? HorizontalDistance(p, RailPoint(b)) / length : 0.0f;
  const float far = RailDirection(b);
  // Wrapping first makes the blend take the short way round. Between 3.0 and -3.1 the second
  // becomes about 3.18 and the middle 3.09; a plain average would give -0.05, nearly the opposite
  // heading.
  const float direction = far + (WrapNear(far, RailDirection(o), math::Pi) - far) * f;
  // A car may face either way along the rail, so the angle is shifted by half turns until it is
  // within a quarter turn of the present yaw. The car therefore keeps its facing when the train
  // drives backward.
  const float yaw = WrapNear(s.Yaw, math::Pi - direction, math::HalfPi);
  const math::vec3 segment = RailSegment(b) + (RailSegment(o) - RailSegment(b)) * f;
  const math::vec3 side(-std::sin(yaw), 0.0f, -std::cos(yaw));
  math::vec3 normal = math::Normalize(math::Cross(segment, side));
  // The cross product points down for one of the two facings; turning it up keeps the car upright
  // while the segment's slope still tilts it.
  if (normal.y < 0.0f) normal = normal * -1.0f;
  s.Set(normal, yaw, p);
  MoveFlags |= HeadingChanged;
  return 0.0f;
}

// ---- Movement states ------------------------------------------------------------------------------

void Train::StartMoving() {
  SetTraceTerrain(1);
  StartEngineEffects();
  TrainState& next = NextRef();
  if (desc_) {
    const TrainDesc& desc = GetLeafDesc();
    next.MaxTurnSpeed = desc.MaxTurnSpeed;
    next.TurnAcceleration = desc.TurnAcceleration;
    // The limits are loaded again on each start, which also undoes the lower MaxSpeed that Connect
    // sets while approaching a wagon.
    next.MaxSpeed = desc.TerrainDescriptors[1].MaxSpeed;
    next.MaxAcceleration = desc.TerrainDescriptors[1].MaxAcceleration;
  }
  MoveFlags = (MoveFlags | Steering | Driving) & ~(HoldTurn | Braking);
  SetMoveState(next, Moving);
}

void Train::OnBraking(float, float) {
  TrainState& next = NextRef();
  if (std::fabs(next.Speed) > math::Epsilon || std::fabs(next.TurnRate) > math::Epsilon) return;
  SetMoveState(next, Stopped);
  StopEngineEffects();
  // Both lists hold counted references, so a resting car must let go of the objects it saw.
  NearbyObjects.clear();
  trackObjects_.clear();
}

void Train::OnPathfinding(float, float) {
  if (MoveFlags & Suspended) return;
  TrainState& next = NextRef();
  const std::int32_t a = next.RailIndex;
  const std::int32_t b = NearestRailPoint(next.Goal);
  if (a != b) {
    // The goal, direction and target are set before the check because IsTrackBlocked reads them.
    // If the track is blocked at this point the move is given up, while a train already under way
    // waits in PathBlocked.
    next.RailGoal = b;
    next.Backward = b < a ? 1 : 0;
    next.RailTarget = a + (b >= a ? 1 : 0);
    if (!IsTrackBlocked()) {
      StartMoving();
      return;
    }
  }
  StopMovement();
}

void Train::OnPathfindingFailed(float, float) {
  TrainState& next = NextRef();
  // MoveTo also chooses this state for an order against the present direction: the car has to be
  // at rest before Pathfinding may reverse it.
  if (std::fabs(next.Speed) <= math::Epsilon) SetMoveState(next, Pathfinding);
}

void Train::OnMoving(float, float distance) {
  TrainState& next = NextRef();
  const float reach = desc_ ? GetLeafDesc().DistanceToDestination : 0.0f;
  if (reach >= std::fabs(distance) && next.RailTarget - next.RailGoal < 3) {
    StopMovement();
    return;
  }
  if (!IsTrackBlocked()) return;
  MoveFlags = (MoveFlags & ~(Driving | EngineRunning)) | Braking;
  next.TargetSpeed = 0.0f;
  StopTraces();
  SetMoveState(next, PathBlocked);
}

void Train::OnPathBlocked(float, float) {
  // The track is tested again each tick, and StartMoving clears Braking, so the train may pick up
  // speed again before it has fully stopped.
  if (!IsTrackBlocked()) StartMoving();
}

bool Train::CanPassCell(const map::Cell*) { return true; }

// ---- Orders ---------------------------------------------------------------------------------------

void Train::MoveTo(GameObjectCommand& command, const math::vec3& point, float) {
  if (command.State != GameObjectCommand::New) {
    if (command.State == GameObjectCommand::Running && CanMove()) return;
    StopMovement();
    if (command.State != GameObjectCommand::Failed) command.State = GameObjectCommand::Done;
    return;
  }
  // Wagons never move by themselves; a wagon that left the order untouched would hold every later
  // order behind it.
  if (!CanMove() || !Rail) {
    command.State = GameObjectCommand::Failed;
    return;
  }
  if (command.IsHuman) ClearLeader();
  command.State = GameObjectCommand::Running;
  TrainState& next = NextRef();
  // End points are excluded because passing one destroys the car: with 10 points the goal lies
  // from 1 to 8. The clamp needs a rail of at least three points.
  const std::int32_t goal = std::clamp(NearestRailPoint(point), 1, RailPointCount - 2);
  next.Goal = RailPoint(goal);
  if (goal == next.RailIndex) {
    command.State = GameObjectCommand::Done;
    return;
  }
  const std::int32_t backward = goal < next.RailIndex ? 1 : 0;
  SetMoveState(next, next.Backward == backward ? Pathfinding : PathfindingFailed);
  MoveFlags |= MoveActive;
  SetFlags(flags::Changed);
  if (command.IsHuman) OrderOrigin |= 2;
}

// ---- The track ahead ------------------------------------------------------------------------------

bool Train::RefreshTrackObjects() {
  if (!RefreshNearbyObjects()) return false;
  trackObjects_ = NearbyObjects;
  const float range = 4.0f * GetRadius();
  map::ObjectSet& all = map::GameMap::Instance().GetObjects();
  // Units are added from a wider range of four car radii plus their own radius, on top of the
  // nearby objects already listed.
  for (auto it = all.KindBegin(KindUnit); it != all.KindBegin(KindTransient); ++it) {
    const GameObjectPtr& object = *it;
    if (object.get() == this) continue;
    const float reach = range + TrackRadius(*object);
    if (math::DistanceSq(object->NextState().GetPosition(), GetScanPosition()) <= reach * reach) {
      trackObjects_.push_back(object);
    }
  }
  // Sorting by id puts an object found by both searches next to itself, which std::unique needs to
  // drop the duplicate.
  std::sort(trackObjects_.begin(), trackObjects_.end(),
            [](const GameObjectPtr& a, const GameObjectPtr& b) { return a->GetId() < b->GetId(); });
  trackObjects_.erase(std::unique(trackObjects_.begin(), trackObjects_.end()), trackObjects_.end());
  return true;
}

bool Train::IsTrackBlocked() {
  const TrainState& next = Next();
  Train& end = EndCar(next.Backward);
  // The end car may still hold the direction of an earlier tick; without this it would scan the
  // wrong way just after a reversal.
  if (&end != this) end.NextRef().SetBackward(next.Backward);
  return end.ScanTrackAhead(next.RailIndex, next.RailGoal);
}

bool Train::ScanTrackAhead(std::int32_t askerIndex, std::int32_t goal) {
  RefreshTrackObjects();
  const TrainState& next = Next();
  Train* locomotive = FindLocomotive();
  const std::int32_t step = next.Backward ? -1 : 1;
  // The scan stops at the goal or after five points: target 4 and goal 6 give points 4, 5 and 6.
  const std::int32_t count = std::min(5, std::abs(next.RailTarget - goal) + 1);
  const float reach = 3.0f * GetLocalBoundingBox().half.z;
  const math::vec3 from = next.GetPosition();
  std::int32_t index = next.RailTarget;
  for (std::int32_t scanned = 0; scanned < count; ++scanned) {
    const math::vec3& point = RailPoint(index);
    for (const GameObjectPtr& object : std::vector<GameObjectPtr>(trackObjects_)) {
      if (object->GetFlags() & flags::Cargo) continue;
      if (object->IsDyingOrDead()) continue;
      if (auto* car = dynamic_cast<Train*>(object.get())) {
        if (std::abs(car->Next().RailIndex - askerIndex) > 5) continue;
        Train* other = car->FindLocomotive();
        // Loose wagons do not block the track, since CheckPathAhead couples them on contact; the
        // train's own cars are passed over as well.
        if (!other || other == locomotive) continue;
      }
      const math::vec3 at = object->NextState().GetPosition();
      const float within = reach + TrackRadius(*object);
      if (math::DistanceSq(at, point) > within * within + math::Epsilon) continue;
      if (!(object->GetFlags() & flags::Soldier)) return true;
      auto* soldier = dynamic_cast<Unit*>(object.get());
      if (!soldier) continue;
      // Out of the way, square to the track: from the nearest point of the line through the car and
      // the rail point towards the soldier (a point clamped to the segment would push a soldier
      // standing beyond it along the track), or to either side when the soldier stands on it.
      const math::vec3 along = point - from;
      const float lengthSq = math::Dot(along, along);
      const float t = lengthSq > math::Epsilon ? math::Dot(at - from, along) / lengthSq : 0.0f;
      math::vec3 away = at - (from + along * t);
      away.y = 0.0f;
      if (math::Dot(away, away) <= math::Epsilon) away = math::vec3(-along.z, 0.0f, along.x);
      if (math::Dot(away, away) <= math::Epsilon) away = math::vec3(1.0f, 0.0f, 0.0f);
      // A soldier is asked to step aside and never blocks the track, so the scan goes on. With a
      // reach of 6 and a radius of 0.5 the requested point is 2 units away.
      RequestEscape(*soldier, at + math::Normalize(away) * (reach * 0.25f + soldier->GetRadius()));
    }
    const std::int32_t following = index + step;
    if (following < 0 || following >= RailPointCount) {
      // A rail that ends within the first three scanned points counts as blocked, so the train
      // brakes before its leading car runs off. Further away the end merely closes the scan.
      if (scanned < 3) return true;
      break;
    }
    index = following;
  }
  return false;
}

}  // namespace objects
