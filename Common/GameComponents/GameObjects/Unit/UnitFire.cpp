// Firing: the three attack orders, the per-gun state machine (stock, aim, pre-burst delay, bursts,
// recoil, reload, return to rest), shells and instant shots with their dispersion and travel delay,
// impact explosions, ammunition and the acknowledgement sounds. Every random draw comes from the
// unit's own generator, so every peer fires the same shots.
#include <algorithm>
#include <cmath>
#include <exception>

#include "Descs/objects/UnitDesc.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/math/Integer.h"
#include "Foundation/math/Transcendental.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/EffectObject/Detonation.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/ShellObject/ShellObject.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GameObjects/Unit/UnitGeometry.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Particles/ParticleSystemPool.h"
#include "Scripts/ScriptGlobals.h"

namespace objects {

namespace {

// Leaf ids of what a gun makes.
constexpr int DetonationLeaf = 6;
// Impact codes of a detonation: a burst in the air, and a hit on an object.
constexpr std::int32_t AirBurstCode = 12;
constexpr std::int32_t ObjectHitCode = 14;
// Ticks a hull-mounted gun has to come to bear.
constexpr std::int32_t AimTicks = 100;
// The turret error zenith fire accepts beyond one step (pi / 20).
constexpr float ZenithTolerance = -0.15707964f;

// The function-local static gives the returned reference something lasting to point at when a unit
// has no descriptor, so callers may hold the reference without a null test.
const struct UnitDesc::AcknowledgeSound& AcknowledgesOf(const Unit& unit) {
  static const struct UnitDesc::AcknowledgeSound none;
  const UnitDesc* desc = unit.GetUnitDesc();
  return desc ? desc->AcknowledgeSound : none;
}

// The placement of a new object at a world matrix.
Transformation PlacementOf(const math::mat4x4& world) {
  // The new placement is rebuilt from the surface normal, the yaw and the translation, so nothing
  // else that the matrix holds is carried over to the new object.
  Transformation placement;
  math::vec3 normal;
  float yaw = 0.0f;
  DeriveNormalAndYaw(world, normal, yaw);
  placement.Set(normal, yaw, world.GetTranslation());
  return placement;
}

Transformation PlacementAt(const math::vec3& point) {
  Transformation placement;
  placement.SetTranslation(point);
  return placement;
}

// A command that is under way; one still waiting in the list is left for its own turn.
bool IsUnderWay(const GameObjectCommand& command) {
  // Cancelled counts as under way too: EndGunAttack then closes a cancelled order as Done instead
  // of leaving it at the front of the list.
  return command.State == GameObjectCommand::Running || command.State == GameObjectCommand::Cancelled;
}

}  // namespace

// ---- Helpers ------------------------------------------------------------------------------------

void Unit::PlayAcknowledge(const std::wstring& sound) {
  // HumanAttack is set by an attack order on its first run, so the sounds of a later failure still
  // follow the order that caused it, and the unit's own attacks stay silent.
  if (HumanAttack) PlaySound(sound);
}

// The script may drop the last outside reference to this unit or close its state. The local
// pointer keeps the unit alive through the call, and IsOpen is asked again before the stack is put
// back to its old height, which also removes a global that is not a function.
void Unit::CallScriptFunction(const char* function) {
  if (!HasScript() || !scriptState_.IsOpen()) return;
  const GameObjectPtr keep(this);
  const int top = scriptState_.GetTop();
  scripts::GetGlobalGuarded(scriptState_, function);
  if (scriptState_.IsFunction(-1)) scriptState_.Call(0, 0, function);
  if (scriptState_.IsOpen()) scriptState_.SetTop(top);
}

// The result lies within a ball around the aim whose radius grows with the distance: at 100 units
// with an accuracy of 0.02 and a factor of 1 it is at most 2. The three draws, radius first and
// then the two angles, must keep their number and order, or peers would draw different values from
// here on.
math::vec3 Unit::ScatterAround(const math::vec3& origin, const math::vec3& aim, float accuracy) {
  const float spread = ExperienceFactor(Armament.Desc->DispersionDecCoef) * math::Distance(origin, aim) * accuracy;
  const float r = spread * static_cast<float>(random_.Next()) / math::RandomMax;
  const float a = (2.0f * static_cast<float>(random_.Next()) / math::RandomMax - 1.0f) * math::Pi;
  const float b = (2.0f * static_cast<float>(random_.Next()) / math::RandomMax - 1.0f) * math::Pi;
  const float cb = math::Cos(b);
  return aim + math::vec3(r * cb * math::Cos(a), r * cb * math::Sin(a), r * math::Sin(b));
}

// ---- The tick -----------------------------------------------------------------------------------

void Unit::UpdateGuns() {
  // Orders run before the guns are stepped, so a gun state set by an order is already worked on in
  // the same tick.
  if (RunFrontCommand(*this, AttackCommands)) SetFlags(flags::Changed);
  // The order learns of the cancel through its own state the next time it runs. The guns are not
  // stepped in this tick.
  if (FireCancelRequested && (FireState & AttackRunning)) {
    if (!AttackCommands.empty()) AttackCommands.front()->State = GameObjectCommand::Cancelled;
    return;
  }
  if (Armament.Guns.empty() || !Armament.Desc) return;
  const bool soldier = (flags_ & flags::Soldier) != 0;
  if (!soldier && FiringBehaviour == 2) AutoBurstFire();
  // The state machine moves first, and the loop below reacts to the state it has just reached. A
  // gun that goes from GS_Ready to GS_Fire here can therefore have its pre-burst delay armed in
  // the same tick.
  StepArmament(AimingWholeUnitState == 2);
  // One countdown serves the whole unit, not a single gun. Set to 100 by StartAttack, it reaches 0
  // on the hundredth decrement, and the test for guns without a turret below then applies.
  --AimTimeout;

  const bool aerial = (flags_ & flags::Aerial) != 0;
  const UnitState& next = NextUnitState();
  // Ground and water units must neither drive nor turn while they fire. Absolute values are taken
  // so that reversing and turning either way both count as motion; aerial units are exempt.
  const bool still = aerial || (std::fabs(next.Speed) <= math::Epsilon && std::fabs(next.TurnRate) <= math::Epsilon);
  const std::size_t count = std::min(Armament.Guns.size(), Armament.Desc->GunDescs.size());
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t index = static_cast<std::int32_t>(i);
    GunState& gun = Armament.Guns[i];
    const ArmamentDesc::GunDescriptor& desc = Armament.Desc->GunDescs[i];
    // The pointer stays null for a hull-mounted gun and for a turret number out of range; the
    // branches below take null to mean that there is no turret. TurretDescs is read with the same
    // number, so it must be at least as long as Turrets.
    TurretState* turret = nullptr;
    const std::wstring* turnSound = nullptr;
    if (desc.TurretNumber >= 0 && static_cast<std::size_t>(desc.TurretNumber) < Armament.Turrets.size()) {
      turret = &Armament.Turrets[static_cast<std::size_t>(desc.TurretNumber)];
      turnSound = &Armament.Desc->TurretDescs[static_cast<std::size_t>(desc.TurretNumber)].TurnTurretSound;
    }

    // Flight times are counted down before this tick's shots are traced. A hit recorded further
    // down with a delay of 3 therefore lands three ticks later, and one with a delay of 0 lands in
    // this same pass.
    --gun.FlightDelay;
    for (PendingHit& hit : gun.InFlight) --hit.Delay;
    if (soldier && (gun.Live.State == GS_Ready || gun.Live.State == GS_Aim) && IsAnimationFinished()) {
      if (MoveFlags & EngineRunning) {
        PlayAimOnMoveAnimation(gun.Active != 0);
      } else {
        PlayAimAnimation(gun.Active != 0);
      }
    }
    if (gun.Live.State == GS_Ready && turret && turret->TurnSoundPlaying) {
      StopSound(*turnSound);
      turret->TurnSoundPlaying = 0;
    }
    // The order of the tests matters: PreBurstDelayPassed also arms the delay, and it stands
    // before the test for standing still, so the delay already runs while the unit comes to a
    // halt. BurstDone keeps a finished burst from firing again before the gun leaves GS_Fire.
    if (gun.Live.State == GS_Fire && PreBurstDelayPassed(gun, index) && still && !gun.BurstDone && IsAnimationFinished()) {
      // FireStep returns true when the burst is over, and the halt that StartAttack asked for with
      // SuspendOnce is lifted here.
      if (FireStep(gun, index)) ResumeOnce();
    }
    // The limit is not confined to the aiming states: it holds for a turretless gun of a
    // non-aerial unit in any state but GS_Idle.
    if (!aerial && gun.Active && !turret && AimTimeout < 1 && gun.Live.State != GS_Idle) {
      gun.Live.State = GS_Idle;
      ResumeOnce();
      // The gun did not come to bear in time: its attack is over, or it would stay running for ever.
      if (FireState & AttackRunning) EndGunAttack(gun, index);
      // EndGunAttack may have chosen GS_Reverse if the descriptor names a turret number that has
      // no turret. There is nothing to turn back, so the gun is put to rest again.
      gun.Live.State = GS_Idle;
    }
    // ShotStep raises this mark for a direct shot earlier in the same pass, and the line is traced
    // here once per shot. Indirect shots leave it down because FireShot has already launched a
    // shell.
    if (gun.HitPending) {
      gun.HitPending = 0;
      TraceShot(gun, index);
    }
    // This runs whatever state the gun is in, so shots that are still travelling land even after
    // the attack that fired them has ended.
    LandHits(gun, index);
    const std::int32_t state = gun.Live.State;
    // The stock states must stay consecutive and in the order of the fire types, since the type is
    // the state's distance from GS_StockDirect, which itself gives 0. StepArmament writes the
    // matching type once the angle is reached.
    if ((state == GS_StockDirect || state == GS_StockBallistic || state == GS_StockZenith) &&
        gun.Live.FireType == state - GS_StockDirect && gun.StockReached) {
      StockToTarget(gun, index);
    }
    if (gun.Live.State == GS_Recoil) {
      RecoilStep(gun, index);
      // Ready comes from StepArmament one step after RecoilStep reports the barrel home.
      // ReloadStarted makes this run once per attack. The reload is the descriptor's time scaled
      // by experience: 80 ticks with a factor of 0.5 make 40.
      if (!gun.ReloadStarted && gun.Ready) {
        if (flags_ & flags::Logged) debug::LogFormat(common::format(L"Unit %d, gun %d is recoiled") % id_ % index);
        gun.ReloadCountdown = math::ToInt32(ExperienceFactor(Armament.Desc->BurstReloadDecCoef) *
                                                        static_cast<float>(desc.BurstReloadTime));
        // Ready must already be set here: ResetGunState takes an active gun out of GS_Recoil only
        // when it is.
        EndGunAttack(gun, index);
        gun.ReloadStarted = 1;
      }
    }
    // AtRest is 1 while StepArmament turns the turret back and 0 once it has reached the zero
    // angle, so the turning sound starts with the movement and not during the wait before it.
    if (gun.Live.State == GS_Reverse && turret && turret->AtRest && !turret->TurnSoundPlaying) {
      PlaySound(*turnSound);
      turret->TurnSoundPlaying = 1;
    }
    if (gun.Live.State == GS_Idle) {
      if (soldier) PlayGunIdleAnimation(gun.Active != 0);
      if (turret && turret->TurnSoundPlaying) {
        StopSound(*turnSound);
        turret->TurnSoundPlaying = 0;
      }
    }
  }
}

