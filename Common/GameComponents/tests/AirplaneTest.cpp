// Airplanes and their airfield on a flat, empty map: take-off, flights, attack runs, landing and
// parking, the crash of a plane shot down, an airfield that moves with its planes, saved games and
// repeatable runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Descs/objects/AirfieldDesc.h"
#include "Descs/objects/AirplaneDesc.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Serialization.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/GridMap.h"
#include "GameComponents/GameObjects/Airplane/Airfield.h"
#include "GameComponents/GameObjects/Airplane/Airplane.h"
#include "GameComponents/GameObjects/EffectObject/Detonation.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/GameObjectExport.h"
#include "GameComponents/GameObjects/ShellObject/Shell.h"
#include "GameComponents/ObjectManager/ObjectContainer.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "support/AirplaneFixtures.h"
#include "support/GridFixtures.h"
#include "support/MadeObjects.h"
#include "support/MapFixtures.h"
#include "support/SavedGame.h"
#include "support/Simulation.h"

namespace airplane_tests {

using map::Cell;
using objects::Airfield;
using objects::Airplane;
using objects::GameObjectCommand;
using objects::GameObjectPtr;
using objects::testing::Simulation;

// The runway in the airfield's frame: parked at x -75, the take-off from -60 to 60, the landing
// the other way round.
constexpr float ParkX = -75.0f;
// Set on the descriptors written here, so on the flat grid, whose ground is at 0, a plane's
// altitude and its world y are the same number. The tests allow 6 units of play around it: a plane
// still above 34 counts as flying level.
constexpr float FlyingHeight = 40.0f;

// Works on the grid of the shared GameMap instance, not on a local one. Tests that reset the
// singletons therefore call it again before they load a saved game. The size follows from the
// arguments: 4 patches of 32 cells give 128 cells a side, and at 4 units each that is 512 units,
// half on either side of the origin.
void BuildFlatGrid() {
  // 128 x 128 cells of 4 units: world x and z from -256 to 256, the ground at 0.
  map::testing::BuildGrid(map::GameMap::Instance().GetGridMap(), 4, 32, 4, [](std::int32_t, std::int32_t, Cell& cell) {
    cell.MinHeight = cell.MaxHeight = 0.0f;
    cell.TerrainType = 1;
  });
}

// Locators are appended, so a locator's index is the order of the calls. Descriptors may refer to
// locators by that index, so a new call belongs after the existing ones or the indices shift.
void AddLocator(models::Model& model, const wchar_t* name, const math::vec3& at) {
  model.Locators.emplace_back();
  model.Locators.back().Name = name;
  model.Locators.back().Transform = math::mat4x4::Translation(at);
}

// The models and descriptors: "field.dsc" with two planes of "plane.dsc" (strafing with a direct-fire
// gun), "bomber.dsc" (bombs only), "fieldb.dsc" with one bomber.
void WriteData(Simulation& sim) {
  sim.WriteFixtures();
  models::Model& field = sim.AddModel(L"field.mdl");
  field.Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(80.0f, 1.0f, 20.0f));
  AddLocator(field, L"airfield_spawn", {-80.0f, 0.0f, 0.0f});
  AddLocator(field, L"airfield_start", {-60.0f, 0.0f, 0.0f});
  AddLocator(field, L"airfield_end", {60.0f, 0.0f, 0.0f});
  // The three calls above take indices 0 to 2, so the two parking places get 3 and 4. These are
  // the numbers writeField stores in PassengersLocators.
  AddLocator(field, L"park_01", {ParkX, 0.0f, 0.0f});
  AddLocator(field, L"park_02", {ParkX, 0.0f, 12.0f});
  models::Model& plane = sim.AddModel(L"plane.mdl");
  plane.Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(4.0f, 1.0f, 4.0f));
  AddLocator(plane, L"bomb", {0.0f, -1.0f, 0.0f});

  // The flag goes straight to ArmPlane and is the one difference between the two descriptors
  // written with this lambda. The attack orders the tests expect from a plane, two strafing passes
  // or one bombing run, follow from it.
  const auto writePlane = [&](const wchar_t* name, bool direct) {
    auto desc = objects::testing::NewFlyingDesc(L"plane.mdl", FlyingHeight);
    desc->Name = L"Plane";
    objects::testing::ArmPlane(*desc, direct);
    sim.WriteDesc(name, *desc);
  };
  writePlane(L"plane.dsc", true);
  writePlane(L"bomber.dsc", false);
  {
    // 100 of fuel, 50 burnt every 10 ticks of running engine.
    auto desc = objects::testing::NewFlyingDesc(L"plane.mdl", FlyingHeight);
    // At 50 for every 10 ticks the tank lasts for two burns, about 20 ticks of running engine. The
    // out-of-fuel test waits up to 100 ticks for it, so a larger tank or a lower rate needs a
    // longer limit there.
    desc->Fuel = 100;
    desc->FuelRate = 50.0f;
    desc->ExplosionDescName = L"Detonation.dsc";
    sim.WriteDesc(L"thirsty.dsc", *desc);
  }

  const auto writeField = [&](const wchar_t* name, const wchar_t* crew, int planes) {
    // The cast pointer is wrapped within the same expression, while the temporary returned by
    // NewDesc still holds the descriptor. Splitting this into two statements with a raw pointer
    // between them would let the temporary go first.
    auto desc = boost::intrusive_ptr<objects::AirfieldDesc>(
        dynamic_cast<objects::AirfieldDesc*>(Simulation::NewDesc(L"Airfield").get()));
    desc->Name = L"Field";
    desc->ModelFile = L"field.mdl";
    desc->CrewDescName = crew;
    desc->Passengers = planes;
    // One entry for each plane, all at -1 to begin with. The loop below then gives the first two
    // the parking locators 3 and 4: two planes yield {3, 4}, one plane yields {3}, and the field
    // of four yields {3, 4, -1, -1}. The model has no third parking place, hence the bound of 2.
    desc->PassengersLocators.assign(static_cast<std::size_t>(planes), -1);
    for (int i = 0; i < planes && i < 2; ++i) desc->PassengersLocators[static_cast<std::size_t>(i)] = 3 + i;
    sim.WriteDesc(name, *desc);
  };
  writeField(L"field.dsc", L"plane.dsc", 2);
  writeField(L"fieldb.dsc", L"bomber.dsc", 1);
  // Room for four but no crew descriptor, so the field starts with nobody aboard. The tests use it
  // to see how an airfield answers orders and targeting queries without planes.
  writeField(L"empty.dsc", L"", 4);
}

// An airfield made as the mission's creators make one: with its squadron, started, on the map.
Airfield& MakeField(const std::wstring& desc, const math::vec3& at) {
  return objects::testing::MakeWithCrew<Airfield>(desc, at);
}

// Looks among the planes aboard, so a plane that has taken off can't be found here and the indices
// of the others may change. A missing index throws from at(), and a passenger that isn't an
// Airplane throws from the reference cast, so a wrong setup ends the test instead of going on with
// a bad reference.
Airplane& PlaneOf(const Airfield& field, std::size_t index) {
  return dynamic_cast<Airplane&>(*field.GetPassengers().Members().at(index));
}

