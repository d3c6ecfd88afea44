/*
 * Drives tanks and soldiers over a generated flat map one tick at a time and checks their move
 * states, flags, command lists, positions and fuel. The fixture writes models and descriptors and
 * builds the grid of the shared map singleton; a test then places units, starts the mission,
 * queues a command and runs ticks, because a queued command takes effect when the simulation runs.
 * Results are read from the unit itself, mostly through NextUnitState() and NextState() after a
 * tick. Helpers either collect the states a unit passed through or bring it to a known state
 * first. The last test needs no fixture: it runs one scenario twice and compares the digests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Descs/objects/UnitDesc.h"
#include "Engine/render/Renderer.h"
#include "Foundation/common/TextConversion.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Unit/Tank.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "support/GridFixtures.h"
#include "support/Simulation.h"

namespace unit_movement_tests {

using map::Cell;
using objects::GameObjectCommand;
using objects::GameObjectPtr;
using objects::Unit;
using objects::UnitDesc;
using objects::testing::LogCapture;
using objects::testing::Simulation;

// A tank whose way ahead is blocked while the test says so.
class Gated : public objects::Tank {
 public:
  // Always loads tank.dsc, so the fixture must have written that descriptor before one is built.
  Gated(std::int32_t id, const objects::Transformation& placement) : Tank(L"tank.dsc", id, placement) {}
  // While Closed is false the tank's own check still decides, so a real obstacle can block this
  // unit too.
  bool CheckPathAhead() override { return Closed || Tank::CheckPathAhead(); }
  bool Closed = false;
};

// Height is left out, so a unit's y never counts towards a tolerance.
float DistanceXZ(const math::vec3& a, const math::vec3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
}

// Units on a flat, dry map of 128 by 128 cells of 4 units (x and z from -256 to 256), terrain 1,
// without object leaves: the neighbour scans then look at every unit of the map.
class UnitMovementTest : public ::testing::Test {
 protected:
  // The grid has 4 * 32 = 128 cells a side, each 4 units wide, centred on the origin. Cell c
  // therefore covers x from 4c - 256 to 4c - 252: x = 2 lies in the middle of cell 64. Tests place
  // units at z = 2 to start them on the centre line of a row.
  void SetUp() override {
    sim_.WriteFixtures();
    map::testing::BuildGrid(map_.GetGridMap(), 4, 32, 4, [](std::int32_t, std::int32_t, Cell&) {});
    // A tank 6 long, 3 wide: Radius 0.85 * 3.5.
    sim_.AddModel(L"tank.mdl").Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(3.0f, 1.0f, 1.5f));
    sim_.AddSoldierModel(L"man.mdl", math::box(math::vec3(0.0f, 0.9f, 0.0f), math::vec3(0.3f, 0.9f, 0.3f)));
    WriteUnit(L"tank.dsc", L"Tank", L"tank.mdl", [](UnitDesc&) {});
    WriteUnit(L"man.dsc", L"Soldier", L"man.mdl", [](UnitDesc& desc) {
      // Runs after the defaults of WriteUnit, so it replaces the values for terrains 1 and 2 as
      // well.
      for (auto& terrain : desc.TerrainDescriptors) terrain = {0.3f, 0.1f, 0.0f, 0.0f};
      desc.MaxTurnSpeed = 0.5f;
      desc.TurnAcceleration = 0.2f;
      desc.DistanceToDestination = 1.0f;
    });
  }

  // Fills in defaults that let a unit drive, then calls `change`, then writes the descriptor. A
  // test can thus override any default, but changes made to a descriptor after this call would not
  // reach the written one.
  template <class F>
  void WriteUnit(const std::wstring& name, const std::wstring& kind, const std::wstring& model, F change) {
    // The kind must name a unit descriptor, since the cast result is used at once. The new pointer
    // takes its own reference before the temporary from NewDesc goes at the end of the statement.
    auto desc = boost::intrusive_ptr<UnitDesc>(dynamic_cast<UnitDesc*>(Simulation::NewDesc(kind).get()));
    desc->ModelFile = model;
    desc->TerrainDescriptors[1] = {1.0f, 0.25f, 0.0f, 0.0f};
    desc->TerrainDescriptors[2] = {1.0f, 0.25f, 0.0f, 0.0f};
    desc->MaxTurnSpeed = 0.1f;
    change(*desc);
    sim_.WriteDesc(name, *desc);
  }

  // The reference does not own the unit: the pointer returned by the simulation is dropped here,
  // so a test that outlives the map's hold on the unit must keep a pointer of its own. The cast
  // throws if the descriptor does not make a Unit.
  Unit& Place(const std::wstring& desc, const math::vec3& at, float yaw = 0.0f) {
    Unit& unit = dynamic_cast<Unit&>(*sim_.Place(desc, at, yaw));
    // Some tests scan for neighbours before the first tick, so the scan position has to be right
    // from the start.
    unit.SetScanPosition(at);
    return unit;
  }

  // Replaces what the unit was doing. The command is passed as a fresh `new`, and callers do not
  // delete it; nothing should be expected of the unit until the next Run.
  void Order(Unit& unit, GameObjectCommand* command) {
    sim_.Queue(GameObjectPtr(&unit), command, GameObjectCommand::Replace);
  }

  // Runs until the unit stands with no order, at most `limit` ticks; the states it went through,
  // each once per stay.
  std::vector<std::int32_t> RunUntilStopped(Unit& unit, int limit) {
    // States are sampled after each tick, so one entered and left within a single tick does not
    // show. Ticks in Moving, Moving, Braking_ give two entries; coming back to a state later adds
    // it again.
    std::vector<std::int32_t> states;
    for (int i = 0; i < limit; ++i) {
      sim_.Run(1);
      const std::int32_t state = unit.NextUnitState().MoveState;
      if (states.empty() || states.back() != state) states.push_back(state);
      // A unit whose order has not begun also stands with an empty list, so the first three ticks
      // never end the run. The state is stored before the break, which makes the last entry
      // Stopped on success; at the limit it is whatever state the unit was in.
      if (state == Unit::Stopped && unit.MoveCommands.empty() && i > 2) break;
    }
    return states;
  }

  // A gated tank at (-40, 0, 2), the mission started, ordered to the goal and driving.
  boost::intrusive_ptr<Gated> DriveGated(const math::vec3& goal) {
    // The object is built by hand because the simulation would make a plain Tank from the
    // descriptor. It is therefore also flagged, started and added to the map here, before the
    // mission starts.
    objects::Transformation placement;
    placement.SetTranslation(math::vec3(-40.0f, 0.0f, 2.0f));
    const boost::intrusive_ptr<Gated> tank(new Gated(500, placement));
    tank->SetFlags(objects::flags::Changed);
    tank->Start();
    map_.AddObject(tank);
    sim_.Start();
    Order(*tank, new objects::MoveToCommand(goal, false, 0.0f));
    // Gives up after 40 ticks without failing the test, so a test that depends on Moving has to
    // assert it.
    for (int i = 0; i < 40 && tank->NextUnitState().MoveState != Unit::Moving; ++i) sim_.Run(1);
    return tank;
  }

  // A tank with two traces at one track locator: dust on grass (terrain 1) and nothing on water (9),
  // and one of a missing template; at (0, 0, 2).
  Unit& PlaceTracedTank() {
    models::Model& model = sim_.AddModel(L"traced.mdl");
    model.Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(3.0f, 1.0f, 1.5f));
    model.Locators.emplace_back();
    model.Locators.back().Name = L"track";
    // Only dust.psy is written. The other name has no file behind it, so one trace can start while
    // its neighbour at the same locator cannot.
    sim_.WriteParticleSystem(L"dust.psy");
    WriteUnit(L"traced.dsc", L"Tank", L"traced.mdl", [](UnitDesc& desc) {
      desc.Traces.resize(2);
      desc.Traces[0].Locator = 0;
      desc.Traces[0].ParticleSystems[1] = L"dust.psy";
      desc.Traces[1].Locator = 0;
      desc.Traces[1].ParticleSystems[1] = L"missing.psy";
    });
    return Place(L"traced.dsc", math::vec3(0.0f, 0.0f, 2.0f));
  }

  static bool Contains(const std::vector<std::int32_t>& states, std::int32_t state) {
    return std::find(states.begin(), states.end(), state) != states.end();
  }

  Simulation sim_;
  // The same singleton serves all tests of the fixture; SetUp builds its grid anew for each of
  // them.
  map::GameMap& map_ = map::GameMap::Instance();
};

TEST_F(UnitMovementTest, AMoveOrderDrivesThePathToItsGoalWithItsLogLines) {
  Unit& tank = Place(L"tank.dsc", math::vec3(-60.0f, 0.0f, 2.0f));
  // The log checks below rely on this flag being set before the order is given.
  tank.SetFlags(objects::flags::Logged);
  sim_.Start();
  // Must exist before the order, so that the lines of the first states are captured.
  LogCapture log;
  const math::vec3 goal(-10.0f, 0.0f, 30.0f);
  Order(tank, new objects::MoveToCommand(goal, true, 0.0f));
  sim_.Run(1);
  // A fresh order waits for its first search in PathfindingFailed, so here the state means "not
  // searched yet" and not that a search went wrong.
  EXPECT_EQ(tank.NextUnitState().MoveState, Unit::PathfindingFailed);
  EXPECT_TRUE(tank.MoveFlags & Unit::MoveActive);
  EXPECT_TRUE(tank.MoveFlags & Unit::HumanOrder);
  // This bit is set while the order runs and must be gone once it has ended, as checked further
  // down.
  EXPECT_EQ(tank.OrderOrigin & 2, 2);
  const std::vector<std::int32_t> states = RunUntilStopped(tank, 400);
  // An assertion, because the entry before the last is indexed below.
  ASSERT_GE(states.size(), 4u);
  // The search waits 0 to 3 ticks; with 0 it starts in the tick of the order.
  EXPECT_TRUE(states[0] == Unit::PathfindingFailed || states[0] == Unit::Pathfinding);
  EXPECT_TRUE(Contains(states, Unit::Pathfinding));
  EXPECT_TRUE(Contains(states, Unit::Moving));
  EXPECT_TRUE(Contains(states, Unit::ReachedGoal));
  EXPECT_EQ(states[states.size() - 2], Unit::Braking_);
  EXPECT_EQ(states.back(), Unit::Stopped);
  EXPECT_TRUE(tank.MoveCommands.empty());
  EXPECT_FALSE(tank.MoveFlags & (Unit::MoveActive | Unit::EngineRunning | Unit::Driving));
  EXPECT_FALSE(tank.CurrentPath);
  EXPECT_EQ(tank.OrderOrigin & 2, 0);
  // With a radius of 0.85 * 3.5 = 2.975 the tolerance is 11.9 units. The goal is about 57.3 units
  // from the start, so a tank that hardly moved cannot pass.
  EXPECT_LT(DistanceXZ(tank.NextState().GetPosition(), goal), 4.0f * tank.GetRadius());
  EXPECT_FALSE(tank.MoveFlags & Unit::Reversing);

  const std::string id = std::to_string(tank.GetId());
  bool sawPathfinding = false;
  for (const std::string& line : log.Lines()) {
    // rfind with position 0 tests whether the line starts with the text. The tick after the comma
    // is not known here, so the state name is looked for separately, behind the closing bracket.
    if (line.rfind("UnitState(" + id + ",", 0) == 0 && line.find("): Pathfinding") != std::string::npos) {
      sawPathfinding = true;
    }
  }
  EXPECT_TRUE(sawPathfinding);
  // Entering the same state again still logs.
  objects::UnitState& next = tank.NextUnitStateRef();
  tank.SetMoveState(next, Unit::Stopped);
  EXPECT_TRUE(log.Contains("UnitState(" + id + "," + std::to_string(next.Tick) + "): Stopped"));
  // Setting a state must also select its handler, or the unit would report one state and run
  // another.
  EXPECT_EQ(next.GetStateHandler(), &Unit::OnStoppedState);
}

// The goal is 460 units away. Legs of at most 200 units need at least three searches: 200 + 200 +
// 60.
TEST_F(UnitMovementTest, AFarGoalIsReachedInSearchesOfAtMost200Units) {
  Unit& tank = Place(L"tank.dsc", math::vec3(-230.0f, 0.0f, 2.0f));
  sim_.Start();
  const math::vec3 goal(230.0f, 0.0f, 2.0f);
  Order(tank, new objects::MoveToCommand(goal, false, 0.0f));
  int searches = 0;
  bool wasPathfinding = false;
  // The lower bound on i keeps the loop from ending before the order has begun, when the tank is
  // still Stopped with an empty list.
  for (int i = 0; i < 900 && !(tank.NextUnitState().MoveState == Unit::Stopped && tank.MoveCommands.empty() && i > 5);
       ++i) {
    sim_.Run(1);
    // Despite its name this is true on the tick in which the unit has just left Pathfinding, which
    // is when a search has ended.
    const bool pathfinding = tank.NextUnitState().MoveState != Unit::Pathfinding && wasPathfinding;
    // Leaving the state without a path is not counted, so `searches` holds successful searches.
    if (pathfinding && tank.CurrentPath) {
      ++searches;
      const math::vec3 from = tank.NextState().GetPosition();
      // The 200 units of a search plus one cell of 4 units: the path ends on the grid, not exactly
      // at the limit.
      EXPECT_LE(DistanceXZ(tank.CurrentPath->Back().Position, from), 204.0f);
    }
    wasPathfinding = tank.NextUnitState().MoveState == Unit::Pathfinding;
  }
  EXPECT_GE(searches, 3);
  EXPECT_TRUE(tank.MoveCommands.empty());
  EXPECT_LT(DistanceXZ(tank.NextState().GetPosition(), goal), 4.0f * tank.GetRadius());
}

TEST_F(UnitMovementTest, ATurnOrderTurnsOnTheSpotAndEnds) {
  Unit& tank = Place(L"tank.dsc", math::vec3(0.0f, 0.0f, 0.0f));
  sim_.Start();
  const math::vec3 target(-20.0f, 0.0f, 30.0f);
  // Set by hand to 1, the value TurnToFace leaves behind for an aim in progress. The turn order
  // answers through the same field: 2 when aligned, 3 when it cannot turn.
  tank.AimingWholeUnitState = 1;
  Order(tank, new objects::TurnToCommand(target, false));
  sim_.Run(1);
  EXPECT_EQ(tank.NextUnitState().MoveState, Unit::TurningOnPlace);
  // The finished command stays in the list until the aim is reset, so the early exit does not
  // apply and all 60 ticks run. That also shows that the unit stays Stopped and does not start
  // turning again.
  const std::vector<std::int32_t> states = RunUntilStopped(tank, 60);
  EXPECT_EQ(states.back(), Unit::Stopped);
  // Aligned: the move list waits until the aim is taken back.
  EXPECT_EQ(tank.AimingWholeUnitState, 2);
  ASSERT_EQ(tank.MoveCommands.size(), 1u);
  EXPECT_EQ(tank.MoveCommands.front()->State, GameObjectCommand::Done);
  tank.ResetAim();
  sim_.Run(1);
  EXPECT_TRUE(tank.MoveCommands.empty());
  // The tolerance equals the tank's MaxTurnSpeed of 0.1. At yaw 0 the tank faces +x and the target
  // lies about 2.16 radians round from there, so the check cannot pass without a real turn.
  EXPECT_LE(std::fabs(Unit::AngleTo(tank.NextUnitState(), target)), 0.1f);
  EXPECT_LT(DistanceXZ(tank.NextState().GetPosition(), math::vec3()), 1e-3f);
}

TEST_F(UnitMovementTest, ATurnOrderFailsAtOnceForAUnitThatCannotTurn) {
  Unit& tank = Place(L"tank.dsc", math::vec3(0.0f, 0.0f, 0.0f));
  // Only the turning bit goes; the unit could still drive. The order must fail in its first tick
  // instead of leaving the aim waiting at 1.
  tank.Capabilities &= ~Unit::CapTurnable;
  tank.AimingWholeUnitState = 1;
  sim_.Start();
  Order(tank, new objects::TurnToCommand(math::vec3(0.0f, 0.0f, 30.0f), false));
  sim_.Run(1);
  EXPECT_EQ(tank.AimingWholeUnitState, 3);
  EXPECT_EQ(tank.MoveCommands.front()->State, GameObjectCommand::Failed);
}

TEST_F(UnitMovementTest, TurningToFaceKeepsTheMoveForAfterTheTurn) {
  Unit& tank = Place(L"tank.dsc", math::vec3(-60.0f, 0.0f, 2.0f));
  sim_.Start();
  Order(tank, new objects::MoveToCommand(math::vec3(0.0f, 0.0f, 2.0f), false, 0.0f));
  for (int i = 0; i < 40 && tank.NextUnitState().MoveState != Unit::Moving; ++i) sim_.Run(1);
  // The pointer keeps the command alive, so it can be compared and its state read after it has
  // been cancelled.
  const boost::intrusive_ptr<GameObjectCommand> move = tank.MoveCommands.front();
  // Works at once, without a tick: the running move is cancelled, and a turn and a new move are
  // put in front of it. The list then reads turn, new move, cancelled move.
  tank.TurnToFace(math::vec3(-60.0f, 0.0f, 40.0f));
  EXPECT_EQ(tank.AimingWholeUnitState, 1);
  ASSERT_EQ(tank.MoveCommands.size(), 3u);
  auto it = tank.MoveCommands.begin();
  EXPECT_NE(dynamic_cast<objects::TurnToCommand*>((it++)->get()), nullptr);
  const auto* resumed = dynamic_cast<objects::MoveToCommand*>((it++)->get());
  ASSERT_NE(resumed, nullptr);
  // The resumed move is a separate command in state New, so it starts over with its own path
  // search after the turn; the cancelled one could not be run again.
  EXPECT_EQ(resumed->State, GameObjectCommand::New);
  EXPECT_EQ(it->get(), move.get());
  EXPECT_EQ(move->State, GameObjectCommand::Cancelled);
  sim_.Run(1);
  EXPECT_EQ(tank.NextUnitState().MoveState, Unit::TurningOnPlace);
}

TEST_F(UnitMovementTest, DisablingMovingCancelsTheMovesAndEnablingRestoresTheCapabilities) {
  Unit& tank = Place(L"tank.dsc", math::vec3(-60.0f, 0.0f, 2.0f));
  sim_.Start();
  Order(tank, new objects::MoveToCommand(math::vec3(0.0f, 0.0f, 2.0f), false, 0.0f));
  sim_.Run(5);
  // Appended, not replacing, so the end of the move can be put down to the disabling and not to
  // the queue mode.
  sim_.Queue(GameObjectPtr(&tank), new objects::EnableMovingCommand(false, false), GameObjectCommand::Append);
  sim_.Run(1);
  EXPECT_EQ(tank.Capabilities & (Unit::CapMobile | Unit::CapTurnable), 0);
  RunUntilStopped(tank, 50);
  EXPECT_TRUE(tank.MoveCommands.empty());
  EXPECT_FALSE(tank.MoveFlags & Unit::MoveActive);
  sim_.Queue(GameObjectPtr(&tank), new objects::EnableMovingCommand(true, false), GameObjectCommand::Append);
  sim_.Run(1);
  // Compared with both bits, since a plain truth test would pass with just one of them restored.
  EXPECT_EQ(tank.Capabilities & (Unit::CapMobile | Unit::CapTurnable), Unit::CapMobile | Unit::CapTurnable);
}

// The tank looks along +x and the goal lies 12 units behind it, near enough to reverse instead of
// turning round.
TEST_F(UnitMovementTest, AShortMoveBehindIsDrivenBackwards) {
  Unit& tank = Place(L"tank.dsc", math::vec3(2.0f, 0.0f, 2.0f));
  sim_.Start();
  const math::vec3 goal(-10.0f, 0.0f, 2.0f);
  Order(tank, new objects::MoveToCommand(goal, false, 0.0f));
  bool reversed = false;
  const float yaw = tank.NextState().Yaw;
  for (int i = 0; i < 100 && !(tank.MoveCommands.empty() && i > 2); ++i) {
    sim_.Run(1);
    if (tank.NextUnitState().MoveState == Unit::Moving) {
      EXPECT_TRUE(tank.MoveFlags & Unit::Reversing);
      // Driving backwards is expressed as a negative speed limit, beside the Reversing flag.
      EXPECT_LT(tank.NextUnitState().MaxSpeed, 0.0f);
      reversed = true;
    }
    // Checked on each tick, because a short turn would leave no trace in the final state.
    EXPECT_NE(tank.NextUnitState().MoveState, Unit::Turning);
  }
  EXPECT_TRUE(reversed);
  EXPECT_TRUE(tank.MoveCommands.empty());
  // The usual tolerance of 11.9 would accept x = 1.9, a mere 0.1 from the start at 2, so this test
  // demands at least 4 units of real movement.
  EXPECT_LT(tank.NextState().GetPosition().x, -2.0f);
  EXPECT_NEAR(tank.NextState().Yaw, yaw, 0.2f);
}

// The goal is 1 unit away and the radius is 2.975, so the tank is already there. The order has to
// end as Done, not Failed, and without driving.
TEST_F(UnitMovementTest, AGoalInsideTheRadiusEndsTheOrderDone) {
  Unit& tank = Place(L"tank.dsc", math::vec3(2.0f, 0.0f, 2.0f));
  sim_.Start();
  Order(tank, new objects::MoveToCommand(math::vec3(3.0f, 0.0f, 2.0f), false, 0.0f));
  // Fetched after one tick, while the command is still in the list. The pointer keeps it alive
  // after its removal, so its final state can be read at the end.
  const boost::intrusive_ptr<GameObjectCommand> command = [&] {
    sim_.Run(1);
    return tank.MoveCommands.front();
  }();
  const std::vector<std::int32_t> states = RunUntilStopped(tank, 20);
  EXPECT_FALSE(Contains(states, Unit::Moving));
  EXPECT_TRUE(Contains(states, Unit::Braking_));
  EXPECT_EQ(states.back(), Unit::Stopped);
  EXPECT_EQ(command->State, GameObjectCommand::Done);
}

// The delay between path searches is data and may be the largest int: the tick of the next search is
// counted within the integer range (the sanitizer build checks the sums), and the unit waits for its
// first search for ever.
TEST_F(UnitMovementTest, ThePathfindDelayMayBeTheLargestInt) {
  // With this delay, any tick above 0 plus the delay would overflow an int. Both unit kinds are
  // tried, each with its own descriptor.
  WriteUnit(L"patient_tank.dsc", L"Tank", L"tank.mdl", [](UnitDesc& desc) { desc.PathfindDelay = std::numeric_limits<int>::max(); });
  WriteUnit(L"patient_man.dsc", L"Soldier", L"man.mdl", [](UnitDesc& desc) { desc.PathfindDelay = std::numeric_limits<int>::max(); });
  Unit& tank = Place(L"patient_tank.dsc", math::vec3(-60.0f, 0.0f, 2.0f));
  Unit& man = Place(L"patient_man.dsc", math::vec3(-60.0f, 0.0f, 40.0f));
  sim_.Start();
  Order(tank, new objects::MoveToCommand(math::vec3(-30.0f, 0.0f, 2.0f), false, 0.0f));
  Order(man, new objects::MoveToCommand(math::vec3(-50.0f, 0.0f, 40.0f), false, 0.0f));
  sim_.Run(60);
  for (Unit* unit : {&tank, &man}) {
    EXPECT_FALSE(unit->MoveFlags & Unit::Driving) << unit->NextUnitState().MoveState;
    // The sum stops at the largest int. A wrapped, negative tick would count as long past and let
    // the search start at once.
    EXPECT_EQ(unit->NextPathRequest, std::numeric_limits<int>::max());
  }
}

TEST_F(UnitMovementTest, TwentyFailedSearchesFailTheOrder) {
  // The tank stands in a pen of walls: no search gets anywhere.
  map::GridMap& grid = map_.GetGridMap();
  // Closes the ring of eight cells around cell (64, 64). The tank at (2, 2) stands in that one, as
  // (2 + 256) / 4 = 64.5.
  for (std::int32_t c = 63; c <= 65; ++c) {
    for (std::int32_t r = 63; r <= 65; ++r) {
      if (c != 64 || r != 64) map::testing::At(grid, c, r)->Passability = 100;
    }
  }
  // The search reads the ground from the grid's table.
  grid.GetGrid().RefreshGround();
  Unit& tank = Place(L"tank.dsc", math::vec3(2.0f, 0.0f, 2.0f));
  tank.SetFlags(objects::flags::Logged);
  sim_.Start();
  LogCapture log;
  Order(tank, new objects::MoveToCommand(math::vec3(100.0f, 0.0f, 2.0f), true, 0.0f));
  const std::vector<std::int32_t> states = RunUntilStopped(tank, 400);
  // The counter keeps its value after the order has ended, so it can be read here.
  EXPECT_EQ(tank.FailedSearches, 20);
  EXPECT_EQ(states.back(), Unit::Stopped);
  EXPECT_TRUE(tank.MoveCommands.empty());
  bool failed = false;
  for (const std::string& line : log.Lines()) {
    // Order results are logged under "Unit(", state changes under "UnitState("; the opening
    // bracket keeps the two apart.
    if (line.rfind("Unit(" + std::to_string(tank.GetId()) + ",", 0) == 0 && line.find(") FailMoving") != std::string::npos) {
      failed = true;
    }
  }
  EXPECT_TRUE(failed);
}

TEST_F(UnitMovementTest, ABlockedUnitWaitsAndFailsAtItsDeadline) {
  const boost::intrusive_ptr<Gated> tank = DriveGated(math::vec3(-20.0f, 0.0f, 2.0f));
  ASSERT_EQ(tank->NextUnitState().MoveState, Unit::Moving);
  // Closed after the tank is under way, so the block meets a driving unit and not one that is
  // about to start.
  tank->Closed = true;
  sim_.Run(1);
  ASSERT_EQ(tank->NextUnitState().MoveState, Unit::PathBlocked);
  const std::int32_t tick = tank->NextState().Tick;
  const float away = math::DistanceSq(tank->NextState().GetPosition(), tank->NextUnitState().Goal);
  // The wait grows with the square of the distance left and is cut down to whole ticks: at 15
  // units from the goal it is 0.1 * 225 = 22.5, so 22 ticks.
  EXPECT_EQ(tank->BlockedDeadline, tick + static_cast<std::int32_t>(0.1f * away));
  EXPECT_FALSE(tank->MoveFlags & (Unit::Driving | Unit::Steering | Unit::EngineRunning));
  EXPECT_TRUE(tank->MoveFlags & Unit::Braking);
  // It waits up to its deadline and fails on the first tick after it.
  while (sim_.GetTick() < tank->BlockedDeadline) {
    // The last pass brings the tick up to the deadline itself, and the unit must still be waiting
    // then.
    sim_.Run(1);
    EXPECT_EQ(tank->NextUnitState().MoveState, Unit::PathBlocked);
    EXPECT_EQ(tank->NextUnitState().TargetSpeed, 0.0f);
  }
  sim_.Run(1);
  EXPECT_EQ(tank->NextUnitState().MoveState, Unit::Braking_);
  EXPECT_FALSE(tank->MoveFlags & Unit::MoveActive);
  // Opening the way now must not revive the order: it has failed, and the tank just comes to a
  // stop.
  tank->Closed = false;
  RunUntilStopped(*tank, 50);
  EXPECT_TRUE(tank->MoveCommands.empty());
}

TEST_F(UnitMovementTest, ABlockedUnitDrivesOnWhenTheWayClears) {
  const math::vec3 goal(0.0f, 0.0f, 2.0f);
  const boost::intrusive_ptr<Gated> tank = DriveGated(goal);
  tank->Closed = true;
  // Well within the deadline: at nearly 40 units from the goal the unit may wait about 0.1 * 1600
  // = 160 ticks.
  sim_.Run(10);
  EXPECT_EQ(tank->NextUnitState().MoveState, Unit::PathBlocked);
  tank->Closed = false;
  RunUntilStopped(*tank, 200);
  EXPECT_TRUE(tank->MoveCommands.empty());
  EXPECT_LT(DistanceXZ(tank->NextState().GetPosition(), goal), 4.0f * tank->GetRadius());
}

// The soldier stands 18 units ahead and half a unit off the tank's line, so he is in the way but
// has a nearer side to leave by.
TEST_F(UnitMovementTest, ASoldierInFrontOfATankStepsAsideAndTheTankDrivesOn) {
  Unit& tank = Place(L"tank.dsc", math::vec3(-40.0f, 0.0f, 2.0f));
  Unit& man = Place(L"man.dsc", math::vec3(-22.0f, 0.0f, 2.5f));
  sim_.Start();
  const math::vec3 goal(10.0f, 0.0f, 2.0f);
  Order(tank, new objects::MoveToCommand(goal, false, 0.0f));
  bool escaped = false;
  for (int i = 0; i < 200 && !(tank.MoveCommands.empty() && i > 2); ++i) {
    sim_.Run(1);
    EXPECT_NE(tank.NextUnitState().MoveState, Unit::PathBlocked);
    const std::int32_t state = man.NextUnitState().MoveState;
    // Either state counts, and both are looked for on each tick, since he may be standing again by
    // the end.
    if (state == Unit::Escaping || state == Unit::StartEscaping) escaped = true;
  }
  EXPECT_TRUE(escaped);
  EXPECT_TRUE(tank.MoveCommands.empty());
  EXPECT_LT(DistanceXZ(tank.NextState().GetPosition(), goal), 4.0f * tank.GetRadius());
  // He started 0.5 from the tank's line at z = 2, so more than 1 proves that he moved away from
  // it.
  EXPECT_GT(std::fabs(man.NextState().GetPosition().z - 2.0f), 1.0f);
}

TEST_F(UnitMovementTest, AVehicleDrivesRoundAStandingOneWithoutWaiting) {
  Unit& tank = Place(L"tank.dsc", math::vec3(-40.0f, 0.0f, 2.0f));
  // The same tank descriptor, turned by 1.5 radians, so that its long side lies across the way.
  Unit& truck = Place(L"tank.dsc", math::vec3(-18.0f, 0.0f, 2.0f), 1.5f);
  sim_.Start();
  const math::vec3 goal(10.0f, 0.0f, 2.0f);
  Order(tank, new objects::MoveToCommand(goal, false, 0.0f));
  float closest = 1e9f;
  for (int i = 0; i < 200 && !(tank.MoveCommands.empty() && i > 2); ++i) {
    sim_.Run(1);
    // Planned round the truck, it answers "not blocked" until its next look round.
    EXPECT_NE(tank.NextUnitState().MoveState, Unit::PathBlocked);
    closest = std::min(closest, DistanceXZ(tank.NextState().GetPosition(), truck.NextState().GetPosition()));
  }
  EXPECT_TRUE(tank.MoveCommands.empty());
  EXPECT_LT(DistanceXZ(tank.NextState().GetPosition(), goal), 4.0f * tank.GetRadius());
  EXPECT_GT(closest, tank.GetRadius());  // the straight way runs through the truck
  // Unlike the soldier, a standing vehicle is not expected to make room: the moving one does all
  // the work.
  EXPECT_EQ(truck.NextUnitState().MoveState, Unit::Stopped);
}

// The yaw of Pi turns the east tank towards the west one, and each goal lies beyond the other's
// start, so their straight ways run through each other.
TEST_F(UnitMovementTest, VehiclesMeetingHeadOnStopAndWait) {
  Unit& west = Place(L"tank.dsc", math::vec3(-30.0f, 0.0f, 2.0f));
  Unit& east = Place(L"tank.dsc", math::vec3(30.0f, 0.0f, 2.0f), math::Pi);
  sim_.Start();
  Order(west, new objects::MoveToCommand(math::vec3(60.0f, 0.0f, 2.0f), false, 0.0f));
  Order(east, new objects::MoveToCommand(math::vec3(-60.0f, 0.0f, 2.0f), false, 0.0f));
  bool blocked = false;
  // Ends on the first blocked tick, while the blockers and the deadline of that unit are still
  // current.
  for (int i = 0; i < 120 && !blocked; ++i) {
    sim_.Run(1);
    blocked = west.NextUnitState().MoveState == Unit::PathBlocked || east.NextUnitState().MoveState == Unit::PathBlocked;
  }
  ASSERT_TRUE(blocked);
  // If both are blocked in the same tick, the west tank is examined.
  Unit& waiting = west.NextUnitState().MoveState == Unit::PathBlocked ? west : east;
  EXPECT_FALSE(waiting.Blockers.empty());
  EXPECT_GT(waiting.BlockedDeadline, sim_.GetTick());
  EXPECT_EQ(waiting.NextUnitState().TargetSpeed, 0.0f);
}

TEST_F(UnitMovementTest, NearbyUnitsAreInIdOrderWithoutTheUnitItsTrainOrItsFollowers) {
  Unit& tank = Place(L"tank.dsc", math::vec3(0.0f, 0.0f, 0.0f));
  Unit& far = Place(L"tank.dsc", math::vec3(60.0f, 0.0f, 0.0f));
  Unit& c = Place(L"man.dsc", math::vec3(3.0f, 0.0f, 3.0f));
  Unit& b = Place(L"man.dsc", math::vec3(-3.0f, 0.0f, 3.0f));
  Unit& a = Place(L"tank.dsc", math::vec3(0.0f, 0.0f, 8.0f));
  Unit& follower = Place(L"man.dsc", math::vec3(0.0f, 0.0f, -3.0f));
  // At 3 units the follower is the nearest of all, so its absence from the result comes from
  // following and not from distance.
  follower.SetLeader(GameObjectPtr(&tank), 5.0f);
  (void)far;
  ASSERT_TRUE(tank.RefreshNearbyUnits());
  std::vector<std::int32_t> ids;
  for (const objects::UnitPtr& unit : tank.NearbyUnits) ids.push_back(unit->GetId());
  // The order is that of placing: c, b, a. The two soldiers are equally far away, about 4.24
  // units, so distance alone could not settle their order. The tank at 60 units is out of reach.
  EXPECT_EQ(ids, (std::vector<std::int32_t>{c.GetId(), b.GetId(), a.GetId()}));
  // Lazy: not again within the scan interval.
  EXPECT_FALSE(tank.RefreshNearbyUnits());
}

TEST_F(UnitMovementTest, NearbyUnitsFollowUnitsIntoAndOutOfTheLeavesScanned) {
  Unit& tank = Place(L"tank.dsc", math::vec3(0.0f, 0.0f, 0.0f));
  Unit& other = Place(L"tank.dsc", math::vec3(100.0f, 0.0f, 100.0f));
  sim_.Start();
  const auto ids = [&] {
    std::vector<std::int32_t> found;
    for (const objects::UnitPtr& unit : tank.NearbyUnits) found.push_back(unit->GetId());
    return found;
  };
  ASSERT_TRUE(tank.RefreshNearbyUnits());
  EXPECT_EQ(ids(), std::vector<std::int32_t>{});
  // Into the leaves the scan walks, then out again.
  for (const math::vec3& place : {math::vec3(4.0f, 0.0f, 4.0f), math::vec3(100.0f, 0.0f, 100.0f)}) {
    math::mat4x4 world;
    world.SetTranslation(place);
    // The transform, the scan position and the map's own record of the object all have to follow
    // the move; a scan could miss the unit or find it in its old place if one were left behind.
    other.SetTransform(world);
    other.SetScanPosition(place);
    map::GameMap::Instance().MoveObject(GameObjectPtr(&other));
    // Makes the next scan due now; within the scan interval RefreshNearbyUnits returns false and
    // keeps the old list.
    tank.NextUnitScan = 0;
    ASSERT_TRUE(tank.RefreshNearbyUnits());
    const bool near = place.x < 50.0f;
    EXPECT_EQ(ids(), near ? std::vector<std::int32_t>{other.GetId()} : std::vector<std::int32_t>{});
  }
}

TEST_F(UnitMovementTest, AFollowerCatchesUpInStepsOfFifteenTicks) {
  Unit& leader = Place(L"tank.dsc", math::vec3(-60.0f, 0.0f, 2.0f));
  Unit& follower = Place(L"tank.dsc", math::vec3(-64.0f, 0.0f, 14.0f));
  sim_.Start();
  sim_.Queue(GameObjectPtr(&follower), new objects::FollowCommand(GameObjectPtr(&leader), 15.0f, false),
             GameObjectCommand::Replace);
  sim_.Run(2);
  EXPECT_EQ(follower.Leader.get(), &leader);
  EXPECT_TRUE(follower.MoveCommands.empty());  // 12.6 away: near enough
  Order(leader, new objects::MoveToCommand(math::vec3(40.0f, 0.0f, 2.0f), false, 0.0f));
  std::vector<std::int32_t> orderTicks;
  std::size_t moves = 0;
  for (int i = 0; i < 400; ++i) {
    sim_.Run(1);
    // A longer list means that the follower has given itself a new move. Orders are counted by
    // this growth, so `moves` is updated on each tick, also when the list shrinks.
    if (follower.MoveCommands.size() > moves) orderTicks.push_back(sim_.GetTick());
    moves = follower.MoveCommands.size();
    // The leader's order has to start and the follower's 15-tick step has to pass before two empty
    // lists can mean that both have arrived.
    if (leader.MoveCommands.empty() && follower.MoveCommands.empty() && i > 20) break;
  }
  ASSERT_GE(orderTicks.size(), 2u);
  for (std::size_t i = 1; i < orderTicks.size(); ++i) EXPECT_GE(orderTicks[i] - orderTicks[i - 1], 15);
  // The following distance plus one cell of 4 units.
  EXPECT_LE(DistanceXZ(follower.NextState().GetPosition(), leader.NextState().GetPosition()), 15.0f + 4.0f);
  EXPECT_EQ(follower.Leader.get(), &leader);

  // The leader dies: the follower brakes and forgets it.
  leader.SetFlags(objects::flags::Dying);
  // One tick more than the 15-tick step, so the follower has looked at its leader at least once
  // since the death.
  sim_.Run(16);
  EXPECT_FALSE(follower.Leader);
}

TEST_F(UnitMovementTest, SuspendedUnitsStandUntilResumedAsOftenAndThenSearchAgain) {
  Unit& tank = Place(L"tank.dsc", math::vec3(-60.0f, 0.0f, 2.0f));
  sim_.Start();
  const math::vec3 goal(20.0f, 0.0f, 2.0f);
  Order(tank, new objects::MoveToCommand(goal, false, 0.0f));
  for (int i = 0; i < 40 && tank.NextUnitState().MoveState != Unit::Moving; ++i) sim_.Run(1);
  sim_.Run(10);
  // Makes sure that there is speed to lose; suspending a standing tank would prove nothing about
  // braking.
  ASSERT_GT(tank.NextUnitState().Speed, 0.5f);
  // Suspensions are counted. After two calls the first Resume leaves one outstanding and the tank
  // must stay put; the second one sets it free.
  tank.Suspend();
  tank.Suspend();
  EXPECT_TRUE(tank.MoveFlags & Unit::Suspending);
  // Suspending lasts while the tank brakes, and Suspended follows. The position is taken after
  // that, so the braking distance does not count as movement.
  for (int i = 0; i < 30 && !(tank.MoveFlags & Unit::Suspended); ++i) sim_.Run(1);
  EXPECT_TRUE(tank.MoveFlags & Unit::Suspended);
  const math::vec3 held = tank.NextState().GetPosition();
  sim_.Run(20);
  EXPECT_LT(DistanceXZ(tank.NextState().GetPosition(), held), 1e-4f);
  tank.Resume();
  sim_.Run(5);
  EXPECT_TRUE(tank.MoveFlags & Unit::Suspended);
  tank.Resume();
  sim_.Run(1);
  EXPECT_FALSE(tank.MoveFlags & (Unit::Suspended | Unit::Resuming));
  // Resumed into Pathfinding, which searched at once.
  EXPECT_EQ(tank.NextPathRequest, sim_.GetTick() + 10);
  RunUntilStopped(tank, 300);
  EXPECT_TRUE(tank.MoveCommands.empty());
  EXPECT_LT(DistanceXZ(tank.NextState().GetPosition(), goal), 4.0f * tank.GetRadius());
  // An unmatched Resume leaves the count at 0.
  tank.Resume();
  EXPECT_EQ(tank.SuspendCount, 0);
}

TEST_F(UnitMovementTest, FuelRunsOutOnTheEleventhTickAndARefuelledUnitWarnsAndStopsAgain) {
  // Fuel 10 at a rate of 5 is gone after two draws: 10, 5, 0. The draws come on running ticks 1
  // and 11, so ten running ticks lie between them.
  WriteUnit(L"thirsty.dsc", L"Tank", L"tank.mdl", [](UnitDesc& desc) {
    desc.Fuel = 10;
    desc.FuelRate = 5.0f;
    desc.CriticalSupplying = 5;
  });
  Unit& tank = Place(L"thirsty.dsc", math::vec3(-100.0f, 0.0f, 2.0f));
  sim_.Start();
  Order(tank, new objects::MoveToCommand(math::vec3(100.0f, 0.0f, 2.0f), false, 0.0f));
  std::vector<std::int32_t> consumed;  // running-engine ticks at which fuel went
  int running = 0;
  float fuel = tank.GetFuel();
  for (int i = 0; i < 60; ++i) {
    // The fuel step comes first in a tick: it sees the engine as the last tick left it.
    if (tank.MoveFlags & Unit::EngineRunning) ++running;
    sim_.Run(1);
    // Stores the number of running ticks instead of the simulation tick, so the time spent waiting
    // for a path does not shift the expected values.
    if (tank.GetFuel() != fuel) consumed.push_back(running);
    fuel = tank.GetFuel();
  }
  EXPECT_EQ(consumed, (std::vector<std::int32_t>{1, 11}));
  EXPECT_EQ(tank.GetFuel(), 0.0f);
  EXPECT_TRUE(tank.LowFuelWarned);
  EXPECT_TRUE(tank.OutOfFuel);
  EXPECT_FALSE(tank.MoveFlags & Unit::MoveActive);

  // Refused while dry.
  Order(tank, new objects::MoveToCommand(math::vec3(100.0f, 0.0f, 2.0f), false, 0.0f));
  sim_.Run(1);
  // An assertion, because front() on an empty list is undefined. The refused order is still in the
  // list after its tick, marked Failed.
  ASSERT_FALSE(tank.MoveCommands.empty());
  EXPECT_EQ(tank.MoveCommands.front()->State, GameObjectCommand::Failed);
  sim_.Run(2);

  // Refuelled, it drives, warns again when low and stops again when dry.
  tank.AddFuel(10.0f);
  sim_.Run(1);
  EXPECT_FALSE(tank.LowFuelWarned);
  EXPECT_FALSE(tank.OutOfFuel);
  Order(tank, new objects::MoveToCommand(math::vec3(100.0f, 0.0f, 2.0f), false, 0.0f));
  // Stops as soon as the tank is dry; the limit of 60 ticks leaves room for the search and both
  // draws.
  for (int i = 0; i < 60 && tank.GetFuel() > 0.0f; ++i) sim_.Run(1);
  sim_.Run(1);
  EXPECT_EQ(tank.GetFuel(), 0.0f);
  EXPECT_TRUE(tank.LowFuelWarned);
  EXPECT_TRUE(tank.OutOfFuel);
  EXPECT_FALSE(tank.MoveFlags & Unit::MoveActive);
}

// The fixture's tank descriptor leaves Fuel at its default, which must mean "needs none" and not
// "empty".
TEST_F(UnitMovementTest, AUnitWithoutFuelInItsDescriptorNeverStopsForFuel) {
  Unit& tank = Place(L"tank.dsc", math::vec3(-100.0f, 0.0f, 2.0f));
  sim_.Start();
  Order(tank, new objects::MoveToCommand(math::vec3(0.0f, 0.0f, 2.0f), false, 0.0f));
  RunUntilStopped(tank, 300);
  EXPECT_FALSE(tank.OutOfFuel);
  EXPECT_LT(DistanceXZ(tank.NextState().GetPosition(), math::vec3(0.0f, 0.0f, 2.0f)), 4.0f * tank.GetRadius());
}

TEST_F(UnitMovementTest, UnloadingTheMapDropsTheUnitsPathsBeforeTheGridGoes) {
  Unit& tank = Place(L"tank.dsc", math::vec3(-60.0f, 0.0f, 2.0f));
  sim_.Start();
  Order(tank, new objects::MoveToCommand(math::vec3(40.0f, 0.0f, 2.0f), false, 0.0f));
  for (int i = 0; i < 40 && !tank.CurrentPath; ++i) sim_.Run(1);
  ASSERT_TRUE(tank.CurrentPath);
  // The path's points refer to cells of the grid itself, which is why a path must not outlive the
  // grid.
  ASSERT_TRUE(tank.CurrentPath->Front().Cell->IsStatic());
  // Unloading lets go of the map's units. Without this pointer the tank could be destroyed, and
  // the checks below would read freed memory.
  const GameObjectPtr keep(&tank);
  map_.Unload();
  EXPECT_FALSE(tank.CurrentPath);
  EXPECT_TRUE(tank.NearbyUnits.empty());
}

TEST_F(UnitMovementTest, ASearchKeepsOffTheCellsOfAFriendsPathBeyondSixCells) {
  Unit& tank = Place(L"tank.dsc", math::vec3(-38.0f, 0.0f, 2.0f));
  Unit& friendTank = Place(L"tank.dsc", math::vec3(-30.0f, 0.0f, 6.0f));
  // The friend plans to drive along the row of the tank's way, 7 to 11 cells ahead.
  map::GridMap& grid = map_.GetGridMap();
  friendTank.CurrentPath = new map::Path;
  // Gives x = -10, -6, -2, 2 and 6, all cell centres. From the tank at -38 that is 28 to 44 units,
  // or 7 to 11 cells.
  for (float x = -10.0f; x <= 6.0f; x += 4.0f) {
    friendTank.CurrentPath->PushBack(math::vec3(x, 0.0f, 2.0f), grid.GetCell(math::vec3(x, 0.0f, 2.0f)));
  }
  sim_.Start();
  sim_.Run(1);
  // Makes a neighbour scan due again, so that the friend and its planned path can be taken into
  // account by the search.
  tank.NextUnitScan = 0;
  const map::PathPtr path = tank.RequestPath(tank.NextState().GetPosition(), math::vec3(30.0f, 0.0f, 2.0f));
  ASSERT_TRUE(path);
  for (const map::PathPoint& point : *path) {
    for (const map::PathPoint& planned : *friendTank.CurrentPath) EXPECT_NE(point.Cell, planned.Cell);
  }
  // The path was set by hand and points into the grid, so it is dropped while the grid still
  // exists.
  friendTank.CurrentPath.reset();
}

TEST_F(UnitMovementTest, TracesFollowTheTerrainAndAnUnknownOneIsLogged) {
  Unit& tank = PlaceTracedTank();
  ASSERT_EQ(tank.Traces.size(), 2u);
  LogCapture log;
  tank.SetTraceTerrain(1);
  EXPECT_EQ(tank.TraceTerrain, 1);
  EXPECT_TRUE(tank.Traces[0]);
  EXPECT_FALSE(tank.Traces[1]);
  EXPECT_TRUE(log.Contains("Incorrect Trace(missing.psy) for traced.dsc"));
  // Neither trace names a particle system for this terrain, so the running one has to end.
  tank.SetTraceTerrain(9);
  EXPECT_FALSE(tank.Traces[0]);
  // Starts the trace again, so that StopTraces has something to stop.
  tank.SetTraceTerrain(1);
  tank.StopTraces();
  EXPECT_EQ(tank.TraceTerrain, -1);
  EXPECT_FALSE(tank.Traces[0]);
}

// A unit that dies stops as any stop is logged and ends its move orders, and its engine effects go
// with it: the exhausts' emission, the moving sound and the traces.
TEST_F(UnitMovementTest, ADyingUnitStopsLoggedWithItsEngineEffects) {
  Unit& tank = PlaceTracedTank();
  tank.SetFlags(objects::flags::Logged);
  sim_.Start();
  Order(tank, new objects::MoveToCommand(math::vec3(60.0f, 0.0f, 2.0f), false, 0.0f));
  for (int i = 0; i < 40 && tank.NextUnitState().MoveState != Unit::Moving; ++i) sim_.Run(1);
  ASSERT_EQ(tank.NextUnitState().MoveState, Unit::Moving);
  // Set by hand, so that a trace is certain to be running when the tank dies.
  tank.SetTraceTerrain(1);
  ASSERT_TRUE(tank.Traces[0]);
  ASSERT_FALSE(tank.MoveCommands.empty());
  const objects::GameObjectCommandPtr move = tank.MoveCommands.front();

  // Created this late, it holds only what is logged from the death on, so an earlier stop cannot
  // satisfy the check.
  LogCapture log;
  // No tick runs between this call and the checks: Die itself has to stop the unit, cancel the
  // order and end the effects.
  tank.Die();
  const std::string stopped = "Unit(" + std::to_string(tank.GetId()) + "," + std::to_string(tank.NextState().Tick) + ") Stopped";
  EXPECT_TRUE(log.Contains(stopped)) << stopped;
  EXPECT_EQ(move->State, GameObjectCommand::Cancelled);
  EXPECT_EQ(tank.NextUnitState().MoveState, Unit::Stopped);
  EXPECT_EQ(tank.NextUnitState().GetSpeed(), 0.0f);
  EXPECT_EQ(tank.MoveFlags & (Unit::MoveActive | Unit::EngineRunning | Unit::Reversing), 0);
  EXPECT_EQ(tank.TraceTerrain, -1);
  EXPECT_FALSE(tank.Traces[0]);
}

// Records the circles and boxes a unit draws over its path.
class PathRecorder : public render::Renderer {
 public:
  PathRecorder() : Renderer(7) {}
  void Clear(int, const render::ColorValue&, float, int) override {}
  render::Viewport GetViewport() const override { return render::Viewport(); }
  void DrawCircleCentred(const math::vec3& centre, const math::vec3& normal, float radius, int segments,
                         const render::ColorValue&, const math::mat4x4&) override {
    // The checks sit in the callback, so they apply to each circle drawn and not to the last one
    // alone.
    EXPECT_EQ(normal, math::AxisY);
    EXPECT_EQ(segments, 16);
    Circles.push_back(centre);
    Radius = radius;
  }
  // The colour alone is kept, as it tells whether the unit had blockers.
  void DrawBox(const math::box&, const render::ColorValue& color, const math::mat4x4&) override { Boxes.push_back(color); }
  std::vector<math::vec3> Circles;
  std::vector<render::ColorValue> Boxes;
  float Radius = 0.0f;
};

render::Renderer* MakePathRecorder(int) { return new PathRecorder; }

TEST_F(UnitMovementTest, ThePathIsDrawnAsCirclesAndTheBoxInTheColourOfItsBlockers) {
  Unit& tank = Place(L"tank.dsc", math::vec3(-60.0f, 0.0f, 2.0f));
  sim_.Start();
  Order(tank, new objects::MoveToCommand(math::vec3(0.0f, 0.0f, 2.0f), false, 0.0f));
  for (int i = 0; i < 40 && !tank.CurrentPath; ++i) sim_.Run(1);
  ASSERT_TRUE(tank.CurrentPath);
  const render::RendererMaker previous = render::SetRendererMaker(&MakePathRecorder);
  // The cast holds because the maker set just before returns a PathRecorder. The reference is good
  // until DestroyRenderer.
  auto& recorder = static_cast<PathRecorder&>(*render::CreateRenderer(0));
  tank.MoveFlags |= Unit::ShowBlockers;
  tank.RenderPath();
  // Compared before the second RenderPath, which adds its circles to the same list.
  EXPECT_EQ(recorder.Circles.size(), tank.CurrentPath->Size());
  EXPECT_EQ(recorder.Circles.front(), tank.CurrentPath->Front().Position);
  EXPECT_FLOAT_EQ(recorder.Radius, tank.GetRadius());
  // The tank serves as its own blocker, since the colour depends on whether the list is empty. It
  // is taken out again right after drawing.
  tank.Blockers.emplace_back(&tank);
  tank.RenderPath();
  tank.Blockers.clear();
  ASSERT_EQ(recorder.Boxes.size(), 2u);
  // Green for the drawing without blockers, red for the one with a blocker.
  EXPECT_EQ(recorder.Boxes[0], render::ColorValue(0.0f, 1.0f, 0.0f, 1.0f));
  EXPECT_EQ(recorder.Boxes[1], render::ColorValue(1.0f, 0.0f, 0.0f, 1.0f));
  // The recorder goes first, then the previous maker comes back, so later tests do not get a
  // recorder.
  render::DestroyRenderer();
  render::SetRendererMaker(previous);
}

// The same orders give the same states, bit for bit.
std::vector<std::uint64_t> RunConvoy() {
  // Each call has a simulation of its own, which keeps the two runs apart although they use the
  // same map singleton.
  Simulation sim;
  sim.WriteFixtures();
  map::testing::BuildGrid(map::GameMap::Instance().GetGridMap(), 2, 32, 4, [](std::int32_t c, std::int32_t r, Cell& cell) {
    // A wall one cell thick. On this grid of 64 cells from -128 to 128, column 20 covers x from
    // -48 to -44, and rows 5 to 39 cover z from -108 to 32. All six tanks start behind it, at z
    // from -40 to 20, and have to drive round.
    if (c == 20 && r > 4 && r < 40) cell.Passability = 100;
  });
  sim.AddModel(L"tank.mdl").Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(3.0f, 1.0f, 1.5f));
  auto desc = boost::intrusive_ptr<UnitDesc>(dynamic_cast<UnitDesc*>(Simulation::NewDesc(L"Tank").get()));
  desc->ModelFile = L"tank.mdl";
  desc->TerrainDescriptors[1] = {1.0f, 0.25f, 0.0f, 0.0f};
  desc->TerrainDescriptors[2] = {1.0f, 0.25f, 0.0f, 0.0f};
  sim.WriteDesc(L"tank.dsc", *desc);
  std::vector<GameObjectPtr> tanks;
  for (int i = 0; i < 6; ++i) {
    tanks.push_back(sim.Place(L"tank.dsc", math::vec3(-100.0f, 0.0f, -40.0f + 12.0f * static_cast<float>(i))));
  }
  sim.Start();
  for (std::size_t i = 0; i < tanks.size(); ++i) {
    // The goals run the opposite way to the starts: the first tank goes from z = -40 to 40, the
    // last from 20 to -20. Their ways cross, so avoiding and waiting are part of what has to
    // repeat.
    sim.Queue(tanks[i], new objects::MoveToCommand(math::vec3(100.0f, 0.0f, 40.0f - 12.0f * float(i)), false, 0.0f),
              GameObjectCommand::Replace);
  }
  sim.Run(250);
  return sim.Digests();
}

// A plain TEST, so no fixture simulation exists beside the ones RunConvoy makes.
TEST(UnitMovementDeterminism, TheSameOrdersGiveTheSameStates) {
  const std::vector<std::uint64_t> first = RunConvoy();
  // Runs in the same process after the first, so state left behind in singletons or static data
  // would show up as a difference.
  const std::vector<std::uint64_t> second = RunConvoy();
  EXPECT_EQ(first, second);
}

}  // namespace unit_movement_tests