// Advances the timers and makes at most one state change per gun and tick. New angles are written
// to Live and to the turret's Angle but computed from Saved and PreviousAngle, so the values a
// step starts from are kept apart from its results.
void Unit::StepArmament(bool aligned) {
  const std::size_t count = std::min(Armament.Guns.size(), Armament.Desc->GunDescs.size());
  for (std::size_t i = 0; i < count; ++i) {
    GunState& gun = Armament.Guns[i];
    const ArmamentDesc::GunDescriptor& desc = Armament.Desc->GunDescs[i];
    // The counters may start at any value data give (a delay of INT_MIN ticks): they stop at the end
    // of the range.
    gun.DelayTimer = math::AddInt32(gun.DelayTimer, -1);
    // Read before the countdown is lowered: a gun at 1 is still reloading in this step and counts
    // as reloaded in the next.
    const bool reloaded = gun.ReloadCountdown < 1;
    gun.ReloadCountdown = math::AddInt32(gun.ReloadCountdown, -1);
    gun.ReverseDelay = math::AddInt32(gun.ReverseDelay, -1);
    GunMotion& live = gun.Live;
    switch (live.State) {
      case GS_Ready:
        // An active gun that is still reloading goes back to GS_Aim, which returns it to GS_Ready
        // while the aim holds. It moves between the two until the reload is over, and then fires.
        live.State = !gun.Active || reloaded ? GS_Fire : GS_Aim;
        break;
      case GS_StockDirect:
      case GS_StockBallistic:
      case GS_StockZenith: {
        const float angle = live.State == GS_StockDirect      ? desc.StockDirectAngle
                            : live.State == GS_StockBallistic ? desc.StockBallisticAngle
                                                              : desc.StockZenithAngle;
        const float from = gun.Saved.Elevation;
        const float difference = angle - from;
        // A gun without a stock frame has nothing to raise: it takes the angle at once.
        const bool noStock = i >= StockFrameIds.size() || StockFrameIds[i] < 0;
        // Within one step of the goal the angle is set exactly, so it cannot swing around the
        // goal. From 0 to 0.25 at a speed of 0.1 it takes 0.1, 0.2 and then 0.25.
        gun.StockReached = noStock || std::fabs(difference) < desc.StockRotationSpeed + math::Epsilon;
        if (gun.StockReached) {
          live.Elevation = angle;
          live.FireType = live.State - GS_StockDirect;
        } else {
          live.Elevation = from + (difference > 0.0f ? desc.StockRotationSpeed : -desc.StockRotationSpeed);
        }
        break;
      }
      case GS_Bombardment:
        live.FireType = Bombardment;
        break;
      case GS_Aim:
        // A gun with its own turret aim turns by itself and decides in TurnTurret when it is
        // ready. Other guns wait until the whole unit has been brought to face the target, which
        // the caller passes in as aligned.
        if (gun.TurretAim) {
          TurnTurret(gun, static_cast<std::int32_t>(i));
        } else if (aligned) {
          live.State = GS_Ready;
        }
        break;
      case GS_OutOfSector:
        live.State = GS_Idle;
        break;
      case GS_Recoil:
        if (live.Recoiled) gun.Ready = 1;
        break;
      case GS_Reverse: {
        // Turning back is done for gun 0 alone, and after the wait that ResetGunState set. Other
        // guns stay in this state until something else changes it.
        if (i != 0 || gun.ReverseDelay >= 1) break;
        if (desc.TurretNumber < 0 || static_cast<std::size_t>(desc.TurretNumber) >= Armament.Turrets.size()) {
          live.State = GS_Idle;
          break;
        }
        TurretState& turret = Armament.Turrets[static_cast<std::size_t>(desc.TurretNumber)];
        const float speed = Armament.Desc->TurretDescs[static_cast<std::size_t>(desc.TurretNumber)].RotationSpeed;
        turret.AtRest = 1;
        const float from = turret.PreviousAngle;
        // The last step lands exactly on zero. From 0.5 at a speed of 0.2 the turret goes to 0.3,
        // 0.1 and 0, and the gun becomes idle.
        if (std::fabs(from) < speed + math::Epsilon) {
          turret.Angle = 0.0f;
          turret.AtRest = 0;
          live.State = GS_Idle;
        } else {
          turret.Angle = from > 0.0f ? from - speed : from + speed;
        }
        break;
      }
      case GS_Fire:
        // DelayPending holds the gun in GS_Fire through the pre-burst delay and the burst;
        // FireStep clears it with the last shot, and ResetGunState does so when an active gun is
        // stopped early.
        if (!live.DelayPending) {
          Armament.TurretsMoved = 0;
          live.RecoilVelocity = -desc.RecoilSpeed;
          live.RecoilOffset = 0.0f;
          live.State = GS_Recoil;
          // RecoilStep runs later in the same tick and reads its start values from Saved. Without
          // this copy its first step would use the offset and velocity from before the recoil
          // began.
          gun.Saved = live;
        }
        break;
      default:
        break;
    }
  }
}

