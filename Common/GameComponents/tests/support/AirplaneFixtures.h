#pragma once
// An airplane descriptor for tests and benchmarks that fly: 2 a tick in the air and 1 on the
// airfield, turns of up to 0.1 a tick, arrival within 6, and pitch limits that make a climb or a
// dive of about 35 degrees within a few ticks. Model, heights and armament are the caller's.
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

}  // namespace objects::testing
