// Rail cars on a small level map with a straight rail line along x: placement on the nearest rail,
// move orders along its points, the track check, coupling by order and by contact, crashes, a train
// split by a destroyed car, unloading, saved games and repeatable runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Descs/objects/TrainDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "Engine/render/Renderer.h"
#include "Foundation/math/Scalar.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Train/Train.h"
#include "support/Failures.h"
#include "support/MapFixtures.h"
#include "support/SavedGame.h"
#include "support/Simulation.h"

namespace train_tests {

using objects::GameObjectCommand;
using objects::GameObjectPtr;
using objects::Train;
using objects::Unit;
using objects::testing::Simulation;

// The rail: points 10 apart from x = -200 to x = 200 along z = 0, at the level map's height.
constexpr float Ground = 5.0f;
// The car model's couplers reach 4.5 each way, so hitched cars stand 9 apart, slightly closer than
// one rail step. A car placed on each point therefore starts with a gap to its neighbour.
constexpr float Spacing = 10.0f;
// From -200 to 200 in steps of 10 there are 40 segments and so 41 points. The last index is 40,
// and the last segment starts at index 39.
constexpr int RailPoints = 41;
constexpr float RailStart = -200.0f;

// Index 20 gives x = -200 + 10 * 20 = 0, the middle of the line. The index is not checked against
// the length of the rail, so callers keep it between 0 and RailPoints - 1.
math::vec3 RailAt(int index) { return math::vec3(RailStart + Spacing * static_cast<float>(index), Ground, 0.0f); }

// A smaller count gives the start of the same line, so three points cover x = -200 to -180. The
// case with a rail that is too short needs this.
map::RailPoints StraightRail(int count = RailPoints) {
  map::RailPoints points;
  for (int i = 0; i < count; ++i) points.push_back(RailAt(i));
  return points;
}

// A map with the rail, the car model (8 long, 3 wide, couplers 4.5 ahead and behind) and the
// descriptors of a locomotive, a wagon and a small wagon for vehicles.
void PrepareWorld(Simulation& sim) {
  sim.WriteFixtures();
  map::testing::BuildLevelMap(map::GameMap::Instance());
  // The keys 1 and 2 come back as RailKeyA and RailKeyB of a car placed on this line. A further
  // line needs another pair, as the test with two lines shows.
  map::GameMap::Instance().GetRails().Set(1, 2, StraightRail());
  models::Model& car = sim.AddModel(L"car.mdl");
  // The box is given as a centre and half sizes: 4, 1.5 and 1.5 around a centre 1.5 up, so it is 8
  // long and stands on the ground.
  car.Box = math::box(math::vec3(0.0f, 1.5f, 0.0f), math::vec3(4.0f, 1.5f, 1.5f));
  // The order of the names matters: the front coupler becomes locator 0 and the back one locator
  // 1, and the descriptors below refer to them by these indices.
  for (const wchar_t* name : {L"coupler_front", L"coupler_back"}) {
    car.Locators.emplace_back();
    car.Locators.back().Name = name;
  }
  car.Locators[0].Transform = math::mat4x4::Translation(math::vec3(4.5f, 1.0f, 0.0f));
  car.Locators[1].Transform = math::mat4x4::Translation(math::vec3(-4.5f, 1.0f, 0.0f));
  const auto write = [&](const std::wstring& file, float speed, int places) {
    // The cast works on the raw pointer of a temporary. The new intrusive pointer takes its own
    // reference before that temporary goes at the end of the statement, which keeps the descriptor
    // alive.
    auto desc = boost::intrusive_ptr<objects::TrainDesc>(
        dynamic_cast<objects::TrainDesc*>(Simulation::NewDesc(L"Train").get()));
    desc->Name = file;
    desc->ModelFile = L"car.mdl";
    desc->BoundingRadius = 5.0f;
    desc->ConnectorFront = 0;
    desc->ConnectorBack = 1;
    // The first value is the speed. A car given zero here is a wagon that must be pulled or
    // pushed, and one given more than zero is a locomotive.
    desc->TerrainDescriptors[1] = {speed, 0.1f, 0.0f, 0.0f};
    desc->Passengers = places;
    // The list needs one entry for each place, so it is sized together with Passengers.
    desc->PassengersLocators.assign(static_cast<std::size_t>(places), -1);
    sim.WriteDesc(file, *desc);
  };
  // The number of places also decides what a wagon carries: with four it takes soldiers, with two
  // it takes vehicles.
  write(L"loco.dsc", 1.0f, 0);
  write(L"wagon.dsc", 0.0f, 4);
  write(L"flatcar.dsc", 0.0f, 2);
}

// Whether the two objects' bounding boxes overlap where their current states put them.
bool BoxesOverlap(const objects::GameObject& a, const objects::GameObject& b) {
  // The product takes b from its own space to the world and from there into a's space, so both
  // boxes are compared in the local axes of a.
  return a.GetLocalBoundingBox().TestTransformedBox(b.GetLocalBoundingBox(),
                                                    b.CurrentState().Matrix * a.CurrentState().Inverse);
}

class TrainTest : public ::testing::Test {
 protected:
  void SetUp() override { PrepareWorld(sim_); }

  // The cast to a reference throws if the descriptor does not make a Train. The pointer from Place
  // is dropped on return, so the reference relies on the map holding the car.
  Train& PlaceCar(const std::wstring& desc, const math::vec3& at, float yaw = 0.0f) {
    return dynamic_cast<Train&>(*sim_.Place(desc, at, yaw));
  }

