// The geometry of a unit's guns: which points a gun reaches, the aim points refreshed every tick, the
// gun an attack on an object takes by the priority table, turret sectors against turning the whole
// unit, and the automatic bursts at enemy infantry.
#include <cmath>

#include "Descs/objects/UnitDesc.h"
#include "Foundation/math/Integer.h"
#include "Foundation/math/Transcendental.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GameObjects/Unit/UnitGeometry.h"
#include "GameComponents/ObjectManager/Player.h"

namespace objects {

namespace {

// Null stands for no such gun, and callers test for it. The index has to fit both lists, since the
// gun states and the descriptor's guns are separate vectors.
const ArmamentDesc::GunDescriptor* GunDescOf(const ArmamentState& armament, std::int32_t gun) {
  if (!armament.Desc || gun < 0 || static_cast<std::size_t>(gun) >= armament.Guns.size() ||
      static_cast<std::size_t>(gun) >= armament.Desc->GunDescs.size()) {
    return nullptr;
  }
  return &armament.Desc->GunDescs[static_cast<std::size_t>(gun)];
}

}  // namespace

// The reference lets a caller spend rounds as well as count them. Only the value 1 selects Ammo2;
// any other value means Ammo1.
std::int32_t& Unit::AmmoCounter(std::int32_t useAmmo) { return useAmmo == 1 ? Armament.Ammo2 : Armament.Ammo1; }

// TargetOffset is kept in the target's own space, so the aim point moves and turns with the
// target. Without a real target it is a fixed point in the world.
math::vec3 Unit::AimPointOf(const GunState& gun) const {
  if (IsRealObject(gun.Target)) return math::Transform(gun.TargetOffset, gun.Target->CurrentState().Matrix);
  return gun.TargetPoint;
}

math::vec3 Unit::GunOrigin(std::int32_t gun) const {
  const std::int32_t locator = GetGunLocatorId(gun);
  math::vec3 origin;
  if (model_.IsValid() && model_.IsValidLocator(locator)) model_.GetLocatorPosition(origin, locator);
  return math::Transform(origin, CurrentState().Matrix);
}

void Unit::FireBurstRound(std::int32_t gun, const math::vec3& aim) {
  if (!Armament.Desc || gun < 0 || static_cast<std::size_t>(gun) >= Armament.Guns.size()) return;
  GunState& state = Armament.Guns[static_cast<std::size_t>(gun)];
  const ArmamentDesc::GunDescriptor& desc = Armament.Desc->GunDescs[static_cast<std::size_t>(gun)];
  // The index wraps before use, not after the increment. With three particles the rounds take 0, 1
  // and 2, the index rests at 3, and the next round sets it back to 0.
  if (state.ParticleIndex == static_cast<std::int32_t>(desc.Particles.size())) state.ParticleIndex = 0;
  FireShot(state, gun, state.ParticleIndex);
  ++state.ParticleIndex;
  const math::vec3 origin = GunOrigin(gun);
  FireInstantShot(gun, origin, ScatterAround(origin, aim, desc.Accuracy), false);
}

// Falls in a straight line from 1 without experience to the coefficient at MaxExperience. Half the
// experience and a coefficient of 0.6 give 1 - 0.5 * 0.4 = 0.8.
float Unit::ExperienceFactor(float coefficient) const {
  return 1.0f - (GetExperience() / MaxExperience) * (1.0f - coefficient);
}

// Only the near limit counts here; the maximum radius plays no part. Inside the dead zones only a
// gun with CanFireZenith still reaches the point.
bool Unit::CanGunTargetPoint(const math::vec3& point, std::int32_t gun) const {
  const ArmamentDesc::GunDescriptor* desc = GunDescOf(Armament, gun);
  if (!desc) return false;
  math::vec3 origin;
  if (desc->TurretNumber >= 0 && static_cast<std::size_t>(desc->TurretNumber) < Armament.Turrets.size()) {
    origin = Armament.Turrets[static_cast<std::size_t>(desc->TurretNumber)].BasePosition;
  } else {
    const std::int32_t locator = GetGunLocatorId(gun);
    if (model_.IsValid() && model_.IsValidLocator(locator)) model_.GetLocatorPosition(origin, locator);
  }
  // Turret bases and locators are given in unit space, so the point is brought there before
  // measuring.
  const float d = math::Distance(math::Transform(point, CurrentState().Inverse), origin);
  if ((desc->CanFireBallistic && d > desc->BallisticDeadZone + math::Epsilon) ||
      (desc->CanFireDirect && d > desc->DirectDeadZone + math::Epsilon)) {
    return true;
  }
  return desc->CanFireZenith;
}

void Unit::UpdateTargets() {
  map::GameMap& map = map::GameMap::Instance();
  for (std::size_t i = 0; i < Armament.Guns.size(); ++i) {
    GunState& gun = Armament.Guns[i];
    // A burst with shots left keeps its target even when that target dies or leaves the map.
    // Ending an attack also ends this pass, so the guns after it are not refreshed in this call.
    if (gun.ShotsLeft < 1 && IsRealObject(gun.Target) &&
        (gun.Target->IsDyingOrDead() || !map.IsInsideMap(gun.Target->CurrentState().GetPosition()))) {
      EndGunAttack(gun, static_cast<std::int32_t>(i));
      return;
    }
    gun.TargetInUnit = math::Transform(AimPointOf(gun), CurrentState().Inverse);
  }
}

// The target's type picks the row and the gun index the column. The result is -1 only when there
// is no descriptor or no usable row.
std::int32_t Unit::ChooseGun(const GameObject& target) const {
  const GameObjectDescPtr& targetDesc = target.GetDesc();
  if (!Armament.Desc || !targetDesc) return -1;
  const int type = targetDesc->TargetType;
  const std::vector<std::vector<float>>& table = Armament.Desc->PriorityTable;
  if (type < 0 || type >= static_cast<int>(ArmamentDesc::PriorityRows) || static_cast<std::size_t>(type) >= table.size()) {
    return -1;
  }
  const std::vector<float>& row = table[static_cast<std::size_t>(type)];
  if (row.empty()) return -1;
  std::int32_t best = -1;
  float bestWeight = 0.0f;
  for (std::size_t i = 0; i < row.size(); ++i) {
    float weight = row[i];
    const ArmamentDesc::GunDescriptor* gun = GunDescOf(Armament, static_cast<std::int32_t>(i));
    bool usable = gun && (gun->CanFireDirect || gun->CanFireBallistic) && !TurretAiming;
    if (usable) {
      std::int32_t needed = gun->BurstShots;
      // Half the dispersion is added in whole numbers: a burst of 5 with dispersion 3 needs 5 + 1
      // = 6 shots, and at an AmmoAmount of 2 that is 12 rounds.
      if (gun->BurstShots > 1 && gun->BurstDispersion > 0) needed += gun->BurstDispersion / 2;
      const std::int32_t held = gun->UseAmmo == 1 ? Armament.Ammo2 : Armament.Ammo1;
      usable = held >= needed * gun->AmmoAmount;
    }
    if (usable && gun->TurretNumber >= 0 && static_cast<std::size_t>(gun->TurretNumber) < Armament.Turrets.size()) {
      usable = !Armament.Turrets[static_cast<std::size_t>(gun->TurretNumber)].Busy;
    }
    if (!usable) weight = 0.0f;
    // The first column is taken whatever its weight, so the result is 0 when no gun is usable. On
    // equal weights the lower index stays.
    if (best < 0 || weight > bestWeight) {
      best = static_cast<std::int32_t>(i);
      bestWeight = weight;
    }
  }
  return best;
}

// Tries the turret first and falls back to turning the whole unit when the gun has no turret or
// the point lies outside its sector. Success marks the turret busy and sets TurretAiming, and
// ChooseGun then gives its guns no weight.
bool Unit::AimTurret(std::int32_t gun, const math::vec3& point, math::vec3& out) {
  if (flags_ & flags::Aerial) return false;
  const ArmamentDesc::GunDescriptor* desc = GunDescOf(Armament, gun);
  if (!desc) return false;
  const std::int32_t turretIndex = desc->TurretNumber;
  if (turretIndex >= 0 && static_cast<std::size_t>(turretIndex) < Armament.Turrets.size()) {
    TurretState& turret = Armament.Turrets[static_cast<std::size_t>(turretIndex)];
    const ArmamentDesc::TurretDescriptor& turretDesc = Armament.Desc->TurretDescs[static_cast<std::size_t>(turretIndex)];
    GunState& state = Armament.Guns[static_cast<std::size_t>(gun)];
    const math::vec3 local = math::Transform(point, CurrentState().Inverse);
    const math::vec2 dir = math::Normalize2(math::vec2(local.x - turret.BasePosition.x, local.z - turret.BasePosition.z));
    const float c = math::AngleBetween2D(math::vec2(1.0f, 0.0f), dir);
    float e = c + state.BaseAngle;
    if (e > math::Pi) e = state.BaseAngle - c;
    // Positive angles are held against the left limit, negative ones against the right. With
    // limits of 1.0 left and 0.5 right, 0.8 and -0.4 pass, while -0.6 goes on to AimHull.
    if ((e >= 0.0f || std::fabs(e) <= turretDesc.TurnRightAngle) && e <= turretDesc.TurnLeftAngle) {
      state.TurretAim = 1;
      turret.Busy = 1;
      TurretAiming = 1;
      out = point;
      return true;
    }
  }
  return AimHull(gun, point, out);
}

// A gun that does not look straight ahead needs the hull turned past the target, so the point is
// rotated about the unit by the gun's own angle. The result says whether the unit can turn; for a
// valid gun the point is written either way.
bool Unit::AimHull(std::int32_t gun, const math::vec3& point, math::vec3& out) {
  if (gun < 0 || static_cast<std::size_t>(gun) >= Armament.Guns.size()) return false;
  Armament.Guns[static_cast<std::size_t>(gun)].TurretAim = 0;
  float a = 0.0f;
  const std::int32_t locator = GetGunLocatorId(gun);
  if (model_.IsValid() && model_.IsValidLocator(locator)) {
    math::vec3 direction;
    model_.GetLocatorDirection(direction, locator);
    a = HorizontalAngle(direction);
  }
  if (std::fabs(a) <= math::Epsilon || (flags_ & flags::Soldier)) {
    out = point;
  } else {
    out = RotateAboutY(point, CurrentState().GetPosition(), a);
  }
  return CanTurn();
}

void Unit::AutoBurstFire() {
  if (SuppressCountdown < 0 && Armament.Desc) {
    // The countdown also drops at the end of this same call, so a draw of 50 brings the next scan
    // 51 calls later and a draw of 59 brings it 60 calls later.
    SuppressCountdown = 50 + random_.Next() % 10;
    for (std::size_t i = 0; i < Armament.Guns.size() && i < Armament.Desc->GunDescs.size(); ++i) {
      const ArmamentDesc::GunDescriptor& desc = Armament.Desc->GunDescs[i];
      GunState& gun = Armament.Guns[i];
      if (!CanFire() || desc.BurstShots <= 1) continue;
      // A gun busy with an attack keeps it: only a gun at rest, recoiling or turning back takes a
      // burst of its own.
      const std::int32_t state = gun.Live.State;
      if (state != GS_Idle && state != GS_Recoil && state != GS_Reverse) continue;
      // A burst of 5 with dispersion 3 fires 5 to 7 shots. The number is drawn before the target
      // search, so the generator advances even when no enemy is found.
      const std::int32_t shots = desc.BurstShots + (desc.BurstDispersion >= 1 ? random_.Next() % desc.BurstDispersion : 0);
      // Too little ammunition ends the whole scan, not just this gun's turn.
      if (AmmoCounter(desc.UseAmmo) < math::MultiplyInt32(shots, desc.AmmoAmount)) break;
      math::vec3 position;
      if (!FindBurstTarget(static_cast<std::int32_t>(i), position)) continue;
      gun.TargetPoint = position;
      gun.Live.State = GS_Ready;
      gun.Indirect = 0;
      gun.BurstDone = 0;
      gun.ShotsLeft = gun.BurstSize = shots;
      gun.ReloadStarted = 0;
      TriesLeft = Armament.Desc->NumberOfTries;
      FireState |= AttackRunning;
    }
  }
  --SuppressCountdown;
}

// Takes the first seen enemy soldier that fits, not the nearest, so the order of SeenEnemies
// decides.
bool Unit::FindBurstTarget(std::int32_t gun, math::vec3& position) const {
  const ArmamentDesc::GunDescriptor* desc = GunDescOf(Armament, gun);
  const PlayerPtr owner = GetOwnerPlayer();
  if (!desc || !owner) return false;
  const math::vec3 g = GunOrigin(gun);
  math::vec3 direction = math::AxisX;
  const std::int32_t locator = GetGunLocatorId(gun);
  if (model_.IsValid() && model_.IsValidLocator(locator)) model_.GetLocatorDirection(direction, locator);
  direction = math::TransformNormal(direction, CurrentState().Matrix);
  // The sector's edges counter-clockwise from +X towards +Z: the left edge lies towards +Z of a gun
  // that looks along +X.
  const float a = math::Atan2(direction.z, direction.x);
  const float left = a + desc->LeftFiringSector;
  const float right = a - desc->RightFiringSector;
  // Each normal points from its edge into the sector, so a point inside has two positive products.
  // For a gun along +X with 0.5 on both sides, the offset (10, 0, 2) gives about 3.0 and 6.5 and
  // passes; (10, 0, 8) gives about -2.2 on the left and fails. Two half planes describe the sector
  // only while both angles together stay within half a turn.
  const math::vec3 leftNormal(math::Sin(left), 0.0f, -math::Cos(left));
  const math::vec3 rightNormal(-math::Sin(right), 0.0f, math::Cos(right));
  for (const GameObjectPtr& enemy : owner->SeenEnemies) {
    if (!enemy || enemy.get() == this || enemy->IsDyingOrDead() || !(enemy->GetFlags() & flags::Soldier) ||
        IsAlly(*enemy)) {
      continue;
    }
    const math::vec3 at = enemy->CurrentState().GetPosition();
    const float d = math::Distance(g, at);
    if (!(desc->DirectDeadZone + math::Epsilon < d && d < desc->DirectMaxRadius - math::Epsilon)) continue;
    const math::vec3 offset = at - g;
    if (math::Dot(offset, leftNormal) > 0.0f && math::Dot(offset, rightNormal) > 0.0f) {
      position = at;
      return true;
    }
  }
  return false;
}

}  // namespace objects
