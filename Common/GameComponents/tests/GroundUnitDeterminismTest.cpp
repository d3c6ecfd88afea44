// Tanks, vehicles and guns in lockstep: hulls driving over hills on their pivots, a fuel truck and a
// field hospital serving, a gun switching modes and dying, all give the same bits after every tick
// in two runs, their drawn placements included.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Descs/objects/CannonDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"
#include "GameComponents/GameObjects/Unit/Cannon.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "support/HullFixtures.h"
#include "support/MapFixtures.h"
#include "support/Simulation.h"

namespace ground_unit_determinism_tests {

using objects::GameObjectCommand;
using objects::GameObjectPtr;
using objects::Unit;
using objects::testing::Simulation;

// A hull model with its four pivots and a descriptor of the kind that drives on it.
void WriteDriver(Simulation& sim, const std::wstring& name, const wchar_t* kind, int supplyType) {
  objects::testing::AddHullModel(sim, name + L".mdl", math::vec3(2.0f, 1.0f, 1.0f),
                                 objects::testing::CornerPivots(2.0f, 1.0f));
  auto desc = boost::dynamic_pointer_cast<objects::UnitDesc>(Simulation::NewDesc(kind));
  desc->Name = name;
  desc->ModelFile = name + L".mdl";
  for (auto& terrain : desc->TerrainDescriptors) terrain = {0.8f, 0.2f, 0.0f, 0.0f};
  desc->MaxTurnSpeed = 0.1f;
  desc->TurnAcceleration = 0.05f;
  desc->Fuel = 100;
  desc->Health = 100.0f;
  desc->SupplyType = supplyType;
  desc->SupplyingRate = 3.0f;
  desc->Armament.Ammo2 = 200;
  desc->SupplyRepairCost = 7;
  sim.WriteDesc(name + L".dsc", *desc);
}

// The state check of every tick, followed by the drawn placements of the units (which the check
// leaves out as presentation, but which must not differ either).
std::vector<std::vector<std::uint8_t>> RunGroundScenario() {
  Simulation sim;
  sim.WriteFixtures();
  map::testing::SetSmallMapParameters();
  map::GameMap& map = map::GameMap::Instance();
  map::testing::BuildMap(map, {"rrrr", "rrrr", "rrrr", "rrrr"}, map::testing::Hills);
  map::testing::BuildMapGrid(map, map::testing::Hills);
  WriteDriver(sim, L"tank", L"Tank", 0);
  WriteDriver(sim, L"truck", L"Vehicle", 1);
  WriteDriver(sim, L"ambulance", L"Vehicle", 4);
  auto gun = boost::dynamic_pointer_cast<objects::CannonDesc>(Simulation::NewDesc(L"Cannon"));
  gun->Name = L"Gun";
  gun->RuinDescs = {L"Ruine.dsc"};
  sim.WriteDesc(L"gun.dsc", *gun);

  std::vector<boost::intrusive_ptr<Unit>> units;
  for (int i = 0; i < 6; ++i) {
    units.push_back(boost::dynamic_pointer_cast<Unit>(
        sim.Place(i % 2 ? L"truck.dsc" : L"tank.dsc", math::vec3(-60.0f + 9.0f * i, 0.0f, -40.0f), 0.3f * i)));
  }
  const auto ambulance = boost::dynamic_pointer_cast<Unit>(sim.Place(L"ambulance.dsc", math::vec3(10.0f, 0.0f, 10.0f)));
  const auto patient = boost::dynamic_pointer_cast<Unit>(sim.Place(L"tank.dsc", math::vec3(14.0f, 0.0f, 10.0f)));
  const auto cannon = boost::dynamic_pointer_cast<objects::Cannon>(sim.Place(L"gun.dsc", math::vec3(30.0f, 0.0f, 30.0f)));
  patient->SetHealth(40.0f);
  units[0]->ConsumeFuel(60.0f);
  sim.Start();

  for (std::size_t i = 0; i < units.size(); ++i) {
    if (i == 1) continue;
    const float x = 40.0f - 11.0f * static_cast<float>(i);
    sim.Queue(units[i], new objects::MoveToCommand(math::vec3(x, 0.0f, 50.0f), false, 0.0f), GameObjectCommand::Replace);
  }
  sim.Queue(units[1], new objects::SupplyCommand(units[0], false), GameObjectCommand::Replace);
  sim.Queue(ambulance, new objects::HealCommand(patient, false), GameObjectCommand::Replace);
  sim.Queue(cannon, new objects::ChangeBattleStateCommand(0, false), GameObjectCommand::Replace);

  std::vector<std::vector<std::uint8_t>> ticks;
  for (int tick = 1; tick <= 60; ++tick) {
    if (tick == 20) cannon->Die();
    sim.Run(1);
    std::vector<std::uint8_t> bytes = sim.Checks().back();
    objects::StateWriter drawn;
    for (const auto& unit : units) drawn.Put(unit->NextUnitState().Render.Matrix);
    bytes.insert(bytes.end(), drawn.Bytes().begin(), drawn.Bytes().end());
    ticks.push_back(std::move(bytes));
  }
  // What the scenario is for happened: hulls drove, the fuel and the health flowed, the gun went.
  EXPECT_GT(math::Distance(units[2]->CurrentState().GetPosition(), math::vec3(-42.0f, 0.0f, -40.0f)), 5.0f);
  EXPECT_GT(units[0]->GetFuel(), 40.0f);
  EXPECT_GT(patient->GetHealth(), 40.0f);
  EXPECT_TRUE(cannon->HasFlags(objects::flags::Dying));
  return ticks;
}

TEST(GroundUnitDeterminism, TwoRunsGiveTheSameBitsAfterEveryTick) {
  const std::vector<std::vector<std::uint8_t>> first = RunGroundScenario();
  const std::vector<std::vector<std::uint8_t>> second = RunGroundScenario();
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t tick = 0; tick < first.size(); ++tick) {
    ASSERT_EQ(first[tick], second[tick]) << "tick " << tick + 1;
  }
  // The scenario did something: the states moved on.
  EXPECT_NE(first.front(), first.back());
}

}  // namespace ground_unit_determinism_tests
