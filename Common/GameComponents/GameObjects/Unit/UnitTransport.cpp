// The transport orders of a unit: boarding a carrier, a house or a trench; a carrier loading a
// soldier; the unload orders, which let members out one at a time through the carrier's door; and
// the exchange of a gun's crew with its tractor when the gun is hooked up or released.
//
// The door passage is the game object's transport link and countdown: the member passing and the
// ticks left of its passage. An unload order counts it down once per tick and holds the carrier
// still while it runs.
#include <algorithm>
#include <cmath>

#include "Descs/objects/UnitDesc.h"
#include "Foundation/geometry/Primitives.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/SpecialObject/Trench.h"
#include "GameComponents/GameObjects/StandingObject/House.h"
#include "GameComponents/ObjectManager/Player.h"
#include "GameComponents/GameObjects/Unit/Unit.h"

namespace objects {

namespace {

using Command = GameObjectCommand;


float BoundingRadiusOf(const GameObject& object) { return object.GetDesc() ? object.GetDesc()->BoundingRadius : 0.0f; }

// A carrier with all three airfield locators is an airfield: its unloads do not hold it still.
bool HasAirfieldLocators(const GameObject& object) {
  const GameObjectDescPtr& desc = object.GetDesc();
  return desc && desc->AirfieldSpawnLocator != -1 && desc->AirfieldStartLocator != -1 &&
         desc->AirfieldEndLocator != -1;
}

// The order runs and the member starts through the door, the carrier held still meanwhile.
void StartPassage(Unit& carrier, GameObjectCommand& command, const GameObjectPtr& member, bool hold) {
  command.State = Command::Running;
  carrier.SetTransport(member);
  if (hold) carrier.Suspend();
}

}  // namespace

// ---- Board --------------------------------------------------------------------------------------

void Unit::Board(GameObjectCommand& command, GameObjectPtr target) {
  // A tractor towing a gun brings the gun aboard, not itself.
  const UnitPtr boarder = Towing ? Towing : UnitPtr(this);
  Unit* carrier = target && target->GetKind() == KindUnit ? dynamic_cast<Unit*>(target.get()) : nullptr;
  House* house = target && target->GetKind() == KindHouse ? dynamic_cast<House*>(target.get()) : nullptr;
  Trench* trench = target && target->GetLeafId() == Trench::Id ? static_cast<Trench*>(target.get()) : nullptr;
  const UnitDesc* own = GetUnitDesc();

  if (command.State == Command::New) {
    bool accepted = false;
    // One already aboard something boards nothing else: it would sit in two places at once.
    if (target.get() == this || target == boarder || boarder->HasFlags(flags::Cargo)) {
      accepted = false;
    } else if (carrier) {
      if (carrier->Crew.IsFull() && carrier->Passengers.IsFull()) {
        if (own) PlaySound(own->AcknowledgeSound.UnitIsFull);
      } else {
        accepted = (carrier->CanTakeAsPassenger(*boarder) || carrier->CanTakeAsCrew(*boarder)) &&
                   carrier->CanUnloadHere(carrier->CurrentState().GetPosition());
      }
    } else if (house) {
      accepted = house->HasFreePlace() && boarder->HasFlags(flags::Soldier);
    } else if (trench) {
      accepted = trench->GetOccupied() == 0 && boarder->HasFlags(flags::Soldier);
    }
    if (!accepted) {
      command.State = Command::Failed;
      return;
    }
    command.State = Command::Running;
    const float approach = trench ? 0.0f : (own ? own->DistanceToDestination : 0.0f);
    SetLeader(target, BoundingRadiusOf(*target) + BoundingRadiusOf(*this) + approach);
    if (command.IsHuman) OrderOrigin |= 2;
    return;
  }
  if (command.HasEnded()) return;

  const auto finish = [&](std::int32_t state) {
    ClearLeader();
    command.State = state;
    OrderOrigin &= ~2;
  };
  if (command.State == Command::Cancelled || !target || target->IsDyingOrDead() || IsEnemy(*target) || !Leader ||
      (carrier && !carrier->CanBoard(*boarder)) || (house && !house->HasFreePlace()) ||
      (trench && trench->GetOccupied() != 0)) {
    finish(Command::Done);
    return;
  }
  if (!IsNearLeader()) return;
  ClearLeader();
  StopMovement();

  if (carrier) {
    if (!carrier->Crew.IsFull() && carrier->CanTakeAsCrew(*boarder)) {
      if (carrier->Crew.IsEmpty() && carrier->GetOwnerId() == 0) carrier->SetPlayer(boarder->GetOwnerPlayer());
      boarder->OnLoad(carrier->SeatTransform(carrier->CrewSeats(), carrier->Crew.Size()), *carrier);
      carrier->TakeCrew(boarder);
    } else if (!carrier->Passengers.IsFull() && carrier->CanTakeAsPassenger(*boarder)) {
      boarder->OnLoad(carrier->SeatTransform(carrier->PassengerSeats(), carrier->Passengers.Size()), *carrier);
      carrier->TakePassenger(boarder);
    } else {
      if (own) PlaySound(own->AcknowledgeSound.UnitIsFull);
      finish(Command::Failed);
      return;
    }
  } else if (house) {
    boarder->OnLoad(house->GetGarrisonSeat(house->GetGarrisonSize()), *house);
    house->AddToGarrison(boarder);
  } else if (trench) {
    boarder->SetTransform(trench->CurrentState().Matrix);
    boarder->SetHolder(target);
    trench->SetOccupant(boarder);
  }

  // The gun went aboard: the link goes both ways at once, with no gun to deploy beside the tractor.
  if (Towing) {
    const UnitPtr gun = Towing;
    gun->RestoreOwnControl();
    gun->TowedBy.reset();
    Towing.reset();
  }
  finish(Command::Done);
}

// ---- Load ---------------------------------------------------------------------------------------

void Unit::Load(GameObjectCommand& command, GameObjectPtr target) {
  const UnitDesc* own = GetUnitDesc();
  if (command.State == Command::New) {
    // A soldier already aboard another carrier cannot be picked up as well.
    if (!target || target.get() == this || target->HasFlags(flags::Cargo)) {
      command.State = Command::Failed;
      return;
    }
    command.State = Command::Running;
    if (Crew.IsFull() && Passengers.IsFull()) {
      if (own) PlaySound(own->AcknowledgeSound.UnitIsFull);
      command.State = Command::Failed;
      return;
    }
    const float reach = GetLocalBoundingBox().half.Length() + target->GetLocalBoundingBox().half.Length();
    SetLeader(target, 1.5f * reach);
    return;
  }
  if (command.HasEnded()) return;
  if (command.State == Command::Cancelled || !target || target->IsDyingOrDead() || IsEnemy(*target)) {
    ClearLeader();
    command.State = Command::Done;
    return;
  }
  if (!IsNearLeader()) return;
  // The carrier stops following whatever comes of it: a failed load leaves it no leader to chase.
  ClearLeader();
  if (!target->HasFlags(flags::Soldier) || target->HasFlags(flags::Cargo)) {
    command.State = Command::Failed;
    return;
  }
  if (!Crew.IsFull() && CanTakeAsCrew(*target)) {
    target->OnLoad(SeatTransform(CrewSeats(), Crew.Size()), *this);
    TakeCrew(target);
  } else if (!Passengers.IsFull() && CanTakeAsPassenger(*target)) {
    target->OnLoad(SeatTransform(PassengerSeats(), Passengers.Size()), *this);
    TakePassenger(target);
  } else {
    command.State = Command::Failed;
    return;
  }
  command.State = Command::Done;
}

// ---- Unloading ----------------------------------------------------------------------------------

void Unit::UnloadAll(GameObjectCommand& command) {
  if (command.State == Command::New) {
    if (transport_) return;
    if (Passengers.IsEmpty()) {
      command.State = Command::Done;
      return;
    }
    if (!CanUnloadHere(CurrentState().GetPosition())) {
      command.State = Command::Failed;
      return;
    }
    StartPassage(*this, command, Passengers.Last(), true);
    return;
  }
  if (command.HasEnded()) return;
  const bool cancelled = command.State == Command::Cancelled;
  if (IsDyingOrDead() || (cancelled && !transport_) || Passengers.IsEmpty()) {
    LeaveTransport();
    command.State = Command::Done;
    Resume();
    return;
  }
  if (!transport_) SetTransport(Passengers.Last());
  if (--unloadDelay_ > 0) return;
  UnloadPassenger(transport_);
  if (!Passengers.IsEmpty() && !cancelled) SetTransport(Passengers.Last());
}

void Unit::UnloadAllScript(GameObjectCommand& command) {
  if (command.State == Command::New) {
    if (!CanUnloadHere(CurrentState().GetPosition()) || (Passengers.IsEmpty() && Crew.IsEmpty())) {
      command.State = Command::Failed;
      return;
    }
    StartPassage(*this, command, Passengers.IsEmpty() ? Crew.Last() : Passengers.Last(), true);
    return;
  }
  if (command.HasEnded()) return;
  if (command.State == Command::Cancelled || (Passengers.IsEmpty() && Crew.IsEmpty())) {
    LeaveTransport();
    command.State = Command::Done;
    Resume();
    return;
  }
  const std::int32_t delay = desc_ ? desc_->UnloadDelay : 0;
  // Only the first member passes the door; the others leave from their seats, one per countdown.
  if (!Passengers.IsEmpty()) {
    if (--unloadDelay_ > 0) return;
    UnloadPassenger(Passengers.Last());
    if (!Passengers.IsEmpty()) unloadDelay_ = delay;
    return;
  }
  if (--unloadDelay_ > 0) return;
  UnloadCrewMember(Crew.Last());
  if (!Crew.IsEmpty()) unloadDelay_ = delay;
  if (HasCrew() && Crew.IsEmpty()) Abandon();
}

void Unit::UnloadLast(GameObjectCommand& command) {
  if (command.State == Command::New) {
    if (transport_) return;
    if (Passengers.IsEmpty() || !CanUnloadHere(CurrentState().GetPosition())) {
      command.State = Command::Failed;
      return;
    }
    StartPassage(*this, command, Passengers.Last(), true);
    return;
  }
  if (command.HasEnded()) return;
  const bool unloads = !IsDyingOrDead() && !Passengers.IsEmpty() &&
                       !(command.State == Command::Cancelled && !transport_);
  if (unloads) {
    if (--unloadDelay_ > 0) return;
    if (transport_) UnloadPassenger(transport_);
  }
  LeaveTransport();
  command.State = Command::Done;
  Resume();
}

// A peer or a script names the member: one that is not aboard is refused, or any object could be
// made to appear beside the carrier.
void Unit::Unload(GameObjectCommand& command, GameObjectPtr member) {
  const bool holds = !HasAirfieldLocators(*this);
  if (command.State == Command::New) {
    if (transport_) return;
    command.State = Command::Running;
    if (!member || !(Crew.Contains(*member) || Passengers.Contains(*member)) ||
        !CanUnloadHere(CurrentState().GetPosition())) {
      command.State = Command::Failed;
      return;
    }
    StartPassage(*this, command, member, holds);
    return;
  }
  if (command.HasEnded()) return;
  const auto finish = [&] {
    LeaveTransport();
    command.State = Command::Done;
    if (holds) Resume();
  };
  if (IsDyingOrDead() || (command.State == Command::Cancelled && !transport_)) {
    finish();
    return;
  }
  if (--unloadDelay_ > 0) return;
  if (member && member->GetKind() == KindUnit && (Crew.Contains(*member) || Passengers.Contains(*member))) {
    const GameObjectPtr keep(member);
    Crew.Remove(*keep);
    Passengers.Remove(*keep);
    DropOrdersAboard(*keep);
    PlaceUnloaded(*keep, false);
    if (HasCrew() && Crew.IsEmpty()) Abandon();
  }
  finish();
}

// ---- The gun and its tractor --------------------------------------------------------------------

void Unit::PrepareToTransport(GameObjectCommand& command, GameObjectPtr target) {
  const std::int32_t delay = desc_ ? desc_->UnloadDelay : 0;
  if (command.State == Command::New) {
    command.State = Command::Running;
    unloadDelay_ = delay;
    return;
  }
  if (command.HasEnded()) return;
  if (command.State == Command::Cancelled) {
    command.State = Command::Done;
    return;
  }
  if (Crew.IsEmpty()) {
    // A gun that had no crew to send is still in battle: it packs up all the same.
    if (BattleState == Battle) EnterMarchState();
    if (BattleState == ToMarch && IsAnimationFinished()) BattleState = March;
    if (BattleState == March) command.State = Command::Done;
    return;
  }
  if (--unloadDelay_ > 0) return;
  const GameObjectPtr member = Crew.First();
  Crew.Remove(*member);
  SetFlags(flags::CargoChanged | flags::InfoChanged);
  Unit* tractor = target && target->GetKind() == KindUnit ? dynamic_cast<Unit*>(target.get()) : nullptr;
  if (!tractor || tractor->Passengers.IsFull()) {
    PlaceUnloaded(*member, false);
  } else {
    member->OnLoad(tractor->SeatTransform(tractor->PassengerSeats(), tractor->Passengers.Size()), *tractor);
    tractor->TakePassenger(member);
  }
  unloadDelay_ = delay;
  if (Crew.IsEmpty()) EnterMarchState();
}

void Unit::PrepareToBattle(GameObjectCommand& command, GameObjectPtr target) {
  Unit* tractor = target && target->GetKind() == KindUnit ? dynamic_cast<Unit*>(target.get()) : nullptr;
  const auto release = [&] {
    if (!tractor) return;
    tractor->ResumeOnce();
    tractor->MoveFlags &= ~ModeChange;
  };
  if (command.State == Command::New) {
    command.State = Command::Running;
    if (tractor) {
      tractor->SuspendOnce();
      tractor->MoveFlags |= ModeChange;
    }
    EnterBattleState();
    return;
  }
  if (command.HasEnded()) return;
  if (command.State == Command::Cancelled) {
    release();
    command.State = Command::Done;
    return;
  }
  if (BattleState == ToBattle && IsAnimationFinished()) BattleState = Battle;
  if (BattleState != Battle) return;
  const bool soldierAboard =
      tractor && std::any_of(tractor->Passengers.Members().begin(), tractor->Passengers.Members().end(),
                             [](const GameObjectPtr& passenger) { return passenger->HasFlags(flags::Soldier); });
  if (Crew.IsFull() || !soldierAboard) {
    release();
    command.State = Command::Done;
    return;
  }
  const GameObjectPtr member = tractor->TakeFirstSoldierPassenger();
  member->SetHolder(GameObjectPtr(this));
  TakeCrew(member);
}

// ---- The door passage -------------------------------------------------------------------------------

bool Unit::HasDoorPassage() const {
  return transport_ && unloadDelay_ != 0 && desc_ && desc_->UnloadLocator >= 0 && model_.IsValid() &&
         model_.IsValidLocator(desc_->UnloadLocator);
}

bool Unit::PassesDownTheRamp(const GameObject& member) {
  return member.GetKind() == KindUnit && !(member.GetFlags() & flags::Aerial);
}

void Unit::MovePassingMember(const math::mat4x4& owner) {
  if (!HasDoorPassage()) return;
  // The locator stands at the foot of the ramp, its up axis the ramp's normal: the member comes down
  // the ramp's plane as it nears the door.
  const math::mat4x4 doorFrame = model_.GetLocatorMatrix(desc_->UnloadLocator) * owner;
  const math::vec3 door = doorFrame.GetTranslation();
  const float fraction = desc_->UnloadDelay > 0 ? static_cast<float>(unloadDelay_) / desc_->UnloadDelay : 0.0f;
  GameObjectState& passing = transport_->NextStateRef();
  const math::vec3 position = door + (passing.GetPosition() - door) * fraction;
  const math::vec3 toDoor = door - position;
  const float yaw = toDoor.x * toDoor.x + toDoor.z * toDoor.z > 0.0f ? std::atan2(-toDoor.z, toDoor.x) : passing.Yaw;
  passing.Set(passing.Normal, yaw, position);
  // Aircraft keep their own placement: they leave along the runway, not down a ramp.
  if (PassesDownTheRamp(*transport_)) {
    const math::plane ramp(door, math::Normalize(math::TransformNormal(math::AxisY, doorFrame)));
    static_cast<Unit&>(*transport_).ApplyRelativeTransform(ramp, NextState().Inverse);
  } else {
    transport_->ResetPlacementTransform();
  }
  transport_->SetFlags(flags::Changed);
}

}  // namespace objects
