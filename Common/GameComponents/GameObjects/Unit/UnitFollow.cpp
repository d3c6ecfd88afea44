// Following a leader and approaching it, turning the whole unit to aim, and the fuel and engine
// effects of a driving unit.
#include <exception>

#include "Descs/objects/UnitDesc.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "Particles/ParticleSystemPool.h"

namespace objects {

namespace {

// A followed leader is kept as state, not as a running command: SetLeader stores it with a
// distance, and UpdateFollow compares positions at intervals and posts a fresh move when the
// leader has drifted too far. Turning and moving go through the command queue, where TurnToFace
// puts a turn ahead of the current move, and AimingWholeUnitState lets ResetAim stop that turn
// later. The EngineRunning flag links the engine effects to fuel, since UpdateFuel counts down
// only while it is set. TraceTerrain remembers which ground the trace particles were last built
// for.
constexpr float FuelEpsilon = math::Epsilon;
// A follower looks for its leader this often (ticks).
constexpr std::int32_t FollowCheckInterval = 15;
// Ticks of running engine between two fuel consumptions.
constexpr std::int32_t FuelInterval = 10;

}  // namespace

// ---- Following ----------------------------------------------------------------------------------

void Unit::SetLeader(const GameObjectPtr& leader, float distance) {
  Leader = leader;
  FollowDistance = distance;
  // Zero makes the leader check due as soon as the unit's tick is at least FollowCheckInterval,
  // instead of a full interval after the last check.
  FollowTick = 0;
}

void Unit::ClearLeader() {
  Leader.reset();
  // A pending callback is dropped without being called.
  ArrivalCallback = nullptr;
}

void Unit::CallArrival(bool arrived) {
  // The callback must not be empty, or the call throws. It is taken out of the member first, so a
  // nested call cannot run it twice; a moved-from function has an unspecified value, hence the
  // explicit null.
  const std::function<void(bool)> callback = std::move(ArrivalCallback);
  ArrivalCallback = nullptr;
  callback(arrived);
}

bool Unit::IsNearLeader() const {
  if (!Leader) return false;
  const math::vec3 offset = Leader->CurrentState().GetPosition() - NextState().GetPosition();
  return offset.LengthSquared() <= FollowDistance * FollowDistance;
}

void Unit::UpdateFollow() {
  if (!Leader) return;
  // Arrival is tested on every call, ahead of the interval check below, and ends the following.
  if (ArrivalCallback && IsNearLeader()) {
    CallArrival(true);
    ClearLeader();
    return;
  }
  UnitState& next = NextUnitStateRef();
  if (next.Tick < FollowTick + FollowCheckInterval) return;
  FollowTick = next.Tick;
  if (Leader->IsDyingOrDead()) {
    Leader.reset();
    SetMoveState(next, Braking_);
    return;
  }
  const math::vec3 leader = Leader->CurrentState().GetPosition();
  // A moving unit is judged by its goal, not its position. With a distance of 10, a unit 50 away
  // whose goal lies 6 from the leader keeps its move, as 36 <= 100.
  const math::vec3 from = (MoveFlags & MoveActive) ? next.Goal : next.GetPosition();
  if (math::DistanceSq(from, leader) <= FollowDistance * FollowDistance) return;
  ResetAim();
  // The move towards where the leader was is replaced: left running behind the new one, it would
  // never end.
  if ((MoveFlags & MoveActive) && !MoveCommands.empty()) MoveCommands.front()->Cancel();
  (new MoveToCommand(leader, false, FollowDistance))->Post(*this, GameObjectCommand::Front);
}

void Unit::Follow(GameObjectCommand& command, GameObjectPtr target, float distance) {
  if (command.State == GameObjectCommand::New && target) SetLeader(target, distance);
  // The command finishes at once; UpdateFollow carries on from the stored leader.
  command.State = GameObjectCommand::Done;
}

void Unit::TurnToFace(const math::vec3& point) {
  AimingWholeUnitState = 1;
  if (!(MoveFlags & MoveActive) || MoveCommands.empty()) {
    (new TurnToCommand(point, false))->Post(*this, GameObjectCommand::Replace);
    return;
  }
  const GameObjectCommandPtr move = MoveCommands.front();
  move->Cancel();
  // Both posts go to the front, so they are made in reverse: the turn runs first, then the copy of
  // the interrupted move.
  move->Clone()->Post(*this, GameObjectCommand::Front);
  (new TurnToCommand(point, false))->Post(*this, GameObjectCommand::Front);
}

void Unit::ResetAim() {
  if (AimingWholeUnitState == 1) StopMovement();
  AimingWholeUnitState = 0;
}

// ---- Fuel -----------------------------------------------------------------------------------------

bool Unit::UpdateFuel() {
  const UnitDesc* desc = GetUnitDesc();
  if (!desc || desc->Fuel <= 0) return true;
  // The countdown pauses while the engine is off and resumes where it stood.
  if ((MoveFlags & EngineRunning) && --FuelCountdown < 1) {
    FuelCountdown = FuelInterval;
    ConsumeFuel(desc->FuelRate);
    SetFlags(flags::Changed);
  }
  const float critical = static_cast<float>(desc->CriticalSupplying) + FuelEpsilon;
  // A refuelled unit warns and stops again when it next runs low and dry.
  if (fuel_ > critical) LowFuelWarned = 0;
  if (fuel_ > FuelEpsilon) OutOfFuel = 0;
  if (fuel_ <= critical && !LowFuelWarned) {
    PlaySound(desc->AcknowledgeSound.LowFuel);
    LowFuelWarned = 1;
  }
  // False is returned only by the call that finds the fuel newly run out; later calls return true
  // while OutOfFuel stays set.
  if (fuel_ <= FuelEpsilon && !OutOfFuel) {
    StopMovement();
    OutOfFuel = 1;
    return false;
  }
  return true;
}

// ---- Engine and traces ----------------------------------------------------------------------------

void Unit::StartEngineEffects() {
  MoveFlags |= EngineRunning;
  for (const partsys::ParticleSystemPtr& exhaust : Exhausts) exhaust->ResumeEmission();
  PlaySound(MoveDesc().UnitSound.Moving);
}

void Unit::StopEngineEffects() {
  MoveFlags &= ~(Reversing | EngineRunning);
  for (const partsys::ParticleSystemPtr& exhaust : Exhausts) exhaust->StopEmission();
  StopSound(MoveDesc().UnitSound.Moving);
  StopTraces();
}

void Unit::StopTraces() {
  // With -1 stored, the next real terrain counts as a change and the traces are built again.
  TraceTerrain = -1;
  for (partsys::ParticleSystemPtr& trace : Traces) {
    if (!trace) continue;
    trace->StopEmission();
    trace.reset();
  }
}

void Unit::SetTraceTerrain(std::int32_t terrain) {
  if (terrain == TraceTerrain) return;
  TraceTerrain = terrain;
  const UnitDesc* desc = GetUnitDesc();
  if (!desc) return;
  const bool shown = (flags_ & (flags::VisibleByCamera | flags::Visible)) == (flags::VisibleByCamera | flags::Visible);
  const std::size_t count = std::min(desc->Traces.size(), Traces.size());
  for (std::size_t i = 0; i < count; ++i) {
    partsys::ParticleSystemPtr& slot = Traces[i];
    if (slot) {
      slot->StopEmission();
      slot.reset();
    }
    // The old trace is already gone here, so a terrain outside the table, such as -1, leaves the
    // slot empty.
    if (terrain < 0 || terrain >= static_cast<std::int32_t>(UnitDesc::TraceParticleSystems)) continue;
    const UnitDesc::TraceDescriptor& trace = desc->Traces[i];
    const std::wstring& name = trace.ParticleSystems[static_cast<std::size_t>(terrain)];
    if (name.empty()) continue;
    try {
      // The throw lands in the catch below, so one bad locator is logged and the remaining traces
      // are still built.
      if (!model_.IsValid() || !model_.IsValidLocator(trace.Locator)) throw std::invalid_argument("locator");
      partsys::ParticleSystemPtr system = partsys::ParticleSystemPool::Instance().Create(name);
      system->SetTransform(model_.GetLocatorMatrix(trace.Locator) * NextState().Matrix);
      system->SetVisible(shown);
      slot = system;
    } catch (const std::exception&) {
      debug::LogFormat(common::format(L"Incorrect Trace(%s) for %s") % name % DescName);
    }
  }
}

}  // namespace objects
