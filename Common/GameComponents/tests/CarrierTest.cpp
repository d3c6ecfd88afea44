// Ships that carry: a carrier that sends its airplanes against a place and takes them back aboard
// while it sails, and a landing ship whose tank comes down the unload ramp before it is set ashore.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Descs/objects/AirplaneDesc.h"
#include "Descs/objects/ShipDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "Foundation/math/Scalar.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/GridMap.h"
#include "GameComponents/GameObjects/Airplane/Airplane.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Ship/Ship.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "support/AirplaneFixtures.h"
#include "support/GridFixtures.h"
#include "support/HullFixtures.h"
#include "support/MadeObjects.h"
#include "support/SavedGame.h"
#include "support/Simulation.h"

namespace carrier_tests {

using map::Cell;
using objects::Airplane;
using objects::GameObjectCommand;
using objects::GameObjectPtr;
using objects::Ship;
using objects::Unit;
using objects::testing::Simulation;

constexpr float FlyingHeight = 40.0f;
// The parking places on the deck, in the carrier's frame.
const math::vec3 ParkPlaces[] = {{-75.0f, 0.0f, 0.0f}, {-75.0f, 0.0f, 12.0f}};
// The landing ship's ramp: its foot at the bow, 1 above the sea, rising towards the stern by 0.25
// a unit.
const math::vec3 RampFoot(8.0f, 1.0f, 0.0f);
constexpr float RampRise = 0.25f;

void AddLocator(models::Model& model, const wchar_t* name, const math::mat4x4& at) {
  model.Locators.emplace_back();
  model.Locators.back().Name = name;
  model.Locators.back().Transform = at;
}

// The sea, 20 deep up to a shelf 0.4 deep from x = 100 on: world x and z from -256 to 256.
void BuildSea() {
  map::testing::BuildGrid(map::GameMap::Instance().GetGridMap(), 4, 32, 4, [](std::int32_t, std::int32_t, Cell& cell) {
    cell.WaterDepth = static_cast<float>(cell.X) - 256.0f < 100.0f ? 20.0f : 0.4f;
    cell.MinHeight = cell.MaxHeight = -cell.WaterDepth;
    cell.TerrainType = 9;
  });
}

// "flattop.dsc": a carrier with the runway of an airfield and two bombers of "bomber.dsc" parked at
// its stern, sailing at `speed` a tick. "lander.dsc": a landing ship with one tank of "tank.dsc"
// aboard and the ramp at its bow.
void WriteData(Simulation& sim, float speed) {
  sim.WriteFixtures();
  BuildSea();
  models::Model& deck = sim.AddModel(L"flattop.mdl");
  deck.Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(80.0f, 1.0f, 20.0f));
  AddLocator(deck, L"airfield_spawn", math::mat4x4::Translation({-80.0f, 0.0f, 0.0f}));
  AddLocator(deck, L"airfield_start", math::mat4x4::Translation({-60.0f, 0.0f, 0.0f}));
  AddLocator(deck, L"airfield_end", math::mat4x4::Translation({60.0f, 0.0f, 0.0f}));
  AddLocator(deck, L"park_01", math::mat4x4::Translation(ParkPlaces[0]));
  AddLocator(deck, L"park_02", math::mat4x4::Translation(ParkPlaces[1]));
  models::Model& plane = sim.AddModel(L"plane.mdl");
  plane.Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(4.0f, 1.0f, 4.0f));
  AddLocator(plane, L"bomb", math::mat4x4::Translation({0.0f, -1.0f, 0.0f}));

  auto bomber = objects::testing::NewFlyingDesc(L"plane.mdl", FlyingHeight);
  bomber->Name = L"Bomber";
  objects::testing::ArmPlane(*bomber, false);
  sim.WriteDesc(L"bomber.dsc", *bomber);

  const auto writeShip = [&](const wchar_t* name, const wchar_t* model, const wchar_t* crew,
                             const std::vector<int>& places) {
    auto desc = boost::intrusive_ptr<objects::ShipDesc>(
        dynamic_cast<objects::ShipDesc*>(Simulation::NewDesc(L"Ship").get()));
    desc->Name = name;
    desc->ModelFile = model;
    desc->WaterDepth = 2.0f;
    desc->BoundingRadius = 10.0f;
    for (auto& terrain : desc->TerrainDescriptors) terrain = {speed, 0.25f, 0.0f, 0.0f};
    desc->MaxTurnSpeed = 0.2f;
    desc->CrewDescName = crew;
    desc->Passengers = static_cast<std::int32_t>(places.size());
    desc->PassengersLocators = places;
    sim.WriteDesc(name, *desc);
  };
  writeShip(L"flattop.dsc", L"flattop.mdl", L"bomber.dsc", {3, 4});

  models::Model& hull = sim.AddModel(L"lander.mdl");
  hull.Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(10.0f, 2.0f, 3.0f));
  math::mat4x4 ramp;
  ramp.RotationAxis(math::AxisZ, -std::atan(RampRise));
  ramp.SetTranslation(RampFoot);
  AddLocator(hull, L"locator_unload", ramp);
  objects::testing::AddHullModel(sim, L"tank.mdl", math::vec3(2.0f, 1.0f, 1.0f), objects::testing::CornerPivots(2, 1));
  auto tank = boost::dynamic_pointer_cast<objects::UnitDesc>(Simulation::NewDesc(L"Tank"));
  tank->ModelFile = L"tank.mdl";
  tank->UnloadDelay = 10;
  sim.WriteDesc(L"tank.dsc", *tank);
  writeShip(L"lander.dsc", L"lander.mdl", L"tank.dsc", {-1});
}