// Each test gets its own simulation with the descriptors written and the flat grid built, but no
// objects: it makes its own fields and planes. Orders given through sim_ or posted directly take
// effect as ticks run, so tests advance time with Run or RunUntil before they look at results.
class AirplaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteData(sim_);
    BuildFlatGrid();
  }

  // Runs until the condition holds, at most `limit` ticks; whether it held.
  bool RunUntil(const std::function<bool()>& done, int limit) {
    // The condition is tested before each tick, so one that already holds costs no tick. It is
    // called once per tick, which lets some tests record things inside it as the run goes on.
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      sim_.Run(1);
    }
    // A last look after the final tick. Without it a condition that came true on exactly the last
    // permitted tick would be reported as missed.
    return done();
  }

  // The field's last plane out of its parking place and in the air.
  Airplane& Launch(Airfield& field) {
    // Taking the last plane leaves the indices of those before it unchanged, so a test can launch
    // one and still reach the other as PlaneOf(field, 0). With nobody aboard the subtraction gives
    // an index that at() rejects with an exception.
    Airplane& plane = PlaneOf(field, field.GetPassengers().Size() - 1);
    sim_.Queue(GameObjectPtr(&field), new objects::UnloadCommand(GameObjectPtr(&plane), false),
               GameObjectCommand::Append);
    // EXPECT and not ASSERT, because the fatal macros return without a value and can't be used in
    // a function that returns a reference. A failed launch is recorded, and the caller still gets
    // the plane.
    EXPECT_TRUE(RunUntil([&] { return plane.GetMode() == objects::Flying; }, 800));
    return plane;
  }

  Simulation sim_;
  // A reference to the shared instance, kept across ResetSimulationSingletons in the saved-game
  // tests. Those tests rely on the reset emptying this map and not putting another in its place.
  map::GameMap& map_ = map::GameMap::Instance();
};

TEST_F(AirplaneTest, AnAirfieldStartsWithItsParkedSquadron) {
  Airfield& field = MakeField(L"field.dsc", {0.0f, 0.0f, 0.0f});
  ASSERT_EQ(field.GetPassengers().Size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    Airplane& plane = PlaneOf(field, i);
    EXPECT_EQ(plane.GetMode(), objects::Parked);
    EXPECT_TRUE(plane.HasFlags(objects::flags::Cargo));
    EXPECT_EQ(plane.GetAirfield().get(), &field);
  }
  // The point lies outside the grid, which ends at 256. A field with planes aboard accepts it all
  // the same, whereas the empty field is expected to refuse even a near point in a later test.
  EXPECT_TRUE(field.CanGunTargetPoint({500.0f, 0.0f, 500.0f}, 0));
  EXPECT_EQ(MakeField(L"empty.dsc", {0.0f, 0.0f, 100.0f}).GetPassengers().Size(), 0u);
}

TEST_F(AirplaneTest, APlaneTaxisTakesOffAndClimbsToItsFlyingHeight) {
  Airfield& field = MakeField(L"field.dsc", {0.0f, 0.0f, 0.0f});
  Airplane& plane = PlaneOf(field, 1);
  sim_.Queue(GameObjectPtr(&field), new objects::UnloadCommand(GameObjectPtr(&plane), false),
             GameObjectCommand::Append);
  std::vector<std::int32_t> modes;
  // Notes a mode when it differs from the last one noted, so a mode held for many ticks counts
  // once, and a return to an earlier mode would show up as an extra entry and fail the comparison.
  // The loop ends once the plane flies or after 800 ticks.
  for (int i = 0; i < 800 && plane.GetMode() != objects::Flying; ++i) {
    sim_.Run(1);
    // Parked until its turn at the airfield's door.
    if (plane.GetMode() != objects::Parked && (modes.empty() || modes.back() != plane.GetMode())) {
      modes.push_back(plane.GetMode());
    }
  }
  EXPECT_EQ(modes, (std::vector<std::int32_t>{objects::TaxiToStart, objects::TakeOffRun, objects::Climb,
                                              objects::Flying}));
  EXPECT_FALSE(plane.HasAirfield());
  EXPECT_FALSE(plane.HasFlags(objects::flags::Cargo));
  EXPECT_EQ(field.GetPassengers().Size(), 1u);
  // Flying begins at the end of the climb, so the plane gets some ticks to level out before its
  // height is compared, within 6 units.
  sim_.Run(20);
  EXPECT_NEAR(plane.CurrentState().GetPosition().y, FlyingHeight, 6.0f);
  EXPECT_FALSE(plane.IsDyingOrDead());
}

TEST_F(AirplaneTest, AFlyingPlaneReachesItsWaypointAtFlyingHeight) {
  Airfield& field = MakeField(L"field.dsc", {0.0f, 0.0f, 0.0f});
  Airplane& plane = Launch(field);
  const math::vec3 goal(-150.0f, 0.0f, 150.0f);
  sim_.Queue(GameObjectPtr(&plane), new objects::MoveToCommand(goal, false, 0.0f), GameObjectCommand::Replace);
  // The order gives a point on the ground, but the plane is expected to pass over it at its own
  // height. Measuring to (-150, 0, 150) itself would leave at least some 40 units of distance and
  // could not get down to 8.
  const math::vec3 target(goal.x, FlyingHeight, goal.z);
  EXPECT_TRUE(RunUntil([&] { return math::Distance(plane.CurrentState().GetPosition(), target) <= 8.0f; }, 1500));
}

TEST_F(AirplaneTest, AStoppedPlaneFliesStraightOn) {
  Airfield& field = MakeField(L"field.dsc", {0.0f, 0.0f, 0.0f});
  Airplane& plane = Launch(field);
  sim_.Queue(GameObjectPtr(&plane), new objects::MoveToCommand({-200.0f, 0.0f, 0.0f}, false, 0.0f),
             GameObjectCommand::Replace);
  // Twenty ticks under the move order first, so the stop has a running flight to interrupt.
  sim_.Run(20);
  sim_.Queue(GameObjectPtr(&plane), new objects::StopAllCommand(true), GameObjectCommand::Replace);
  sim_.Run(60);
  // Stopping ends the order, not the motion: an aircraft can't stand still in the air. After 60
  // ticks it must still have its speed of 2 and be above 34.
  EXPECT_NEAR(plane.CurrentUnitState().Speed, 2.0f, 1e-3f);
  EXPECT_GT(plane.CurrentState().GetPosition().y, FlyingHeight - 6.0f);
  EXPECT_FALSE(plane.IsDyingOrDead());
}