// Works on bearings in the unit's own horizontal plane, measured from the x axis and shifted by
// the gun's BaseAngle. The turret moves by one step per tick until the remaining error fits into a
// single step.
void Unit::TurnTurret(GunState& gun, std::int32_t index) {
  const ArmamentDesc::GunDescriptor& desc = Armament.Desc->GunDescs[static_cast<std::size_t>(index)];
  if (desc.TurretNumber < 0 || static_cast<std::size_t>(desc.TurretNumber) >= Armament.Turrets.size()) {
    gun.Live.State = GS_OutOfSector;
    return;
  }
  TurretState& turret = Armament.Turrets[static_cast<std::size_t>(desc.TurretNumber)];
  const ArmamentDesc::TurretDescriptor& turretDesc = Armament.Desc->TurretDescs[static_cast<std::size_t>(desc.TurretNumber)];
  const math::vec2 dir = math::Normalize2(
      math::vec2(gun.TargetInUnit.x - turret.BasePosition.x, gun.TargetInUnit.z - turret.BasePosition.z));
  const float c = math::AngleBetween2D(math::vec2(1.0f, 0.0f), dir);
  float required = c + gun.BaseAngle;
  if (required > math::Pi) required = c - gun.BaseAngle;
  // A target outside the sector is given up, not waited for: StepArmament turns GS_OutOfSector
  // into GS_Idle on its next step.
  if (std::fabs(required) > turretDesc.TurnLeftAngle || std::fabs(required) > turretDesc.TurnRightAngle) {
    gun.Live.State = GS_OutOfSector;
    return;
  }
  const float previous = turret.PreviousAngle;
  const float tolerance = gun.Live.FireType == ZenithFire ? ZenithTolerance : math::Epsilon;
  const float error = std::fabs(required - previous);
  // The tolerance is added to the error, so the negative zenith value widens what is accepted.
  // With a speed of 0.05 and an error of 0.2, zenith fire compares 0.043 with 0.05 and is ready,
  // while other fire has to go on turning.
  if (error + tolerance < turretDesc.RotationSpeed) {
    turret.Angle = required;
    gun.Live.State = GS_Ready;
    Armament.TurretsMoved = 1;
    return;
  }
  float direction = required > previous ? 1.0f : -1.0f;
  // The shorter way round.
  if (!(error + math::Epsilon < math::Pi)) direction = -direction;
  turret.Angle = NormalizeAngle(previous + direction * turretDesc.RotationSpeed);
}

void Unit::StockToTarget(GunState& gun, std::int32_t index) {
  // Turret angles are relative to the hull, so the aim point is taken into the unit's own space
  // before TurnTurret uses it.
  gun.TargetInUnit = math::Transform(AimPointOf(gun), CurrentState().Inverse);
  const ArmamentDesc::GunDescriptor& desc = Armament.Desc->GunDescs[static_cast<std::size_t>(index)];
  if (desc.TurretNumber >= 0 && static_cast<std::size_t>(desc.TurretNumber) < Armament.Turrets.size()) {
    TurretState& turret = Armament.Turrets[static_cast<std::size_t>(desc.TurretNumber)];
    if (!turret.TurnSoundPlaying) {
      PlaySound(Armament.Desc->TurretDescs[static_cast<std::size_t>(desc.TurretNumber)].TurnTurretSound);
      turret.TurnSoundPlaying = 1;
    }
  }
  // Left set from the last burst, this mark would keep UpdateGuns from calling FireStep and
  // PreBurstDelayPassed from arming a new delay.
  gun.BurstDone = 0;
  gun.Live.State = GS_Aim;
}

// Tells whether the burst may start and arms the delay on the way. Saved.DelayPending shows that
// the delay was already armed; without that test the timer would start afresh on each call. A gun
// that is not active has no delay.
bool Unit::PreBurstDelayPassed(GunState& gun, std::int32_t index) {
  if (!gun.Active) return true;
  if (!gun.Saved.DelayPending && gun.Live.State == GS_Fire && !gun.BurstDone) {
    gun.Live.DelayPending = 1;
    const float u = RandomSymmetric(0.5f);
    // The draw shifts the delay by its tenfold: 0.5 with a DelayTime of 20 gives 25 ticks. Since
    // the timer has to fall below zero, that takes 26 decrements in StepArmament.
    gun.DelayTimer = math::AddInt32(Armament.Desc->GunDescs[static_cast<std::size_t>(index)].DelayTime,
                                    math::ToInt32(u * 10.0f));
  }
  return gun.DelayTimer < 0;
}

bool Unit::FireStep(GunState& gun, std::int32_t index) {
  // Until the first shot has left, each call costs one try, so a land unit that cannot begin its
  // burst gives up after NumberOfTries calls and does not stand halted for good. Aerial and water
  // units have no such limit.
  if (gun.ShotsLeft == gun.BurstSize && !(flags_ & (flags::Aerial | flags::Water))) {
    if (TriesLeft < 1) {
      OnFiringFailed();
      return false;
    }
    --TriesLeft;
    BurstSoundPending = 1;
  }
  PlayFireAnimation(gun.Active != 0);
  // No shot leaves while the animation is running. UpdateGuns calls again when it has finished.
  if (!IsAnimationFinished()) return false;
  const bool over = ShotStep(gun, index);
  // The two marks work together: at the end of the burst BurstDone stops further shots, and the
  // cleared DelayPending lets StepArmament move the gun on to GS_Recoil.
  gun.BurstDone = over ? 1 : 0;
  gun.Live.DelayPending = over ? 0 : 1;
  return over;
}