// A ship made as the mission's creators make one: with its first passengers, started, on the map.
Ship& MakeShip(const std::wstring& desc, const math::vec3& at) {
  return objects::testing::MakeWithCrew<Ship>(desc, at);
}

Airplane& PlaneOf(const Ship& ship, std::size_t index) {
  return dynamic_cast<Airplane&>(*ship.GetPassengers().Members().at(index));
}

bool RunUntil(Simulation& sim, const std::function<bool()>& done, int limit) {
  for (int i = 0; i < limit; ++i) {
    if (done()) return true;
    sim.Run(1);
  }
  return done();
}

// The carrier at (-150, 0, -100) sailing east at `speed`, its bombers sent at once against a point
// to the north-east.
Ship& SendSortie(Simulation& sim, float speed) {
  WriteData(sim, speed);
  Ship& carrier = MakeShip(L"flattop.dsc", {-150.0f, 0.0f, -100.0f});
  sim.Start();
  sim.Queue(GameObjectPtr(&carrier), new objects::MoveToCommand({90.0f, 0.0f, -100.0f}, false, 0.0f),
            GameObjectCommand::Replace);
  sim.Run(2);
  sim.Queue(GameObjectPtr(&carrier), new objects::AttackPlaceCommand({0.0f, 0.0f, 100.0f}, false),
            GameObjectCommand::Replace);
  return carrier;
}

TEST(Carrier, ItsFirstAircraftAreParkedAndAtHomeAboard) {
  Simulation sim;
  WriteData(sim, 0.05f);
  const Ship& carrier = MakeShip(L"flattop.dsc", {-150.0f, 0.0f, -100.0f});
  ASSERT_TRUE(carrier.IsCarrier());
  ASSERT_EQ(carrier.GetPassengers().Size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const Airplane& plane = PlaneOf(carrier, i);
    EXPECT_EQ(plane.GetMode(), objects::Parked);
    EXPECT_EQ(plane.GetAirfield().get(), &carrier);
  }
  // A ship that is no carrier makes no home of itself for what it carries.
  const Ship& lander = MakeShip(L"lander.dsc", {0.0f, 0.0f, 0.0f});
  ASSERT_EQ(lander.GetPassengers().Size(), 1u);
  EXPECT_FALSE(lander.GetPassengers()[0]->HasFlags(objects::flags::Aerial));
}

