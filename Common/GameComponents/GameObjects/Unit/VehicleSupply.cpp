// Supply vehicles serving other units: the approach, then refuelling, repairing, rearming and healing
// one step at a time, each step timed from the supplier's rate and the target's costs.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Descs/objects/UnitDesc.h"
#include "Foundation/math/Integer.h"
#include "GameComponents/GameObjects/Unit/Vehicle.h"

namespace objects {

namespace {

using Command = GameObjectCommand;

// Set in OrderOrigin while a human's supply order runs, and masked out again in finish without
// touching the other bits.
constexpr std::int32_t HumanMovingBit = 2;
// About 0.0000119 health: SupplyRepairStep counts a unit this close to its maximum as whole, so
// rounding left by fractional repairs does not cost another step.
constexpr float HealthTolerance = 100.0f * FLT_EPSILON;

// The unit's descriptor, or the defaults (nothing to supply, no costs) for a unit without one.
const UnitDesc& DescOf(const Unit& unit) {
  // Static because callers keep the returned reference beyond this call.
  static const VehicleDesc defaults;
  const UnitDesc* desc = unit.GetUnitDesc();
  return desc ? *desc : defaults;
}

// Half the box's diagonal, which bounds the object whichever way it is turned.
float HalfExtent(const GameObject& object) { return object.GetLocalBoundingBox().half.Length(); }

}  // namespace

// Called again and again for one order, with command.State carrying the progress. A New order is
// checked and sets the supplier following its target; later calls wait until it is near, then run
// one supply step each until a step reports the end.
void Vehicle::Supply(GameObjectCommand& command, GameObjectPtr target) {
  const UnitDesc& own = DescOf(*this);
  // Null for a missing target or one that is no unit: a New order then fails, while a Running one
  // ends through finish.
  Unit* patient = target && target->GetKind() == KindUnit ? dynamic_cast<Unit*>(target.get()) : nullptr;
  const auto finish = [&] {
    ClearLeader();
    StopMovement();
    command.State = Command::Done;
    if (command.IsHuman) OrderOrigin &= ~HumanMovingBit;
  };

  if (command.State == Command::New) {
    command.State = Command::Running;
    if (!patient) {
      command.State = Command::Failed;
      return;
    }
    std::wstring sound;
    if (IsSupplyTargetFull(*patient, sound)) {
      PlaySound(sound);
      command.State = Command::Done;
      return;
    }
    PatientAboard = false;
    RearmSecondNow = false;
    // Makes each countdown reload from its cost at its first step, so a count left by an earlier
    // order is not carried on.
    Ammo1Restart = Ammo2Restart = RepairRestart = true;
    // The distance grows with both sizes: half extents of 4 for the patient and 2 for the supplier
    // give 4 + 3 = 7.
    SetLeader(target, HalfExtent(*patient) + 1.5f * HalfExtent(*this));
    if (command.IsHuman) OrderOrigin |= HumanMovingBit;
    return;
  }
  if (command.State != Command::Running && command.State != Command::Cancelled) return;
  // A patient aboard stays aboard: only a finished treatment puts it down.
  if (command.State == Command::Cancelled || !patient || patient->IsDyingOrDead() || IsEnemy(*patient)) {
    finish();
    return;
  }
  // Countdowns stand still while the supplier is out of reach, and resume where they were.
  if (!IsNearLeader()) return;
  StopMovement();

  const std::int32_t kind = own.SupplyType;
  if (kind < UnitDesc::Refueller || kind > UnitDesc::Doctor) return;
  bool finished = false;
  std::wstring sound;
  // Every step divides by the rate or spends it: a supplier without a positive rate has nothing to
  // give, and ends the order rather than waiting for ever.
  if (!(own.SupplyingRate > 0.0f)) {
    if (PatientAboard) UnloadPassenger(target);
    PatientAboard = false;
    finish();
    return;
  }
  switch (kind) {
    case UnitDesc::Refueller: finished = SupplyFuelStep(*patient, sound); break;
    case UnitDesc::Repairer: finished = SupplyRepairStep(*patient, sound); break;
    case UnitDesc::Supplier: finished = SupplyAmmoStep(*patient, sound); break;
    // Just Doctor gets here, since the range check above has dropped other kinds. The patient is
    // treated as a passenger.
    default:
      if (!PatientAboard) {
        if (!Passengers.Contains(*patient)) {
          // The seat index is the passenger count, so it must be read before TakePassenger.
          patient->OnLoad(SeatTransform(PassengerSeats(), Passengers.Size()), *this);
          TakePassenger(target);
        }
        PatientAboard = true;
      }
      finished = SupplyHealthStep(*patient, sound);
      break;
  }
  if (!finished) return;
  // Steps clear the sound and set one when the supplier runs short. An empty sound therefore
  // selects the patient's own message for being full.
  if (sound.empty()) {
    const auto& full = DescOf(*patient).AcknowledgeSound;
    sound = kind == UnitDesc::Refueller ? full.FuelTankIsFull : kind == UnitDesc::Supplier ? full.AmmoIsFull : full.HealthIsFull;
  }
  PlaySound(sound);
  if (kind == UnitDesc::Doctor && PatientAboard) {
    UnloadPassenger(target);
    PatientAboard = false;
  }
  finish();
}

// Moves one rate of fuel per call. Like the other steps, it returns true when the treatment is
// over, whether the target is full or the supplier has run short.
bool Vehicle::SupplyFuelStep(Unit& target, std::wstring& sound) {
  sound.clear();
  const UnitDesc& own = DescOf(*this);
  if (!(target.GetFuel() < target.GetMaxFuel())) return true;
  const float rate = own.SupplyingRate;
  if (!(rate > 0.0f)) return true;
  // The supplier keeps its critical reserve: with a reserve of 20 and a rate of 5 it still gives
  // at 25, but stops at 24.
  if (static_cast<float>(own.CriticalSupplying) > GetFuel() - rate) {
    sound = own.AcknowledgeSound.RefuellerCriticalLevel;
    return true;
  }
  ConsumeFuel(rate);
  target.AddFuel(rate);
  return false;
}

bool Vehicle::SupplyRepairStep(Unit& target, std::wstring& sound) {
  sound.clear();
  const UnitDesc& own = DescOf(*this);
  const float full = target.GetMaxHealth();
  if (!(target.GetHealth() + HealthTolerance < full)) return true;
  const float rate = own.SupplyingRate;
  if (!(rate > 0.0f)) return true;
  const std::int32_t cost = DescOf(target).SupplyRepairCost;
  // Cost 10 at rate 2 gives 1 health every 5 calls; cost 0 gives 0 ticks, so the whole rate is
  // added on each call.
  const std::int32_t ticks = math::ToInt32(static_cast<float>(cost) / rate);
  const float amount = ticks > 0 ? 1.0f : rate;
  if (RepairRestart) {
    RepairCountdown = ticks;
    RepairRestart = false;
  }
  // The call that loads the countdown also counts: 5 ticks pay out on the fifth call, 0 ticks at
  // once.
  RepairCountdown = math::AddInt32(RepairCountdown, -1);
  if (RepairCountdown > 0) return false;
  const std::int32_t left = math::ClampToInt32(std::int64_t{GetAmmo2()} - cost);
  // Spending the last rounds is allowed; only a cost above what is left ends the repair.
  if (left < 0) {
    sound = own.AcknowledgeSound.OutOfAmmo;
    return true;
  }
  Armament.Ammo2 = left;
  target.SetHealth(std::min(target.GetHealth() + amount, full));
  RepairRestart = true;
  return false;
}

// Fills the first weapon before the second, unless the supplier's rounds could not pay for a full
// first load; then both advance in the same call.
bool Vehicle::SupplyAmmoStep(Unit& target, std::wstring& sound) {
  sound.clear();
  const UnitDesc& own = DescOf(*this);
  const UnitDesc& theirs = DescOf(target);
  const std::int32_t max1 = target.GetMaxAmmo1();
  const std::int32_t max2 = target.GetMaxAmmo2();
  if (target.GetAmmo1() >= max1 && target.GetAmmo2() >= max2) return true;
  const float rate = own.SupplyingRate;
  if (!(rate > 0.0f)) return true;

  // One weapon's step: its countdown runs down, then the cost is paid from the supplier's rounds.
  const auto step = [&](std::int32_t cost, std::int32_t max, std::int32_t& rounds, std::int32_t& countdown,
                        bool& restart) {
    const std::int32_t ticks = math::ToInt32(static_cast<float>(cost) / rate);
    const std::int32_t amount = ticks > 0 ? 1 : math::ToInt32(rate);
    if (restart) {
      countdown = ticks;
      restart = false;
    }
    countdown = math::AddInt32(countdown, -1);
    if (countdown > 0) return false;
    // Checked when the countdown has run out, not when it starts, so rounds spent meanwhile count.
    // The subtraction is 64-bit so that it cannot overflow.
    if (std::int64_t{GetAmmo()} - cost < 0) {
      sound = own.AcknowledgeSound.OutOfAmmo;
      return true;
    }
    ConsumeAmmo(cost);
    rounds = std::min(math::AddInt32(rounds, amount), max);
    restart = true;
    return false;
  };

  if (target.GetAmmo1() < max1) {
    const std::int32_t cost1 = theirs.SupplyAmmo1Cost;
    // Compares the price of a whole load, not of the missing rounds: cost 5 and maximum 40 make
    // 200, so 150 rounds open the second weapon at once and 250 hold it back.
    RearmSecondNow = static_cast<std::int64_t>(cost1) * max1 > GetAmmo();
    if (step(cost1, max1, target.Armament.Ammo1, Ammo1Countdown, Ammo1Restart)) return true;
  } else {
    RearmSecondNow = true;
  }
  if (target.GetAmmo2() < max2 && RearmSecondNow) {
    if (step(theirs.SupplyAmmo2Cost, max2, target.Armament.Ammo2, Ammo2Countdown, Ammo2Restart)) return true;
  }
  return false;
}

// Has no countdown: each call turns one rate of the supplier's second ammo into health.
bool Vehicle::SupplyHealthStep(Unit& target, std::wstring& sound) {
  sound.clear();
  const UnitDesc& own = DescOf(*this);
  const float full = target.GetMaxHealth();
  if (!(target.GetHealth() < full)) return true;
  const float rate = own.SupplyingRate;
  if (!(rate > 0.0f)) return true;
  const std::int32_t left = math::ClampToInt32(std::int64_t{GetAmmo2()} - math::ToInt32(rate));
  // Unlike repairing, healing never spends the last round: at rate 5, 6 rounds heal and leave 1,
  // while 5 rounds end the treatment.
  if (left <= 0) {
    sound = own.AcknowledgeSound.OutOfAmmo;
    return true;
  }
  Armament.Ammo2 = left;
  target.SetHealth(std::min(target.GetHealth() + rate, full));
  return false;
}

}  // namespace objects
