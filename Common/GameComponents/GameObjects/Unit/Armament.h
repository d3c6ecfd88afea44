#pragma once
// A unit's weapons at run time: one record per turret and per gun of the armament descriptor, and the
// two ammunition counters. The unit builds it at set-up (Unit::InitArmament); the gun code aims,
// fires and reloads through it.
#include <cstdint>
#include <vector>

#include "Foundation/math/Vector.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"

namespace objects {

class ArmamentDesc;

struct TurretState {
  math::vec3 BasePosition;  // model space; the box centre for a turret without a base locator
  std::uint8_t AtRest = 0;  // returning to rest
  std::uint8_t Busy = 0;    // a gun has claimed it for aiming
  std::uint8_t TurnSoundPlaying = 0;
  float PreviousAngle = 0.0f;  // at the last ApplyChanges
  float Angle = 0.0f;          // radians about +Y
};

// What of a gun moves during a tick: the live half is written, the saved half is the copy taken at
// ApplyChanges and drawn from.
struct GunMotion {
  std::int32_t State = 0;
  float RecoilVelocity = 0.0f;
  float RecoilOffset = 0.0f;
  float Elevation = 0.0f;  // radians about the stock's +Z
  std::uint8_t Recoiled = 0;
  std::uint8_t DelayPending = 0;
  std::int32_t FireType = 0;  // 0 direct, 1 ballistic, 2 zenith, 3 bombardment
};

// An instant shot's hit on its way: it lands when its delay has run out.
struct PendingHit {
  std::int32_t Delay = 0;
  math::vec3 Point;
  float Distance = 0.0f;
  GameObjectPtr Object;  // null for the terrain
  std::int32_t Part = -1;
  std::int32_t Code = 0;  // the impact code of the explosion
};

struct GunState {
  std::int32_t ShotDelay = 0;
  std::int32_t DelayTimer = 0;
  std::int32_t ReverseDelay = 0;
  std::int32_t FlightDelay = 0;
  math::vec3 LatchedAim;
  std::uint8_t AimLatched = 0;
  std::uint8_t HitPending = 0;
  std::uint8_t BurstDone = 0;
  std::uint8_t Indirect = 0;
  std::uint8_t Ready = 1;
  std::uint8_t Active = 0;
  std::uint8_t ReloadStarted = 0;
  std::uint8_t HumanSecondary = 0;
  float BaseAngle = 0.0f;
  math::vec3 TargetPoint;
  math::vec3 TargetInUnit;
  GameObjectPtr Target;  // the null game object when firing at a point
  math::vec3 TargetOffset;
  std::int32_t ReloadCountdown = 0;
  std::int32_t ShotsLeft = 0;
  std::int32_t BurstSize = 0;
  float RestElevation = 0.0f;
  std::int32_t ParticleIndex = 0;
  std::uint8_t TurretAim = 0;
  // The stock stands at the angle its stock state moves it to.
  std::uint8_t StockReached = 0;
  GunMotion Saved;
  GunMotion Live;
  // The hits of instant shots still travelling, in firing order.
  std::vector<PendingHit> InFlight;
};

struct ArmamentState {
  std::vector<GunState> Guns;
  std::vector<TurretState> Turrets;
  const ArmamentDesc* Desc = nullptr;  // the unit's descriptor holds it
  std::uint8_t TurretsMoved = 0;
  std::int32_t Ammo1 = 0;
  std::int32_t Ammo2 = 0;
};

}  // namespace objects