TEST(Carrier, SendsItsBombersLastFirstAndTakesThemBackWhileSailing) {
  Simulation sim;
  Ship& carrier = SendSortie(sim, 0.05f);
  Airplane* planes[] = {&PlaneOf(carrier, 0), &PlaneOf(carrier, 1)};
  const std::int32_t ammo = planes[0]->GetAmmo1();
  const math::vec3 setOff = carrier.CurrentState().GetPosition();
  // The attack order ends at once; the sorties are the airplanes' own.
  sim.Run(2);
  EXPECT_TRUE(carrier.AttackCommands.empty());

  std::vector<int> launched;
  const bool back = RunUntil(
      sim,
      [&] {
        for (int i = 0; i < 2; ++i) {
          const bool aboard = planes[i]->HasFlags(objects::flags::Cargo);
          if (!aboard && std::find(launched.begin(), launched.end(), i) == launched.end()) launched.push_back(i);
        }
        return launched.size() == 2 && planes[0]->GetMode() == objects::Parked &&
               planes[1]->GetMode() == objects::Parked && carrier.GetPassengers().Size() == 2;
      },
      12000);
  ASSERT_TRUE(back);
  // Taken aboard in the tick they park: at their places from the second tick on.
  sim.Run(2);
  EXPECT_EQ(launched, (std::vector<int>{1, 0}));
  for (Airplane* plane : planes) {
    EXPECT_LT(plane->GetAmmo1(), ammo);
    EXPECT_EQ(plane->GetAirfield().get(), &carrier);
    EXPECT_FALSE(plane->IsDyingOrDead());
  }
  // The carrier sailed on meanwhile, and its planes stand at its parking places.
  EXPECT_GT(math::Distance(carrier.CurrentState().GetPosition(), setOff), 20.0f);
  std::vector<math::vec3> onDeck;
  for (Airplane* plane : planes) {
    onDeck.push_back(math::Transform(plane->CurrentState().GetPosition(), carrier.CurrentState().Inverse));
  }
  for (const math::vec3& at : onDeck) {
    EXPECT_LT(std::fmin(math::Distance(at, ParkPlaces[0]), math::Distance(at, ParkPlaces[1])), 0.5f);
  }
  EXPECT_GT(math::Distance(onDeck[0], onDeck[1]), 10.0f);

  // Parked, they sail along.
  const math::vec3 before = planes[0]->CurrentState().GetPosition();
  sim.Run(40);
  ASSERT_FALSE(carrier.MoveCommands.empty());
  EXPECT_GT(math::Distance(planes[0]->CurrentState().GetPosition(), before), 1.0f);
  for (std::size_t i = 0; i < 2; ++i) {
    const math::vec3 at = math::Transform(planes[i]->CurrentState().GetPosition(), carrier.CurrentState().Inverse);
    EXPECT_LT(math::Distance(at, onDeck[i]), 0.01f) << i;
  }
}

TEST(Carrier, AnEmptyCarrierEndsTheAttackOrderAtOnce) {
  Simulation sim;
  WriteData(sim, 0.05f);
  Ship& carrier = MakeShip(L"flattop.dsc", {-150.0f, 0.0f, -100.0f});
  sim.Start();
  sim.Run(1);
  for (Airplane* plane : {&PlaneOf(carrier, 0), &PlaneOf(carrier, 1)}) plane->Die();
  sim.Run(2);
  objects::AttackPlaceCommand attack({0.0f, 0.0f, 100.0f}, false);
  carrier.AttackPlace(attack, attack.Point);
  EXPECT_EQ(attack.State, GameObjectCommand::Done);
  EXPECT_TRUE(carrier.StateCommands.empty());
}