bool Unit::ShotStep(GunState& gun, std::int32_t index) {
  const ArmamentDesc::GunDescriptor& desc = Armament.Desc->GunDescs[static_cast<std::size_t>(index)];
  const std::int32_t n = gun.ShotsLeft;
  if (n > 0) {
    // Counted down before the test, so that the shots of a burst are "ReloadTime" ticks apart.
    --gun.ShotDelay;
    // With three shots, a ReloadTime of 5 and a delay that starts at 0, shots leave on calls 1, 6
    // and 11. The last shot puts the delay back to 0, so the next burst begins without a wait.
    if (gun.ShotDelay < 1) {
      // The index is carried on from burst to burst and wraps just before use, so it is always
      // within the list when FireShot picks by order.
      if (gun.ParticleIndex == static_cast<std::int32_t>(desc.Particles.size())) gun.ParticleIndex = 0;
      FireShot(gun, index, gun.ParticleIndex);
      if (n < 2) StopSound(desc.Sound);
      gun.HitPending = gun.Indirect ? 0 : 1;
      gun.ShotsLeft = n - 1;
      ++gun.ParticleIndex;
      gun.ShotDelay = gun.ShotsLeft > 0 ? desc.ReloadTime : 0;
    }
  }
  // A burst size of zero is over on the first call, without a shot.
  return gun.ShotsLeft < 1;
}

void Unit::FireShot(GunState& gun, std::int32_t index, std::int32_t particle) {
  const ArmamentDesc::GunDescriptor& desc = Armament.Desc->GunDescs[static_cast<std::size_t>(index)];
  const std::int32_t locator = GetGunLocatorId(index);
  const math::mat4x4 fireLocator =
      model_.IsValid() && model_.IsValidLocator(locator) ? model_.GetLocatorMatrix(locator) : math::mat4x4();

  if (!desc.Particles.empty()) {
    // The random pick takes one draw from the unit's generator, and the ordered pick takes none.
    // Peers therefore stay in step only with the same descriptor data.
    const std::size_t pick = desc.DirectOrder ? static_cast<std::size_t>(particle) % desc.Particles.size()
                                              : static_cast<std::size_t>(random_.Next()) % desc.Particles.size();
    const std::wstring& name = desc.Particles[pick];
    // A particle system that cannot be made costs the shot its effect and nothing more: sound,
    // ammunition and shell still follow.
    try {
      partsys::ParticleSystemPtr system = partsys::ParticleSystemPool::Instance().Create(name);
      // The effect is placed with the drawn transform, whereas the shell below starts from the
      // simulated matrix of the current state.
      system->SetTransform(fireLocator * renderTransform_);
      ParticleSystems.push_back(system);
    } catch (const std::exception&) {
      debug::LogFormat(common::format(L"Incorrect partsysname(%s): %s") % DescName % name);
    }
  }
  // Single shots sound each time. A burst sounds once, at its first shot after FireStep has raised
  // BurstSoundPending, and ShotStep stops the sound with the last shot.
  if (desc.BurstShots < 2) {
    PlaySound(desc.Sound);
  } else if (BurstSoundPending) {
    PlaySound(desc.Sound);
    BurstSoundPending = 0;
  }
  std::int32_t& ammo = AmmoCounter(desc.UseAmmo);
  // Ammunition is paid per shot and cannot go below zero: 3 left with an amount of 5 gives 0. The
  // subtraction is done in 64 bits so that extreme data cannot overflow.
  ammo = std::max(0, math::ClampToInt32(std::int64_t{ammo} - desc.AmmoAmount));
  if (gun.Indirect) FireShell(index, desc.ShellDesc, desc.DetonationDesc, fireLocator * CurrentState().Matrix);
}

void Unit::FireShell(std::int32_t gun, const std::wstring& shellDesc, const std::wstring& detonationDesc,
                     const math::mat4x4& start) {
  try {
    const GameObjectPtr object = CreateObject(shellDesc, PlacementOf(start));
    auto* shell = dynamic_cast<ShellObject*>(object.get());
    // Every projectile is launched, torpedoes and tracers as shells are: one left unlaunched would
    // stand at the muzzle for the rest of the mission.
    if (shell && Armament.Desc && gun >= 0 &&
        static_cast<std::size_t>(gun) < Armament.Guns.size()) {
      const GunState& state = Armament.Guns[static_cast<std::size_t>(gun)];
      const ArmamentDesc::GunDescriptor& desc = Armament.Desc->GunDescs[static_cast<std::size_t>(gun)];
      // A real target's position is read at launch, so the shell goes to where the target is now,
      // not to where it was when the order came.
      math::vec3 aim = IsRealObject(state.Target) ? state.Target->CurrentState().GetPosition() : state.TargetPoint;
      const math::vec3 from = object->CurrentState().GetPosition();
      // The dispersion is horizontal: a random share of factor times accuracy times distance, in a
      // random direction. The height is then read from the ground at the shifted point, since the
      // old one belonged to another place.
      const float r = ExperienceFactor(Armament.Desc->DispersionDecCoef) * desc.Accuracy * math::Distance(from, aim) *
                      (static_cast<float>(random_.Next()) / math::RandomMax);
      const float a = (2.0f * static_cast<float>(random_.Next()) / math::RandomMax - 1.0f) * math::Pi;
      aim.x += math::Cos(a) * r;
      aim.z += math::Sin(a) * r;
      float height = aim.y;
      if (map::GameMap::Instance().GetGridHeight(aim, height)) aim.y = height;
      const math::vec2 flat = math::Normalize2(math::vec2(aim.x - from.x, aim.z - from.z));
      // The flat part has length 1 and the sine is the rise over it: a stock angle of pi/6 gives a
      // rise of 0.5 per unit of flat distance before normalising.
      const math::vec3 direction = math::Normalize(math::vec3(flat.x, math::Sin(desc.StockBallisticAngle), flat.y));
      shell->Launch(*this, gun, detonationDesc, direction, aim);
    }
    object->Start();
    GameObjectState& next = object->NextStateRef();
    next.SetTranslation(object->CurrentState().GetPosition() + math::vec3(0.0f, 1.0f, 0.0f));
    // A descriptor that fails costs this shell but must not break off the unit's tick. The
    // ammunition is spent all the same, since neither caller is told of the failure.
    map::GameMap::Instance().AddObject(object);
  } catch (...) {
    debug::LogFormat(common::format(L"Incorrect ShellDesc(%s) for Gun(%i)") % shellDesc % gun);
  }
}

// ---- Instant shots ------------------------------------------------------------------------------

void Unit::TraceShot(GunState& gun, std::int32_t index) {
  const ArmamentDesc::GunDescriptor& desc = Armament.Desc->GunDescs[static_cast<std::size_t>(index)];
  const math::vec3 origin = GunOrigin(index);
  // Shots of a burst share one aim point even if the target moves between them, and each gets its
  // own scatter around it. SpawnImpactExplosion drops the latch, after which the next shot reads
  // the target again.
  if (!gun.AimLatched) {
    gun.LatchedAim = AimPointOf(gun);
    gun.AimLatched = 1;
  }
  const math::vec3 scattered = ScatterAround(origin, gun.LatchedAim, desc.Accuracy);
  // Fire at an aerial target goes in one straight line and gets the air burst code, whatever the
  // line strikes.
  if (IsRealObject(gun.Target) && (gun.Target->GetFlags() & flags::Aerial)) {
    FireInstantShot(index, origin, scattered, true);
    return;
  }
  // Along an arc: up to a midpoint raised by a share of the half length, then on past the point.
  math::vec3 middle = (origin + scattered) * 0.5f;
  const math::vec3 half = middle - origin;
  const math::vec3 u = math::Normalize(half);
  // The flatter the shot, the higher the arc. Over 100 level units the half length is 50 and the
  // midpoint rises by 7; straight up or down it does not rise at all.
  middle.y += (1.0f - std::fabs(math::Dot(u, math::AxisY))) * half.Length() * 0.14f;
  if (FireInstantShot(index, origin, middle, false)) return;
  // The second leg starts at the raised midpoint and runs on past the aim by twice the leg's
  // length, so a point scattered above the ground can still meet something behind it. In the level
  // example it ends at 200 units, 14 below.
  FireInstantShot(index, middle, scattered + (scattered - middle) * 2.0f, false);
}