TEST_F(AirplaneTest, ABombingRunDropsItsBombsOnTheTarget) {
  Airfield& field = MakeField(L"fieldb.dsc", {0.0f, 0.0f, 0.0f});
  Airplane& plane = Launch(field);
  const math::vec3 target(100.0f, 0.0f, 120.0f);
  const std::int32_t before = plane.GetAmmo1();
  sim_.Queue(GameObjectPtr(&plane), new objects::BombCommand(target, false), GameObjectCommand::Replace);
  std::set<std::int32_t> shells;
  // Goes on until a shell has been seen and the attack list is empty. The first half matters at
  // the start: a queued order may not have reached the list yet, and an empty list alone would end
  // the loop before the run began.
  for (int i = 0; i < 1500 && (shells.empty() || !plane.AttackCommands.empty()); ++i) {
    sim_.Run(1);
    // The map is searched on each tick because a shell may be gone again soon after it appears.
    // Ids go into a set, so a shell seen over several ticks counts once.
    for (const GameObjectPtr& object : map_.GetObjects()) {
      if (object->GetLeafId() == objects::Shell::Id) shells.insert(object->GetId());
    }
  }
  EXPECT_FALSE(shells.empty());
  EXPECT_LT(plane.GetAmmo1(), before);
  EXPECT_EQ(plane.Armament.Guns[0].TargetPoint.x, target.x);
  EXPECT_EQ(plane.Armament.Guns[0].TargetPoint.z, target.z);
  EXPECT_TRUE(plane.AttackCommands.empty());
}

TEST_F(AirplaneTest, AStrafingRunFiresAlongItsDive) {
  Airfield& field = MakeField(L"field.dsc", {0.0f, 0.0f, 0.0f});
  Airplane& plane = Launch(field);
  const std::int32_t before = plane.GetAmmo1();
  sim_.Queue(GameObjectPtr(&plane), new objects::AssaultCommand({150.0f, 0.0f, -150.0f}, false),
             GameObjectCommand::Replace);
  // One tick lets the order start. The wait below looks for an empty attack list, which is also
  // what a plane without orders has, so it would be satisfied at once if the run had not begun.
  sim_.Run(1);
  EXPECT_EQ(plane.GetMode(), objects::AttackRun);
  EXPECT_TRUE(RunUntil([&] { return plane.AttackCommands.empty(); }, 2000));
  EXPECT_LT(plane.GetAmmo1(), before);
  EXPECT_FALSE(plane.IsDyingOrDead());
}

// A strafing burst fires the gun's rounds as any gun fires them: each with its muzzle flash, the
// gun's sound with the first, and scattered about the line of the nose by the gun's accuracy.
TEST_F(AirplaneTest, AStrafingBurstFiresScatteredRoundsWithTheGunsFlashAndSound) {
  // Ground for the rounds to hit: the level map (ground at 5).
  map::testing::BuildLevelMap(map_);
  // The particle file has to exist under the name that the gun's descriptor refers to, so it is
  // written before the plane that uses it is placed.
  sim_.WriteParticleSystem(L"flash.psy");
  auto desc = objects::testing::NewFlyingDesc(L"plane.mdl", FlyingHeight);
  objects::testing::ArmPlane(*desc, true);
  desc->Armament.GunDescs[0].Particles = {L"flash.psy"};
  desc->Armament.GunDescs[0].Accuracy = 0.2f;
  desc->Armament.GunDescs[0].Sound = L"guns";
  desc->Armament.GunDescs[0].BurstShots = 5;
  sim_.WriteDesc(L"gunner.dsc", *desc);
  auto& plane = dynamic_cast<Airplane&>(*sim_.Place(L"gunner.dsc", {-150.0f, FlyingHeight, 0.0f}));
  sim_.Run(1);
  const math::vec3 target(150.0f, 0.0f, 0.0f);
  sim_.Queue(GameObjectPtr(&plane), new objects::AssaultCommand(target, false), GameObjectCommand::Replace);
  // Taken before the first shot. Objects made from here on have higher ids, so the search for
  // impacts can begin at lastId + 1 and pass over everything that was on the map before.
  const std::int32_t lastId = managers::ObjectManager::Instance().GetObjectIds();
  ASSERT_TRUE(RunUntil([&] { return (plane.FireState & Airplane::BurstOn) != 0; }, 2000));
  // The ammunition is read once the burst is on, and the next wait ends with the first drop. Flash
  // and sound can then be checked on the round they belong to, before the rest of the burst.
  const std::int32_t rounds = plane.GetAmmo1();
  ASSERT_TRUE(RunUntil([&] { return plane.GetAmmo1() < rounds; }, 20));
  // The first round: its flash at the gun and the burst's sound.
  EXPECT_FALSE(plane.ParticleSystems.empty());
  EXPECT_EQ(plane.BurstSoundPending, 0);
  // The rounds' impacts: along the run (x) and spread across it (z) by the scatter.
  std::set<std::int32_t> impacts;
  float across = 0.0f;
  // Adds the detonations not counted so far. It returns false so that it can stand in front of the
  // || in the wait below: it is then run on each tick without ending the wait.
  const auto collect = [&] {
    for (std::int32_t id = lastId + 1; id <= managers::ObjectManager::Instance().GetObjectIds(); ++id) {
      const GameObjectPtr object = map_.GetObjects().Contains(id) ? map_.GetObjects().Find(id) : GameObjectPtr();
      // The id is inserted last, after the checks that the object exists and is a detonation. A
      // true second means it is new; an impact already counted is skipped here.
      if (!object || object->GetLeafId() != objects::Detonation::Id || !impacts.insert(id).second) continue;
      // The run goes from (-150, 0) to (150, 0) along x, so without scatter the impacts would lie
      // near z 0. The distance from that line is the scatter, and the largest one is kept.
      across = std::max(across, std::fabs(object->CurrentState().GetPosition().z));
    }
    return false;
  };
  // The end of the run is not enough: rounds already fired may still be on their way, so the gun's
  // InFlight list has to be empty too. The result is not tested, as a run that timed out would
  // show in the number of impacts.
  RunUntil([&] { return collect() || (plane.AttackCommands.empty() && plane.Armament.Guns[0].InFlight.empty()); }, 2000);
  // Another tick and another look, for impacts that reach the map after the last call from inside
  // the wait.
  sim_.Run(1);
  collect();
  EXPECT_GT(impacts.size(), 2u);
  EXPECT_GT(across, 0.5f);
}

TEST_F(AirplaneTest, ASortieTakesOffBombsLandsAndParks) {
  Airfield& field = MakeField(L"fieldb.dsc", {0.0f, 0.0f, 0.0f});
  Airplane& plane = PlaneOf(field, 0);
  sim_.Queue(GameObjectPtr(&field), new objects::AttackPlaceCommand({120.0f, 0.0f, 100.0f}, false),
             GameObjectCommand::Replace);
  std::set<std::int32_t> seen;
  const bool parked = RunUntil(
      [&] {
        // Recording inside the condition gives one sample per tick, the first before any tick has
        // run. That is how Parked, the starting mode, gets into the set.
        seen.insert(plane.GetMode());
        // The plane is cargo from the start, so that flag alone would hold at once. Requiring that
        // the taxi to parking has been seen makes it mean that the plane has come back.
        return seen.count(objects::TaxiToParking) && plane.HasFlags(objects::flags::Cargo);
      },
      6000);
  ASSERT_TRUE(parked);
  // Relies on the modes having consecutive values from Parked to TaxiToParking. A mode added
  // between them becomes part of what a sortie has to go through, and this test then fails until
  // the plane uses it.
  for (std::int32_t mode = objects::Parked; mode <= objects::TaxiToParking; ++mode) {
    EXPECT_TRUE(seen.count(mode)) << "mode " << mode;
  }
  // The cargo flag is set before the mode is back at Parked, so the plane is given two more ticks.
  // Other tests that wait for a plane to come aboard do the same.
  sim_.Run(2);
  EXPECT_EQ(plane.GetMode(), objects::Parked);
  EXPECT_TRUE(field.GetPassengers().Contains(plane));
  // The first parking place, since nothing else was aboard.
  const math::vec3 place = math::Transform(math::vec3(ParkX, 0.0f, 0.0f), field.CurrentState().Matrix);
  EXPECT_LT(math::Distance(plane.CurrentState().GetPosition(), place), 0.5f);
}

