// A unit's set-up from its descriptor: capabilities, compartments, size, exhausts, traces and the
// armament. Failures raise out of the set-up, so a unit that does not fit its descriptor is never made.
#include <exception>

#include "Descs/objects/UnitDesc.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "Particles/ParticleSystemPool.h"

namespace objects {

namespace {
const std::wstring CannonClass = L"Cannon";
}  // namespace

void Unit::ReinitializeFromDesc() {
  GameObject::ReinitializeFromDesc();
  const UnitDesc* desc = GetUnitDesc();
  // A unit class whose descriptor is no unit descriptor (a test class) keeps the game object's set-up.
  if (!desc) return;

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
  Radius = desc->ObstacleExtent * box.half.Length();

  if (desc->ConnectorLocator != -1) Capabilities |= desc->GetClassName() == CannonClass ? CapTowable : CapTractor;

  if (desc->IsAmphibian) {
    math::vec3 waterline;
    if (model_.IsValid() && model_.IsValidLocator(desc->WaterlineLocator)) {
      model_.GetLocatorPosition(waterline, desc->WaterlineLocator);
    }
    WaterlineHeight = waterline.y;
  }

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
      continue;
    }
    system->StopEmission();
    Exhausts.push_back(system);
    ExhaustLocators.push_back(exhaust.Locator);
  }

  SetupGuns();
}

void Unit::InitArmament() {
  const UnitDesc* desc = GetUnitDesc();
  if (!desc) return;
  const ArmamentDesc& armament = desc->Armament;
  Armament.Desc = &armament;
  Armament.Ammo1 = armament.Ammo1;
  Armament.Ammo2 = armament.Ammo2;
  Armament.TurretsMoved = 0;
  Armament.Turrets.assign(armament.TurretDescs.size(), TurretState());
  Armament.Guns.assign(armament.GunDescs.size(), GunState());
  TurretFrameIds.assign(armament.TurretDescs.size(), -1);
  StockFrameIds.assign(armament.GunDescs.size(), -1);
  BarrelFrameIds.assign(armament.GunDescs.size(), -1);
  Capabilities &= ~CapArmed;
}

// The guns' own checks (locators, sectors, dead zones) come with the gun code; a unit with guns is
// armed.
void Unit::SetupGuns() {
  if (!Armament.Guns.empty()) Capabilities |= CapArmed;
}

}  // namespace objects