bool Unit::FireInstantShot(std::int32_t gun, const math::vec3& start, const math::vec3& end, bool airBurst) {
  map::GameMap& map = map::GameMap::Instance();
  math::vec3 point;
  GameObjectPtr object(this);  // the shooter, whom the line ignores
  int part = -1;
  // True means that the line struck something, even if the gun index is invalid and no hit is
  // recorded. TraceShot relies on it to leave out the second leg.
  if (!map.TraceLine(start, end, point, object, part)) return false;
  if (gun < 0 || static_cast<std::size_t>(gun) >= Armament.Guns.size()) return true;
  PendingHit hit;
  hit.Distance = math::Distance(start, point);
  // The factor amounts to a flight speed of 1000 units per second: at 20 ticks per second, 250
  // units take 5 ticks.
  hit.Delay = math::ToInt32(managers::TimeManager::TicksPerSecond * hit.Distance * 0.001f);
  hit.Point = point;
  hit.Part = part;
  // TraceLine hands back the struck object in the same pointer that named the shooter. If it holds
  // no real object the line met the ground, and the terrain type becomes the impact code.
  if (IsRealObject(object)) {
    hit.Object = object;
    hit.Code = airBurst ? AirBurstCode : ObjectHitCode;
  } else {
    hit.Code = airBurst ? AirBurstCode : map.GetTerrainType(point);
  }
  GunState& state = Armament.Guns[static_cast<std::size_t>(gun)];
  state.InFlight.push_back(hit);
  state.FlightDelay = state.InFlight.front().Delay;
  return true;
}

void Unit::LandHits(GunState& gun, std::int32_t index) {
  if (gun.InFlight.empty()) return;
  const ArmamentDesc::GunDescriptor& desc = Armament.Desc->GunDescs[static_cast<std::size_t>(index)];
  // Taken out first: damage and explosions may run code that fires again.
  std::vector<PendingHit> landing;
  std::vector<PendingHit> flying;
  // Both lists keep the order of firing, so damage and explosions come in that order among the
  // shots that land together.
  for (PendingHit& hit : gun.InFlight) (hit.Delay < 1 ? landing : flying).push_back(std::move(hit));
  gun.InFlight = std::move(flying);
  if (!gun.InFlight.empty()) gun.FlightDelay = gun.InFlight.front().Delay;
  for (const PendingHit& hit : landing) {
    // An object that died while the shot travelled takes no more damage; the explosion still comes.
    if (hit.Object && !hit.Object->IsDyingOrDead()) {
      hit.Object->CheckDirectDamage(desc.Damage, desc.Caliber, hit.Part, hit.Point, hit.Distance);
    }
    SpawnImpactExplosion(index, desc.DetonationDesc, hit.Point, hit.Distance, hit.Code);
  }
}

void Unit::SpawnImpactExplosion(std::int32_t gun, const std::wstring& detonationDesc, const math::vec3& point,
                                float distance, std::int32_t code) {
  // With no valid gun the descriptor is null, and the explosion still comes, with a caliber of -1
  // and no delay of its own.
  const ArmamentDesc::GunDescriptor* desc =
      Armament.Desc && gun >= 0 && static_cast<std::size_t>(gun) < Armament.Desc->GunDescs.size()
          ? &Armament.Desc->GunDescs[static_cast<std::size_t>(gun)]
          : nullptr;
  if (detonationDesc.empty()) {
    debug::LogFormat(common::format(L"Empty ExplosionDesc for(%s)") % DescName);
  } else {
    try {
      const GameObjectPtr object = CreateObject(detonationDesc, PlacementAt(point));
      // The leaf id is what makes the static_cast below valid. Other kinds of objects are simply
      // started and added to the map.
      if (object->GetLeafId() == DetonationLeaf) {
        auto& detonation = static_cast<Detonation&>(*object);
        detonation.Detonate(code, desc ? desc->Caliber : -1.0f);
        // A speed of zero means no extra delay, which also avoids the division. At 20 ticks per
        // second, a speed of 500 and a distance of 250 give 10 ticks.
        if (desc && desc->Speed != 0.0f) {
          detonation.SetDelay(math::ToInt32(managers::TimeManager::TicksPerSecond / desc->Speed * distance));
        }
      }
      object->Start();
      map::GameMap::Instance().AddObject(object);
    } catch (const std::exception& error) {
      debug::LogFormat(common::format(L"Incorrect ExplosionDesc(%s): %s") % detonationDesc %
                       common::NarrowToWide(error.what()));
    } catch (...) {
      debug::LogFormat(common::format(L"Incorrect ExplosionDesc(%s)") % detonationDesc);
    }
  }
  // The latch is dropped even if no explosion could be made, so a bad descriptor cannot hold the
  // gun on an old aim point.
  if (gun >= 0 && static_cast<std::size_t>(gun) < Armament.Guns.size()) Armament.Guns[static_cast<std::size_t>(gun)].AimLatched = 0;
}

// Moves the barrel as on a spring, with negative offsets meaning back. It reads Saved and writes
// Live, and step is the change of offset in this tick.
void Unit::RecoilStep(GunState& gun, std::int32_t index) {
  const ArmamentDesc::GunDescriptor& desc = Armament.Desc->GunDescs[static_cast<std::size_t>(index)];
  const float d = gun.Saved.RecoilOffset;
  const float v = gun.Saved.RecoilVelocity;
  const float dt = static_cast<float>(NextState().Tick - CurrentState().Tick);
  float step;
  // Once the barrel would pass its rest position it is set exactly on it, so no offset is left
  // over for the next recoil. Recoiled then lets StepArmament mark the gun ready.
  if (d + dt * v > 0.0f) {
    gun.Live.RecoilOffset = 0.0f;
    gun.Live.RecoilVelocity = 0.0f;
    gun.Live.Recoiled = 1;
    step = -d;
  } else {
    gun.Live.RecoilOffset = d + dt * v;
    step = dt * v;
    // With a speed of 4, a spring of 0.5 and one tick per step, the offset goes 0, -4, -8, -10
    // while the velocity goes -4, -4, -2, 2. On the way forward the velocity is formed anew and
    // cut to 0.3, so the return is slower.
    gun.Live.RecoilVelocity = v < 0.0f ? v - d * desc.RecoilSpring : (desc.RecoilSpeed - d * desc.RecoilSpring) * 0.3f;
  }
  const std::size_t i = static_cast<std::size_t>(index);
  // Only the model needs a barrel frame. Without one the recoil is still counted through, because
  // the reload and the end of the attack depend on it.
  if (model_.IsValid() && i < BarrelFrameIds.size() && BarrelFrameIds[i] >= 0) {
    model_.SetFramePosition(BarrelFrameIds[i], math::AxisX * step);
  }
}

// ---- Starting and ending attacks ----------------------------------------------------------------