TEST_F(AirplaneTest, APlaneShotDownInFlightFallsAndExplodes) {
  Airfield& field = MakeField(L"field.dsc", {0.0f, 0.0f, 0.0f});
  // An owning pointer instead of the reference, so the plane can still be examined after its
  // crash, whether or not the map goes on holding it.
  const GameObjectPtr plane(&Launch(field));
  plane->Die();
  // Death in the air has two stages: Dead is set at once while the plane falls, and Dying follows
  // when it comes down. The tests use the gap between the flags to tell a falling plane from one
  // that has crashed.
  EXPECT_TRUE(plane->HasFlags(objects::flags::Dead));
  // Killed again while falling: nothing more happens.
  plane->Die();
  const auto explosions = [&] {
    return std::count_if(map_.GetObjects().begin(), map_.GetObjects().end(),
                         [](const GameObjectPtr& object) { return object->GetLeafId() == objects::Detonation::Id; });
  };
  // Counted after the hit and before the fall, so an explosion caused by the hit itself would not
  // pass for the one at the ground.
  const auto before = explosions();
  EXPECT_TRUE(RunUntil([&] { return plane->HasFlags(objects::flags::Dying); }, 400));
  EXPECT_GT(explosions(), before);
  EXPECT_LE(plane->CurrentState().GetPosition().y, 2.5f);
}

TEST_F(AirplaneTest, APlaneOutOfFuelFallsAndCrashes) {
  auto& plane = dynamic_cast<Airplane&>(*sim_.Place(L"thirsty.dsc", {0.0f, FlyingHeight, 0.0f}));
  sim_.Queue(GameObjectPtr(&plane), new objects::MoveToCommand({300.0f, 0.0f, 0.0f}, false, 0.0f),
             GameObjectCommand::Replace);
  ASSERT_TRUE(RunUntil([&] { return plane.HasFlags(objects::flags::Dead); }, 100));
  EXPECT_LE(plane.GetFuel(), 0.0f);
  // Dead without Dying shows that the plane has begun to fall and not yet crashed. This must be
  // checked before the next wait, which runs until Dying is set.
  EXPECT_FALSE(plane.HasFlags(objects::flags::Dying));
  EXPECT_TRUE(RunUntil([&] { return plane.HasFlags(objects::flags::Dying); }, 400));
  EXPECT_LE(plane.CurrentState().GetPosition().y, 2.5f);
}

TEST_F(AirplaneTest, AParkedPlaneThatDiesLeavesAtOnce) {
  Airfield& field = MakeField(L"field.dsc", {0.0f, 0.0f, 0.0f});
  Airplane& plane = PlaneOf(field, 0);
  plane.Die();
  // No tick is run between the death and this check. Unlike a plane in the air, a parked one has
  // nowhere to fall, so it goes straight to Dying.
  EXPECT_TRUE(plane.HasFlags(objects::flags::Dying));
}

// A field moving by `shift` every tick while one plane taxis out and the other stays parked: the
// taxiing plane's and the parked plane's positions in the field's frame after 30 ticks.
std::vector<math::vec3> TaxiOnMovingField(const math::vec3& shift) {
  // A simulation of its own for each call, destroyed at the end, so the run with the field at rest
  // and the run with it moving start from the same state and differ only in the shift.
  Simulation sim;
  WriteData(sim);
  BuildFlatGrid();
  Airfield& field = MakeField(L"field.dsc", {0.0f, 0.0f, 0.0f});
  Airplane& parked = PlaneOf(field, 0);
  Airplane& taxiing = PlaneOf(field, 1);
  sim.Queue(GameObjectPtr(&field), new objects::UnloadCommand(GameObjectPtr(&taxiing), false),
            GameObjectCommand::Append);
  while (taxiing.GetMode() != objects::TaxiToStart && sim.GetTick() < 50) sim.Run(1);
  for (int i = 0; i < 30; ++i) {
    // Starting from the next state makes the shifts add up: with (0.5, 0, 1) the field has moved
    // by (15, 0, 30) after 30 ticks. Replacing only the translation keeps its rotation.
    math::mat4x4 moved = field.NextState().Matrix;
    moved.SetTranslation(field.NextState().GetPosition() + shift);
    field.SetTransform(moved);
    field.SetFlags(objects::flags::Changed);
    sim.Run(1);
  }
  // The inverse matrix takes world positions into the field's frame. Frame and planes are both
  // read from the next state, because mixing it with the current state would add up to one tick's
  // shift to the result.
  const math::mat4x4& frame = field.NextState().Inverse;
  return {math::Transform(taxiing.NextState().GetPosition(), frame),
          math::Transform(parked.NextState().GetPosition(), frame)};
}

// Uses TEST without the fixture, since each of the two runs creates its own Simulation and a
// fixture would hold another one alive beside them.
TEST(AirplaneCarrier, AMovingAirfieldCarriesItsPlanes) {
  const std::vector<math::vec3> still = TaxiOnMovingField(math::vec3());
  const std::vector<math::vec3> moving = TaxiOnMovingField(math::vec3(0.5f, 0.0f, 1.0f));
  ASSERT_EQ(moving.size(), 2u);
  // The plane must have left its parking place in the run at rest. Otherwise the comparison below
  // would hold for two planes that had not moved at all.
  EXPECT_GT(still[0].x, ParkX);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_LT(math::Distance(still[i], moving[i]), 0.01f) << i;
  EXPECT_LT(math::Distance(moving[1], math::vec3(ParkX, 0.0f, 0.0f)), 0.01f);
}

