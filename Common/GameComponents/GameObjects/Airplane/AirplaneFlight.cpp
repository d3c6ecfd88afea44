// The flight model: starting a path, the steering (heading, pitch and turn rate) and stepping of every
// tick, and the movement state handlers that carry the airplane from taxiing to flying.
//
// Speeds and rates are per tick. On the airfield the next state holds the airplane's transform in
// the airfield's frame during the tick; stepping carries it back into the world.
#include <algorithm>
#include <cmath>

#include "Engine/render/Renderer.h"
#include "Foundation/math/Scalar.h"
#include "Foundation/math/Transcendental.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/Path.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Airplane/Airplane.h"

namespace objects {

namespace {

constexpr float FlightEpsilon = math::Epsilon;
// The climb after take-off aims this far ahead and aside of the runway's end.
constexpr float ClimbAhead = 300.0f;
constexpr float ClimbAside = 50.0f;
// Within this angle of the leg's direction the airplane is steered onto the leg's line.
constexpr float LineCaptureAngle = math::Pi / 4.0f;
constexpr float LineCaptureGain = 4.0f;
// A falling airplane pitches down by this much per tick until its up axis is this steep.
constexpr float FallPitchStep = 0.03f;
constexpr float FallSteepest = 0.33f;
constexpr float FallAcceleration = 0.05f;

float StepToward(float value, float target, float limit) {
  if (std::fabs(target - value) + FlightEpsilon < limit) return target;
  return target - value < 0.0f ? value - limit : value + limit;
}

math::vec2 Flat(const math::vec3& v) { return math::vec2(v.x, v.z); }

bool PitchingMode(std::int32_t mode) { return mode == Climb || mode == AttackRun || mode == Descent; }

}  // namespace

float Airplane::TableSpeed(std::int32_t index) const {
  const UnitDesc* desc = GetUnitDesc();
  if (!desc || index < 0 || index >= static_cast<std::int32_t>(UnitDesc::TerrainTypes)) return 0.0f;
  return desc->TerrainDescriptors[static_cast<std::size_t>(index)].MaxSpeed;
}

float Airplane::TableAcceleration(std::int32_t index) const {
  const UnitDesc* desc = GetUnitDesc();
  if (!desc || index < 0 || index >= static_cast<std::int32_t>(UnitDesc::TerrainTypes)) return 0.0f;
  return desc->TerrainDescriptors[static_cast<std::size_t>(index)].MaxAcceleration;
}

math::vec3 Airplane::FramePosition() const {
  // Handlers run after the step has carried the next state back into the world.
  return HasAirfield() && Next().Mode != Parked ? LocalTransform.GetTranslation() : Next().GetPosition();
}

// ---- Paths ----------------------------------------------------------------------------------------

void Airplane::StartPath() {
  const UnitDesc* desc = GetUnitDesc();
  if (!desc || !CurrentPath || CurrentPath->Empty()) return;
  AirplaneState& next = NextPlane();
  SetWaypoint(next, CurrentPath->Front());
  const math::vec2 leg = Flat(next.Waypoint - FramePosition());
  const math::vec2 direction = math::Normalize2(leg);
  next.PathDirection = math::vec3(direction.x, 0.0f, direction.y);

  const std::int32_t index = HasAirfield() ? 2 : 1;
  SetTraceTerrain(index);
  next.MaxTurnSpeed = desc->MaxTurnSpeed;
  next.TurnAcceleration = desc->TurnAcceleration;
  MoveFlags = (MoveFlags | Steering) & ~HoldTurn;
  if (next.Mode == TakeOffRun) {
    // Turn on the spot onto the runway first.
    next.MaxAcceleration = TableAcceleration(index) * 10.0f;
    next.TargetSpeed = 0.0f;
    MoveFlags = (MoveFlags & ~Driving) | Braking;
  } else {
    next.MaxSpeed = TableSpeed(index);
    next.MaxAcceleration = TableAcceleration(index);
    MoveFlags = (MoveFlags | Driving) & ~Braking;
  }
  if (!HasAirfield()) StartEngineEffects();
  switch (next.Mode) {
    case TaxiToStart:
    case Climb:
      SetMoveState(next, Accelerating);
      break;
    case TakeOffRun:
      SetMoveState(next, Turning);
      break;
    case LandingRun:
    case TaxiToParking:
      SetMoveState(next, Slowdown);
      break;
    default:
      SetMoveState(next, Moving);
      break;
  }
}

void Airplane::FlyTo(const math::vec3& point) {
  SetPath(map::PathPtr(new map::Path(point, nullptr)));
  StartPath();
}

// ---- Steering -------------------------------------------------------------------------------------

math::vec3 Airplane::SteeringPoint(const AirplaneState& state) const {
  const math::vec3& waypoint = state.Waypoint;
  const math::vec3& direction = state.PathDirection;
  if (direction.LengthSquared() <= FlightEpsilon) return waypoint;
  const math::vec3 forward = math::TransformNormal(math::AxisX, state.Matrix);
  const math::vec2 heading = math::Normalize2(Flat(forward));
  const float a = math::AngleBetween2D(heading, Flat(direction));
  if (std::fabs(a) > LineCaptureAngle || std::fabs(AngleTo(state, waypoint)) > LineCaptureAngle) return waypoint;
  // The distance from the airplane (at the waypoint's height) to the leg's line.
  const math::vec3 position(state.GetPosition().x, waypoint.y, state.GetPosition().z);
  const math::vec3 offset = position - waypoint;
  const math::vec3 across = offset - direction * math::Dot(offset, direction);
  const float d = across.Length();
  return waypoint + math::Cross(direction, math::AxisY) * (LineCaptureGain * math::Sin(a) * d);
}

float Airplane::UpdateTurn(UnitState& unitState) {
  auto& state = static_cast<AirplaneState&>(unitState);
  const UnitDesc* desc = GetUnitDesc();
  if (!desc) return Unit::UpdateTurn(unitState);
  const math::vec3 position = state.GetPosition();
  if (flags_ & flags::Dead) {
    // Nose down, steeper every tick, until the fall is steep.
    if (state.Normal.y > FallSteepest) {
      state.Pitch -= FallPitchStep;
      const math::vec3 heading(math::Cos(state.Yaw), 0.0f, -math::Sin(state.Yaw));
      const math::vec3 up = math::AxisY * math::Cos(state.Pitch) - heading * math::Sin(state.Pitch);
      state.Set(math::Normalize(up), state.Yaw, position);
      MoveFlags |= HeadingChanged;
    }
    return 0.0f;
  }

  const float error = AngleTo(state, SteeringPoint(state));
  float yaw = state.Yaw;
  if (std::fabs(state.TurnRate) > FlightEpsilon && (MoveFlags & Steering)) {
    if ((error - state.TurnRate) * error <= 0.0f) {
      // The turn would carry the nose past the point: half the rest, and stop turning.
      yaw += error * 0.5f;
      state.TargetTurnRate = 0.0f;
    } else {
      yaw += state.TurnRate;
    }
    MoveFlags |= HeadingChanged;
  }

  float target = 0.0f;
  const bool pitching = !HasAirfield() && PitchingMode(state.Mode);
  if (pitching) {
    const AirplaneDesc* plane = PlaneDesc();
    const float climb = state.Waypoint.y - position.y;
    const float scale = TableSpeed(1) * GetRadius() * 0.85f;
    // A descriptor without an air speed or a model climbs at the full rate.
    float ratio = scale > FlightEpsilon ? climb / scale : (climb > 0.0f ? 1.0f : (climb < 0.0f ? -1.0f : 0.0f));
    ratio = std::clamp(ratio, -1.0f, 1.0f);
    target = plane ? plane->HeightSpeed * 10.0f * ratio : 0.0f;
    state.Pitch = StepToward(state.Pitch, target, plane ? plane->HeightAcceleration : 0.0f);
  } else {
    state.Pitch = 0.0f;
  }
  yaw = NormalizeAngle(yaw);
  const math::vec3 heading(math::Cos(yaw), 0.0f, -math::Sin(yaw));
  const math::vec3 up = math::AxisY * math::Cos(state.Pitch) - heading * math::Sin(state.Pitch);
  state.Set(math::Normalize(up), yaw, position);

  float limit = state.MaxTurnSpeed;
  if (std::fabs(state.Speed) > desc->SlowTurnFactor * state.MaxSpeed) limit *= desc->SlowTurnFactor;
  if (!(MoveFlags & HoldTurn)) {
    if (std::fabs(state.TurnRate) * desc->SlowTurnLead > std::fabs(error)) {
      state.TargetTurnRate = 0.0f;
    } else if (std::fabs(error) > desc->StopTurnFactor * desc->TurnAcceleration) {
      state.TargetTurnRate = error < 0.0f ? -limit : limit;
    }
  }
  state.TurnRate = StepToward(state.TurnRate, state.TargetTurnRate, desc->TurnAcceleration);
  return error;
}

// ---- Stepping -------------------------------------------------------------------------------------

float Airplane::UpdateSpeed(UnitState& unitState) {
  auto& state = static_cast<AirplaneState&>(unitState);
  const UnitDesc* desc = GetUnitDesc();
  if (!desc) return Unit::UpdateSpeed(unitState);
  if (flags_ & flags::Dead) {
    const math::vec3 forward = math::TransformNormal(math::AxisX, state.Matrix);
    state.SetTranslation(state.GetPosition() + forward * state.Speed);
    state.Speed += FallAcceleration;
    MoveFlags |= PositionChanged;
    return 0.0f;
  }
  const bool onField = HasAirfield() && state.Mode != Parked && !(flags_ & flags::Cargo);
  const math::vec3 reference = onField ? LocalTransform.GetTranslation() : current_.GetPosition();
  float distance = math::Distance(reference, state.Waypoint);
  if (distance <= FlightEpsilon) {
    distance = 0.0f;
  } else {
    if (std::fabs(state.Speed) > FlightEpsilon) {
      math::vec3 step = math::TransformNormal(math::AxisX, state.Matrix) * state.Speed;
      if (!PitchingMode(state.Mode)) step.y = 0.0f;
      state.SetTranslation(state.GetPosition() + step);
      MoveFlags |= PositionChanged;
    }
    float target = state.TargetSpeed;
    // An airplane in the air cannot stand still: a stopped move leaves it flying straight on.
    if ((MoveFlags & Braking) && !onField && state.Mode != Parked && !(flags_ & flags::Cargo)) target = state.MaxSpeed;
    if (!(MoveFlags & Braking)) {
      if (distance > desc->CruiseLead * state.MaxAcceleration) target = state.MaxSpeed;
      state.TargetSpeed = target;
      // Slower through turns; the stored target is kept, so a long turn does not brake to a stop.
      if (std::fabs(state.TargetTurnRate) > FlightEpsilon) target *= 0.5f;
    }
    state.Speed = StepToward(state.Speed, target, state.MaxAcceleration);
  }
  // Even a tick without a step ends in world space: the airfield may have moved.
  if (onField) {
    LocalTransform = state.Matrix;
    state.Matrix = LocalTransform * Airfield->CurrentState().Matrix;
    state.Update();
  }
  return distance;
}

void Airplane::RenderPath() {
  Unit::RenderPath();
  render::Renderer* renderer = render::GetRenderer();
  if (!renderer) return;
  const math::mat4x4 world;
  const AirplaneState& state = Current();
  const math::vec3 position = state.GetPosition();
  renderer->DrawCircleCentred(AttackPoint, math::AxisY, GetRadius(), 16, render::ColorValue(1.0f, 0.0f, 0.0f, 1.0f), world);
  renderer->DrawLine(position, SteeringPoint(state), render::ColorValue(0.0f, 1.0f, 0.0f, 1.0f), world);
  renderer->DrawLine(position, position + math::TransformNormal(math::AxisX, state.Matrix) * (2.0f * GetRadius()),
                     render::ColorValue(0.0f, 0.0f, 1.0f, 1.0f), world);
}

bool Airplane::UpdateFuel() {
  if (flags_ & flags::Dead) return true;
  if (Unit::UpdateFuel()) return true;
  Die();
  return false;
}

// ---- Movement state handlers ------------------------------------------------------------------------

void Airplane::OnPathfinding(float, float) {
  if (FireState & BurstOn) return;
  FlyTo(NextPlane().Goal);
}

void Airplane::OnTurning(float angle, float) {
  const UnitDesc* desc = GetUnitDesc();
  if (!desc || std::fabs(angle) > desc->AlignFactor * desc->TurnAcceleration) return;
  AirplaneState& next = NextPlane();
  MoveFlags = (MoveFlags | Driving) & ~Braking;
  SetMoveState(next, Accelerating);
  next.MaxAcceleration = TableAcceleration(2);
  next.MaxSpeed = TableSpeed(2);
}

void Airplane::OnMoving(float, float distance) {
  const UnitDesc* desc = GetUnitDesc();
  if (desc && distance <= desc->DistanceToDestination) SetMoveState(NextPlane(), ReachedGoal);
}

void Airplane::OnReachedGoal(float, float) {
  AirplaneState& next = NextPlane();
  if (CurrentPath && CurrentPath->Size() > 1) {
    CurrentPath->PopFront();
    SetWaypoint(next, CurrentPath->Front());
    const math::vec2 direction = math::Normalize2(Flat(next.Waypoint - FramePosition()));
    next.PathDirection = math::vec3(direction.x, 0.0f, direction.y);
  } else {
    SetPath(nullptr);
    Leader.reset();
    if (next.Mode == AttackRun) SetMode(next, Flying);
  }
  // With no path left the airplane flies straight on.
  SetMoveState(next, Moving);
}

void Airplane::OnAccelerating(float, float distance) {
  const AirplaneDesc* desc = PlaneDesc();
  if (!desc || distance > desc->DistanceToDestination) return;
  AirplaneState& next = NextPlane();
  if (!HasAirfield()) {
    SetMode(next, Flying);
    SetMoveState(next, ReachedGoal);
    return;
  }
  if (next.Mode == TaxiToStart) {
    const GameObjectDescPtr& field = Airfield->GetDesc();
    next.Goal = AirfieldLocatorPosition(*Airfield, field ? field->AirfieldEndLocator : -1);
    SetMode(next, TakeOffRun);
    SetMoveState(next, Pathfinding);
    return;
  }
  math::vec3 goal = math::Transform(math::vec3(ClimbAhead, 0.0f, ClimbAside), next.Matrix);
  goal.y = desc->FlyingHeight;
  next.Goal = goal;
  SetMode(next, Climb);
  Airfield.reset();
  PlaySound(desc->UnitSound.Moving);
  SetMoveState(next, Pathfinding);
}

void Airplane::OnSlowdown(float, float) {
  const AirplaneDesc* desc = PlaneDesc();
  if (!desc) return;
  AirplaneState& next = NextPlane();
  const float d = math::Distance(FramePosition(), next.Goal);
  if (next.Mode == LandingRun) {
    if (d < desc->SlowdownDistance && desc->SlowdownDistance > FlightEpsilon) {
      next.MaxSpeed = std::max(d / desc->SlowdownDistance, 0.5f) * TableSpeed(2);
    }
    return;
  }
  if (next.Mode != TaxiToParking) return;
  next.MaxSpeed = TableSpeed(2) * 0.5f;
  if (d > desc->DistanceToDestination * 0.25f) return;
  StopMovement();
  next.Speed = 0.0f;
  if (HasAirfield()) (new LoadCommand(GameObjectPtr(this), false))->Post(*Airfield, GameObjectCommand::Front);
}

}  // namespace objects