bool Unit::StartAttack(GameObjectCommand& command, std::int32_t gunIndex, const GameObjectPtr& target,
                       const math::vec3& offset, const math::vec3& point) {
  const struct UnitDesc::AcknowledgeSound& acks = AcknowledgesOf(*this);
  const bool valid = Armament.Desc && gunIndex >= 0 && static_cast<std::size_t>(gunIndex) < Armament.Guns.size() &&
                     static_cast<std::size_t>(gunIndex) < Armament.Desc->GunDescs.size();
  std::int32_t shots = 0;
  if (valid) {
    const ArmamentDesc::GunDescriptor& desc = Armament.Desc->GunDescs[static_cast<std::size_t>(gunIndex)];
    shots = desc.BurstShots;
    // A BurstShots of 5 with a dispersion of 3 gives 5 to 7 shots. The test for at least 1 also
    // keeps the remainder from dividing by zero.
    if (desc.BurstShots > 1 && desc.BurstDispersion >= 1) shots += random_.Next() % desc.BurstDispersion;
    // The whole burst must be covered before the attack begins: 7 shots at 2 each need 14.
    // FireShot later takes the amount shot by shot.
    if (AmmoCounter(desc.UseAmmo) < math::MultiplyInt32(shots, desc.AmmoAmount)) {
      PlayAcknowledge(acks.OutOfAmmo);
      command.State = GameObjectCommand::Failed;
      return false;
    }
  }
  PlayAcknowledge(acks.FireObjectAccepted);
  const bool real = IsRealObject(target);
  // The offset is in the target's own space, so the aimed spot turns and moves with the target.
  const math::vec3 aim = real ? math::Transform(offset, target->CurrentState().Matrix) : point;
  const float distance = math::Distance(GunOrigin(gunIndex), aim);
  const bool aerialTarget = real && (target->GetFlags() & flags::Aerial);
  math::vec3 out = aim;
  bool accepted = valid;
  if (accepted) {
    const ArmamentDesc::GunDescriptor& desc = Armament.Desc->GunDescs[static_cast<std::size_t>(gunIndex)];
    // AimTurret stands last so that it is asked only about targets within range. The limit here is
    // the wide ballistic one; choosing between direct and ballistic fire is left to AttackPlace.
    accepted = (!aerialTarget || desc.CanFireZenith) && desc.DirectDeadZone <= distance + math::Epsilon &&
               distance <= desc.BallisticMaxRadius + math::Epsilon && AimTurret(gunIndex, aim, out);
  }
  if (!accepted) {
    TurretAiming = 0;
    PlayAcknowledge(acks.FireFailed);
    ResumeOnce();
    command.State = GameObjectCommand::Failed;
    return false;
  }
  const ArmamentDesc::GunDescriptor& desc = Armament.Desc->GunDescs[static_cast<std::size_t>(gunIndex)];
  GunState& gun = Armament.Guns[static_cast<std::size_t>(gunIndex)];
  const bool hasTurret = desc.TurretNumber >= 0 && static_cast<std::size_t>(desc.TurretNumber) < Armament.Turrets.size();
  if (!(flags_ & (flags::Aerial | flags::Water)) && !hasTurret) {
    // Without a turret the hull has to point at the target. The unit does that for gun 0, and for
    // other guns only on a player's order.
    if (gunIndex != 0 && !command.IsHuman) {
      command.State = GameObjectCommand::Failed;
      return false;
    }
    // The unit must halt, since UpdateGuns does not fire a land gun that is in motion. The end of
    // the burst, the aim limit or EndAttack lifts the halt.
    SuspendOnce();
  }
  if (!gun.TurretAim) TurnToFace(out);
  // Direct fire is the default. AttackPlace overwrites this mark and the state right after the
  // call when it chooses another kind of fire.
  gun.Indirect = 0;
  gun.Live.State = aerialTarget ? GS_StockZenith : GS_StockDirect;
  gun.StockReached = 0;
  TargetDistance = distance;
  gun.ShotsLeft = gun.BurstSize = shots;
  gun.Target = real ? target : GetNullGameObject();
  gun.TargetOffset = offset;
  gun.TargetPoint = point;
  // While Ready is 0 the gun is taken: the attack orders do not begin a new approach with it until
  // the recoil or a reset sets it again.
  gun.Ready = 0;
  gun.Active = 1;
  gun.ReloadStarted = 0;
  TriesLeft = Armament.Desc->NumberOfTries;
  AimTimeout = AimTicks;
  if (hasTurret) Armament.Turrets[static_cast<std::size_t>(desc.TurretNumber)].AtRest = 0;
  FireState |= AttackRunning;
  return true;
}

// Ends the attack of a single gun once it has fired or run out of time. StopFiring does the same
// for all guns but leaves the orders alone.
void Unit::EndGunAttack(GunState& gun, std::int32_t index) {
  ResetAim();
  if (gun.HumanSecondary) {
    gun.HumanSecondary = 0;
    OrderOrigin &= ~HumanAttackOrder;
  }
  FireState &= ~AttackRunning;
  ResetGunState(gun, index);
  const ArmamentDesc::GunDescriptor* desc =
      Armament.Desc && static_cast<std::size_t>(index) < Armament.Desc->GunDescs.size()
          ? &Armament.Desc->GunDescs[static_cast<std::size_t>(index)]
          : nullptr;
  if (desc && desc->TurretNumber >= 0 && static_cast<std::size_t>(desc->TurretNumber) < Armament.Turrets.size()) {
    Armament.Turrets[static_cast<std::size_t>(desc->TurretNumber)].Busy = 0;
    // The attack that claimed the turret is over: once no turret is claimed any more, the unit aims
    // none. Left set, every gun would weigh nothing in the next choice of a gun and gun 0 would be
    // taken for good, whatever the priority table says.
    if (std::none_of(Armament.Turrets.begin(), Armament.Turrets.end(), [](const TurretState& turret) { return turret.Busy != 0; })) {
      TurretAiming = 0;
    }
  } else {
    TurretAiming = 0;
  }
  if (desc && desc->BurstShots > 1) StopSound(desc->Sound);
  // AttackObject is already Done when its gun fires, so the front order may be a new one that has
  // not begun. Only an order under way is closed here.
  if (!AttackCommands.empty() && IsUnderWay(*AttackCommands.front())) {
    AttackCommands.front()->State = GameObjectCommand::Done;
  }
}

void Unit::ResetGunState(GunState& gun, std::int32_t index) {
  if (gun.Ready && gun.Active) {
    // Left set, this mark would make the next recoil count as finished at its first step.
    gun.Live.Recoiled = 0;
    const ArmamentDesc::GunDescriptor* desc =
        Armament.Desc && static_cast<std::size_t>(index) < Armament.Desc->GunDescs.size()
            ? &Armament.Desc->GunDescs[static_cast<std::size_t>(index)]
            : nullptr;
    if (!desc || desc->TurretNumber < 0) {
      gun.Live.State = GS_Idle;
    } else {
      gun.Live.State = GS_Reverse;
      // The turret stays on its last bearing for three burst reloads, 150 ticks for a reload of
      // 50, so a following attack need not turn it all the way from zero.
      gun.ReverseDelay = math::MultiplyInt32(3, desc->BurstReloadTime);
      if (flags_ & flags::Logged) {
        debug::LogFormat(common::format(L"Unit %d , gun %d, in state GS_Reverse") % id_ % index);
      }
    }
  }
  // A gun stopped before its recoil is free for a new order at once; one in recoil gets Ready when
  // its barrel is home.
  if (gun.Live.State != GS_Recoil) gun.Ready = 1;
  if (gun.Active) {
    gun.Live.DelayPending = 0;
    // Gun 0 stays active between attacks, while the others become active only for an attack of
    // their own.
    gun.Active = index == 0 ? 1 : 0;
    gun.Target = GetNullGameObject();
  }
}