TEST_F(AirplaneTest, OrdersWaitDuringTakeOffAndFailWhileLanding) {
  Airfield& field = MakeField(L"field.dsc", {0.0f, 0.0f, 0.0f});
  Airplane& plane = PlaneOf(field, 1);
  const GameObjectPtr ptr(&plane);
  sim_.Queue(GameObjectPtr(&field), new objects::UnloadCommand(ptr, false), GameObjectCommand::Append);
  sim_.Run(3);
  const objects::GameObjectCommandPtr move(new objects::MoveToCommand({0.0f, 0.0f, 200.0f}, false, 0.0f));
  // Posted directly, with the pointer kept, so the test can read how the order fares. The state is
  // still New three ticks later: the order waits and is neither started nor refused.
  move->Post(plane, GameObjectCommand::Replace);
  sim_.Run(3);
  EXPECT_EQ(move->State, GameObjectCommand::New);

  Airplane& other = Launch(field);
  // An interception needs an aircraft for a target.
  const objects::GameObjectCommandPtr intercept(new objects::InterceptCommand(GameObjectPtr(&field), false));
  intercept->Post(other, GameObjectCommand::Replace);
  sim_.Run(2);
  EXPECT_EQ(intercept->State, GameObjectCommand::Failed);
  // Landing: a move given then fails.
  (new objects::LandingCommand(GameObjectPtr(&field), false))->Post(other, GameObjectCommand::Replace);
  ASSERT_TRUE(RunUntil([&] { return other.GetMode() == objects::Approach; }, 1500));
  const objects::GameObjectCommandPtr late(new objects::MoveToCommand({0.0f, 0.0f, 200.0f}, false, 0.0f));
  // Placed in front of the landing order, so that it comes up while the approach is still going
  // on. With Replace the landing would be taken away instead.
  late->Post(other, GameObjectCommand::Front);
  sim_.Run(2);
  EXPECT_EQ(late->State, GameObjectCommand::Failed);
}

TEST_F(AirplaneTest, RunsStartFromWhereThePlaneIs) {
  Airfield& field = MakeField(L"fieldb.dsc", {0.0f, 0.0f, 0.0f});
  Airplane& plane = Launch(field);
  sim_.Run(30);
  const math::vec3 here = plane.NextState().GetPosition();
  struct Case {
    const char* name;
    bool bomb;
    std::size_t points;
  };
  // Straight over the target: a bombing run overflies it and comes back; a dive starts from any side.
  for (const Case& c : {Case{"bombing", true, 2}, Case{"strafing", false, 4}}) {
    SCOPED_TRACE(c.name);
    // The point straight below the plane is the awkward case: there is no distance left in which
    // to line up, so the run has to lead away from the target first.
    const math::vec3 below(here.x, 0.0f, here.z);
    // Brings the plane back to plain flight before each case. Path, mode and list would otherwise
    // still hold the bombing run when the strafing case begins, and the new order would not start
    // from Flying.
    plane.SetPath(nullptr);
    plane.NextRef().Mode = objects::Flying;
    plane.AttackCommands.clear();
    // The cast gives both branches of the conditional the same type. Pointers to two different
    // command classes have no common type that the compiler would choose by itself.
    const objects::GameObjectCommandPtr run(c.bomb ? static_cast<GameObjectCommand*>(new objects::BombCommand(below, false))
                                                   : new objects::AssaultCommand(below, false));
    run->Post(plane, GameObjectCommand::Replace);
    // Starts the order directly, without a tick, so the plane is still above the target when its
    // path is laid.
    objects::RunFrontCommand(plane, plane.AttackCommands);
    ASSERT_EQ(run->State, GameObjectCommand::Running);
    ASSERT_TRUE(plane.CurrentPath);
    EXPECT_EQ(plane.CurrentPath->Size(), c.points);
    EXPECT_EQ(plane.GetMode(), objects::AttackRun);
    // The first goal must lie away from the attack point, which shows that the path begins with a
    // detour and not with a dive from directly overhead.
    EXPECT_GT(math::Distance(plane.Next().Goal, plane.AttackPoint), 1.0f);
  }
}

TEST_F(AirplaneTest, ASortieFliesTwoStrafingPassesWithOffsetsOfTheirOwn) {
  Airfield& field = MakeField(L"field.dsc", {0.0f, 0.0f, 0.0f});
  Airplane& plane = PlaneOf(field, 0);
  const math::vec3 point(100.0f, 0.0f, 100.0f);
  ASSERT_TRUE(plane.SendOnMission(point));
  // A plane that already has a mission refuses another. The checks that follow also show that the
  // refused call added no orders: two passes and one landing, not twice that.
  EXPECT_FALSE(plane.SendOnMission(point));
  ASSERT_EQ(plane.AttackCommands.size(), 2u);
  std::vector<math::vec3> points;
  for (const objects::GameObjectCommandPtr& command : plane.AttackCommands) {
    const auto* assault = dynamic_cast<const objects::AssaultCommand*>(command.get());
    ASSERT_TRUE(assault);
    // One offset is used for all three coordinates, at most 10 either way. An offset of 4, for
    // instance, would turn (100, 0, 100) into (104, 4, 104). The bomber further down gets its
    // point without any offset.
    const math::vec3 offset = assault->Point - point;
    EXPECT_NEAR(offset.x, offset.y, 1e-4f);
    EXPECT_NEAR(offset.x, offset.z, 1e-4f);
    EXPECT_LE(std::fabs(offset.x), 10.0f);
    points.push_back(assault->Point);
  }
  EXPECT_NE(points[0].x, points[1].x);
  ASSERT_EQ(plane.MoveCommands.size(), 1u);
  EXPECT_TRUE(dynamic_cast<const objects::LandingCommand*>(plane.MoveCommands.front().get()));

  Airfield& bombers = MakeField(L"fieldb.dsc", {0.0f, 0.0f, 100.0f});
  Airplane& bomber = PlaneOf(bombers, 0);
  ASSERT_TRUE(bomber.SendOnMission(point));
  ASSERT_EQ(bomber.AttackCommands.size(), 1u);
  const auto* bomb = dynamic_cast<const objects::BombCommand*>(bomber.AttackCommands.front().get());
  ASSERT_TRUE(bomb);
  EXPECT_EQ(bomb->Point, point);
}

TEST_F(AirplaneTest, AnInterceptorFiresOnTheAircraftAhead) {
  auto& hunter = dynamic_cast<Airplane&>(*sim_.Place(L"plane.dsc", {0.0f, FlyingHeight, 0.0f}));
  // Both planes are at the same height, 100 apart along x and without an airfield, so the hunter
  // can come to fire with little manoeuvring, within the 100 ticks allowed below.
  const GameObjectPtr target = sim_.Place(L"plane.dsc", {100.0f, FlyingHeight, 0.0f});
  const std::int32_t before = hunter.GetAmmo1();
  const objects::GameObjectCommandPtr intercept(new objects::InterceptCommand(target, false));
  intercept->Post(hunter, GameObjectCommand::Replace);
  EXPECT_TRUE(RunUntil([&] { return hunter.GetAmmo1() < before; }, 100));
  EXPECT_EQ(intercept->State, GameObjectCommand::Running);
  // An interception leaves the plane in Flying, unlike bombing and strafing, which put it in
  // AttackRun. The burst bit is what shows that it is firing.
  EXPECT_EQ(hunter.GetMode(), objects::Flying);
  EXPECT_TRUE(hunter.FireState & Airplane::BurstOn);
  // Losing the target has to end the order and the burst together. A bit left on would mean a gun
  // that goes on firing after its order has failed.
  target->Die();
  sim_.Run(2);
  EXPECT_EQ(intercept->State, GameObjectCommand::Failed);
  EXPECT_FALSE(hunter.FireState & Airplane::BurstOn);
}