  // A car whose couplers are hitched as a coupling leaves them.
  static void Hitch(Train& front, Train& back) {
    // Both links have to be set, because a chain is walked from either end. Nothing is moved, so
    // the cars keep the distance at which the test placed them: two hitched one rail step apart
    // stay 10 apart instead of 9.
    front.Towing = objects::UnitPtr(&back);
    back.TowedBy = objects::UnitPtr(&front);
  }

  void Order(Train& car, GameObjectCommand* command) {
    // The command is made with new by the caller and handed over to the queue, so tests do not
    // touch it again. Replace makes it take the place of an order that is still running.
    sim_.Queue(GameObjectPtr(&car), command, GameObjectCommand::Replace);
  }

  Simulation sim_;
  map::GameMap& map_ = map::GameMap::Instance();
};

TEST_F(TrainTest, ACarIsALocomotiveWhenItHasASpeedOnRails) {
  Train& loco = PlaceCar(L"loco.dsc", RailAt(5));
  const Train& wagon = PlaceCar(L"wagon.dsc", RailAt(10));
  EXPECT_EQ(loco.GetLeafId(), 19);
  EXPECT_EQ(loco.GetObjectTypeName(), L"Train");
  EXPECT_EQ(loco.Name, L"loco.dsc");
  EXPECT_EQ(loco.GetFlags() & 0xA1u, 0xA1u);
  // The mask picks three capabilities and the comparison is exact, so it also proves that a
  // locomotive cannot be towed. The wagon is checked the other way round: it can be towed and has
  // neither of the other two.
  EXPECT_EQ(loco.Capabilities & (Unit::CapMobile | Unit::CapTractor | Unit::CapTowable),
            Unit::CapMobile | Unit::CapTractor);
  EXPECT_EQ(wagon.Capabilities & (Unit::CapMobile | Unit::CapTractor | Unit::CapTowable), Unit::CapTowable);
  // The null cell shows that the answer does not depend on the ground: a car must accept it
  // without reading the cell.
  EXPECT_TRUE(loco.CanPassCell(nullptr));
}

TEST_F(TrainTest, StartPutsTheCarOnTheSegmentOfItsNearestRailPoint) {
  struct Case {
    const char* name;
    math::vec3 at;
    float yaw;
    int index;
    int reversed;
  };
  // The nearest point is found first, then the segment on the car's side of it. At x = -128 and x
  // = -132 the nearest point is 7 both times, but the first car gets segment 7 and the second
  // segment 6. Point 40 has no segment after it, so a car there gets segment 39. Reversed tells
  // how the car faces along the rail and is separate from Backward, which stays 0 until a train
  // drives back.
  const Case cases[] = {
      {"at the first point", RailAt(0), 0.0f, 0, 0},
      {"at the last point", RailAt(RailPoints - 1), 0.0f, RailPoints - 2, 1},
      {"just past a point", RailAt(7) + math::vec3(2.0f, 0.0f, 1.0f), 0.0f, 7, 0},
      {"just before a point", RailAt(7) - math::vec3(2.0f, 0.0f, 0.0f), 0.0f, 6, 0},
      {"facing the other way", RailAt(12), math::Pi, 12, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cars from earlier cases stay on the map. Those at -128 and -132 overlap, which has no effect
    // here because no tick is run.
    const Train& car = PlaceCar(L"wagon.dsc", c.at, c.yaw);
    EXPECT_EQ(car.Next().RailIndex, c.index);
    EXPECT_EQ(car.Next().RailTarget, c.index + 1);
    EXPECT_EQ(car.Next().Backward, 0);
    EXPECT_EQ(car.Reversed, c.reversed);
    EXPECT_EQ(car.RailPointCount, RailPoints);
    EXPECT_EQ(car.RailKeyA, 1);
    EXPECT_EQ(car.RailKeyB, 2);
  }
}

TEST_F(TrainTest, TheNearestOfSeveralRailLinesIsTaken) {
  map::RailPoints side;
  // The side line has points at x = -50, -30, -10, 10, 30 and 50. The car at x = 10 and z = 90 is
  // 10 from its point 3 but 90 from the main rail, so both the keys and the index must come from
  // the side line.
  for (int i = 0; i < 6; ++i) side.push_back(math::vec3(-50.0f + 20.0f * static_cast<float>(i), Ground, 100.0f));
  map_.GetRails().Set(3, 4, side);
  const Train& car = PlaceCar(L"wagon.dsc", math::vec3(10.0f, Ground, 90.0f));
  EXPECT_EQ(car.RailKeyA, 3);
  EXPECT_EQ(car.RailKeyB, 4);
  EXPECT_EQ(car.Next().RailIndex, 3);
}

TEST_F(TrainTest, AMapWithoutRailsOrWithTooShortOnesStopsTheLoad) {
  struct Case {
    const char* name;
    int points;
    std::string message;
  };
  const Case cases[] = {{"no rail", 0, "Train wagon.dsc without rails!"}, {"three points", 3, "Too short rails!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture has already laid a full rail, so it must be cleared for each case. With zero
    // points nothing is set again and the map has no rail at all.
    map_.GetRails().Clear();
    if (c.points > 0) map_.GetRails().Set(1, 2, StraightRail(c.points));
    // Only the end of the text is compared, so whatever stands before the message may differ.
    // Three points are refused while six are enough in the test above; the exact limit is not
    // pinned down here.
    const std::string failure = objects::testing::FailureOf([&] { sim_.Place(L"wagon.dsc", RailAt(1)); });
    EXPECT_TRUE(objects::testing::EndsWith(failure, c.message)) << failure;
  }
}

TEST_F(TrainTest, WhatACarCarriesDependsOnItsPlacesAndTheUnloadZone) {
  const GameObjectPtr soldier = sim_.Place(L"Soldier.dsc", math::vec3(0.0f, Ground, 40.0f));
  const GameObjectPtr tank = sim_.Place(L"Tank.dsc", math::vec3(20.0f, Ground, 40.0f));
  // Zones over the leaves of x = 40 and x = 100 on the rail.
  map::ZoneContainer& zones = map_.GetZones();
  // The two zones differ in their names: a zone called just Unload must not count as an unload
  // zone, while Zone_Unload_Station does.
  map::Zone unload;
  unload.Id = 1;
  unload.Name = L"Zone_Unload_Station";
  unload.Leaves = {map_.GetLeafIndex(40.0f, 0.0f)};
  map::Zone plain;
  plain.Id = 2;
  plain.Name = L"Unload";
  plain.Leaves = {map_.GetLeafIndex(100.0f, 0.0f)};
  zones.Insert(unload);
  zones.Insert(plain);
  // Both indexes are rebuilt after the last insertion, so that lookups by name and by leaf see
  // both zones.
  zones.RebuildNameIndex();
  zones.RebuildLeafIndex(512.0f);
  struct Case {
    const char* name;
    const wchar_t* desc;
    float x;
    bool soldier;
    bool tank;
    bool unloads;
  };
  // A wagon takes the soldier anywhere and never the tank. A flatcar never takes the soldier, and
  // takes the tank only inside the unload zone.
  const Case cases[] = {
      {"wagon outside zones", L"wagon.dsc", -100.0f, true, false, false},
      {"wagon in the unload zone", L"wagon.dsc", 40.0f, true, false, true},
      {"flatcar outside zones", L"flatcar.dsc", -100.0f, false, false, false},
      {"flatcar in the unload zone", L"flatcar.dsc", 40.0f, false, true, true},
      {"flatcar in a zone named Unload", L"flatcar.dsc", 100.0f, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Train& car = PlaceCar(c.desc, math::vec3(c.x + 2.0f, Ground, 0.0f));
    EXPECT_EQ(car.CanTakeAsPassenger(*soldier), c.soldier);
    EXPECT_EQ(car.CanTakeAsPassenger(*tank), c.tank);
    EXPECT_EQ(car.CanUnloadHere(car.CurrentState().GetPosition()), c.unloads);
    // A soldier among the passengers leaves anywhere.
    if (c.soldier) {
      // With the soldier aboard, the answer turns true even at x = -98, where the empty wagon gave
      // false. He is unloaded again because the next case uses the same soldier.
      car.AddPassenger(soldier, -1);
      EXPECT_TRUE(car.CanUnloadHere(car.CurrentState().GetPosition()));
      car.UnloadPassenger(soldier);
    }
  }
}

TEST_F(TrainTest, MembersLeaveStraightBehindTheCar) {
  Train& car = PlaceCar(L"wagon.dsc", RailAt(10) + math::vec3(2.0f, 0.0f, 0.0f), 0.3f);
  const GameObjectPtr tank = sim_.Place(L"Tank.dsc", math::vec3(0.0f, Ground, 60.0f));
  const GameObjectPtr soldier = sim_.Place(L"Soldier.dsc", math::vec3(0.0f, Ground, 70.0f));
  // Yaw and centre are read back from the car rather than taken from the arguments, since placing
  // a car on its rail may change both.
  const float yaw = car.Next().Yaw;
  const math::vec3 centre = car.Next().GetPosition();
  car.PlaceUnloaded(*tank, false);
  const math::vec3 offset = tank->NextState().GetPosition() - centre;
  // The distance is half the width of both boxes together, enlarged by half. The direction is the
  // car's yaw turned by Pi, with the sine along x and the cosine along z.
  const float reach = (tank->GetLocalBoundingBox().half.z + car.GetLocalBoundingBox().half.z) * 1.5f;
  EXPECT_NEAR(offset.x, std::sin(yaw - math::Pi) * reach, 1e-3f);
  EXPECT_NEAR(offset.z, std::cos(yaw - math::Pi) * reach, 1e-3f);
  EXPECT_EQ(car.GetUnloadDelay(), car.GetLeafDesc().UnloadDelay);
  EXPECT_TRUE(car.HasFlags(objects::flags::CargoChanged));
  // Soldiers may be spread out, so ten placements are checked against an upper bound only. For the
  // car's half sizes of 4, 1.5 and 1.5 the half diagonal is about 4.53, which allows about 9.06
  // plus 1 beyond the tank's distance.
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    car.PlaceUnloaded(*soldier, false);
    const math::vec3 spread = soldier->NextState().GetPosition() - centre;
    // Within the car's width across and its length further back.
    EXPECT_LE(std::hypot(spread.x, spread.z), reach + car.GetLocalBoundingBox().half.Length() * 2.0f + 1.0f);
  }
}

TEST_F(TrainTest, UnloadingOrdersGoBehindTheLocomotiveFirstThenInFrontOfIt) {
  Train& front = PlaceCar(L"wagon.dsc", RailAt(12));
  Train& loco = PlaceCar(L"loco.dsc", RailAt(11));
  Train& back = PlaceCar(L"wagon.dsc", RailAt(10));
  Train& last = PlaceCar(L"wagon.dsc", RailAt(9));
  // The chain from front to back is front, loco, back, last, at points 12 down to 9. Orders must
  // therefore go to back and last before they go to front.
  Hitch(front, loco);
  Hitch(loco, back);
  Hitch(back, last);
  objects::testing::LogCapture log;
  // The locomotive is logged too, so finding just three lines below also shows that it posts no
  // order to itself.
  for (Train* car : {&front, &loco, &back, &last}) car->SetFlags(objects::flags::Logged);
  objects::UnloadAllCommand order(false);
  loco.UnloadAll(order);
  // The locomotive's own order is finished as soon as it has passed the work on, while the orders
  // of the other cars are still New.
  EXPECT_EQ(order.State, GameObjectCommand::Done);
  std::vector<std::int32_t> posted;
  for (Train* car : {&back, &last, &front}) {
    ASSERT_EQ(car->StateCommands.size(), 1u);
    EXPECT_EQ(car->StateCommands.front()->State, GameObjectCommand::New);
  }
  std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 3u);
  // The search text includes the bracket before the id and the comma after it, so that id 1 is not
  // found inside id 11.
  const auto idOf = [](const Train& car) { return std::to_string(car.GetId()); };
  EXPECT_NE(lines[0].find("(" + idOf(back) + ","), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("(" + idOf(last) + ","), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("(" + idOf(front) + ","), std::string::npos) << lines[2];

  // A moving locomotive waits until it stands.
  objects::UnloadAllCommand waiting(false);
  // The speed is written straight into the next state, so no tick is needed to make the locomotive
  // count as moving. The order stays New rather than failing, so it can be tried again later.
  loco.NextRef().Speed = 0.5f;
  loco.UnloadAll(waiting);
  EXPECT_EQ(waiting.State, GameObjectCommand::New);
}

TEST_F(TrainTest, MoveOrdersEndAtTheInnerRailPoints) {
  struct Case {
    const char* name;
    math::vec3 target;
    int goal;
    std::int32_t state;
    std::int32_t moveState;
  };
  // Goals are kept between points 1 and 39: x = 250 is nearest to point 40 and becomes 39, and x =
  // -250 is nearest to point 0 and becomes 1. PathfindingFailed is not the end of the order that
  // leads back, which stays Running. The third target is 8 beside the rail but nearest to point
  // 20, where the car already stands, so that order is Done at once.
  const Case cases[] = {
      {"beyond the last point", RailAt(RailPoints - 1) + math::vec3(50.0f, 0.0f, 0.0f), RailPoints - 2,
       GameObjectCommand::Running, Unit::Pathfinding},
      {"before the first point", RailAt(0) - math::vec3(50.0f, 0.0f, 0.0f), 1, GameObjectCommand::Running,
       Unit::PathfindingFailed},
      {"the point it stands at", RailAt(20) + math::vec3(0.0f, 0.0f, 8.0f), 20, GameObjectCommand::Done,
       Unit::Stopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Train& loco = PlaceCar(L"loco.dsc", RailAt(20) + math::vec3(1.0f, 0.0f, 0.0f));
    objects::MoveToCommand move(c.target, false, 0.0f);
    // The call is made directly, without a tick, so the states checked are those MoveTo itself
    // leaves.
    loco.MoveTo(move, c.target, 0.0f);
    EXPECT_EQ(move.State, c.state);
    EXPECT_EQ(loco.Next().MoveState, c.moveState);
    const math::vec3 goal = RailAt(c.goal);
    EXPECT_NEAR(loco.Next().Goal.x, goal.x, 1e-3f);
  }
  // Wagons refuse move orders; cars do not turn on the spot.
  Train& wagon = PlaceCar(L"wagon.dsc", RailAt(30));
  objects::MoveToCommand move(RailAt(35), false, 0.0f);
  wagon.MoveTo(move, RailAt(35), 0.0f);
  EXPECT_EQ(move.State, GameObjectCommand::Failed);
  objects::TurnToCommand turn(RailAt(35), false);
  wagon.TurnTo(turn, RailAt(35));
  EXPECT_EQ(turn.State, GameObjectCommand::Failed);
}

TEST_F(TrainTest, ATrainDrivesToItsGoalAndReversesThroughAStop) {
  Train& loco = PlaceCar(L"loco.dsc", RailAt(10) + math::vec3(1.0f, 0.0f, 0.0f));
  Train& wagon = PlaceCar(L"wagon.dsc", RailAt(9) + math::vec3(1.0f, 0.0f, 0.0f));
  Hitch(loco, wagon);
  sim_.Start();
  Order(loco, new objects::MoveToCommand(RailAt(20), true, 0.0f));
  // The way is 99 units from x = -99 to 0 at a top speed of 1, so 130 ticks leave about 30 for
  // setting off and braking.
  sim_.Run(130);
  EXPECT_NEAR(loco.Next().GetPosition().x, RailAt(20).x, 8.0f);
  EXPECT_EQ(loco.Next().Speed, 0.0f);
  EXPECT_TRUE(loco.MoveCommands.empty());
  // The wagon kept its distance behind the locomotive all the way.
  EXPECT_NEAR(loco.Next().GetPosition().x - wagon.Next().GetPosition().x, Spacing, 0.05f);
  EXPECT_NEAR(wagon.Next().GetPosition().z, 0.0f, 1e-3f);

  // Forward at speed, then an order back: the train first stops, then sets off the other way.
  Order(loco, new objects::MoveToCommand(RailAt(35), true, 0.0f));
  sim_.Run(20);
  ASSERT_GT(loco.Next().Speed, 0.5f);
  Order(loco, new objects::MoveToCommand(RailAt(5), true, 0.0f));
  // The running order ends with the train braking; the new one waits in PathfindingFailed until it
  // stands, and only then plans the other way.
  bool waited = false;
  // The value of -1 can only remain if the loop never ran, so the check for zero below also
  // catches that.
  float speedBeforeTurning = -1.0f;
  // The speed is sampled before each tick. When Backward changes and the loop ends, the sample is
  // the speed just before the change, and it must be exactly zero.
  for (int i = 0; i < 40 && loco.Next().Backward == 0; ++i) {
    speedBeforeTurning = loco.Next().Speed;
    sim_.Run(1);
    waited = waited || loco.Next().MoveState == Unit::PathfindingFailed;
  }
  EXPECT_TRUE(waited);
  EXPECT_EQ(speedBeforeTurning, 0.0f);
  EXPECT_EQ(loco.Next().Backward, 1);
  sim_.Run(250);
  EXPECT_NEAR(loco.Next().GetPosition().x, RailAt(5).x, 8.0f);
  EXPECT_EQ(wagon.Next().Backward, 1);
  EXPECT_NEAR(loco.Next().GetPosition().x - wagon.Next().GetPosition().x, Spacing, 0.05f);
}

TEST_F(TrainTest, ASoldierStepsOffTheTrackAndAVehicleBlocksIt) {
  auto runner = Simulation::NewDesc(L"Soldier");
  // All terrains get the same speed, so the soldier can leave the track whatever ground lies
  // beside it.
  for (auto& terrain : static_cast<objects::UnitDesc&>(*runner).TerrainDescriptors) terrain = {0.5f, 0.25f, 0.0f, 0.0f};
  sim_.WriteDesc(L"runner.dsc", *runner);
  Train& loco = PlaceCar(L"loco.dsc", RailAt(10));
  const GameObjectPtr soldier = sim_.Place(L"runner.dsc", RailAt(14));
  sim_.Start();
  Order(loco, new objects::MoveToCommand(RailAt(30), false, 0.0f));
  // The soldier stands 40 ahead of the locomotive, so 80 ticks are enough to pass his place at x =
  // -60, and the goal at x = 100 is still far off.
  sim_.Run(80);
  // The soldier was told to escape (its own escape decides the route) and the train went on.
  EXPECT_GT(math::Length(soldier->NextState().GetPosition() - RailAt(14)), 1.0f);
  EXPECT_FALSE(soldier->IsDyingOrDead());
  EXPECT_GT(loco.Next().GetPosition().x, RailAt(14).x);
  EXPECT_FALSE(loco.IsDyingOrDead());

  const GameObjectPtr tank = sim_.Place(L"Tank.dsc", RailAt(34));
  Order(loco, new objects::MoveToCommand(RailAt(38), false, 0.0f));
  sim_.Run(200);
  // The train must stop short of the tank at x = 140 with its order still held: once the tank is
  // dead it drives on past that point without a new order.
  EXPECT_EQ(loco.Next().MoveState, Unit::PathBlocked);
  EXPECT_EQ(loco.Next().Speed, 0.0f);
  EXPECT_LT(loco.Next().GetPosition().x, RailAt(34).x - 5.0f);
  tank->Die();
  sim_.Run(100);
  EXPECT_NE(loco.Next().MoveState, Unit::PathBlocked);
  EXPECT_GT(loco.Next().GetPosition().x, RailAt(34).x);
}

TEST_F(TrainTest, ACarRunningOffTheEndOfTheRailIsDestroyed) {
  Train& loco = PlaceCar(L"loco.dsc", RailAt(RailPoints - 3));
  // Driven directly past the last usable point: the tick's speed is the one its state handed over.
  static_cast<objects::TrainState&>(loco.CurrentStateRef()).Speed = 30.0f;
  loco.NextRef().Speed = 30.0f;
  // The limit is raised together with the speed, since 30 is far above the top speed of 1 in the
  // descriptor. From x = 180 a step of 30 leads to 210, past the end of the rail at 200.
  loco.NextRef().MaxSpeed = 30.0f;
  loco.UpdateSpeed(loco.NextRef());
  EXPECT_TRUE(loco.IsDyingOrDead());
  // The index stays at 39, the start of the last segment, so it still refers to a valid pair of
  // points after the car has run off.
  EXPECT_EQ(loco.Next().RailIndex, RailPoints - 2);
}

TEST_F(TrainTest, ALocomotiveCouplesAWagonOnOrderTurningAReversedOne) {
  Train& loco = PlaceCar(L"loco.dsc", RailAt(10));
  Train& wagon = PlaceCar(L"wagon.dsc", RailAt(20) + math::vec3(1.0f, 0.0f, 0.0f), math::Pi);
  Train& tail = PlaceCar(L"wagon.dsc", RailAt(21) + math::vec3(1.0f, 0.0f, 0.0f), math::Pi);
  // The wagon faces the other way; its partner is hitched at its back, i.e. at higher indices.
  Hitch(wagon, tail);
  ASSERT_EQ(wagon.Reversed, 1);
  sim_.Start();
  Order(loco, new objects::ConnectCommand(GameObjectPtr(&wagon), true));
  // Closing in, the top speed falls with the gap over the last three coupling distances.
  float slowest = 1.0f;
  for (int i = 0; i < 200; ++i) {
    sim_.Run(1);
    // The limit applies only while the locomotive is closing in. Once the wagon is coupled the
    // order and the leader are gone, and the remaining ticks are not checked.
    if (!loco.StateCommands.empty() && loco.Leader) {
      const float gap = math::Length(wagon.CurrentState().GetPosition() - loco.Next().GetPosition());
      // At a gap of one and a half coupling distances this gives 1.5 / 3 = 0.5, and from three
      // distances on it is capped at 1. The wagon's current state is compared with the
      // locomotive's next one, so 0.2 is allowed on top.
      const float expected = std::min(gap / (3.0f * loco.FollowDistance), 1.0f);
      EXPECT_LE(loco.Next().MaxSpeed, expected + 0.2f);
      slowest = std::min(slowest, loco.Next().MaxSpeed);
    }
  }
  // Without this the loop could pass with nothing checked: the locomotive must really have been
  // seen slowing down below half its speed.
  EXPECT_LT(slowest, 0.5f);
  EXPECT_TRUE(loco.StateCommands.empty());
  EXPECT_EQ(loco.Leader, nullptr);
  // The wagon is hitched behind... in front of the locomotive, turned, with its chain reversed.
  EXPECT_EQ(loco.FrontCar(), &wagon);
  EXPECT_EQ(wagon.BackCar(), &loco);
  EXPECT_EQ(wagon.FrontCar(), &tail);
  EXPECT_EQ(tail.BackCar(), &wagon);
  EXPECT_EQ(wagon.Reversed, 0);
  EXPECT_EQ(tail.Reversed, 0);
  EXPECT_EQ(wagon.FindLocomotive(), &loco);
  EXPECT_EQ(tail.FindLocomotive(), &loco);
  // Forward axes all point towards increasing indices now.
  for (const Train* car : {&loco, &wagon, &tail}) {
    // A car's forward axis is its local x. A turned wagon has to change its matrix as well as its
    // Reversed flag, and so does the tail behind it.
    EXPECT_GT(math::TransformNormal(math::AxisX, car->Next().Matrix).x, 0.9f);
  }
  // The couplers meet.
  const float gap = wagon.Next().GetPosition().x - loco.Next().GetPosition().x;
  EXPECT_NEAR(gap, 9.0f, 0.3f);

  // The whole train moves as one.
  Order(loco, new objects::MoveToCommand(RailAt(35), false, 0.0f));
  sim_.Run(60);
  EXPECT_NEAR(wagon.Next().GetPosition().x - loco.Next().GetPosition().x, gap, 0.05f);
  EXPECT_GT(loco.Next().GetPosition().x, RailAt(20).x);
}

TEST_F(TrainTest, CouplingOrdersAreRefusedWhereTheyCannotWork) {
  Train& loco = PlaceCar(L"loco.dsc", RailAt(10));
  Train& other = PlaceCar(L"loco.dsc", RailAt(30));
  Train& middle = PlaceCar(L"wagon.dsc", RailAt(20));
  Train& a = PlaceCar(L"wagon.dsc", RailAt(21));
  Train& b = PlaceCar(L"wagon.dsc", RailAt(19));
  // The middle wagon has a neighbour at each end, so no coupler is free. Its chain has no
  // locomotive, which keeps this case apart from that of the driven wagon.
  Hitch(a, middle);
  Hitch(middle, b);
  Train& driven = PlaceCar(L"wagon.dsc", RailAt(29));
  Hitch(other, driven);
  Train& loose = PlaceCar(L"wagon.dsc", RailAt(5));
  const GameObjectPtr tank = sim_.Place(L"Tank.dsc", math::vec3(0.0f, Ground, 60.0f));
  struct Case {
    const char* name;
    Train* car;
    GameObjectPtr target;
    std::int32_t state;
  };
  // The refused orders come before the one that is accepted, so the coupling started by the last
  // case cannot affect them. Wagon a has a free end, so the order to the loose wagon fails because
  // of the car that receives it, not because of the target.
  const Case cases[] = {
      {"a wagon in the middle of a chain", &loco, GameObjectPtr(&middle), GameObjectCommand::Failed},
      {"a wagon of a driven train", &loco, GameObjectPtr(&driven), GameObjectCommand::Failed},
      {"another locomotive", &loco, GameObjectPtr(&other), GameObjectCommand::Failed},
      {"the locomotive itself", &loco, GameObjectPtr(&loco), GameObjectCommand::Failed},
      {"a tank", &loco, tank, GameObjectCommand::Failed},
      {"ordered to a wagon", &loose, GameObjectPtr(&a), GameObjectCommand::Failed},
      {"a loose wagon", &loco, GameObjectPtr(&loose), GameObjectCommand::Running},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    objects::ConnectCommand connect(c.target, false);
    c.car->Connect(connect, c.target);
    EXPECT_EQ(connect.State, c.state);
  }
  // Without a target the car behind is uncoupled.
  objects::ConnectCommand release(GameObjectPtr(), true);
  // The link is cleared on both cars, while the coupling between middle and the car in front of it
  // stays.
  middle.Connect(release, GameObjectPtr());
  EXPECT_EQ(release.State, GameObjectCommand::Done);
  EXPECT_EQ(middle.BackCar(), nullptr);
  EXPECT_EQ(b.FrontCar(), nullptr);
  EXPECT_EQ(middle.FrontCar(), &a);
}

TEST_F(TrainTest, ATrainCouplesALooseWagonItRunsInto) {
  Train& loco = PlaceCar(L"loco.dsc", RailAt(10));
  Train& wagon = PlaceCar(L"wagon.dsc", RailAt(16));
  sim_.Start();
  Order(loco, new objects::MoveToCommand(RailAt(30), false, 0.0f));
  // The cars start 60 apart and meet at about 9, so roughly 51 units have to be driven; 75 ticks
  // leave time for setting off and for closing the couplers.
  sim_.Run(75);
  EXPECT_EQ(loco.FrontCar(), &wagon);
  EXPECT_EQ(wagon.BackCar(), &loco);
  EXPECT_FALSE(wagon.IsDyingOrDead());
  // The partner must be empty again once the coupling is complete; otherwise it would still look
  // pending.
  EXPECT_EQ(wagon.CouplingPartner, nullptr);
  // The couplers closed up on the tick after the contact.
  EXPECT_NEAR(wagon.Next().GetPosition().x - loco.Next().GetPosition().x, 9.0f, 0.3f);
}

// A locomotive pushing one wagon into the next: each coupling closes the couplers, and from then on
// the train keeps its length in the states every tick hands over (what is drawn), not only in the
// states being computed. The front car lives first, through the car behind it, and the second
// coupling stops the locomotive during the tick: every car moves by the same all the same.
TEST_F(TrainTest, APushedTrainKeepsItsCouplersTogetherTickByTick) {
  Train& loco = PlaceCar(L"loco.dsc", RailAt(10));
  // The first wagon stands at x = -74, 26 ahead of the locomotive, and the second at -50, so the
  // two contacts happen one after the other.
  Train& first = PlaceCar(L"wagon.dsc", RailAt(12) + math::vec3(6.0f, 0.0f, 0.0f));
  Train& second = PlaceCar(L"wagon.dsc", RailAt(15));
  sim_.Start();
  Order(loco, new objects::MoveToCommand(RailAt(35), false, 0.0f));
  const Train* cars[] = {&loco, &first, &second};
  int coupled = -1;
  for (int tick = 0; tick < 220; ++tick) {
    sim_.Run(1);
    // This keeps the first tick after which both couplings exist.
    if (coupled < 0 && second.BackCar() == &first && first.BackCar() == &loco) coupled = tick;
    // The couplers close one tick after the contact, and the current state shows a step one tick
    // later than the next state. The first tick compared is therefore coupled + 2.
    if (coupled < 0 || tick < coupled + 2) continue;
    SCOPED_TRACE(tick);
    // Couplers 4.5 ahead and behind: the cars' centres 9 apart, their boxes (8 long) apart.
    EXPECT_NEAR(first.CurrentState().GetPosition().x - loco.CurrentState().GetPosition().x, 9.0f, 0.01f);
    EXPECT_NEAR(second.CurrentState().GetPosition().x - first.CurrentState().GetPosition().x, 9.0f, 0.01f);
    for (const Train* a : cars) {
      for (const Train* b : cars) {
        if (a != b) {
          // Both orders of each pair are tested, so each box is also used as the frame of the
          // comparison. With centres 9 apart and boxes 8 long, a gap of 1 should remain.
          EXPECT_FALSE(BoxesOverlap(*a, *b));
        }
      }
    }
  }
  // If the wagons never coupled, the loop would have skipped its checks on each tick and the test
  // would prove nothing.
  ASSERT_GE(coupled, 0) << "the wagons were never coupled";
  EXPECT_GT(loco.CurrentState().GetPosition().x, RailAt(25).x);
}

TEST_F(TrainTest, ACarTouchingAnotherDrivenTrainOrAnObstacleCrashes) {
  Train& loco = PlaceCar(L"loco.dsc", RailAt(10));
  Train& wagon = PlaceCar(L"wagon.dsc", RailAt(11));
  Hitch(wagon, loco);
  // At x = -83 the other locomotive is 7 from the wagon at -90, so their boxes, each 8 long,
  // overlap by 1. The tank stands across the box of the first locomotive in the same way.
  Train& other = PlaceCar(L"loco.dsc", RailAt(12) - math::vec3(3.0f, 0.0f, 0.0f));
  const GameObjectPtr tank = sim_.Place(L"Tank.dsc", RailAt(10) + math::vec3(0.0f, 0.0f, 2.0f));
  // No tick has run yet, so the scan positions are set by hand before the path checks are called
  // directly.
  for (Train* car : {&loco, &wagon, &other}) car->SetScanPosition(car->Next().GetPosition());
  wagon.NextRef().Speed = 0.5f;
  wagon.CheckPathAhead();
  EXPECT_TRUE(wagon.HasFlags(objects::flags::Dead));
  // A locomotive touching something does not crash.
  loco.NextRef().Speed = 0.5f;
  loco.CheckPathAhead();
  EXPECT_FALSE(loco.HasFlags(objects::flags::Dead));
  EXPECT_FALSE(other.HasFlags(objects::flags::Dead));

  sim_.Start();
  // The check sets the Dead flag only; the links are looked at after a tick, by which time the
  // locomotive must have lost its front car.
  sim_.Run(1);
  EXPECT_TRUE(wagon.IsDyingOrDead());
  EXPECT_EQ(loco.FrontCar(), nullptr);
  EXPECT_FALSE(tank->IsDyingOrDead());
}

TEST_F(TrainTest, ADestroyedMiddleCarSplitsTheTrain) {
  Train& loco = PlaceCar(L"loco.dsc", RailAt(12));
  Train& middle = PlaceCar(L"wagon.dsc", RailAt(11));
  Train& last = PlaceCar(L"wagon.dsc", RailAt(10));
  Hitch(loco, middle);
  Hitch(middle, last);
  // The last car is given a speed so that the zero below shows it was stopped when its locomotive
  // was cut off, rather than never having moved.
  last.NextRef().Speed = 0.7f;
  middle.Die();
  EXPECT_EQ(loco.BackCar(), nullptr);
  EXPECT_EQ(last.FrontCar(), nullptr);
  EXPECT_EQ(last.FindLocomotive(), nullptr);
  EXPECT_EQ(last.Next().Speed, 0.0f);
  EXPECT_TRUE(middle.IsDyingOrDead());
}

TEST_F(TrainTest, ALoadedTrainIsPlacedOnItsRailAgainByStart) {
  // The id is kept instead of a reference, because the car is replaced by a loaded one in each
  // round. At x = -27 the nearest point is 17, at -30.
  const std::int32_t id = PlaceCar(L"loco.dsc", RailAt(17) + math::vec3(3.0f, 0.0f, 0.0f), math::Pi).GetId();
  for (const bool xml : {false, true}) {
    SCOPED_TRACE(xml ? "XML" : "binary");
    // The second round saves the car that was loaded and started in the first, so the XML save
    // also builds on what came through the binary one.
    const std::string saved = objects::testing::SaveGame(xml);
    objects::testing::ResetSimulationSingletons();
    map::testing::BuildLevelMap(map_);
    // The reset is followed by laying the map and rail again, since Start has to find the line to
    // put the car on.
    map_.GetRails().Set(1, 2, StraightRail());
    ASSERT_EQ(objects::testing::LoadGame(saved, xml), 0);
    Train& car = dynamic_cast<Train&>(*map_.GetObjectById(id));
    // The pointer to the rail is still null after loading, so the car must not be driven before
    // Start has found its line.
    EXPECT_EQ(car.Rail, nullptr);
    car.Start();
    EXPECT_EQ(car.Next().RailIndex, 17);
    EXPECT_EQ(car.Reversed, 1);
    EXPECT_TRUE(car.Capabilities & Unit::CapTractor);
    // Saving again must give the same text or bytes, which shows that Start restores the car
    // without changing its saved state.
    EXPECT_EQ(objects::testing::SaveGame(xml), saved);
  }
}

// Records what a car draws over the map.
class TrackRecorder : public render::Renderer {
 public:
  TrackRecorder() : Renderer(7) {}
  void Clear(int, const render::ColorValue&, float, int) override {}
  render::Viewport GetViewport() const override { return render::Viewport(); }
  // The colour is all that is kept, as the test checks the number of boxes and their colours, not
  // where they are.
  void DrawBox(const math::box&, const render::ColorValue& color, const math::mat4x4&) override {
    Boxes.push_back(color);
  }
  void DrawPoint(const math::vec3& point, const render::ColorValue&, const math::mat4x4&) override {
    Points.push_back(point);
  }
  void DrawRing(float radius, float start, float end, int segments, const render::ColorValue&,
                const math::mat4x4& world) override {
    // The shape is checked during drawing: a full circle in 16 segments. Just the difference of
    // the angles counts, so the ring may start anywhere.
    EXPECT_EQ(segments, 16);
    EXPECT_FLOAT_EQ(end - start, math::TwoPi);
    // The centre of the ring comes from its world matrix, so it can be compared directly with the
    // goal.
    Rings.push_back(world.GetTranslation());
    RingRadius = radius;
  }
  std::vector<render::ColorValue> Boxes;
  std::vector<math::vec3> Points;
  std::vector<math::vec3> Rings;
  float RingRadius = 0.0f;
};

render::Renderer* MakeTrackRecorder(int) { return new TrackRecorder; }

TEST_F(TrainTest, TheCarDrawsItsBoxInTheZoneColourAndItsGoalWhileMoving) {
  Train& loco = PlaceCar(L"loco.dsc", RailAt(10));
  // The maker is shared by the whole process, so the previous one is kept here and put back at the
  // end for the tests that follow.
  const render::RendererMaker previous = render::SetRendererMaker(&MakeTrackRecorder);
  // The cast relies on the maker having been set on the line before. The reference must not be
  // used after DestroyRenderer.
  auto& recorder = static_cast<TrackRecorder&>(*render::CreateRenderer(0));
  loco.InUnloadZone = 0;
  loco.RenderPath();
  // A standing car draws its box but no goal, so this first call leaves just a box behind.
  EXPECT_TRUE(recorder.Points.empty());
  objects::MoveToCommand move(RailAt(20), false, 0.0f);
  loco.MoveTo(move, RailAt(20), 0.0f);
  loco.InUnloadZone = 1;
  loco.RenderPath();
  // One box comes from each RenderPath call, in order: the first colour belongs to the car outside
  // an unload zone, the second to the car inside one.
  ASSERT_EQ(recorder.Boxes.size(), 2u);
  EXPECT_EQ(recorder.Boxes[0], render::ColorValue(0.0f, 0.5f, 1.0f, 1.0f));
  EXPECT_EQ(recorder.Boxes[1], render::ColorValue(1.0f, 0.25f, 1.0f, 1.0f));
  ASSERT_EQ(recorder.Points.size(), 1u);
  EXPECT_EQ(recorder.Points[0], RailAt(20));
  ASSERT_EQ(recorder.Rings.size(), 1u);
  EXPECT_EQ(recorder.Rings[0], RailAt(20));
  EXPECT_FLOAT_EQ(recorder.RingRadius, loco.GetRadius());
  render::DestroyRenderer();
  render::SetRendererMaker(previous);
}

// Two runs of the same orders: a train coupling a wagon by contact, another driving and reversing.
std::vector<std::uint64_t> DriveAndCouple() {
  // Each call makes its own simulation and prepares the world anew, so the second run starts from
  // the same state as the first.
  Simulation sim;
  PrepareWorld(sim);
  const GameObjectPtr loco = sim.Place(L"loco.dsc", RailAt(5));
  sim.Place(L"wagon.dsc", RailAt(12));
  const GameObjectPtr soldier = sim.Place(L"Soldier.dsc", RailAt(20));
  sim.Start();
  sim.Queue(loco, new objects::MoveToCommand(RailAt(30), false, 0.0f), GameObjectCommand::Replace);
  sim.Run(50);
  // Point 3 lies at x = -170, behind the start at -150, so the train has to stop and drive back
  // within the run.
  sim.Queue(loco, new objects::MoveToCommand(RailAt(3), false, 0.0f), GameObjectCommand::Replace);
  sim.Run(60);
  return sim.Digests();
}

// This is a plain test without the fixture, which would hold a second simulation while the two
// runs make their own.
TEST(TrainDeterminism, TheSameOrdersDriveAndCoupleAlike) {
  const std::vector<std::uint64_t> first = DriveAndCouple();
  // The whole lists are compared, so a differing value or a different number of digests fails the
  // test.
  EXPECT_EQ(DriveAndCouple(), first);
}

}  // namespace train_tests
