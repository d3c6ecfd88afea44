// A unit's set-up from its descriptor: capabilities, compartments, size, exhausts, traces and the
// armament. Failures raise out of the set-up, so a unit that does not fit its descriptor is never made.
#include <algorithm>
#include <cmath>
#include <exception>

#include "Descs/descs/DescCache.h"
#include "Descs/objects/ShellObjectDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GameObjects/Unit/UnitGeometry.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Particles/ParticleSystemPool.h"

namespace objects {

namespace {
// A unit with a connector locator whose descriptor class has this name is the one towed; with any
// other class it does the towing.
const std::wstring CannonClass = L"Cannon";
}  // namespace

// Runs the base set-up, then the state and capabilities, the size and the compartments, and last
// whatever needs the model. A count or locator that does not fit leaves by an exception part-way,
// with the earlier fields already written. Without a valid model it returns before SetupGuns, so
// CapArmed, cleared by InitArmament, stays clear.
void Unit::ReinitializeFromDesc() {
  GameObject::ReinitializeFromDesc();
  const UnitDesc* desc = GetUnitDesc();
  // A unit class whose descriptor is no unit descriptor (a test class) keeps the game object's set-up.
  if (!desc) return;

  // Must come before SetupGuns, which reads Armament.Desc and writes by index into the frame
  // arrays sized here.
  InitArmament();
  static_cast<UnitState&>(CurrentStateRef()).ResetMovement();
  BattleState = desc->UnitBattleState != 0 ? Battle : March;

  if (desc->TerrainDescriptors[2].MaxSpeed > 0.0f || desc->TerrainDescriptors[9].MaxSpeed > 0.0f) {
    Capabilities |= CapMobile;
  }
  if (desc->MaxTurnSpeed > 0.0f) Capabilities |= CapTurnable;

  const std::int32_t tick = CurrentState().Tick;
  NextUnitScan = NextStraighten = NextObjectScan = NextPathRequest = tick;

  const math::box box = GetLocalBoundingBox();
  BoxCentre = box.centre;
  // The radius is a share of the box's half diagonal: a half of (3, 2, 6) has length 7, so an
  // ObstacleExtent of 0.5 gives 3.5.
  SetRadius(desc->ObstacleExtent * box.half.Length());

  if (desc->ConnectorLocator != -1) Capabilities |= desc->GetClassName() == CannonClass ? CapTowable : CapTractor;

  if (desc->IsAmphibian) {
    math::vec3 waterline;
    if (model_.IsValid() && model_.IsValidLocator(desc->WaterlineLocator)) {
      model_.GetLocatorPosition(waterline, desc->WaterlineLocator);
    }
    WaterlineHeight = waterline.y;
  }

  // Each seat needs its own locator, so a Crew of 4 with 3 locators raises. Comparing as signed
  // 64-bit keeps a negative count from matching a size.
  if (static_cast<std::int64_t>(desc->CrewLocators.size()) != desc->Crew) {
    throw common::failure(COMMON_HERE, L"Incorrect CrewLocators size in %s") % DescName;
  }
  Crew.SetCapacity(desc->Crew);
  if (static_cast<std::int64_t>(desc->PassengersLocators.size()) != desc->Passengers) {
    throw common::failure(COMMON_HERE, L"Incorrect PassengersLocators size in %s") % DescName;
  }
  Passengers.SetCapacity(desc->Passengers);

  if (!model_.IsValid()) return;

  for (const UnitDesc::TraceDescriptor& trace : desc->Traces) {
    if (!model_.IsValidLocator(trace.Locator)) {
      throw common::failure(COMMON_HERE, L"Incorrect TraceLocator(%i) in %s") % trace.Locator % DescName;
    }
  }
  Traces.resize(desc->Traces.size());

  // Emptied first so that a repeated set-up does not append to the earlier exhausts.
  Exhausts.clear();
  ExhaustLocators.clear();
  Exhausts.reserve(desc->Exhausts.size());
  ExhaustLocators.reserve(desc->Exhausts.size());
  for (const UnitDesc::ExhaustDescriptor& exhaust : desc->Exhausts) {
    if (!model_.IsValidLocator(exhaust.Locator)) {
      throw common::failure(COMMON_HERE, L"Incorrect ExhaustLocator(%i) in %s") % exhaust.Locator % DescName;
    }
    partsys::ParticleSystemPtr system;
    try {
      system = partsys::ParticleSystemPool::Instance().Create(exhaust.ParticleSystem);
    } catch (const std::exception&) {
      debug::LogFormat(common::format(L"Unit::ReinitializeFromDesc(%s): Unable to load Exhaust(%s)") % DescName %
                       exhaust.ParticleSystem);
      // A system that cannot be made costs the unit only this exhaust, whereas a bad locator
      // raises. Later entries then move up: if the second of three fails, index 1 holds the
      // descriptor's third, which is why the locators are kept in step in ExhaustLocators.
      continue;
    }
    system->StopEmission();
    Exhausts.push_back(system);
    ExhaustLocators.push_back(exhaust.Locator);
  }

  SetupGuns();
}

// Resets turrets and guns to the descriptor's starting state and works without a model too.
// Locators the model lacks are passed over here; SetupGuns is what raises for them.
void Unit::InitArmament() {
  const UnitDesc* desc = GetUnitDesc();
  if (!desc) return;
  const ArmamentDesc& armament = desc->Armament;
  // Points into the descriptor rather than copying it, so the descriptor must outlive this use.
  Armament.Desc = &armament;
  Armament.Ammo1 = armament.Ammo1;
  Armament.Ammo2 = armament.Ammo2;
  Armament.TurretsMoved = 0;
  Armament.Turrets.assign(armament.TurretDescs.size(), TurretState());
  Armament.Guns.assign(armament.GunDescs.size(), GunState());
  // -1 means no frame, and stays so until SetupGuns resolves the locators.
  TurretFrameIds.assign(armament.TurretDescs.size(), -1);
  StockFrameIds.assign(armament.GunDescs.size(), -1);
  BarrelFrameIds.assign(armament.GunDescs.size(), -1);
  Capabilities &= ~CapArmed;

  const bool model = model_.IsValid();
  const math::vec3 centre = GetLocalBoundingBox().centre;
  for (std::size_t i = 0; i < Armament.Turrets.size(); ++i) {
    const int base = armament.TurretDescs[i].BaseLocator;
    TurretState& turret = Armament.Turrets[i];
    if (base < 0) {
      turret.BasePosition = centre;
    } else if (model && model_.IsValidLocator(base)) {
      model_.GetLocatorPosition(turret.BasePosition, base);
    }
  }
  for (std::size_t i = 0; i < Armament.Guns.size(); ++i) {
    const ArmamentDesc::GunDescriptor& gunDesc = armament.GunDescs[i];
    GunState& gun = Armament.Guns[i];
    gun.Target = GetNullGameObject();
    gun.Saved.FireType = gunDesc.DefaultFireType;
    if (model && !gunDesc.FireLocators.empty() && model_.IsValidLocator(gunDesc.FireLocators.front())) {
      math::vec3 direction;
      model_.GetLocatorDirection(direction, gunDesc.FireLocators.front());
      gun.BaseAngle = HorizontalAngle(direction);
    }
    // Stock locator 0 stands for "none" in old files as -1 does.
    if (gunDesc.StockLocator != -1 && gunDesc.StockLocator != 0 && model && model_.IsValidLocator(gunDesc.StockLocator)) {
      const math::vec3 axis = math::Normalize(math::TransformNormal(math::AxisX, model_.GetLocatorMatrix(gunDesc.StockLocator)));
      // Rounding can push the dot product of two unit vectors just past 1, where the arc cosine is
      // undefined.
      const float cosine = std::max(-1.0f, std::min(1.0f, math::Dot(axis, math::AxisY)));
      // The elevation is the axis's angle above the horizontal: a level axis has cosine 0 and
      // gives 0, one raised 30 degrees has cosine 0.5, an arc cosine of 60 degrees, and gives 30.
      gun.RestElevation = gun.Saved.Elevation = math::HalfPi - math::Acos(cosine);
    }
    // Copied last, so the live state starts with the fire type and rest elevation set above.
    gun.Live = gun.Saved;
  }
}

// Checks the armament against the model and resolves its frames, raising at the first mismatch.
void Unit::SetupGuns() {
  const ArmamentDesc* armament = Armament.Desc;
  if (!armament) return;
  if (!armament->GunDescs.empty() && armament->PriorityTable.size() != ArmamentDesc::PriorityRows) {
    throw common::failure(COMMON_HERE, L"Incorrect PriorityTable size in %s") % DescName;
  }
  // A locator that is given must exist and move with a frame of the model.
  const auto frameOf = [this](int locator, const wchar_t* message) {
    // A negative locator means the part is absent, which is allowed.
    if (locator < 0) return -1;
    // A missing locator and one without a frame both end as -1 and raise the same message.
    const int frame = model_.IsValidLocator(locator) ? model_.GetLocatorFrameId(locator) : -1;
    if (frame < 0) throw common::failure(COMMON_HERE, message) % locator % DescName;
    return frame;
  };
  for (std::size_t i = 0; i < armament->TurretDescs.size(); ++i) {
    TurretFrameIds[i] = frameOf(armament->TurretDescs[i].BaseLocator, L"Incorrect BaseLocator(%i) in %s");
  }
  for (std::size_t i = 0; i < armament->GunDescs.size(); ++i) {
    const ArmamentDesc::GunDescriptor& gun = armament->GunDescs[i];
    BarrelFrameIds[i] = frameOf(gun.BarrelLocator, L"Incorrect BarrelLocator(%i) in %s");
    StockFrameIds[i] = frameOf(gun.StockLocator, L"Incorrect StockLocator(%i) in %s");
    for (const int locator : gun.FireLocators) {
      if (!model_.IsValidLocator(locator)) {
        throw common::failure(COMMON_HERE, L"Incorrect PartSysLocator(%i) in %s") % locator % DescName;
      }
    }
    // Only ballistic guns need a shell; the locator checks above apply to every gun.
    if (!gun.CanFireBallistic) continue;
    if (gun.ShellDesc.empty()) {
      throw common::failure(COMMON_HERE, L"Empty ShellDesc for Gun(%i)") % static_cast<int>(i);
    }
    descs::BasicDescPtr shell;
    try {
      shell = descs::FindDesc(gun.ShellDesc);
    } catch (const std::exception&) {
      // A failed lookup becomes null, so it raises the same error below as a descriptor of the
      // wrong class.
      shell = nullptr;
    }
    if (!dynamic_cast<const ShellObjectDesc*>(shell.get())) {
      throw common::failure(COMMON_HERE, L"Incorrect ShellDesc %s") % gun.ShellDesc;
    }
  }
  // Set only once every gun has passed.
  if (!Armament.Guns.empty()) Capabilities |= CapArmed;
}

}  // namespace objects
