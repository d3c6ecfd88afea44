// The orders a unit answers itself (stop, march or battle, the behaviours), the orders it offers the
// game screen for a click and for its order panel, and the supply test of supply vehicles.
#include <cmath>

#include "Descs/objects/UnitDesc.h"
#include "Foundation/geometry/Primitives.h"
#include "Foundation/math/Scalar.h"
#include "GameComponents/GameObjects/GameObjectCommandDesc/GameObjectCommandDesc.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "Scripts/ScriptGlobals.h"

namespace objects {

namespace {

// Context orders a unit gives full weight, and the weaker ones another unit's full one beats.
constexpr std::int32_t StrongOrder = 10;
constexpr std::int32_t WeakOrder = 9;
constexpr std::int32_t ButtonPriority = 10;
constexpr std::int32_t ReleaseTowPriority = 8;


// A missing descriptor counts as no supply, so callers can switch on the result without a null
// test.
std::int32_t SupplyTypeOf(const UnitDesc* desc) { return desc ? desc->SupplyType : UnitDesc::NoSupply; }

// An object the cursor points at: none for a null pointer and for the null object.
bool IsReal(const GameObject* object) { return object != nullptr && object->GetId() != 0; }

// The pointer leads into the descriptor's own list and is not the caller's to free. Null covers
// both a missing armament descriptor and an empty gun list.
const ArmamentDesc::GunDescriptor* FirstGun(const ArmamentState& armament) {
  if (!armament.Desc || armament.Desc->GunDescs.empty()) return nullptr;
  return &armament.Desc->GunDescs.front();
}

}  // namespace

// ---- Orders the unit answers itself -----------------------------------------------------------------

void Unit::StopAll(GameObjectCommand& command) {
  if (command.State != GameObjectCommand::New) return;
  StopActivity();
  // Gives back one suspension, so a unit that was suspended more than once stays held. With none
  // outstanding it has no effect.
  Resume();
  // Set after StopActivity, which may have marked this very order Cancelled if it stands in one of
  // the lists.
  command.State = GameObjectCommand::Done;
}

// Orders are marked, not removed: the lists keep their entries until each order is next dealt
// with.
void Unit::StopActivity() {
  StopFiring();
  for (const GameObjectCommandPtr& attack : AttackCommands) attack->State = GameObjectCommand::Cancelled;
  for (const GameObjectCommandPtr& order : StateCommands) order->State = GameObjectCommand::Cancelled;
  // The move orders wind down as cancelled ones through the movement update.
  OnStopped();
  ClearLeader();
}

// Takes several calls. The first starts the change and sets Running; later ones wait for the
// animation, then start the standing one and finish. A value other than 0 or 1 starts no change
// but still goes through the same steps.
void Unit::ChangeBattleState(GameObjectCommand& command, int value) {
  switch (command.State) {
    case GameObjectCommand::New:
      command.State = GameObjectCommand::Running;
      if (value == 0) {
        EnterMarchState();
      } else if (value == 1) {
        EnterBattleState();
      }
      break;
    case GameObjectCommand::Running:
      if (!IsAnimationFinished()) break;
      // A negative index means that there is no standing animation to go back to.
      if (desc_ && desc_->StoppedAnimationIndex >= 0) StartAnimation(desc_->StoppedAnimationIndex);
      command.State = GameObjectCommand::Done;
      break;
    default:
      break;
  }
}

void Unit::ChangeFiringBehaviour(GameObjectCommand& command, int value) {
  // An order cancelled before its first call ends as Done without touching the behaviour.
  if (command.State == GameObjectCommand::New) SetFiringBehaviour(value);
  command.State = GameObjectCommand::Done;
}

void Unit::ChangeSoldierBehaviour(GameObjectCommand& command, int value) {
  if (command.State == GameObjectCommand::New) SetSoldierBehaviour(value);
  command.State = GameObjectCommand::Done;
}

void Unit::SetFiringBehaviour(std::int32_t value) {
  CallScriptSetter("SetFiringBehaviour", value);
  FiringBehaviour = value;
}

// The script hears of the change before the field is written. OnStartEscaping assigns the field
// directly, so the script is not told in that case.
void Unit::SetSoldierBehaviour(std::int32_t value) {
  CallScriptSetter("SetSoldierBehaviour", value);
  SoldierBehaviour = value;
}

// Guarded like CallScriptSetter: the unit is kept alive through the call, a script without this
// function is skipped, and the stack is restored if the state is still open.
void Unit::ResetIdle() {
  if (!HasScript() || !scriptState_.IsOpen()) return;
  const GameObjectPtr keep(this);
  const int top = scriptState_.GetTop();
  scripts::GetGlobalGuarded(scriptState_, "ResetIdle");
  if (scriptState_.IsFunction(-1)) scriptState_.Call(0, 0, "ResetIdle");
  if (scriptState_.IsOpen()) scriptState_.SetTop(top);
}

// ---- Context orders ---------------------------------------------------------------------------------

GameObjectContextCommandDescPtr Unit::GetContextCommand(GameObject* pointed, const math::vec3& rayStart,
                                                        const math::vec3& point) {
  // The cases run from bare ground through enemies and owned objects to those without an owner.
  // The first that fits returns, and null means that this unit offers nothing for the click.
  if (pointed == this) return nullptr;
  if (!IsReal(pointed)) {
    if (CanMove() && IsPassable(point)) return new MoveToContextDesc(StrongOrder, point);
    return nullptr;
  }
  GameObject& object = *pointed;
  const GameObjectPtr target(pointed);

  if (IsEnemy(object)) {
    // The first gun alone decides here, whereas GetPositionContextCommand asks about direct and
    // ballistic guns in general.
    const ArmamentDesc::GunDescriptor* gun = FirstGun(Armament);
    if (!CanFire() || gun == nullptr) return nullptr;
    // The cursor ray, carried on past the ground point so an object standing behind it is met too.
    const math::segment ray(rayStart, point + (point - rayStart));
    int part = -1;
    math::vec3 hit;
    // The ray must really meet the object, and gun 0 must be able to aim at the very point that
    // was hit.
    if (!object.IntersectRay(ray, part, hit) || !CanGunTargetPoint(hit, 0)) return nullptr;
    if (gun->CanFireDirect) {
      // The hit point is stored in the object's local space, so it stays on the same spot of a
      // target that moves. The ballistic order below keeps the world point and does not follow.
      return new AttackObjectContextDesc(StrongOrder, target, math::Transform(hit, object.CurrentState().Inverse));
    }
    if (gun->CanFireBallistic) return new AttackPlaceContextDesc(StrongOrder, hit);
    return nullptr;
  }

  auto* unit = object.GetKind() == KindUnit ? dynamic_cast<Unit*>(&object) : nullptr;
  if (object.GetOwnerId() != 0) {
    // An object whose owner is neither enemy nor ally gets no order at all, not even a move beside
    // it.
    if (!IsAlly(object) || !CanMove()) return nullptr;
    if (unit != nullptr) {
      // Boarding is tried before towing and supply, so a tractor that fits into a vehicle with
      // room is offered the seat first.
      if ((!unit->Passengers.IsFull() && unit->CanTakeAsPassenger(*this)) ||
          (!unit->Crew.IsFull() && unit->CanTakeAsCrew(*this))) {
        return new BoardContextDesc(StrongOrder, target);
      }
      // Two trains may be coupled even if one is already linked; any other pair must both be free.
      const bool trains = (flags_ & flags::Train) && (unit->GetFlags() & flags::Train);
      if ((trains || (!IsLinked() && !unit->IsLinked())) && (Capabilities & CapTractor) &&
          (unit->Capabilities & CapTowable)) {
        return new ConnectContextDesc(WeakOrder, target);
      }
      const std::int32_t supply = SupplyTypeOf(GetUnitDesc());
      // A Doctor is not listed, so pointing at an allied unit falls through to the move order
      // below.
      if (supply == UnitDesc::Refueller || supply == UnitDesc::Repairer || supply == UnitDesc::Supplier) {
        return new SupplyContextDesc(StrongOrder, target);
      }
    }
    // At 9 this loses to another selected unit's 10, so a unit that can board or supply decides
    // what the click means.
    if (IsPassable(point)) return new MoveToContextDesc(WeakOrder, point);
    return nullptr;
  }

  // Without an owner only free crew places count; passenger room is not looked at. CanMove is not
  // asked here, though the move below needs it.
  if (unit != nullptr && !unit->Crew.IsFull() && unit->CanTakeAsCrew(*this)) {
    return new BoardContextDesc(StrongOrder, target);
  }
  if (CanMove() && IsPassable(point)) return new MoveToContextDesc(WeakOrder, point);
  return nullptr;
}

// Works without a cursor ray: an enemy is aimed at through its bounding centre instead of the
// point under the cursor.
GameObjectContextCommandDescPtr Unit::GetPositionContextCommand(GameObject* pointed, const math::vec3& point) {
  if (pointed == this) return nullptr;
  if (IsReal(pointed)) {
    GameObject& object = *pointed;
    if (!IsEnemy(object) || !CanFire()) return nullptr;
    const math::vec3 centre = object.GetBoundingCenter();
    const math::vec3 aim = math::Transform(centre, object.CurrentState().Matrix);
    if (!CanGunTargetPoint(aim, 0)) return nullptr;
    // Two spaces are in play: the attack on the object takes the local centre, the attack on a
    // place takes aim, the same point in world space.
    if (HasDirectFireGun()) return new AttackObjectContextDesc(StrongOrder, GameObjectPtr(pointed), centre);
    if (HasBallisticGun()) return new AttackPlaceContextDesc(StrongOrder, aim);
    return nullptr;
  }
  // On passable ground moving wins over shelling. A ballistic gun gets the click when the unit
  // cannot move or the spot cannot be entered.
  if (CanMove() && IsPassable(point)) return new MoveToContextDesc(StrongOrder, point);
  if (HasBallisticGun() && CanGunTargetPoint(point, 0)) return new AttackPlaceContextDesc(StrongOrder, point);
  return nullptr;
}

// ---- Order buttons ----------------------------------------------------------------------------------

namespace {

// A unit that needs a crew to fire has one (or needs none).
bool IsManned(const Unit& unit) {
  // A crew capacity of 0 means that no crew is needed, so such a unit counts as manned although
  // its crew is empty.
  return (unit.GetFlags() & flags::Soldier) || unit.GetCrew().GetCapacity() == 0 || !unit.GetCrew().IsEmpty();
}

void AddAttackButtons(const Unit& unit, std::vector<GameObjectOrderCommandDescPtr>& commands) {
  // Being unmanned does not remove the buttons; it is passed along as their second argument.
  const bool armed = IsManned(unit);
  if (unit.HasDirectFireGun()) commands.push_back(new AttackObjectOrderDesc(ButtonPriority, armed));
  commands.push_back(new AttackPlaceOrderDesc(ButtonPriority, armed));
}

}  // namespace

// Capabilities decide whether a button is there at all, and the flag given with it tells whether
// the order can be carried out now. A mobile unit that cannot move at present still lists its move
// button.
void Unit::GetOrderCommands(std::vector<GameObjectOrderCommandDescPtr>& commands) {
  commands.clear();
  if (Capabilities & CapMobile) commands.push_back(new MoveToOrderDesc(ButtonPriority, CanMove()));
  if (Capabilities & CapTurnable) commands.push_back(new TurnToOrderDesc(ButtonPriority, CanTurn()));
  if (Capabilities & CapArmed) AddAttackButtons(*this, commands);
  if (Capabilities & CapTractor) commands.push_back(new ReleaseTowOrderDesc(ReleaseTowPriority, Towing != nullptr));

  const UnitDesc* desc = GetUnitDesc();
  // A refueller hands out its own fuel, so fuel_ is its stock; the other three suppliers count
  // theirs in ammo_.
  switch (SupplyTypeOf(desc)) {
    case UnitDesc::Refueller:
      commands.push_back(new SupplyOrderDesc(ButtonPriority, fuel_ > 0.0f));
      break;
    case UnitDesc::Repairer:
      commands.push_back(new HealOrderDesc(ButtonPriority, ammo_ > 0));
      break;
    case UnitDesc::Supplier:
      commands.push_back(new SupplyOrderDesc(ButtonPriority, ammo_ > 0));
      break;
    case UnitDesc::Doctor:
      commands.push_back(new HealOrderDesc(ButtonPriority, ammo_ > 0));
      break;
    default:
      break;
  }

  // The capacity in the descriptor is tested, not who is aboard, so an empty transport lists the
  // button too.
  if (desc && desc->Passengers >= 1) {
    // Whether a member may leave here does not depend on which member it is.
    commands.push_back(new UnloadAllOrderDesc(ButtonPriority, CanUnloadHere(CurrentState().GetPosition())));
  }
  commands.push_back(new StopAllOrderDesc(ButtonPriority, true));
}

// The short list: stop comes first here, and turning, towing, supply and unloading are left out.
void Unit::GetStateOrderCommands(std::vector<GameObjectOrderCommandDescPtr>& commands) {
  commands.clear();
  commands.push_back(new StopAllOrderDesc(ButtonPriority, true));
  if (Capabilities & CapMobile) commands.push_back(new MoveToOrderDesc(ButtonPriority, CanMove()));
  if (Capabilities & CapArmed) AddAttackButtons(*this, commands);
}

// ---- Supply -------------------------------------------------------------------------------------------

bool Unit::IsSupplyTargetFull(const GameObject& target, std::wstring& sound) const {
  // Cleared first so that no earlier sound survives. It is then filled for a unit target whether
  // or not that target is full, so the caller has to go by the return value.
  sound.clear();
  const auto* unit = dynamic_cast<const Unit*>(&target);
  const UnitDesc* targetDesc = unit ? unit->GetUnitDesc() : nullptr;
  const GameObjectDescPtr& desc = target.GetDesc();
  switch (SupplyTypeOf(GetUnitDesc())) {
    case UnitDesc::Refueller:
      if (targetDesc) sound = targetDesc->AcknowledgeSound.FuelTankIsFull;
      // An exact comparison: with a tank of 100, a level of 99.9 still counts as not full. A
      // target without a descriptor is never full.
      return desc && target.GetFuel() == static_cast<float>(desc->Fuel);
    case UnitDesc::Supplier:
      if (targetDesc) sound = targetDesc->AcknowledgeSound.AmmoIsFull;
      // Only a unit carries rounds to refill.
      return !unit || (unit->GetAmmo1() == unit->GetMaxAmmo1() && unit->GetAmmo2() == unit->GetMaxAmmo2());
    case UnitDesc::Repairer:
    case UnitDesc::Doctor:
      if (targetDesc) sound = targetDesc->AcknowledgeSound.HealthIsFull;
      // Repairer and Doctor share this test of health against the descriptor's full value; again
      // no descriptor means not full.
      return desc && math::Equals(target.GetHealth(), desc->Health);
    default:
      // A unit that supplies nothing reports false and leaves the sound empty.
      return false;
  }
}

}  // namespace objects