TEST_F(AirplaneTest, ADestroyedAirfieldEndsTheApproach) {
  Airfield& field = MakeField(L"field.dsc", {0.0f, 0.0f, 0.0f});
  Airplane& plane = Launch(field);
  const objects::GameObjectCommandPtr landing(new objects::LandingCommand(GameObjectPtr(&field), false));
  landing->Post(plane, GameObjectCommand::Replace);
  ASSERT_TRUE(RunUntil([&] { return plane.GetMode() == objects::Approach; }, 1500));
  field.Die();
  // The landing is expected to fail on its own once its airfield is gone. The further ticks then
  // show that the plane has left the approach and kept its height instead of coming down where the
  // runway was.
  ASSERT_TRUE(RunUntil([&] { return landing->State == GameObjectCommand::Failed; }, 50));
  sim_.Run(20);
  EXPECT_EQ(plane.GetMode(), objects::Flying);
  EXPECT_FALSE(plane.IsDyingOrDead());
  EXPECT_GT(plane.CurrentState().GetPosition().y, FlyingHeight - 6.0f);
}

TEST_F(AirplaneTest, TheAirfieldParksOnlyAircraftWhileItHasRoom) {
  Airfield& field = MakeField(L"field.dsc", {0.0f, 0.0f, 0.0f});
  const GameObjectPtr tank = sim_.Place(L"Tank.dsc", {0.0f, 0.0f, 60.0f});
  struct Case {
    const char* name;
    GameObjectPtr target;
    std::int32_t state;
  };
  Airfield& other = MakeField(L"field.dsc", {0.0f, 0.0f, -100.0f});
  // Full: both of its own planes are aboard.
  for (const Case& c : {Case{"a tank", tank, GameObjectCommand::Failed},
                        Case{"a plane of a full field", GameObjectPtr(&PlaneOf(other, 0)), GameObjectCommand::Failed}}) {
    SCOPED_TRACE(c.name);
    Airfield& carrier = c.target == tank ? field : other;
    if (c.target == tank) carrier.GetPassengers();
    const objects::GameObjectCommandPtr load(new objects::LoadCommand(c.target, false));
    load->Post(carrier, GameObjectCommand::Replace);
    sim_.Run(1);
    EXPECT_EQ(load->State, c.state);
  }
  // An attack order with nobody aboard completes at once.
  Airfield& empty = MakeField(L"empty.dsc", {0.0f, 0.0f, 100.0f});
  const objects::GameObjectCommandPtr attack(new objects::AttackPlaceCommand({50.0f, 0.0f, 50.0f}, false));
  attack->Post(empty, GameObjectCommand::Replace);
  sim_.Run(1);
  // With nobody to send, the order counts as Done and not as Failed, so it doesn't stay at the
  // head of the field's orders.
  EXPECT_EQ(attack->State, GameObjectCommand::Done);
  EXPECT_FALSE(empty.CanGunTargetPoint({0.0f, 0.0f, 0.0f}, 0));
}

TEST_F(AirplaneTest, ACargoPlaneWithoutAirfieldCannotStart) {
  // CreateObject leaves the start to the caller, which gives the test the chance to set the cargo
  // flag first. Start then meets a plane that claims to be aboard something but has no airfield,
  // and throws.
  const GameObjectPtr plane = objects::CreateObject(L"plane.dsc", objects::Transformation());
  plane->SetFlags(objects::flags::Cargo);
  try {
    plane->Start();
    // FAIL returns from the test and doesn't throw, so the handler below can't swallow it when
    // Start goes through without an error.
    FAIL() << "no error";
  } catch (const common::exception& error) {
    EXPECT_NE(std::string(error.what()).find("airplane is cargo without airfield"), std::string::npos);
  }
}

TEST_F(AirplaneTest, SavedGamesKeepPlanesTaxiingAndFlying) {
  Airfield& field = MakeField(L"field.dsc", {0.0f, 0.0f, 0.0f});
  Airplane& flying = Launch(field);
  Airplane& taxiing = PlaneOf(field, 0);
  sim_.Queue(GameObjectPtr(&field), new objects::UnloadCommand(GameObjectPtr(&taxiing), false),
             GameObjectCommand::Append);
  ASSERT_TRUE(RunUntil([&] { return taxiing.GetMode() == objects::TaxiToStart; }, 50));
  sim_.Run(3);
  // The ids outlast the reset below, the references above don't. From here on the planes and the
  // field are looked up again by id.
  const std::int32_t flyingId = flying.GetId();
  const std::int32_t taxiingId = taxiing.GetId();
  const std::int32_t fieldId = field.GetId();
  for (const bool xml : {false, true}) {
    SCOPED_TRACE(xml ? "XML" : "binary");
    // Read anew in each pass: the XML pass starts from the game that the binary pass loaded and
    // then ran on for some ticks, so the planes are no longer where they were first saved.
    const math::vec3 air = map_.GetObjectById(flyingId)->CurrentState().GetPosition();
    const math::vec3 ground = map_.GetObjectById(taxiingId)->CurrentState().GetPosition();
    const std::string saved = objects::testing::SaveGame(xml);
    // The order matters: the old game is cleared, the ground is built again, and then the objects
    // are loaded onto it. The load returns 0 on success.
    objects::testing::ResetSimulationSingletons();
    BuildFlatGrid();
    ASSERT_EQ(objects::testing::LoadGame(saved, xml), 0);
    auto& loadedFlying = dynamic_cast<Airplane&>(*map_.GetObjectById(flyingId));
    auto& loadedTaxiing = dynamic_cast<Airplane&>(*map_.GetObjectById(taxiingId));
    EXPECT_EQ(loadedFlying.GetMode(), objects::Flying);
    EXPECT_FALSE(loadedFlying.HasAirfield());
    EXPECT_LT(math::Distance(loadedFlying.CurrentState().GetPosition(), air), 1e-3f);
    // Holds in both passes only as long as the few ticks run between the saves are too few to
    // bring the plane to the start of the runway.
    EXPECT_EQ(loadedTaxiing.GetMode(), objects::TaxiToStart);
    ASSERT_TRUE(loadedTaxiing.HasAirfield());
    EXPECT_EQ(loadedTaxiing.GetAirfield()->GetId(), fieldId);
    // Nobody may select or command the airfield after the load either.
    EXPECT_FALSE(map_.GetObjectById(fieldId)->GetOptions() & objects::options::Controllable);
    EXPECT_LT(math::Distance(loadedTaxiing.CurrentState().GetPosition(), ground), 1e-3f);
    // The taxiing plane goes on to take off rather than crashing on the runway.
    sim_.Run(5);
    EXPECT_FALSE(loadedTaxiing.IsDyingOrDead());
    EXPECT_FALSE(loadedFlying.IsDyingOrDead());
    EXPECT_GT(loadedFlying.CurrentState().GetPosition().y, FlyingHeight - 6.0f);
  }
}

