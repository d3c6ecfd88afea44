// The soldier's state machine of animations, its stances, death, geometry, placement, the movement
// orders it changes, and its shelter in trenches, houses and carriers.
#include "GameComponents/GameObjects/Soldier/Soldier.h"

#include <cmath>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/math/Scalar.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"
#include "GameComponents/GameObjects/SpecialObject/Trench.h"
#include "GameComponents/GameObjects/StandingObject/House.h"
#include "GameComponents/ObjectManager/Player.h"

namespace objects {

namespace {

// Indexed by MovementMode, so the row order must follow the stance values. The first two stances
// share the standing damage zone and differ only in speed, 0.75 against 1.0.
const Soldier::StanceRow StanceRows[Soldier::StanceCount] = {
    {L"Slowly", L"damagezone_stand", 0.75f},
    {L"Running", L"damagezone_stand", 1.0f},
    {L"Sitting", L"damagezone_crouch", 0.5f},
    {L"Crawling", L"damagezone_prone", 0.3f},
};

// The log names of the states; the empty one has none.
const wchar_t* const StateNames[] = {L"Move", L"MoveToIdle", L"Aim",  L"Fire", nullptr,
                                     L"Death", L"FireSecondary", L"Mine", L"Crew", L"Idle"};

// How far a grid height may differ from the soldier's before it is stood on it.
constexpr float SoldierHeightTolerance = 0.03f;
// How deep a soldier sits in a trench, and how near a trench must be at start to be taken.
constexpr float TrenchDepth = 0.8f;
constexpr float TrenchSearchRadius = 4.0f;
// Compared with a squared distance: a trench centre has to be nearer than about 1.41 units to be
// taken. The search radius above only gathers the candidates.
constexpr float TrenchTakeDistanceSq = 2.0f;

// States whose animation goes to StartAnimation; the others go to PlayAnimation. SetState deals
// with the idle state before it asks here, because that one picks its animation at random.
bool IsLoopingState(std::int32_t state) {
  return state == Soldier::StateMove || state == Soldier::StateCrew || state == Soldier::StateIdle;
}

}  // namespace

const Soldier::StanceRow& Soldier::StanceOf(std::int32_t stance) { return StanceRows[stance]; }

Soldier::Soldier(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

Soldier::~Soldier() = default;

// The cast is repeated only when desc_ points to another object. A failed cast is remembered as
// null too, so callers have to check the result.
const SoldierDesc* Soldier::SoldierDescOrNull() const {
  if (desc_.get() != soldierCastFrom_) {
    soldierCastFrom_ = desc_.get();
    soldierDesc_ = dynamic_cast<const SoldierDesc*>(soldierCastFrom_);
  }
  return soldierDesc_;
}

// ---- States and stances ---------------------------------------------------------------------------------

int Soldier::StateAnimation(std::int32_t state) const {
  // Returns -1 where there is no animation to name: without a soldier descriptor, with a stance
  // outside the table, or for a state with no case below, such as idle, which PickIdleAnimation
  // serves.
  const SoldierDesc* desc = SoldierDescOrNull();
  if (!desc || MovementMode < 0 || MovementMode >= StanceCount) return -1;
  const auto& anims = desc->Animations;
  const std::size_t s = static_cast<std::size_t>(MovementMode);
  switch (state) {
    case StateMove: return anims.Move[s];
    case StateMoveToIdle: return anims.MoveToIdle[s];
    case StateAim: return anims.Aim[s];
    case StateFire: return anims.Fire[s];
    case StateDeath: return anims.Death[s];
    case StateFireSecondary: return anims.FireSecondaryFirst[s];
    // Mine work has two animations rather than one for each stance: stances up to Running use the
    // sitting one, the two lower stances the crawling one.
    case StateMine: return MovementMode <= Running ? desc->MineAnimations.Sitting : desc->MineAnimations.Crawling;
    case StateCrew: return desc->IdleGunnerAnimation;
    default: return -1;
  }
}

void Soldier::LogState(const wchar_t* name) const {
  if (flags_ & flags::Logged) {
    debug::LogFormat(common::format(L"Soldier::State(%i, \"%s\") : %s") % id_ % Name % name);
  }
}

// Asking again for the current state does nothing, so callers may repeat a request without
// restarting its animation. ForceState lifts that guard, which is how a change of stance gets the
// animation of the same state played for the new stance.
void Soldier::SetState(std::int32_t state) {
  if (!ForceState && state == State) return;
  // The check also keeps the index into StateNames inside its ten entries.
  if (state < 0 || state > StateIdle) {
    debug::LogFormat(common::format(L"Soldier::State(%i, \"%s\") : Unknown(%i)") % id_ % Name % state);
    return;
  }
  // The empty state has a null name and no animation, so entering it only stores the state and
  // leaves whatever animation is running.
  if (state != StateNone) {
    LogState(StateNames[state]);
    if (state == StateIdle) {
      PickIdleAnimation();
    } else if (IsLoopingState(state)) {
      StartAnimation(StateAnimation(state));
    } else {
      PlayAnimation(StateAnimation(state));
    }
  }
  State = state;
  SetFlags(flags::Changed);
}

void Soldier::ActivateZone(std::int32_t zone, bool active) {
  if (zone >= 0 && model_.IsValid()) {
    model_.ActivateDamageZone(zone, active);
    SetFlags(flags::ZonesChanged);
  }
}

// Switches everything that depends on the stance: the damage zone that takes hits, the speed
// factor and, through ForceState, the animation. An unknown stance is logged and changes nothing.
void Soldier::SetMovementMode(std::int32_t stance) {
  if (stance < 0 || stance >= StanceCount) {
    debug::LogFormat(common::format(L"Soldier::MovementState(%i, \"%s\"): Unknown(%i)") % id_ % Name % stance);
    return;
  }
  if (flags_ & flags::Logged) {
    debug::LogFormat(common::format(L"Soldier::MovementState(%i, \"%s\"): %s") % id_ % Name %
                     StanceRows[stance].logName);
  }
  MovementMode = stance;
  // The old zone goes off before the new one comes on. Slowly and Running share one zone, so in
  // the reverse order a change between them would leave the soldier with no active zone.
  ActivateZone(ActiveZone, false);
  ActiveZone = ZoneIds[static_cast<std::size_t>(stance)];
  ActivateZone(ActiveZone, true);
  SetSpeedFactor(StanceRows[stance].speedFactor);
  // The animation is not changed here: Live calls SetState with the unchanged state at the end of
  // the tick, and this flag makes that call take effect.
  ForceState = 1;
  SetFlags(flags::Changed);
}

void Soldier::PickIdleAnimation() {
  // The wait is 300 to 599 ticks. It is set before the early returns, so a soldier with no idle
  // animation also waits that long instead of trying again on each tick.
  IdleCountdown = random_.Next() % 300 + 300;
  const SoldierDesc* desc = SoldierDescOrNull();
  if (!desc || MovementMode < 0 || MovementMode >= StanceCount) return;
  const std::size_t s = static_cast<std::size_t>(MovementMode);
  const int count = desc->Animations.IdleCount[s];
  if (count < 1) return;
  const int m = random_.Next();
  // The remainder keeps the index inside the animations that exist: a draw of 7 with three
  // animations takes index 1.
  StartAnimation(desc->Animations.Idle[s][static_cast<std::size_t>(m % count)]);
}

void Soldier::EnterCrewState() { SetState(StateCrew); }

void Soldier::SetMoveState(UnitState& state, std::int32_t moveState) {
  // Movement changes the animation only of a soldier who is idle or walking. Aiming, firing, mine
  // work, crew and death keep theirs, while the move state itself is passed on to the unit in
  // every case.
  if (State == StateIdle || State == StateMove) {
    switch (moveState) {
      case Accelerating:
      case Braking_:
      case Turning:
      case Moving:
      case Escaping:
        SetState(StateMove);
        break;
      case ReachedGoal:
      // These steps keep the animation that is running, so a walk is not cut off at the moment the
      // goal is reached; a later state outside both groups brings the idle one.
      case SuspendingState:
      case StartEscaping:
        break;
      default:
        SetState(StateIdle);
        break;
    }
  }
  Unit::SetMoveState(state, moveState);
}

// ---- Animation hooks of the gun code ----------------------------------------------------------------------

void Soldier::PlayAimOnMoveAnimation(bool active) {
  // AnimPhase remembers which hook acted last, so repeated calls do not start the animation again.
  // A soldier already aiming is not taken back to the transition from walking to aiming.
  if (!active || AnimPhase == PhaseMoveToIdle || State == StateAim) return;
  SetState(StateMoveToIdle);
  AnimPhase = PhaseMoveToIdle;
}

void Soldier::PlayGunIdleAnimation(bool active) {
  if (!active) return;
  // With the engine running the walk is set once. Without it, a walk ends at once, while an aim or
  // fire animation is first allowed to finish; PhaseNone means there is nothing left to end.
  if (MoveFlags & EngineRunning) {
    if (AnimPhase != PhaseMoving) {
      SetState(StateMove);
      AnimPhase = PhaseMoving;
    }
  } else if (AnimPhase == PhaseMoving || (AnimPhase != PhaseNone && IsAnimationFinished())) {
    SetState(StateIdle);
    AnimPhase = PhaseNone;
  }
}

void Soldier::PlayAimAnimation(bool active) {
  if (!active || AnimPhase == PhaseAim) return;
  SetState(StateAim);
  AnimPhase = PhaseAim;
}

void Soldier::PlayFireAnimation(bool active) {
  if (!active || AnimPhase == PhaseFire) return;
  SetState(StateFire);
  AnimPhase = PhaseFire;
}

void Soldier::PlayWeaponAnimation(bool active, std::int32_t kind) {
  if (!active) return;
  const SoldierDesc* desc = SoldierDescOrNull();
  if (!desc || MovementMode < 0 || MovementMode >= StanceCount) return;
  const std::size_t s = static_cast<std::size_t>(MovementMode);
  // Played directly, without SetState: State and AnimPhase stay as they were, and kinds other than
  // 1 and 2 play nothing.
  if (kind == 1) PlayAnimation(desc->Animations.FireSecondaryFirst[s]);
  if (kind == 2) PlayAnimation(desc->Animations.FireSecondarySecond[s]);
}

// ---- Tick and death ----------------------------------------------------------------------------------------

void Soldier::ApplyChanges() { GameObjectLeaf::ApplyChanges(); }

// A living soldier runs the unit's tick and then its own idle and stance animations. A dead one
// skips all that and goes through its death in steps: wait, fall, and, once the animation has
// finished, the unit's death and the remains.
void Soldier::Live(int tick) {
  if (HasLived(tick)) return;
  if (flags_ & (flags::Dead | flags::Dying)) {
    SetFlags(flags::Changed, false);
    // Unit::Live is not reached on this path, so the tick is recorded here.
    NextStateRef().Tick = tick;
    // The unit's death already ran: the soldier leaves the map at the start of the next tick.
    if (flags_ & flags::Dying) return;
    if (State == StateDeath) {
      if (IsAnimationFinished()) {
        Unit::Die();
        SpawnRemains();
      }
    } else if (DeathDelay-- < 2) {
      // The delay drawn in Die is 0 to 9. Values 0 and 1 both start the fall on the first dead
      // tick, while 9 starts it on the ninth, so soldiers killed together need not fall together.
      SetState(StateDeath);
    }
    return;
  }
  // Cleared before the unit's tick, so that a change made during the tick sets the flag again and
  // is not lost.
  SetFlags(flags::Changed, false);
  Unit::Live(tick);
  // The countdown runs only in the idle state, because the test on the left stops the decrement
  // otherwise. A count of 300 brings the next animation on the 300th idle tick.
  if (State == StateIdle && IdleCountdown-- < 2) PickIdleAnimation();
  // Replays the current state for a new stance. The flag is cleared after the call because
  // SetState reads it to get past its guard against repeats.
  if (ForceState) {
    SetState(State);
    ForceState = 0;
  }
}

void Soldier::StopEverything() {
  StopMovement();
  OnStopped();
  StopFiring();
}

// Only begins the death: the soldier is stopped and marked dead, and Live carries on from there
// until the unit's own death runs. A second call returns early, so the turn and the delay are
// drawn once.
void Soldier::Die() {
  if (flags_ & flags::Logged) debug::LogFormat(common::format(L"Soldier::Die(%i, \"%s\")") % id_ % Name);
  if (flags_ & (flags::Dead | flags::Dying)) return;
  UnitState& next = NextUnitStateRef();
  // Maps the draw to a turn between minus and plus half a circle: 0 gives -Pi and 32767 gives Pi,
  // so the body may come to lie in any direction.
  const float turn = (static_cast<float>(random_.Next()) / 16383.5f - 1.0f) * math::Pi;
  next.SetAngle(next.Yaw + turn);
  DeathDelay = random_.Next() % 10;
  StopEverything();
  SetDead();
}

// ---- Set-up ---------------------------------------------------------------------------------------------------

void Soldier::ReinitializeFromDesc() {
  Unit::ReinitializeFromDesc();
  const SoldierDesc* desc = SoldierDescOrNull();
  MovementMode = Running;
  SpeedFactor = StanceRows[Running].speedFactor;
  // Has to follow the stance set above, since the idle animations are looked up by MovementMode.
  PickIdleAnimation();
  SoldierType = desc ? desc->SoldierType : 0;
  Experience = desc ? desc->Experience : 0.0f;

  // Stands in as the centre of each stance's zone when the soldier has no model, or when the model
  // gives no centre for the zone.
  const math::vec3 defaultCentre = GetLocalBoundingBox().centre;
  for (std::size_t s = 0; s < static_cast<std::size_t>(StanceCount); ++s) {
    const std::wstring zoneName = StanceRows[s].zoneName;
    math::vec3 centre = defaultCentre;
    // With -1 ActivateZone does nothing, so changes of stance still work for a soldier without a
    // model.
    ZoneIds[s] = -1;
    // An object without a model has no zones to take hits with; one with a model must have all three.
    if (model_.IsValid()) {
      const int zone = model_.GetDamageZoneId(zoneName);
      if (zone < 0) throw common::failure(COMMON_HERE, L"Incorrect DamageZone(\"%s\") in %s") % zoneName % DescName;
      if (const math::vec3* found = model_.GetDamageZoneCenter(zone)) centre = *found;
      ZoneIds[s] = zone;
      // Each zone found is switched off here, and only the one for Running is switched on after
      // the loop, so that a single stance takes hits.
      model_.ActivateDamageZone(zone, false);
    }
    // Where shots start in this stance: the centre of its damage zone, turned by 45 degrees about
    // the local Z axis. FireShell combines it with the soldier's matrix.
    math::mat4x4 matrix;
    matrix.RotationAxis(math::vec3(0.0f, 0.0f, 1.0f), math::Pi / 4.0f);
    matrix.SetTranslation(centre);
    ZoneMatrices[s] = matrix;
  }
  ActiveZone = ZoneIds[Running];
  if (ActiveZone >= 0) model_.ActivateDamageZone(ActiveZone, true);

  SetupMineAbilities();
  // Makes the next state equal to the current one, under the lock, so the first tick after set-up
  // starts from the same values.
  std::lock_guard<common::CriticalSection> guard(lock_);
  next_ = current_;
}

// ---- Geometry -------------------------------------------------------------------------------------------------

const math::box* Soldier::ActiveZoneBox() const {
  // Null means there is no usable zone, and the callers below then fall back on the unit's
  // geometry. The box belongs to the model and is in the soldier's own space.
  if (!model_.IsValid() || !model_.IsValidDamageZone(ActiveZone)) return nullptr;
  return &model_.GetModel()->GetDamageZone(ActiveZone).Box;
}

math::vec3 Soldier::GetBoundingCenter() const {
  const math::box* box = ActiveZoneBox();
  return box ? box->centre : Unit::GetBoundingCenter();
}

math::vec3 Soldier::GetTopPoint() const {
  const math::box* box = ActiveZoneBox();
  if (!box) return Unit::GetTopPoint();
  math::vec3 top = renderTransform_.GetTranslation();
  // Twice the half height is the full height of the stance's box: a half height of 0.9 puts the
  // top 1.8 above the drawn position, and a lower stance brings it down.
  top.y += 2.0f * box->half.y;
  return top;
}

bool Soldier::IsHitByRay(const math::ray& ray) const {
  const math::box* box = ActiveZoneBox();
  if (!box) return Unit::IsHitByRay(ray);
  // The ray is brought into the soldier's space, where the zone box is defined. Only the box of
  // the current stance is tested, so a crawling soldier is hit by the prone box alone.
  const math::mat4x4& toObject = CurrentState().Inverse;
  return box->TestRay(math::Transform(ray.origin, toObject), math::TransformNormal(ray.direction, toObject));
}

void Soldier::FireShell(std::int32_t gun, const std::wstring& shellDesc, const std::wstring& detonationDesc,
                        const math::mat4x4& /*start*/) {
  // The start matrix passed in is not used; the shell leaves from the zone of the current stance.
  // A stance outside the table falls back to index 1, Running.
  const std::size_t stance = MovementMode >= 0 && MovementMode < StanceCount ? static_cast<std::size_t>(MovementMode) : 1;
  Unit::FireShell(gun, shellDesc, detonationDesc, ZoneMatrices[stance] * CurrentState().Matrix);
}

std::int32_t Soldier::GetGunLocatorId(std::int32_t gun) const {
  if (!Armament.Desc || gun < 0 || static_cast<std::size_t>(gun) >= Armament.Desc->GunDescs.size()) return -1;
  const std::vector<int>& locators = Armament.Desc->GunDescs[static_cast<std::size_t>(gun)].FireLocators;
  if (locators.empty()) return -1;
  // Both standing stances share the first locator, Sitting uses the second and Crawling the third.
  // A gun with fewer locators falls back to its first one.
  const std::size_t index = MovementMode >= Sitting ? static_cast<std::size_t>(MovementMode - 1) : 0;
  return index < locators.size() ? locators[index] : locators.front();
}

float Soldier::GetExperience() const { return Experience; }

void Soldier::AddExperience(float amount) { Experience += amount; }

// ---- Placement ------------------------------------------------------------------------------------------------

bool Soldier::IsInTrench() const { return holder_ && holder_->GetLeafId() == Trench::Id; }

bool Soldier::FixPlacement() {
  // EnterTrench has put the soldier below the trench's own position; fitting the height to the
  // grid here would lift him out again.
  if (IsInTrench()) {
    SetFlags(flags::PlacementPending, false);
    return true;
  }
  map::GameMap& map = map::GameMap::Instance();
  UnitState& next = NextUnitStateRef();
  math::vec3 p = next.GetPosition();
  float height = 0.0f;
  // The small tolerance leaves the position alone when it differs from the grid by no more than
  // 0.03.
  if (map.GetGridHeight(p, height) && std::fabs(height - p.y) > SoldierHeightTolerance) {
    p.y = height;
    next.SetTranslation(p);
  }
  float ground = 0.0f;
  if (map.GetGroundHeight(p, ground)) {
    SetFlags(flags::PlacementPending, false);
    // The drawn soldier stands on the ground height with a vertical up axis, so he stays upright
    // on a slope, while his own position follows the grid height. If the ground height is not
    // available, the pending flag is not cleared here.
    next.Render.Set(math::vec3(p.x, ground, p.z), math::vec3(0.0f, 1.0f, 0.0f), next.Yaw);
  } else {
    ResetPlacementTransform();
  }
  SetFlags(flags::Changed);
  UpdateAttached();
  return true;
}

void Soldier::ApplyRelativeTransform(const math::mat4x4& relative) {
  if (IsInTrench()) {
    SetFlags(flags::PlacementPending, false);
    return;
  }
  map::GameMap& map = map::GameMap::Instance();
  const math::mat4x4 world = NextState().Matrix * relative;
  math::vec3 p = world.GetTranslation();
  float height = 0.0f;
  // The soldier is only raised to the grid height, not lowered: at 5 over a grid height of 3 he
  // stays at 5, at 2 he is lifted to 3.
  if (map.GetGridHeight(p, height) && height > p.y) p.y = height;
  math::mat4x4 placement = world;
  placement.SetTranslation(p);
  float ground = 0.0f;
  if (map.GetGroundHeight(p, ground)) {
    // Only the yaw derived here is used. The normal is dropped in favour of the vertical axis, so
    // the soldier does not lean with the transform he is given.
    math::vec3 normal;
    float yaw = 0.0f;
    DeriveNormalAndYaw(world, normal, yaw);
    BuildTransform(placement, yaw, math::vec3(0.0f, 1.0f, 0.0f), p);
  }
  SetPlacementTransform(placement);
}

// ---- Movement orders -----------------------------------------------------------------------------------------

void Soldier::MoveTo(GameObjectCommand& command, const math::vec3& point, float radius) {
  if (command.State == GameObjectCommand::New) {
    // A soldier carried as cargo cannot walk, so a new order fails before it can touch his
    // attacks.
    if (flags_ & flags::Cargo) {
      command.State = GameObjectCommand::Failed;
      return;
    }
    // The walk the soldier's own mine work ordered leaves that work running.
    const bool ownWork = workMove_.get() == &command;
    if (command.IsHuman) {
      ResetIdle();
      // A player's move order replaces the attacks under way. They are only marked as cancelled
      // and stay in the list, so the code that runs them can still wind them up.
      if (!AttackCommands.empty() && !ownWork) {
        SetState(StateIdle);
        for (const GameObjectCommandPtr& attack : AttackCommands) attack->State = GameObjectCommand::Cancelled;
      }
    }
  }
  Unit::MoveTo(command, point, radius);
}

void Soldier::TurnTo(GameObjectCommand& command, const math::vec3& point) {
  // Here too a player's new order cancels the attacks, but without the exception MoveTo makes for
  // mine work.
  if (command.State == GameObjectCommand::New && command.IsHuman && !AttackCommands.empty()) {
    SetState(StateIdle);
    for (const GameObjectCommandPtr& attack : AttackCommands) attack->State = GameObjectCommand::Cancelled;
  }
  Unit::TurnTo(command, point);
}

// ---- Shelter ----------------------------------------------------------------------------------------------------

void Soldier::EnterTrench(Trench& trench) {
  // Leaves a trench held before while holder_ can still name it; SetHolder below then writes the
  // new one.
  LeaveTrench();
  UnitState& next = NextUnitStateRef();
  math::vec3 p = trench.CurrentState().GetPosition();
  p.y -= TrenchDepth;
  next.SetTranslation(p);
  SetFlags(flags::Changed);
  ResetPlacementTransform();
  // Both sides are linked: the trench counts as occupied for other soldiers, and the holder makes
  // IsInTrench true, which keeps the placement code from moving him.
  trench.SetOccupant(GameObjectPtr(this));
  SetHolder(GameObjectPtr(&trench));
}

void Soldier::Start() {
  Unit::Start();
  if (flags_ & flags::Cargo) {
    SetState(StateCrew);
    return;
  }
  const math::vec3 position = CurrentState().GetPosition();
  Trench* nearest = nullptr;
  // Starting from the limit rejects distant trenches in the same test that finds the nearest: one
  // 1.5 units away gives 2.25 and is passed over, one 1.2 away gives 1.44 and is taken. At equal
  // distance the first found stays.
  float best = TrenchTakeDistanceSq;
  const math::sphere reach(position, TrenchSearchRadius);
  for (const GameObjectPtr& object : QueryGroundObjects(reach)) {
    if (object->GetLeafId() != Trench::Id) continue;
    auto& trench = static_cast<Trench&>(*object);
    if (trench.GetOccupied() >= 1) continue;
    const float distance = math::DistanceSq(trench.CurrentState().GetPosition(), position);
    if (distance < best) {
      best = distance;
      nearest = &trench;
    }
  }
  if (nearest) EnterTrench(*nearest);
}

void Soldier::ReleaseLinks() {
  Unit::ReleaseLinks();
  for (CommandList* list : {&DefaultCommands, &MoveCommands, &AttackCommands, &StateCommands}) list->clear();
  // MoveTo knows the walk ordered by the soldier's own mine work by this pointer, so it is dropped
  // together with the command lists.
  workMove_.reset();
  CurrentMine.reset();
}

void Soldier::OnLoad(const math::mat4x4& world, GameObject& carrier) {
  Unit::OnLoad(world, carrier);
  SetState(StateCrew);
}

void Soldier::OnUnload(const math::mat4x4& world, GameObject& carrier) {
  // Ends the crew state first: SetMoveState changes the animation only from idle or walking, so a
  // soldier still in the crew state would set off without his walk.
  SetState(StateIdle);
  Unit::OnUnload(world, carrier);
}

// Takes the soldier into a carrier, a house or a trench. A new order is checked and makes the
// target his leader; later calls wait until he is near it, checking each time that there is still
// room, and then seat him.
void Soldier::Board(GameObjectCommand& command, GameObjectPtr target) {
  Unit* carrier = target && target->GetKind() == KindUnit ? dynamic_cast<Unit*>(target.get()) : nullptr;
  House* house = target && target->GetKind() == KindHouse ? dynamic_cast<House*>(target.get()) : nullptr;
  Trench* trench = target && target->GetLeafId() == Trench::Id ? static_cast<Trench*>(target.get()) : nullptr;
  const SoldierDesc* own = SoldierDescOrNull();
  // Uses carrier without a null check, so it may be called only once the target is known to be a
  // unit.
  const auto canTake = [&] {
    return (!carrier->Crew.IsFull() && carrier->CanTakeAsCrew(*this)) ||
           (!carrier->Passengers.IsFull() && carrier->CanTakeAsPassenger(*this));
  };

  if (command.State == GameObjectCommand::New) {
    bool accepted = false;
    if (!target || target.get() == this || (flags_ & flags::Cargo)) {
      accepted = false;
    } else if (carrier) {
      if (carrier->Crew.IsFull() && carrier->Passengers.IsFull()) {
        if (own) PlaySound(own->AcknowledgeSound.UnitIsFull);
      } else {
        accepted = carrier->CanTakeAsPassenger(*this) || carrier->CanTakeAsCrew(*this);
      }
    } else if (house) {
      accepted = house->HasFreePlace();
    } else if (trench) {
      accepted = trench->GetOccupied() < 1;
    }
    if (!accepted) {
      command.State = GameObjectCommand::Failed;
      return;
    }
    command.State = GameObjectCommand::Running;
    const float ownRadius = desc_ ? desc_->BoundingRadius : 0.0f;
    const float approach = trench ? 0.0f : (own ? own->DistanceToDestination : 0.0f);
    // The distance at which he has arrived is the sum of both radii and his own approach distance:
    // 3.0, 0.5 and 1.0 give 4.5. A trench adds no approach distance.
    SetLeader(target, (target->GetDesc() ? target->GetDesc()->BoundingRadius : 0.0f) + ownRadius + approach);
    if (command.IsHuman) {
      ResetIdle();
      OrderOrigin |= 2;
    }
    return;
  }
  if (command.State == GameObjectCommand::Done || command.State == GameObjectCommand::Failed) return;

  const auto finish = [&](std::int32_t state) {
    ClearLeader();
    command.State = state;
    if (command.IsHuman) OrderOrigin &= ~2;
  };
  // Conditions may change during the walk: the target dies, the leader is lost or another takes
  // the last place. The order then ends as Done rather than Failed, which is kept for refusals.
  if (command.State == GameObjectCommand::Cancelled || !target || target->IsDyingOrDead() || target.get() == this ||
      !Leader || (carrier && !canTake()) || (house && !house->HasFreePlace()) ||
      (trench && trench->GetOccupied() >= 1)) {
    finish(GameObjectCommand::Done);
    return;
  }
  if (!IsNearLeader()) return;
  ClearLeader();
  StopMovement();
  const GameObjectPtr self(this);
  if (carrier) {
    // A crew place is tried before a passenger place, so he rides as a passenger only when the
    // crew is full or cannot use him.
    if (!carrier->Crew.IsFull() && carrier->CanTakeAsCrew(*this)) {
      // An empty carrier with no owner passes to the player of the first soldier who joins its
      // crew.
      if (carrier->Crew.IsEmpty() && carrier->GetOwnerId() == 0) carrier->SetPlayer(GetOwnerPlayer());
      // The number already aboard is the index of the next seat, so the seat is worked out before
      // TakeCrew adds him: with two aboard he gets index 2.
      OnLoad(carrier->SeatTransform(carrier->CrewSeats(), carrier->Crew.Size()), *carrier);
      carrier->TakeCrew(self);
    } else if (!carrier->Passengers.IsFull() && carrier->CanTakeAsPassenger(*this)) {
      OnLoad(carrier->SeatTransform(carrier->PassengerSeats(), carrier->Passengers.Size()), *carrier);
      carrier->TakePassenger(self);
    } else {
      if (own) PlaySound(own->AcknowledgeSound.UnitIsFull);
      finish(GameObjectCommand::Failed);
      return;
    }
  } else if (trench) {
    EnterTrench(*trench);
  } else if (house) {
    // A house without an owner goes to the soldier's player in the same way.
    if (house->GetOwnerId() == 0) house->SetPlayer(GetOwnerPlayer());
    OnLoad(house->GetGarrisonSeat(house->GetGarrisonSize()), *house);
    house->AddToGarrison(self);
  }
  finish(GameObjectCommand::Done);
}

// ---- State check ------------------------------------------------------------------------------------------------

void Soldier::WriteStateCheck(StateWriter& out) const {
  // The leaf's values come first, then the soldier's own in a fixed order. Flags are widened to 32
  // bits, and the current mine is written as its id, or 0 when there is none.
  GameObjectLeaf::WriteStateCheck(out);
  for (const std::int32_t zone : ZoneIds) out.Put(zone);
  for (const std::int32_t value : {MovementMode, State, AnimPhase, SoldierType, ActiveZone}) out.Put(value);
  for (const std::uint8_t byte : {ForceState, MineStarted, RemoveStarted, SearchDone, SupplyStepStart}) {
    out.Put(static_cast<std::int32_t>(byte));
  }
  out.Put(MineCountdown);
  out.Put(WorkCountdown);
  out.Put(CurrentMine ? CurrentMine->GetId() : 0);
  out.Put(SupplyCountdown);
  out.Put(IdleCountdown);
  out.Put(DeathDelay);
  out.Put(Experience);
}

}  // namespace objects
