// The unit's movement state machine: the per-tick driver, the state table, the orders that start
// it and the operations that start, stop, fail and suspend a move.
//
// Handlers always work on the next state; the current one is what everybody else reads this tick.
#include <cmath>
#include <iterator>

#include "Descs/objects/UnitDesc.h"
#include "Descs/objects/VehicleDesc.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/math/Integer.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "Scripts/ScriptGlobals.h"

namespace objects {

namespace {

// Speed, turn rate and fuel count as zero up to this tolerance, since stepwise float changes need
// not land exactly on 0.
constexpr float MoveEpsilon = math::Epsilon;

struct StateEntry {
  const wchar_t* Name;
  UnitState::Handler Handler;
};

// Indexed directly by MoveState, so a row's place is its state number: Turning must stay at index
// 11 and Moving at 13. A new state needs its row at the matching index, or every later state gets
// its neighbour's name and handler.
const StateEntry StateTable[] = {
    {L"Stopped", &Unit::OnStoppedState},
    {L"Pathfinding", &Unit::OnPathfinding},
    {L"PathfindingFailed", &Unit::OnPathfindingFailed},
    {L"PathBlocked", &Unit::OnPathBlocked},
    {L"ReachedGoal", &Unit::OnReachedGoal},
    {L"Accelerating", &Unit::OnAccelerating},
    {L"Slowdown", &Unit::OnSlowdown},
    {L"NewCommand", &Unit::OnOtherState},
    {L"Braking", &Unit::OnBraking},
    {L"Suspended", &Unit::OnOtherState},
    {L"Suspending", &Unit::OnOtherState},
    {L"Turning", &Unit::OnTurning},
    {L"TurningOnPlace", &Unit::OnTurningOnPlace},
    {L"Moving", &Unit::OnMoving},
    {L"StartEscaping", &Unit::OnStartEscaping},
    {L"Escaping", &Unit::OnEscaping},
    {L"IdleMoving", &Unit::OnOtherState},
};
constexpr std::int32_t StateCount = static_cast<std::int32_t>(std::size(StateTable));

// The unit descriptor's defaults, read through a concrete class that adds nothing to them.
const UnitDesc& DefaultUnitDesc() {
  // Built on the first call and kept until the program ends, so the returned reference may be
  // held.
  static const VehicleDesc defaults;
  return defaults;
}

// A running move order ends when the unit can no longer carry it out, or when it was cancelled.
bool EndsOrder(const GameObjectCommand& command, bool able) {
  // Running with able set goes on; Running without it ends. Cancelled ends whatever able says.
  // New, Done and Failed give false, so an order that is already over is not wound down twice.
  if (command.State == GameObjectCommand::Running && able) return false;
  return command.State == GameObjectCommand::Running || command.State == GameObjectCommand::Cancelled;
}

}  // namespace

// ---- Table --------------------------------------------------------------------------------------

const wchar_t* Unit::MoveStateName(std::int32_t moveState) {
  return moveState >= 0 && moveState < StateCount ? StateTable[moveState].Name : L"Unknown";
}

// A number outside the table gets the handler that does nothing, so the driver has something to
// call for any value.
UnitState::Handler Unit::MoveStateHandler(std::int32_t moveState) {
  return moveState >= 0 && moveState < StateCount ? StateTable[moveState].Handler : &Unit::OnOtherState;
}

// Number and handler are written together because the driver prefers the stored handler to a table
// lookup. Assigning MoveState alone would leave the old state's handler running.
void Unit::SetMoveState(UnitState& state, std::int32_t moveState) {
  state.MoveState = moveState;
  state.StateHandler = MoveStateHandler(moveState);
  if (flags_ & flags::Logged) {
    debug::LogFormat(common::format(L"UnitState(%i,%i): %s") % id_ % state.Tick % MoveStateName(moveState));
  }
}

// Never null, which is why callers use the result untested: a unit without a descriptor moves by
// the default values.
const UnitDesc& Unit::MoveDesc() const {
  const UnitDesc* desc = GetUnitDesc();
  return desc ? *desc : DefaultUnitDesc();
}

float Unit::LegSpeed(std::int32_t terrain) const { return SpeedFactor * GetTerrainMaxSpeed(terrain); }

// An index outside the descriptor's terrain array yields 0 instead of a read past its end.
// SpeedFactor scales the result as it does in LegSpeed, so a faster unit also gains speed faster.
float Unit::LegAcceleration(std::int32_t terrain) const {
  if (terrain < 0 || terrain >= static_cast<std::int32_t>(UnitDesc::TerrainTypes)) return 0.0f;
  return SpeedFactor * MoveDesc().TerrainDescriptors[static_cast<std::size_t>(terrain)].MaxAcceleration;
}

// Zeroes the targets, not the speed itself: UpdateSpeed and UpdateTurn bring the actual values
// down step by step. The two flags are needed as well, because without Braking and HoldTurn those
// methods would choose new targets and overwrite the zeros.
void Unit::Hold(UnitState& state) {
  state.TargetSpeed = 0.0f;
  state.TargetTurnRate = 0.0f;
  MoveFlags |= Braking | HoldTurn;
}

// ---- Driver -------------------------------------------------------------------------------------

void Unit::UpdateMovement() {
  // When this returns false the rest of the tick is skipped: no order runs, nothing turns or
  // moves, and no handler is called.
  if (!UpdateFuel()) return;
  // The order is just marked here. WindDownOrder later turns the mark into StopMovement and the
  // order's end state.
  if (Unconscious && (MoveFlags & MoveActive) && !MoveCommands.empty()) {
    MoveCommands.front()->State = GameObjectCommand::Cancelled;
  }
  // OnTurningOnPlace sets 2 once the whole unit is aligned for aiming. Move orders then wait until
  // the value changes, so none of them turns the unit away again.
  if (AimingWholeUnitState != 2) RunFrontCommand(*this, MoveCommands);

  UnitState& next = NextUnitStateRef();
  SetScanPosition(next.GetPosition());
  const bool suspended = (MoveFlags & (Suspending | Suspended)) != 0;
  const bool aerial = (flags_ & flags::Aerial) != 0;
  // Done before UpdateTurn and UpdateSpeed, which read TurnTarget and Waypoint. StraightenPath
  // replaces CurrentPath, so the path is tested again and its new front point copied; otherwise
  // the unit would keep steering for the old one.
  if (CurrentPath && !suspended && !aerial && (next.MoveState == Moving || next.MoveState == Turning)) {
    if (StraightenPath() && CurrentPath && !CurrentPath->Empty()) {
      next.Waypoint = next.TurnTarget = CurrentPath->Front().Position;
    }
  }
  if (!aerial && (MoveFlags & MoveActive) && !suspended) CheckCollisions();
  UpdateFollow();

  // Both values are measured before this tick's step: the angle before the heading turns, the
  // distance from the current state's position. The handler below therefore judges arrival and
  // alignment by where the unit was, not by where it has just been put.
  const float angle = UpdateTurn(next);
  const float distance = UpdateSpeed(next);

  // Suspending lasts while the unit rolls out and becomes Suspended when both speed and turn rate
  // have reached zero. Suspend has already set the targets to 0 through Hold.
  if ((MoveFlags & Suspending) && std::fabs(next.Speed) <= MoveEpsilon && std::fabs(next.TurnRate) <= MoveEpsilon) {
    MoveFlags = (MoveFlags & ~Suspending) | Suspended;
    StopTraces();
  }
  // A unit that had come to rest starts again with a new search if its move is still active and it
  // can move; otherwise it goes to Stopped. A unit resumed before it came to rest has no Suspended
  // flag and keeps its state. The request is cleared in both cases.
  if (MoveFlags & Resuming) {
    if (MoveFlags & Suspended) {
      MoveFlags &= ~Suspended;
      if ((MoveFlags & MoveActive) && CanMove() && !IsDyingOrDead()) {
        SetMoveState(next, Pathfinding);
      } else {
        StopEngineEffects();
        SetMoveState(next, Stopped);
      }
    }
    MoveFlags &= ~Resuming;
  }

  // The table lookup serves a state whose handler was never set. A handler that calls SetMoveState
  // does not run the new state at once; that one gets its turn in the next tick.
  const UnitState::Handler handler = next.StateHandler ? next.StateHandler : MoveStateHandler(next.MoveState);
  (this->*handler)(angle, distance);

  // Turn and step are reported to the map together, once, after the handler. What is towed follows
  // afterwards, when the unit's own place is up to date.
  if (MoveFlags & (PositionChanged | HeadingChanged)) {
    MoveFlags &= ~(PositionChanged | HeadingChanged);
    map::GameMap::Instance().MoveObject(GameObjectPtr(this));
    if (Towing) TowFollow();
  }
  SetFlags(flags::Changed);
  // Stored last, so while a handler runs this field still holds the distance of the tick before.
  LastWaypointDistance = distance;
}

// ---- Operations ---------------------------------------------------------------------------------

void Unit::StartPathfinding(std::int32_t delay) {
  // Does not search yet: PathfindingFailed serves as the waiting state until NextPathRequest. With
  // Tick 100 and delay 3 the wait ends in tick 103, when OnPathfindingFailed switches to
  // Pathfinding, and the search runs in tick 104.
  UnitState& next = NextUnitStateRef();
  MoveFlags &= ~(Driving | Steering | EngineRunning | Reversing);
  Hold(next);
  NextPathRequest = math::AddInt32(next.Tick, delay);
  SetMoveState(next, PathfindingFailed);
}

// Without MoveActive nothing happens, so a repeated call is harmless. The unit is not at rest on
// return: it rolls out in the braking state until OnBraking finds it still and sets Stopped.
void Unit::StopMovement() {
  if (!(MoveFlags & MoveActive)) return;
  UnitState& next = NextUnitStateRef();
  SetPath(nullptr);
  SetMoveState(next, Braking_);
  MoveFlags &= ~(Driving | Steering);
  Hold(next);
  // The markers are taken off while the list still names the units; after the clear there would be
  // nothing left to find them by.
  for (const UnitPtr& blocker : Blockers) blocker->SetFlags(flags::BoxMarker, false);
  Blockers.clear();
  aheadBlocked_ = 0;
  if (!MoveCommands.empty()) {
    GameObjectCommand& command = *MoveCommands.front();
    // Done is the default ending. WindDownOrder writes its own end state after this call and so
    // replaces it.
    command.State = GameObjectCommand::Done;
    if (command.IsHuman) OrderOrigin &= ~2;
  }
  // Cleared before the callback, so a StopMovement reached from inside it returns at once. The
  // callback gets false here; OnReachedGoal passes true when the unit has come within the approach
  // distance.
  MoveFlags &= ~MoveActive;
  if (ArrivalCallback && !Leader) CallArrival(false);
}

// An order is answered by voice once. If StartFollowingPath has already played the accepting
// sound, AcknowledgePending is 0 and a later failure stays silent.
void Unit::FailMoving() {
  if (AcknowledgePending) {
    PlaySound(MoveDesc().AcknowledgeSound.CommandFailed);
    AcknowledgePending = 0;
  }
  StopMovement();
  if (flags_ & flags::Logged) {
    debug::LogFormat(common::format(L"Unit(%i,%i) FailMoving") % id_ % NextState().Tick);
  }
}

// Suspensions nest and the first one brakes the unit. After Suspend, Suspend, Resume the count is
// 1 and the unit is still held; the second Resume brings it to 0 and lets go.
void Unit::Suspend() {
  if (++SuspendCount != 1 || (MoveFlags & Suspended)) return;
  Hold(NextUnitStateRef());
  MoveFlags = (MoveFlags & ~Resuming) | Suspending;
  if (flags_ & flags::Logged) debug::LogFormat(common::format(L"Unit(%i,%i) Suspended") % id_ % NextState().Tick);
}

// An unmatched Resume is ignored: the count never goes below 0, so a later Suspend still holds.
void Unit::Resume() {
  if (SuspendCount <= 0 || --SuspendCount != 0) return;
  // This merely files the request. UpdateMovement acts on Resuming in its next pass, after turn
  // and speed have been updated.
  MoveFlags = (MoveFlags & ~Suspending) | Resuming;
  if (flags_ & flags::Logged) debug::LogFormat(common::format(L"Unit(%i,%i) Resumed") % id_ % NextState().Tick);
}

// Bit 2 of FireState remembers that this caller holds one suspension, so repeated calls add 1 to
// SuspendCount and not more.
void Unit::SuspendOnce() {
  if (FireState & 2) return;
  FireState |= 2;
  Suspend();
}

// Gives back just the suspension taken by SuspendOnce. Without the bit it does nothing, so it
// cannot release a hold that somebody else took through Suspend.
void Unit::ResumeOnce() {
  if (!(FireState & 2)) return;
  FireState &= ~2;
  Resume();
}

void Unit::OnStopped() {
  if (flags_ & flags::Logged) debug::LogFormat(common::format(L"Unit(%i,%i) Stopped") % id_ % NextState().Tick);
  // Waiting orders are cancelled along with the front one. A New order marked this way never
  // starts, because WindDownOrder lets nothing but New through to the starting code.
  for (const GameObjectCommandPtr& command : MoveCommands) command->State = GameObjectCommand::Cancelled;
}

// The factor is stored first because LegSpeed and LegAcceleration read it. The limits of a leg are
// copies in the next state, so they are recomputed for the states listed; other states just keep
// the factor for the next time limits are set.
void Unit::SetSpeedFactor(float factor) {
  SpeedFactor = factor;
  UnitState& next = NextUnitStateRef();
  const UnitDesc& desc = MoveDesc();
  switch (next.MoveState) {
    case ReachedGoal:
    case Turning:
    case Moving:
      next.MaxTurnSpeed = factor * desc.MaxTurnSpeed;
      next.TurnAcceleration = factor * desc.TurnAcceleration;
      next.MaxAcceleration = LegAcceleration(next.WaypointTerrain);
      // A unit in Turning is left without a speed target, or it would roll off before it faces its
      // waypoint. OnTurning sets MaxSpeed once the unit is aligned.
      if (next.MoveState != Turning) next.MaxSpeed = next.TargetSpeed = LegSpeed(next.WaypointTerrain);
      break;
    case TurningOnPlace:
      next.MaxTurnSpeed = factor * desc.MaxTurnSpeed;
      next.TurnAcceleration = factor * desc.TurnAcceleration;
      break;
    default:
      break;
  }
}

void Unit::CallScriptSetter(const char* function, std::int32_t value) {
  if (!HasScript() || !scriptState_.IsOpen()) return;
  // Holds a reference for the length of the call, in case the script drops the last other one.
  const GameObjectPtr keep(this);
  const int top = scriptState_.GetTop();
  scripts::GetGlobalGuarded(scriptState_, function);
  if (scriptState_.IsFunction(-1)) {
    scriptState_.PushInteger(value);
    scriptState_.Call(1, 0, function);
  }
  // Restoring the old top also removes a value that was no function. The state is tested again
  // because the script may have closed it.
  if (scriptState_.IsOpen()) scriptState_.SetTop(top);
}

// The script runs first, while the field still holds the old value. The assignment comes
// afterwards and wins over anything the script stored there.
void Unit::SetMovingBehaviour(std::int32_t value) {
  CallScriptSetter("SetMovingBehaviour", value);
  MovingBehaviour = value;
}

void Unit::SetMovingStyle(std::int32_t value) {
  CallScriptSetter("SetMovingStyle", value);
  MovingStyle = value;
}

// ---- Orders -------------------------------------------------------------------------------------

bool Unit::WindDownOrder(GameObjectCommand& command, bool able, std::int32_t endState) {
  // False tells the caller to start the order; true means that it was already under way or over
  // and has been dealt with here.
  if (command.State == GameObjectCommand::New) return false;
  if (EndsOrder(command, able)) {
    // The order of these two lines matters: StopMovement marks the front order Done, and endState
    // must overwrite that. A running move that can no longer move thus ends as Failed, not Done.
    StopMovement();
    command.State = endState;
  }
  return true;
}

void Unit::TakeOrder(GameObjectCommand& command) {
  command.State = GameObjectCommand::Running;
  // The flag is cleared for other orders too, so one that follows a human order does not pass for
  // human.
  MoveFlags = command.IsHuman ? MoveFlags | HumanOrder : MoveFlags & ~HumanOrder;
}

void Unit::OrderStarted(const GameObjectCommand& command) {
  SetFlags(flags::Changed);
  if (command.IsHuman) {
    AcknowledgePending = 1;
    OrderOrigin |= 2;
  }
}

void Unit::MoveTo(GameObjectCommand& command, const math::vec3& point, float radius) {
  const bool able = CanMove();
  if (WindDownOrder(command, able, GameObjectCommand::Failed)) return;
  if (!able) {
    command.State = GameObjectCommand::Failed;
    return;
  }
  // The order stays New, so it is tried again at the next call and starts once the unit is no
  // longer cargo. ModeChange below delays it in the same way, while an empty tank fails it for
  // good.
  if (flags_ & flags::Cargo) return;
  const UnitDesc& desc = MoveDesc();
  // A descriptor with Fuel 0 means that the unit needs none, so its fuel level is not looked at.
  if (desc.Fuel > 0 && fuel_ <= MoveEpsilon) {
    PlaySound(desc.AcknowledgeSound.MovingFailed);
    command.State = GameObjectCommand::Failed;
    return;
  }
  if (MoveFlags & ModeChange) return;
  if (command.IsHuman) ClearLeader();
  TakeOrder(command);
  LeaveTrench();
  UnitState& next = NextUnitStateRef();
  next.Goal = point;
  next.ApproachDistance = radius;
  FailedSearches = 0;
  // A wait of at most 3 ticks spreads the searches of a group that was ordered off in one tick.
  StartPathfinding(random_.Next() % 4);
  MoveFlags |= MoveActive;
  OrderStarted(command);
}

void Unit::TurnTo(GameObjectCommand& command, const math::vec3& point) {
  const bool able = CanTurn();
  // Has to come before WindDownOrder, which changes the order's state, so that EndsOrder would
  // then answer false. The value 3 marks an aiming turn that ended without success.
  if (EndsOrder(command, able) && AimingWholeUnitState != 0) AimingWholeUnitState = 3;
  if (WindDownOrder(command, able, GameObjectCommand::Failed)) return;
  if (!able) {
    if (AimingWholeUnitState == 1) AimingWholeUnitState = 3;
    command.State = GameObjectCommand::Failed;
    return;
  }
  // A unit changing mode still turns: a tractor and its gun turn their backs to each other while
  // they change mode, and human orders are refused meanwhile anyway.
  if (flags_ & flags::Cargo) return;
  TakeOrder(command);
  UnitState& next = NextUnitStateRef();
  const UnitDesc& desc = MoveDesc();
  next.TurnTarget = point;
  next.MaxTurnSpeed = SpeedFactor * desc.MaxTurnSpeed;
  next.TurnAcceleration = SpeedFactor * desc.TurnAcceleration;
  SetMoveState(next, TurningOnPlace);
  // Both flags are needed for a turn: with HoldTurn set UpdateTurn picks no turn rate, and without
  // Steering it does not apply the rate to the heading.
  MoveFlags &= ~HoldTurn;
  StartEngineEffects();
  MoveFlags |= MoveActive | Steering;
  OrderStarted(command);
}

void Unit::Escape(GameObjectCommand& command, const math::vec3& point) {
  const bool able = CanMove();
  if (WindDownOrder(command, able, GameObjectCommand::Done)) return;
  // Unlike MoveTo, cargo fails the order at once instead of leaving it to wait.
  if (!able || (flags_ & flags::Cargo)) {
    command.State = GameObjectCommand::Failed;
    return;
  }
  TakeOrder(command);
  LeaveTrench();
  UnitState& next = NextUnitStateRef();
  next.Goal = point;
  FailedSearches = 0;
  // Soldiers run straight for the goal without a search. Others search for a path, without the
  // delay that StartPathfinding adds.
  SetMoveState(next, (flags_ & flags::Soldier) ? StartEscaping : Pathfinding);
  MoveFlags |= MoveActive;
  ResetAim();
  SetFlags(flags::Changed);
}

void Unit::ChangeMovingBehaviour(GameObjectCommand& command, int value) {
  if (command.State == GameObjectCommand::New) SetMovingBehaviour(value);
  command.State = GameObjectCommand::Done;
}

void Unit::ChangeMovingStyle(GameObjectCommand& command, int value) {
  if (command.State == GameObjectCommand::New) SetMovingStyle(value);
  command.State = GameObjectCommand::Done;
}

void Unit::EnableMoving(GameObjectCommand& command, bool enable) {
  if (command.State == GameObjectCommand::New) {
    if (enable) {
      Capabilities |= CapMobile | CapTurnable;
    } else {
      Capabilities &= ~(CapMobile | CapTurnable);
      OnStopped();
    }
  }
  // Written last, because OnStopped marks the move orders Cancelled and this order may be among
  // them.
  command.State = GameObjectCommand::Done;
}

// ---- Handlers of this part ------------------------------------------------------------------------

void Unit::OnOtherState(float, float) {}
void Unit::OnStoppedState(float, float) {}
void Unit::OnAccelerating(float, float) {}
void Unit::OnSlowdown(float, float) {}

void Unit::OnPathfindingFailed(float, float) {
  UnitState& next = NextUnitStateRef();
  if (next.Tick >= NextPathRequest) SetMoveState(next, Pathfinding);
}

void Unit::OnBraking(float, float) {
  UnitState& next = NextUnitStateRef();
  RefreshNearbyUnits();
  const math::box box = GetLocalBoundingBox();
  for (const UnitPtr& other : NearbyUnits) {
    if (other->GetFlags() & flags::Cargo) continue;
    // The other unit is brought into this unit's local space, where the box lies along the axes.
    // Its radius is widened by half, so a radius of 4 is tested as 6 and contact counts slightly
    // early.
    const math::sphere body(math::Transform(other->GetScanPosition(), next.Inverse), 1.5f * other->GetRadius());
    if (box.TestSphere(body)) {
      // Pressed against another unit: stop dead rather than push into it.
      next.Speed = 0.0f;
      next.TurnRate = 0.0f;
      break;
    }
  }
  // Also true right after the dead stop above, so a pressed unit reaches Stopped in the same tick.
  // Engine effects last until here and thus cover the roll-out.
  if (std::fabs(next.Speed) <= MoveEpsilon && std::fabs(next.TurnRate) <= MoveEpsilon) {
    SetMoveState(next, Stopped);
    StopEngineEffects();
  }
}

void Unit::OnTurning(float angle, float) {
  if (MoveFlags & (Suspending | Suspended)) return;
  const UnitDesc& desc = MoveDesc();
  // The tolerance grows with the turn acceleration: with AlignFactor 2 and 0.05 the unit drives
  // off once it is within 0.1 radians.
  if (std::fabs(angle) > desc.AlignFactor * desc.TurnAcceleration) return;
  UnitState& next = NextUnitStateRef();
  // Releasing the brakes lets UpdateSpeed raise the target to MaxSpeed from the next tick on.
  MoveFlags = (MoveFlags | Driving) & ~Braking;
  SetMoveState(next, Moving);
  next.MaxAcceleration = LegAcceleration(next.WaypointTerrain);
  next.MaxSpeed = LegSpeed(next.WaypointTerrain);
}

void Unit::OnTurningOnPlace(float angle, float) {
  if (!CanTurn()) {
    AimingWholeUnitState = 3;
    StopMovement();
    return;
  }
  const bool suspended = (MoveFlags & (Suspending | Suspended)) != 0;
  // Suspension holds back an ordinary turn, but a turn made for aiming may still finish.
  if ((suspended && AimingWholeUnitState == 0) || std::fabs(angle) > MoveDesc().TurnAcceleration) return;
  if (AimingWholeUnitState == 1) AimingWholeUnitState = 2;
  StopMovement();
}

void Unit::OnStartEscaping(float, float) {
  SoldierBehaviour = 3;
  // In this state SetSpeedFactor stores the factor and changes no limits, which is why they are
  // worked out one by one below.
  SetSpeedFactor(1.2f);
  UnitState& next = NextUnitStateRef();
  const map::CellPtr cell = map::GameMap::Instance().GetGridMap().GetCell(next.Goal);
  // The path is a single point, the goal itself, so OnEscaping has just one distance to watch.
  SetPath(map::PathPtr(new map::Path(next.Goal, cell)));
  SetWaypoint(next, CurrentPath->Front());
  const UnitDesc& desc = MoveDesc();
  next.MaxTurnSpeed = SpeedFactor * desc.MaxTurnSpeed;
  next.TurnAcceleration = SpeedFactor * desc.TurnAcceleration;
  next.MaxAcceleration = LegAcceleration(next.WaypointTerrain);
  next.MaxSpeed = LegSpeed(next.WaypointTerrain);
  MoveFlags = (MoveFlags | Steering) & ~HoldTurn;
  StartEngineEffects();
  // Driving and steering are released together: the soldier runs while still turning instead of
  // passing through Turning first.
  MoveFlags = (MoveFlags | Driving) & ~Braking;
  SetMoveState(next, Escaping);
}

void Unit::OnEscaping(float, float distance) {
  if (distance > MoveDesc().DistanceToDestination) return;
  SetMoveState(NextUnitStateRef(), Stopped);
  // With the move still active this replaces Stopped by the braking state, so the soldier rolls
  // out before coming to rest.
  StopMovement();
}

}  // namespace objects