TEST_F(AirplaneTest, SavedGamesKeepParkedPlanesAtHome) {
  const std::int32_t fieldId = MakeField(L"field.dsc", {0.0f, 0.0f, 0.0f}).GetId();
  sim_.Run(2);
  for (const bool xml : {false, true}) {
    SCOPED_TRACE(xml ? "XML" : "binary");
    const std::string saved = objects::testing::SaveGame(xml);
    objects::testing::ResetSimulationSingletons();
    BuildFlatGrid();
    ASSERT_EQ(objects::testing::LoadGame(saved, xml), 0);
    auto& field = dynamic_cast<Airfield&>(*map_.GetObjectById(fieldId));
    ASSERT_EQ(field.GetPassengers().Size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(PlaneOf(field, i).GetMode(), objects::Parked);
      // Compared by address with the field that was just loaded, so the link must have been tied
      // to the new object and not merely carry a matching id.
      EXPECT_EQ(PlaneOf(field, i).GetAirfield().get(), &field);
    }
    // The parked planes' records come back as they were: saving again writes the same bytes.
    EXPECT_EQ(objects::testing::SaveGame(xml), saved);
  }
  // Still at home: an attack order sends them out.
  auto& field = dynamic_cast<Airfield&>(*map_.GetObjectById(fieldId));
  Airplane& last = PlaneOf(field, 1);
  sim_.Queue(GameObjectPtr(&field), new objects::AttackPlaceCommand({120.0f, 0.0f, 100.0f}, false),
             GameObjectCommand::Replace);
  EXPECT_TRUE(RunUntil([&] { return last.GetMode() == objects::Flying; }, 800));
}

// A plane loaded while it flies its sortie still knows its home: it lands there and parks, and the
// game saved again right after the load is the game that was saved.
TEST_F(AirplaneTest, APlaneLoadedInFlightFliesHomeAndParks) {
  // This reference is good for taking the ids and giving the first order. Once the loop has reset
  // the singletons, the field and the plane are found by id.
  Airfield& made = MakeField(L"fieldb.dsc", {0.0f, 0.0f, 0.0f});
  const std::int32_t fieldId = made.GetId();
  const std::int32_t planeId = PlaneOf(made, 0).GetId();
  sim_.Queue(GameObjectPtr(&made), new objects::AttackPlaceCommand({120.0f, 0.0f, 100.0f}, false),
             GameObjectCommand::Replace);
  // The plane as the map has it (none while it is parked).
  const auto flying = [&]() { return dynamic_cast<Airplane*>(map_.GetObjectById(planeId).get()); };
  struct Case {
    const char* what;
    std::int32_t mode;
  };
  // The cases build on each other: the approach is reached by flying on from the game that was
  // saved and loaded on the way out, so that sortie has to survive the first load.
  for (const Case& c : {Case{"on the way out", objects::Flying}, Case{"approaching", objects::Approach}}) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(RunUntil([&] { return flying() && flying()->Current().Mode == c.mode; }, 6000));
    const std::string saved = objects::testing::SaveGame(false);
    objects::testing::ResetSimulationSingletons();
    BuildFlatGrid();
    ASSERT_EQ(objects::testing::LoadGame(saved, false), 0);
    // Compared before any tick is run, because a single tick would move the plane and change the
    // bytes.
    EXPECT_EQ(objects::testing::SaveGame(false), saved);
    auto& plane = dynamic_cast<Airplane&>(*map_.GetObjectById(planeId));
    EXPECT_EQ(plane.GetMode(), c.mode);
    // Two separate links: HasAirfield tells whether the plane belongs to a field it is aboard, and
    // is false in flight, while LandingHome still gives the field it is to return to.
    EXPECT_FALSE(plane.HasAirfield());
    ASSERT_TRUE(plane.LandingHome());
    EXPECT_EQ(plane.LandingHome()->GetId(), fieldId);
  }
  auto& field = dynamic_cast<Airfield&>(*map_.GetObjectById(fieldId));
  // Holds the plane from here on. Once parked it is no longer on the map, so looking it up again
  // by id would find nothing.
  const GameObjectPtr plane = map_.GetObjectById(planeId);
  ASSERT_TRUE(RunUntil([&] { return field.GetPassengers().Contains(*plane); }, 6000));
  EXPECT_EQ(dynamic_cast<Airplane&>(*plane).GetAirfield().get(), &field);
  sim_.Run(2);
  EXPECT_EQ(dynamic_cast<Airplane&>(*plane).GetMode(), objects::Parked);
}

// A plane that lands at a full airfield has no parking place of its count: it taxis to the spawn
// point instead, and the airfield turns it away there.
TEST_F(AirplaneTest, APlaneLandingAtAFullAirfieldTaxisToTheSpawnPointAndStaysOut) {
  Airfield& field = MakeField(L"field.dsc", {0.0f, 0.0f, 0.0f});
  // The case depends on this. With a free place the plane would get a parking locator as its goal
  // and the spawn point would not come into it.
  ASSERT_TRUE(field.GetPassengers().IsFull());
  auto& plane = dynamic_cast<Airplane&>(*sim_.Place(L"bomber.dsc", {200.0f, FlyingHeight, 150.0f}));
  sim_.Queue(GameObjectPtr(&plane), new objects::LandingCommand(GameObjectPtr(&field), false), GameObjectCommand::Replace);
  ASSERT_TRUE(RunUntil([&] { return plane.GetMode() == objects::TaxiToParking; }, 6000));
  // The spawn point, in the airfield's frame.
  EXPECT_TRUE(plane.NextUnitState().Goal.Equals(math::vec3(-80.0f, 0.0f, 0.0f), 1e-4f));
  // Both lists have to run out: the plane's landing order, and the field's own order that deals
  // with the arrival. Checking after the first alone could come before the field has turned the
  // plane away.
  ASSERT_TRUE(RunUntil([&] { return plane.MoveCommands.empty() && field.StateCommands.empty(); }, 2000));
  sim_.Run(2);
  EXPECT_FALSE(plane.HasFlags(objects::flags::Cargo));
  EXPECT_FALSE(field.GetPassengers().Contains(plane));
  EXPECT_EQ(field.GetPassengers().Size(), 2u);
  EXPECT_FALSE(plane.IsDyingOrDead());
  // Compared in world coordinates with the same numbers as the goal above, which is possible
  // because this field stands unrotated at the origin.
  EXPECT_LT(math::Distance(plane.CurrentState().GetPosition(), math::vec3(-80.0f, 0.0f, 0.0f)), 2.0f);
}