void Unit::StopFiring() {
  ResetAim();
  FireState &= ~AttackRunning;
  for (std::size_t i = 0; i < Armament.Guns.size(); ++i) {
    GunState& gun = Armament.Guns[i];
    if (gun.HumanSecondary) {
      gun.HumanSecondary = 0;
      OrderOrigin &= ~HumanAttackOrder;
    }
    ResetGunState(gun, static_cast<std::int32_t>(i));
    if (!Armament.Desc || i >= Armament.Desc->GunDescs.size()) continue;
    const ArmamentDesc::GunDescriptor& desc = Armament.Desc->GunDescs[i];
    if (desc.TurretNumber >= 0 && static_cast<std::size_t>(desc.TurretNumber) < Armament.Turrets.size()) {
      Armament.Turrets[static_cast<std::size_t>(desc.TurretNumber)].Busy = 0;
    }
    if (desc.BurstShots > 1) StopSound(desc.Sound);
  }
  TurretAiming = 0;
}

void Unit::EndAttack() {
  if (!AttackCommands.empty() && AttackCommands.front()->State != GameObjectCommand::Failed) {
    AttackCommands.front()->State = GameObjectCommand::Done;
  }
  // StopFiring clears the running mark, so a second call does not lift the halt twice. A Failed
  // order keeps its state, and other orders at the front become Done.
  if (FireState & AttackRunning) {
    ResumeOnce();
    StopFiring();
  }
}

// The unit stood for the burst: it moves on again.
void Unit::OnFiringFailed() {
  ResumeOnce();
  StopFiring();
  if (flags_ & flags::Logged) debug::LogFormat(common::format(L"Unit (%i) firing failed") % id_);
  PlayAcknowledge(AcknowledgesOf(*this).FireFailed);
}

bool Unit::MayDriveIntoRange(const GameObjectCommand& command, float distance) const {
  if (!CanMove()) return false;
  if (command.IsHuman) return true;
  // The unit's own attacks go after targets only within its alarm range, and only when it may move
  // to fire.
  const UnitDesc* desc = GetUnitDesc();
  return FiringBehaviour == 2 && desc && desc->AlarmRange > distance + math::Epsilon;
}

void Unit::ApproachDriveEnded(bool arrived) {
  // Arriving near the target or at the stop distance brings the gun into range.
  if (arrived) {
    // The waiting order tests InRange on its next run and then goes on to fire.
    InRange = 1;
    return;
  }
  // If the drive fails, the order ends with it. Should the list already be empty, the running mark
  // set for the approach still has to be cleared.
  if (!AttackCommands.empty()) {
    EndAttack();
  } else {
    StopFiring();
  }
}

// ---- The attack orders --------------------------------------------------------------------------

void Unit::AttackObject(GameObjectCommand& command, GameObjectPtr target, const math::vec3& offset) {
  map::GameMap& map = map::GameMap::Instance();
  // The order works in stages over several ticks: check the target and choose a gun, decide once
  // whether to drive closer, wait for range, then start the gun. Each stage returns, and the next
  // run picks up from the flags.
  if (command.State == GameObjectCommand::New) {
    command.State = GameObjectCommand::Running;
    MovingCloser = 0;
    HumanAttack = command.IsHuman ? 1 : 0;
    if (!CanFire() || (MoveFlags & ModeChange) || !IsRealObject(target) ||
        !map.IsInsideMap(math::Transform(offset, target->CurrentState().Matrix))) {
      command.State = GameObjectCommand::Failed;
      return;
    }
    AttackGun = ChooseGun(*target);
    if (AttackGun < 0) {
      command.State = GameObjectCommand::Failed;
      return;
    }
    if (command.IsHuman) CallScriptFunction("ResetIdle");
    return;
  }
  if (command.State == GameObjectCommand::Cancelled) {
    command.State = GameObjectCommand::Failed;
    return;
  }
  if (command.State != GameObjectCommand::Running) return;
  if (AttackGun < 0 || static_cast<std::size_t>(AttackGun) >= Armament.Guns.size() || !IsRealObject(target)) {
    command.State = GameObjectCommand::Failed;
    return;
  }
  const ArmamentDesc::GunDescriptor& desc = Armament.Desc->GunDescs[static_cast<std::size_t>(AttackGun)];
  GunState& gun = Armament.Guns[static_cast<std::size_t>(AttackGun)];
  const math::vec3 aim = math::Transform(offset, target->CurrentState().Matrix);
  // MovingCloser makes the decision about range a single one. Even a target within range returns
  // here, and the attack starts on the next run.
  if (gun.Ready && !(FireState & AttackRunning) && !MovingCloser) {
    MovingCloser = 1;
    const float d = math::Distance(GunOrigin(AttackGun), aim);
    InRange = desc.DirectMaxRadius > d + math::Epsilon ? 1 : 0;
    if (InRange) return;
    if (!MayDriveIntoRange(command, d)) {
      command.State = GameObjectCommand::Failed;
      return;
    }
    // The unit follows the target up to the direct range. AttackRunning marks the approach so that
    // EndAttack can undo it, and the callback reports how the drive ended.
    SetLeader(target, desc.DirectMaxRadius);
    FireState |= AttackRunning;
    SetArrivalCallback([this](bool arrived) { ApproachDriveEnded(arrived); });
    return;
  }
  // The target may die during the approach: the unit stops following it, and the order counts as
  // done, not failed.
  if (target->IsDyingOrDead()) {
    ClearLeader();
    FireState &= ~AttackRunning;
    command.State = GameObjectCommand::Done;
    return;
  }
  if (!InRange && !IsNearLeader()) return;
  MovingCloser = 0;
  ClearLeader();
  // The secondary order gets the aim as a fixed point, so from here on the target's movement no
  // longer matters.
  if (AttackGun == 1 && Armament.Desc->GrenadeSecondaryFire) {
    (new SecondaryFireToCommand(aim, command.IsHuman))->Post(*this, GameObjectCommand::Replace);
  } else {
    // The approach's running mark gives way to the attack's own.
    FireState &= ~AttackRunning;
    if (!StartAttack(command, AttackGun, target, offset, math::vec3())) return;
  }
  if (command.IsHuman) {
    gun.HumanSecondary = 1;
    OrderOrigin |= HumanAttackOrder;
  }
  // The order is done as soon as the gun has been started. The gun finishes the burst through its
  // own state and the running mark.
  command.State = GameObjectCommand::Done;
}