TEST(Carrier, ASavedCarrierKeepsItsAircraftAtHomeAndSendsThemAfterLoading) {
  Simulation sim;
  WriteData(sim, 0.05f);
  const std::int32_t id = MakeShip(L"flattop.dsc", {-150.0f, 0.0f, -100.0f}).GetId();
  sim.Start();
  sim.Run(2);
  for (const bool xml : {false, true}) {
    SCOPED_TRACE(xml ? "XML" : "binary");
    const std::string saved = objects::testing::SaveGame(xml);
    objects::testing::ResetSimulationSingletons();
    BuildSea();
    ASSERT_EQ(objects::testing::LoadGame(saved, xml), 0);
    Ship& carrier = dynamic_cast<Ship&>(*map::GameMap::Instance().GetObjectById(id));
    ASSERT_EQ(carrier.GetPassengers().Size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(PlaneOf(carrier, i).GetAirfield().get(), &carrier);
    EXPECT_EQ(objects::testing::SaveGame(xml), saved);
  }
  Ship& carrier = dynamic_cast<Ship&>(*map::GameMap::Instance().GetObjectById(id));
  sim.Start();
  sim.Queue(GameObjectPtr(&carrier), new objects::AttackPlaceCommand({0.0f, 0.0f, 100.0f}, false),
            GameObjectCommand::Replace);
  Airplane& last = PlaneOf(carrier, 1);
  EXPECT_TRUE(RunUntil(sim, [&] { return last.GetMode() == objects::Flying; }, 800));
}

// The tank of the landing ship on its way out: its logical and drawn placements each tick while it
// passes the door.
struct RampStep {
  math::vec3 position;
  math::vec3 normal;
  math::mat4x4 drawn;
  math::mat4x4 onScreen;   // where a frame at the tick draws it: the carrier places it
  math::mat4x4 shipOnScreen;
};

std::vector<RampStep> DriveDownTheRamp(Simulation& sim, Ship*& shipOut, GameObjectPtr& tankOut) {
  WriteData(sim, 0.05f);
  // Its bow over the shelf, where it may set the tank ashore.
  Ship& ship = MakeShip(L"lander.dsc", {85.0f, 0.0f, 0.0f});
  sim.Start();
  sim.Run(2);
  const GameObjectPtr tank = ship.GetPassengers()[0];
  sim.Queue(GameObjectPtr(&ship), new objects::UnloadCommand(tank, false), GameObjectCommand::Append);
  std::vector<RampStep> steps;
  for (int i = 0; i < 30 && tank->HasFlags(objects::flags::Cargo); ++i) {
    sim.Run(1);
    if (!ship.IsInTransport()) continue;
    const auto& next = static_cast<const Unit&>(*tank).NextUnitState();
    ship.DoUpdateAnimation(1.0f);
    steps.push_back({next.GetPosition(), next.Normal, next.Render.Matrix, tank->GetRenderTransform(),
                     ship.GetRenderTransform()});
  }
  shipOut = &ship;
  tankOut = tank;
  return steps;
}

TEST(LandingShip, ATankComesDownTheRampDrawnOnItsPlane) {
  Simulation sim;
  Ship* ship = nullptr;
  GameObjectPtr tank;
  const std::vector<RampStep> steps = DriveDownTheRamp(sim, ship, tank);
  ASSERT_GE(steps.size(), 5u);
  EXPECT_FALSE(tank->HasFlags(objects::flags::Cargo));

  const math::mat4x4& frame = ship->NextState().Matrix;
  const math::vec3 foot = math::Transform(RampFoot, frame);
  const math::vec3 rampNormal = math::Normalize(math::vec3(RampRise, 1.0f, 0.0f));
  float last = 1e9f;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    const RampStep& step = steps[i];
    // On the ramp's plane, lower each tick as it nears the foot.
    const float rampHeight = foot.y + RampRise * (foot.x - step.position.x);
    EXPECT_NEAR(step.position.y, rampHeight, 1e-3f);
    EXPECT_NEAR(math::Dot(step.normal, rampNormal), 1.0f, 1e-5f);
    EXPECT_LT(step.position.y, last + 1e-4f);
    last = step.position.y;
    // Drawn in the ship's frame: back in the world it stands on the ramp as well, tilted with it.
    const math::mat4x4 world = step.drawn * frame;
    const math::vec3 drawnAt = world.GetTranslation();
    EXPECT_NEAR(drawnAt.x, step.position.x, 1e-3f);
    EXPECT_NEAR(drawnAt.y, foot.y + RampRise * (foot.x - drawnAt.x), 0.05f);
    EXPECT_NEAR(math::Dot(math::Normalize(math::TransformNormal(math::AxisY, world)), rampNormal), 1.0f, 1e-4f);
    // A frame draws it there: the carrier hands it its own drawn placement.
    const math::vec3 onScreen = step.onScreen.GetTranslation();
    const math::vec3 expected = (step.drawn * step.shipOnScreen).GetTranslation();
    EXPECT_LT(math::Distance(onScreen, expected), 1e-3f);
  }
  EXPECT_GT(steps.front().position.y, steps.back().position.y + 0.5f);
  // Set down beside the ship, drawn in the world's frame again.
  const auto& landed = static_cast<const Unit&>(*tank).NextUnitState();
  const math::vec3 drawn = landed.Render.GetPosition();
  EXPECT_LT(std::hypot(drawn.x - landed.GetPosition().x, drawn.z - landed.GetPosition().z), 1e-3f);
  EXPECT_GT(math::Distance(landed.GetPosition(), ship->CurrentState().GetPosition()), 10.0f);
}

// Two runs of the same sortie and the same unloading give the same states tick by tick.
std::vector<std::uint64_t> SortieAndUnload() {
  Simulation sim;
  Ship& carrier = SendSortie(sim, 0.05f);
  Ship& ship = MakeShip(L"lander.dsc", {85.0f, 0.0f, 100.0f});
  sim.Queue(GameObjectPtr(&ship), new objects::UnloadCommand(ship.GetPassengers()[0], false),
            GameObjectCommand::Append);
  sim.Run(400);
  EXPECT_FALSE(carrier.IsDyingOrDead());
  return sim.Digests();
}

TEST(CarrierDeterminism, TheSameSortieAndUnloadingRunAlike) {
  const std::vector<std::uint64_t> first = SortieAndUnload();
  const std::vector<std::uint64_t> second = SortieAndUnload();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second);
}

}  // namespace carrier_tests
