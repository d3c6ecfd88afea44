// The soldier's healing and supply of other units, its order buttons and the order a click offers.
#include <algorithm>
#include <cmath>

#include "Descs/objects/ArmamentDesc.h"
#include "Foundation/geometry/Primitives.h"
#include "Foundation/math/Integer.h"
#include "Foundation/math/Scalar.h"
#include "GameComponents/GameObjects/GameObjectCommandDesc/GameObjectCommandDesc.h"
#include "GameComponents/GameObjects/Soldier/Soldier.h"
#include "GameComponents/GameObjects/SpecialObject/Trench.h"
#include "GameComponents/GameObjects/StandingObject/House.h"

namespace objects {

namespace {

// The display values of context orders: full weight, and the weaker one another unit's order beats.
constexpr std::int32_t SoldierStrongOrder = 10;
constexpr std::int32_t SoldierWeakOrder = 9;
constexpr std::int32_t SoldierButtonGroup = 10;

// A null descriptor yields 0 here, so callers can compare the kind without a check of their own.
std::int32_t SupplyKindOf(const SoldierDesc* desc) { return desc ? desc->SupplyType : 0; }

// An object with id 0 counts as nothing pointed at, so GetContextCommand treats a click on it as a
// click on the ground.
bool IsPointedObject(const GameObject* object) { return object != nullptr && object->GetId() != 0; }


}  // namespace

// ---- Supply and healing ---------------------------------------------------------------------------------------

bool Soldier::SupplyStep(Unit& target, std::wstring& message) {
  // True ends the order and false asks Supply to call again. The message stays empty unless the
  // doctor's ammunition runs out, which is how Supply tells that ending from the others.
  message.clear();
  const GameObjectDescPtr& targetDesc = target.GetDesc();
  const UnitDesc* targetUnit = target.GetUnitDesc();
  const SoldierDesc* own = SoldierDescOrNull();
  if (!targetDesc || !own) return true;
  const float full = targetDesc->Health;
  // The margin keeps a rounding remainder from counting as damage still to be healed.
  if (target.GetHealth() >= full - math::Epsilon) return true;
  const float rate = own->SupplyingRate;
  // A supplier without a rate would never finish a step: it has nothing to give.
  if (rate <= 0.0f) return true;
  const float cost = targetUnit ? static_cast<float>(targetUnit->SupplyRepairCost) : 0.0f;
  // The wait is worked out once per step. Cost 30 at rate 10 gives 3, so two calls return early
  // and the third applies the step; a cost of 0, as for a target without a unit descriptor, never
  // waits.
  if (SupplyStepStart) {
    SupplyCountdown = math::ToInt32(cost / rate);
    SupplyStepStart = 0;
  }
  SupplyCountdown = math::AddInt32(SupplyCountdown, -1);
  if (SupplyCountdown >= 1) return false;
  if (own->SupplyType == UnitDesc::Doctor) {
    // The doctor pays before any health is given. With 5 left and a cost of 8 the result is -3, so
    // the order ends with the stock untouched. The 64-bit subtraction cannot wrap.
    const std::int32_t left = math::ClampToInt32(std::int64_t{Armament.Ammo2} - math::ToInt32(cost));
    if (left < 0) {
      message = own->AcknowledgeSound.OutOfAmmo;
      return true;
    }
    Armament.Ammo2 = left;
  }
  // A step cannot take less than one call, so a cost below the rate is made up for in health: cost
  // 5 at rate 10 gives 10 points per call, while cost 30 at rate 10 gives 1 point every third
  // call.
  const float gain = cost < rate ? rate : 1.0f;
  target.SetHealth(std::min(target.GetHealth() + gain, full));
  target.SetFlags(flags::InfoChanged);
  // Starts a fresh countdown on the next call. Even when this step filled the target the result is
  // false; the next call finds the health full and ends the order.
  SupplyStepStart = 1;
  return false;
}

void Soldier::Supply(GameObjectCommand& command, GameObjectPtr target) {
  // Anything but a unit leaves this null, which fails a new order and finishes a running one.
  auto* unit = target && target->GetKind() == KindUnit ? dynamic_cast<Unit*>(target.get()) : nullptr;
  if (command.State == GameObjectCommand::New) {
    command.State = GameObjectCommand::Running;
    if (!unit) {
      command.State = GameObjectCommand::Failed;
      return;
    }
    std::wstring sound;
    // A target that needs nothing ends the order before a leader is set, so the soldier does not
    // walk there.
    if (IsSupplyTargetFull(*unit, sound)) {
      PlaySound(sound);
      command.State = GameObjectCommand::Done;
      return;
    }
    // The follow distance grows with both sizes: half-extent lengths of 3 for the target and 1 for
    // the soldier give 4.5.
    SetLeader(target, unit->GetLocalBoundingBox().half.Length() + 1.5f * GetLocalBoundingBox().half.Length());
    SupplyStepStart = 1;
    // This bit marks an order given by a human while it runs; finish takes it away again.
    if (command.IsHuman) OrderOrigin |= 2;
    return;
  }
  // Cancelled is left out on purpose of this test, because a cancelled order must still pass
  // through finish to drop its leader and stop.
  if (command.State == GameObjectCommand::Done || command.State == GameObjectCommand::Failed) return;

  const auto finish = [&] {
    ClearLeader();
    StopMovement();
    command.State = GameObjectCommand::Done;
    if (command.IsHuman) OrderOrigin &= ~2;
  };
  // A cancelled order, a lost or dying target and the soldier itself all end as Done, not Failed.
  if (command.State == GameObjectCommand::Cancelled || !unit || unit->IsDyingOrDead() || unit == this) {
    finish();
    return;
  }
  // The leader goes once the soldier stands at the target; the steps that follow need it near still,
  // and it is followed again when it moved away.
  const float reach = FollowDistance;
  // While following, the leader test decides. Once the leader is dropped the squared distance is
  // compared instead, so a reach of 4.5 allows up to 20.25.
  const bool near = Leader ? IsNearLeader()
                           : math::DistanceSq(unit->CurrentState().GetPosition(), NextState().GetPosition()) <=
                                 reach * reach;
  if (!near) {
    if (!Leader) SetLeader(target, reach);
    return;
  }
  if (Leader) {
    ClearLeader();
    StopMovement();
  }
  std::wstring message;
  if (!SupplyStep(*unit, message)) return;
  // Without a message the step ended for a reason other than ammunition, so the target's own
  // full-health sound is played.
  if (message.empty()) {
    if (const UnitDesc* desc = unit->GetUnitDesc()) message = desc->AcknowledgeSound.HealthIsFull;
  }
  PlaySound(message);
  finish();
}

// ---- Order buttons ---------------------------------------------------------------------------------------------

void Soldier::GetOrderCommands(std::vector<GameObjectOrderCommandDescPtr>& commands) {
  // A missing capability leaves its button out, while a soldier that cannot fire or has no
  // ammunition keeps the button with false as its second argument.
  commands.clear();
  commands.push_back(new MoveToOrderDesc(SoldierButtonGroup, true));
  commands.push_back(new TurnToOrderDesc(SoldierButtonGroup, true));
  if (Capabilities & CapArmed) {
    if (HasDirectFireGun()) commands.push_back(new AttackObjectOrderDesc(SoldierButtonGroup, CanFire()));
    commands.push_back(new AttackPlaceOrderDesc(SoldierButtonGroup, CanFire()));
  }
  if (Capabilities & CapMineLayer) commands.push_back(new MineOrderDesc(SoldierButtonGroup, true));
  if (Capabilities & CapDeminer) commands.push_back(new MineSearchOrderDesc(SoldierButtonGroup, true));
  const std::int32_t supply = SupplyKindOf(SoldierDescOrNull());
  if (supply == UnitDesc::Repairer || supply == UnitDesc::Doctor) {
    commands.push_back(new HealOrderDesc(SoldierButtonGroup, ammo_ > 0));
  }
  if (supply == UnitDesc::Supplier) commands.push_back(new SupplyOrderDesc(SoldierButtonGroup, ammo_ > 0));
  commands.push_back(new StopAllOrderDesc(SoldierButtonGroup, true));
}

// ---- The order of a click ---------------------------------------------------------------------------------------

GameObjectContextCommandDescPtr Soldier::GetContextCommand(GameObject* pointed, const math::vec3& rayStart,
                                                           const math::vec3& point) {
  if (pointed == this) return nullptr;
  if (!IsPointedObject(pointed)) {
    if (IsPassable(point)) return new MoveToContextDesc(SoldierStrongOrder, point);
    return nullptr;
  }
  GameObject& object = *pointed;
  const GameObjectPtr target(pointed);

  // An owner id of 0 on either side skips this branch. Inside it every path returns, so an enemy
  // never gets a move or board order.
  if (object.GetOwnerId() != 0 && ownerId_ != 0 && IsEnemy(object)) {
    if (!CanFire()) return nullptr;
    // The cursor ray, carried on past the ground point so an object standing behind it is met too.
    const math::segment ray(rayStart, point + (point - rayStart));
    int part = -1;
    math::vec3 hit;
    if (!object.IntersectRay(ray, part, hit)) return nullptr;
    if (CanGunTargetPoint(hit, 0)) {
      const ArmamentDesc::GunDescriptor* gun =
          Armament.Desc && !Armament.Desc->GunDescs.empty() ? &Armament.Desc->GunDescs.front() : nullptr;
      // Direct fire is preferred to ballistic. The hit is stored in the object's own space, so the
      // aim stays on the same spot of it when it moves; the ballistic order keeps a fixed world
      // point.
      if (gun && gun->CanFireDirect) {
        return new AttackObjectContextDesc(SoldierStrongOrder, target,
                                           math::Transform(hit, object.CurrentState().Inverse));
      }
      if (gun && gun->CanFireBallistic) return new AttackPlaceContextDesc(SoldierStrongOrder, hit);
      return nullptr;
    }
    // Gun 1 is asked only when gun 0 cannot target the point, and its order carries the weaker
    // weight.
    if (CanGunTargetPoint(hit, 1)) return new SecondaryFireToContextDesc(SoldierWeakOrder, hit);
    return nullptr;
  }

  auto* unit = object.GetKind() == KindUnit ? dynamic_cast<Unit*>(&object) : nullptr;
  auto* house = object.GetKind() == KindHouse ? dynamic_cast<House*>(&object) : nullptr;
  const std::int32_t supply = SupplyKindOf(SoldierDescOrNull());
  if (object.GetOwnerId() != 0) {
    if (!IsAlly(object)) return nullptr;
    if (unit) {
      const bool soldier = unit->HasFlags(flags::Soldier);
      // Repairers serve units that are not soldiers and doctors serve soldiers. This comes before
      // boarding, so a repairer pointing at an allied vehicle with free seats is offered the
      // repair.
      if ((!soldier && supply == UnitDesc::Repairer) || (soldier && supply == UnitDesc::Doctor)) {
        return new HealContextDesc(SoldierStrongOrder, target);
      }
      if (soldier && supply == UnitDesc::Supplier) return new SupplyContextDesc(SoldierStrongOrder, target);
      if ((!unit->Passengers.IsFull() && unit->CanTakeAsPassenger(*this)) ||
          (!unit->Crew.IsFull() && unit->CanTakeAsCrew(*this))) {
        return new BoardContextDesc(SoldierStrongOrder, target);
      }
    } else if (house && house->HasFreePlace()) {
      return new BoardContextDesc(SoldierStrongOrder, target);
    }
  } else {
    // A unit without an owner can be boarded only as crew; its passenger places are not
    // considered.
    if (unit && !unit->Crew.IsFull() && unit->CanTakeAsCrew(*this)) return new BoardContextDesc(SoldierStrongOrder, target);
    if (house && house->HasFreePlace()) return new BoardContextDesc(SoldierStrongOrder, target);
    // The leaf id is compared first because the static cast is valid only for a trench.
    if (object.GetLeafId() == Trench::Id && static_cast<Trench&>(object).GetOccupied() < 1) {
      return new BoardContextDesc(SoldierStrongOrder, target);
    }
  }
  if (IsPassable(point)) return new MoveToContextDesc(SoldierWeakOrder, point);
  return nullptr;
}

}  // namespace objects
