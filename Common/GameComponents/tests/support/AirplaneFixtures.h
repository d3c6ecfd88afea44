#pragma once
// An airplane descriptor for tests and benchmarks that fly: 2 a tick in the air and 1 on the
// airfield, turns of up to 0.1 a tick, arrival within 6, and pitch limits that make a climb or a
// dive of about 35 degrees within a few ticks. Model, heights and armament are the caller's.
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Descs/objects/AirplaneDesc.h"
#include "support/Simulation.h"

namespace objects::testing {

inline boost::intrusive_ptr<AirplaneDesc> NewFlyingDesc(const std::wstring& modelFile, float flyingHeight) {
  auto desc = boost::intrusive_ptr<AirplaneDesc>(dynamic_cast<AirplaneDesc*>(Simulation::NewDesc(L"Airplane").get()));
  desc->ModelFile = modelFile;
  desc->TerrainDescriptors[1] = {2.0f, 0.1f, 0.0f, 0.0f};
  desc->TerrainDescriptors[2] = {1.0f, 0.05f, 0.0f, 0.0f};
  desc->MaxTurnSpeed = 0.1f;
  desc->TurnAcceleration = 0.02f;
  desc->DistanceToDestination = 6.0f;
  desc->FlyingHeight = flyingHeight;
  desc->HeightSpeed = 0.08f;
  desc->HeightAcceleration = 0.05f;
  return desc;
}

// Armed with one gun of 50 rounds: a direct-fire gun for strafing, or bombs of "Shell.dsc" dropped
// from model locator 0; it slows down 50 before its goal and explodes into "Detonation.dsc".
inline void ArmPlane(AirplaneDesc& desc, bool direct) {
  desc.SlowdownDistance = 50.0f;
  desc.BombLocator = 0;
  desc.ExplosionDescName = L"Detonation.dsc";
  ArmamentDesc& armament = desc.Armament;
  armament.GunDescs.resize(1);
  ArmamentDesc::GunDescriptor& gun = armament.GunDescs[0];
  gun.CanFireDirect = direct;
  gun.ShellDesc = direct ? L"" : L"Shell.dsc";
  gun.DetonationDesc = L"Detonation.dsc";
  gun.ReloadTime = 3;
  gun.DirectMaxRadius = 120.0f;
  armament.PriorityTable.assign(ArmamentDesc::PriorityRows, std::vector<float>{1.0f});
  armament.Ammo1 = 50;
}

}  // namespace objects::testing