// Nobody selects or orders an airplane or an airfield: as made, after a load, and for the airfield
// even when its record says otherwise (an edited game).
TEST_F(AirplaneTest, NoPlayerMayOrderAirplanesOrAirfields) {
  const std::int32_t fieldId = MakeField(L"field.dsc", {0.0f, 0.0f, 0.0f}).GetId();
  const std::int32_t looseId = sim_.Place(L"plane.dsc", {0.0f, 40.0f, 100.0f})->GetId();
  sim_.Run(1);
  const auto controllable = [&](std::int32_t id) {
    return (map_.GetObjectById(id)->GetOptions() & objects::options::Controllable) != 0;
  };
  // Parked planes are not on the map and can't be looked up by id, so they are checked through the
  // field's list of passengers.
  const auto parkedControllable = [&] {
    const auto& field = dynamic_cast<const Airfield&>(*map_.GetObjectById(fieldId));
    return std::any_of(field.GetPassengers().Members().begin(), field.GetPassengers().Members().end(),
                       [](const GameObjectPtr& plane) { return (plane->GetOptions() & objects::options::Controllable) != 0; });
  };
  EXPECT_FALSE(controllable(fieldId));
  EXPECT_FALSE(controllable(looseId));
  EXPECT_FALSE(parkedControllable());

  std::string saved = objects::testing::SaveGame(true);
  objects::testing::ResetSimulationSingletons();
  BuildFlatGrid();
  ASSERT_EQ(objects::testing::LoadGame(saved, true), 0);
  EXPECT_FALSE(controllable(fieldId));
  EXPECT_FALSE(controllable(looseId));
  EXPECT_FALSE(parkedControllable());

  const std::string flags = "<Flags>";
  // Sets bit 0x2 in each Flags element of the saved text, whichever object it belongs to: 5
  // becomes 7, and 8 becomes 10, one character longer. The new length does no harm, since the next
  // search starts from the tag just handled and the end is found afresh each time.
  for (std::size_t at = saved.find(flags); at != std::string::npos; at = saved.find(flags, at + 1)) {
    const std::size_t end = saved.find('<', at + flags.size());
    const int value = std::stoi(saved.substr(at + flags.size(), end - at - flags.size()));
    saved.replace(at + flags.size(), end - at - flags.size(), std::to_string(value | 0x2));
  }
  objects::testing::ResetSimulationSingletons();
  BuildFlatGrid();
  ASSERT_EQ(objects::testing::LoadGame(saved, true), 0);
  EXPECT_FALSE(controllable(fieldId));
}

TEST_F(AirplaneTest, ADamagedRecordNamesTheClass) {
  Airfield& field = MakeField(L"field.dsc", {0.0f, 0.0f, 0.0f});
  (void)field;
  std::string saved = objects::testing::SaveGame(true);
  const std::string key = "<Mode>";
  const std::size_t at = saved.find(key);
  ASSERT_NE(at, std::string::npos);
  // Turns the first digit of the first Mode element into a letter, so the number can't be read.
  // The error is then expected to name the file, the class and the field, enough to find the
  // damaged place.
  saved.replace(at + key.size(), 1, "x");
  objects::testing::ResetSimulationSingletons();
  BuildFlatGrid();
  try {
    objects::testing::LoadGame(saved, true);
    FAIL() << "no error";
  } catch (const std::exception& error) {
    const std::string what = error.what();
    for (const char* part : {"Saved.dat", "objects::Airplane", "Mode"}) {
      EXPECT_NE(what.find(part), std::string::npos) << what;
    }
  }
}

// The airplane's record as class versions 1 and 2 wrote it: "Leaf" alone, with "IsDead" after it
// in version 1. Made from today's record by taking out what version 3 added.
std::string OlderAirplaneRecord(const std::string& xml, int version) {
  std::string old = xml;
  const std::size_t name = old.find("class_name=\"Airplane\"");
  // The version is looked for from the class name onwards, so that the attribute changed is this
  // class's and not one that stands earlier in the text. When either is missing the function
  // returns an empty string, which the caller checks for.
  const std::size_t attribute = old.find("version=\"3\"", name);
  if (name == std::string::npos || attribute == std::string::npos) return std::string();
  // 11 is the length of the attribute as searched for, quotes included. It has to change when the
  // current version number gets a second digit.
  old.replace(attribute, 11, "version=\"" + std::to_string(version) + "\"");
  const std::size_t from = old.find("<Mode>");
  const std::size_t to = old.find("</AttackRadius>");
  if (from == std::string::npos || to == std::string::npos) return std::string();
  // The cut runs from the start of the Mode element to the end of the closing AttackRadius tag,
  // whose own length is the 15. It relies on the fields added in version 3 standing together
  // between these two.
  old.replace(from, to + 15 - from, version == 1 ? "<IsDead>0</IsDead>" : "");
  return old;
}

TEST_F(AirplaneTest, OlderRecordsStillLoadFlying) {
  Airfield& field = MakeField(L"field.dsc", {0.0f, 0.0f, 0.0f});
  Airplane& plane = Launch(field);
  std::stringbuf text;
  {
    common::XmlOArchiveFile file(text, L"Plane.xml");
    const managers::ObjectContainer written({GameObjectPtr(&plane)});
    common::SaveItem(file, "Objects", written);
    // Closed before the text is read, so that the end of the document has been written. The record
    // is made once, and both older versions are derived from it.
    file.Close();
  }
  for (const int version : {1, 2}) {
    SCOPED_TRACE(version);
    const std::string old = OlderAirplaneRecord(text.str(), version);
    ASSERT_FALSE(old.empty()) << text.str();
    std::stringbuf in(old);
    common::XmlIArchiveFile file(in, L"Plane.xml");
    managers::ObjectContainer read;
    common::LoadItem(file, "Objects", read);
    file.Close();
    ASSERT_EQ(read.Objects.size(), 1u);
    auto* airplane = dynamic_cast<Airplane*>(read.Objects[0].get());
    ASSERT_TRUE(airplane);
    // The old records carry no mode, so the loaded plane has to come out as a flying one without
    // an airfield. Its matrix can be compared with the original because no tick is run after the
    // save.
    EXPECT_EQ(airplane->GetMode(), objects::Flying);
    EXPECT_FALSE(airplane->HasAirfield());
    EXPECT_TRUE(airplane->CurrentState().Matrix.Equals(plane.CurrentState().Matrix, 1e-4f));
  }
}

// Flies one sortie in a fresh simulation and returns the digests, one for each of the 600 ticks.
// They are returned by value, so the first simulation is gone before the second run begins.
std::vector<std::uint64_t> FlySortie() {
  Simulation sim;
  WriteData(sim);
  BuildFlatGrid();
  Airfield& field = MakeField(L"field.dsc", {0.0f, 0.0f, 0.0f});
  sim.Queue(GameObjectPtr(&field), new objects::AttackPlaceCommand({120.0f, 0.0f, 100.0f}, false),
            GameObjectCommand::Replace);
  sim.Run(600);
  return sim.Digests();
}

TEST(AirplaneDeterminism, TheSameSortieFliesAlikeTickByTick) {
  const std::vector<std::uint64_t> first = FlySortie();
  const std::vector<std::uint64_t> second = FlySortie();
  // Makes sure there is something to compare, as two empty lists would be equal as well. With one
  // digest per tick, the first entry that differs tells at which tick the runs parted.
  ASSERT_EQ(first.size(), 600u);
  EXPECT_EQ(first, second);
}

}  // namespace airplane_tests