void Unit::AttackPlace(GameObjectCommand& command, const math::vec3& point) {
  map::GameMap& map = map::GameMap::Instance();
  if (command.State == GameObjectCommand::New) {
    // A new order stays New while gun 0 is in the middle of a burst, for example with 3 of 5 shots
    // left, and is looked at again on its next run.
    if (!Armament.Guns.empty() && Armament.Guns[0].ShotsLeft > 0 && Armament.Guns[0].ShotsLeft < Armament.Guns[0].BurstSize) {
      return;
    }
    command.State = GameObjectCommand::Running;
    MovingCloser = 0;
    HumanAttack = command.IsHuman ? 1 : 0;
    if (!CanFire() || (MoveFlags & ModeChange) || !map.IsInsideMap(point) || Armament.Guns.empty()) {
      command.State = GameObjectCommand::Failed;
      return;
    }
    if (command.IsHuman) CallScriptFunction("ResetIdle");
    return;
  }
  if (command.State != GameObjectCommand::Running && command.State != GameObjectCommand::Cancelled) return;
  if (Armament.Guns.empty() || !Armament.Desc || Armament.Desc->GunDescs.empty()) {
    command.State = GameObjectCommand::Failed;
    return;
  }
  const ArmamentDesc::GunDescriptor& desc = Armament.Desc->GunDescs[0];
  GunState& gun = Armament.Guns[0];
  // A cancelled order lets a burst that still has shots left run out first, whereas a gun with
  // single shots stops at once.
  const bool bursting = desc.BurstShots > 1 && gun.ShotsLeft > 0;
  if ((command.State == GameObjectCommand::Cancelled && !bursting) || AimingWholeUnitState == 3 || !CanFire()) {
    EndAttack();
    return;
  }
  const float d = math::Distance(GunOrigin(0), point);
  if (gun.Ready && !(FireState & AttackRunning) && !MovingCloser) {
    MovingCloser = 1;
    // Ground points may also be shelled, so the ballistic radius counts as range here if the gun
    // can fire that way. AttackObject knows the direct radius alone.
    InRange = (desc.DirectMaxRadius > d + math::Epsilon ||
               (desc.CanFireBallistic && desc.BallisticMaxRadius > d + math::Epsilon))
                  ? 1
                  : 0;
    PlaceAttackStarted = 0;
    if (InRange) return;
    if (!MayDriveIntoRange(command, d)) {
      command.State = GameObjectCommand::Failed;
      return;
    }
    ApproachStopDistance = desc.CanFireBallistic ? desc.BallisticMaxRadius : desc.DirectMaxRadius;
    (new MoveToCommand(point, false, ApproachStopDistance))->Post(*this, GameObjectCommand::Replace);
    FireState |= AttackRunning;
    SetArrivalCallback([this](bool arrived) { ApproachDriveEnded(arrived); });
    return;
  }
  // The drive stops within its stop distance, never exactly on it.
  if (!InRange &&
      math::Distance(CurrentState().GetPosition(), point) > ApproachStopDistance + math::Epsilon) {
    return;
  }
  // Once the gun has started the order stays Running and returns here until EndGunAttack or
  // EndAttack closes it.
  if (PlaceAttackStarted) return;
  MovingCloser = 0;
  PlaceAttackStarted = 1;
  // The approach's running mark gives way to the attack's own.
  FireState &= ~AttackRunning;
  if (!StartAttack(command, 0, GetNullGameObject(), math::vec3(), point)) return;
  std::int32_t state = -1;
  // With a direct radius of 100 and a ballistic dead zone of 40, a point at 150 needs ballistic
  // fire. One at 80 is fired at directly if the gun can, and otherwise ballistically, since 80
  // lies beyond the dead zone.
  if (d > desc.DirectMaxRadius) {
    if (desc.CanFireBallistic) state = GS_StockBallistic;
  } else if (desc.CanFireDirect) {
    state = GS_StockDirect;
  } else if (desc.CanFireBallistic && d > desc.BallisticDeadZone) {
    state = GS_StockBallistic;
  } else if (desc.DefaultFireType == Bombardment) {
    state = GS_Bombardment;
  }
  // StartAttack has already halted the unit and claimed the gun, so both are undone before the
  // order fails.
  if (state < 0) {
    ResumeOnce();
    StopFiring();
    PlayAcknowledge(AcknowledgesOf(*this).FireFailed);
    command.State = GameObjectCommand::Failed;
    return;
  }
  gun.Live.State = state;
  // This mark decides in FireShot and ShotStep between launching a shell and tracing a line.
  gun.Indirect = state == GS_StockDirect ? 0 : 1;
  if (command.IsHuman) {
    gun.HumanSecondary = 1;
    OrderOrigin |= HumanAttackOrder;
  }
}

void Unit::SecondaryFireTo(GameObjectCommand& command, const math::vec3& point) {
  const struct UnitDesc::AcknowledgeSound& acks = AcknowledgesOf(*this);
  const bool hasSecondary = Armament.Desc && Armament.Guns.size() >= 2 && Armament.Desc->GunDescs.size() >= 2;
  if (command.State == GameObjectCommand::New) {
    command.State = GameObjectCommand::Running;
    HumanAttack = command.IsHuman ? 1 : 0;
    if (!hasSecondary) {
      PlayAcknowledge(acks.FireFailed);
      command.State = GameObjectCommand::Failed;
      return;
    }
    const ArmamentDesc::GunDescriptor& desc = Armament.Desc->GunDescs[1];
    GunState& gun = Armament.Guns[1];
    if (AmmoCounter(desc.UseAmmo) < desc.AmmoAmount) {
      PlayAcknowledge(acks.OutOfAmmo);
      command.State = GameObjectCommand::Failed;
      return;
    }
    // The range is measured from the unit's position, while the scatter starts from the gun.
    const float d = math::Distance(CurrentState().GetPosition(), point);
    const math::vec3 scattered = ScatterAround(GunOrigin(1), point, desc.Accuracy);
    math::vec3 out = scattered;
    if (!(desc.BallisticDeadZone <= d + math::Epsilon && d <= desc.BallisticMaxRadius + math::Epsilon &&
          AimTurret(1, scattered, out))) {
      PlayAcknowledge(acks.FireFailed);
      command.State = GameObjectCommand::Failed;
      return;
    }
    if (!gun.TurretAim) TurnToFace(out);
    gun.TargetPoint = scattered;
    gun.Target = GetNullGameObject();
    gun.Active = 1;
    // StepArmament does nothing in this state beyond the timers, so the order itself leads the gun
    // through raising, firing and lowering.
    gun.Live.State = GS_Secondary;
    TargetDistance = d;
    FireState |= AttackRunning;
    // Both marks start at 1: the first holds the shell back until the weapon is raised, the second
    // keeps the order from ending before the shell has left.
    SecondaryShotFired = 1;
    SecondaryBusy = 1;
    AimTimeout = AimTicks;
    if (!(flags_ & (flags::Aerial | flags::Water)) && desc.TurretNumber < 0) SuspendOnce();
    return;
  }
  if (command.State != GameObjectCommand::Running && command.State != GameObjectCommand::Cancelled) return;
  if (command.State == GameObjectCommand::Cancelled || AimingWholeUnitState == 3 || !hasSecondary) {
    EndAttack();
    return;
  }
  const ArmamentDesc::GunDescriptor& desc = Armament.Desc->GunDescs[1];
  GunState& gun = Armament.Guns[1];
  // When the unit faces the target and the gun is reloaded, the first animation starts and
  // releases the shot. Setting the countdown anew keeps this from repeating while it runs.
  if (AimingWholeUnitState == 2 && gun.ReloadCountdown < 0) {
    SecondaryShotFired = 0;
    PlayWeaponAnimation(gun.Active != 0, 1);
    gun.ReloadCountdown = math::ToInt32(ExperienceFactor(Armament.Desc->DispersionDecCoef) *
                                                    static_cast<float>(desc.BurstReloadTime));
  }
  // The shell leaves when the first animation has finished. The second animation then starts, and
  // clearing SecondaryBusy lets the order end once that one is over too.
  if (IsAnimationFinished() && !SecondaryShotFired) {
    SecondaryShotFired = 1;
    const std::int32_t locator = GetGunLocatorId(1);
    const math::mat4x4 fireLocator =
        model_.IsValid() && model_.IsValidLocator(locator) ? model_.GetLocatorMatrix(locator) : math::mat4x4();
    FireShell(1, desc.ShellDesc, desc.DetonationDesc, fireLocator * CurrentState().Matrix);
    PlayWeaponAnimation(gun.Active != 0, 2);
    std::int32_t& ammo = AmmoCounter(desc.UseAmmo);
    ammo = std::max(0, math::ClampToInt32(std::int64_t{ammo} - desc.AmmoAmount));
    SecondaryBusy = 0;
  }
  if (IsAnimationFinished() && !SecondaryBusy) {
    EndAttack();
    SecondaryBusy = 1;
  }
}

}  // namespace objects
