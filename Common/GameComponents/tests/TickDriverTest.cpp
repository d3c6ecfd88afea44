/*
 * Runs whole ticks of a small simulated game and checks in which order the driver does its work.
 * Orders are queued, posted at the start of the next tick, and then carried out as the objects
 * live, kind after kind. Each object has a current and a next state, and the current one trails by
 * a tick. Helper orders create or kill objects in the middle of a tick to show who still takes
 * part in it. The game map, sound manager and event table are shared instances, so tests reach
 * them through Instance().
 */
#include <gtest/gtest.h>

#include "Engine/sound/SoundManager.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "Descs/objects/GameObjectDesc.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Scripts/EventTable.h"
#include "Scripts/ScriptBudgets.h"
#include "support/Simulation.h"
#include "support/TestCommands.h"
#include "support/TestLeaves.h"

namespace {

using objects::GameObjectCommand;
using objects::GameObjectCommandPtr;
using objects::GameObjectPtr;
using objects::testing::PlannedCommand;
using objects::testing::Simulation;
using objects::testing::Walker;

// A state order that makes an object in the middle of the tick, as guns, scripts and dying objects
// do, and gives it a counted order to show whether it lives in the same tick.
class SpawnCommand : public objects::StateBaseCommand {
 public:
  // The order finishes in its first Execute, so it makes exactly one object.
  explicit SpawnCommand(std::wstring descName) : StateBaseCommand(false), descName_(std::move(descName)) {}
  // A clone takes only the description name. Spawned and Probe are filled in the instance that
  // executes, which is the one a test must keep hold of.
  GameObjectCommandPtr Clone() const override { return new SpawnCommand(descName_); }
  void Execute(objects::GameObject&) override {
    Spawned = objects::CreateObject(descName_, objects::Transformation());
    Spawned->SetFlags(objects::flags::Changed);
    Spawned->Start();
    // The object is started and added to the map before its probe is posted, so when the probe
    // runs depends only on when the driver reaches the object.
    map::GameMap::Instance().AddObject(Spawned);
    Probe = new PlannedCommand;
    Probe->Post(*Spawned, Append);
    State = Done;
  }
  GameObjectPtr Spawned;
  boost::intrusive_ptr<PlannedCommand> Probe;

 private:
  std::wstring descName_;
};

// A state order that kills another object.
class KillCommand : public objects::StateBaseCommand {
 public:
  // Holds a reference to the victim, so it stays valid even after the map has let it go.
  explicit KillCommand(GameObjectPtr victim) : StateBaseCommand(false), victim_(std::move(victim)) {}
  GameObjectCommandPtr Clone() const override { return new KillCommand(victim_); }
  void Execute(objects::GameObject&) override {
    victim_->Die();
    State = Done;
  }

 private:
  GameObjectPtr victim_;
};

class TickDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.WriteFixtures();
    auto walker = Simulation::NewDesc(L"Walker");
    // Names the shell a walker fires; the attack test below depends on it.
    static_cast<objects::testing::WalkerDesc&>(*walker).ShellDesc = L"Shell.dsc";
    sim_.WriteDesc(L"walker.dsc", *walker);
  }

  // Declared before map_, so the simulation is constructed before the map instance is fetched.
  Simulation sim_;
  map::GameMap& map_ = map::GameMap::Instance();
};

TEST_F(TickDriverTest, ATickRunsOnceAndOnlyForward) {
  const GameObjectPtr walker = sim_.Place(L"walker.dsc");
  sim_.Start();
  TickDriver& driver = sim_.Driver();
  driver.Update(1);
  const auto& soundTicks = sound::SoundManager::Instance();
  EXPECT_EQ(soundTicks.GetNotifiedTicks(), 1);
  // Every tick that really runs refills the search budget to 1050. Setting it to 3 next turns it
  // into a marker: if it is still 3, no tick has run.
  EXPECT_EQ(map_.GetGridMap().GetSearchBudget(), 1050);
  map_.GetGridMap().SetSearchBudget(3);
  // The same tick again, an earlier one and a negative one must all be ignored.
  for (int tick : {1, 0, -5}) driver.Update(tick);
  EXPECT_EQ(static_cast<Walker&>(*walker).Next().Steps, 1);
  EXPECT_EQ(soundTicks.GetNotifiedTicks(), 1);
  EXPECT_EQ(map_.GetGridMap().GetSearchBudget(), 3);
  // Jumping from tick 1 to 4 makes a single step, not three: Steps goes to 2, and the states carry
  // ticks 4 and 1 with nothing in between.
  driver.Update(4);
  EXPECT_EQ(static_cast<Walker&>(*walker).Next().Steps, 2);
  EXPECT_EQ(walker->NextState().Tick, 4);
  EXPECT_EQ(walker->CurrentState().Tick, 1);
  EXPECT_EQ(map_.GetGridMap().GetSearchBudget(), 1050);
  EXPECT_EQ(driver.GetLastTick(), 4);
}

TEST_F(TickDriverTest, QueuedOrdersArePostedInQueueOrderAtTheNextTick) {
  const GameObjectPtr tank = sim_.Place(L"Tank.dsc");
  sim_.Start();
  sim_.Queue(tank, new objects::MoveToCommand(math::vec3(5.0f, 0.0f, 5.0f), true, 0.0f), GameObjectCommand::Replace);
  sim_.Queue(tank, new objects::TurnToCommand(math::vec3(0.0f, 0.0f, 9.0f), true), GameObjectCommand::Replace);
  // Queueing alone does not touch the object; posting waits for the tick.
  EXPECT_TRUE(tank->MoveCommands.empty());
  sim_.Run(1);
  ASSERT_EQ(tank->MoveCommands.size(), 2u);
  EXPECT_NE(dynamic_cast<objects::MoveToCommand*>(tank->MoveCommands.front().get()), nullptr);
  // The replaced move was cancelled by the second post and wound down by the tank's movement in the
  // same tick; the turn waits behind it.
  EXPECT_EQ(tank->MoveCommands.front()->State, GameObjectCommand::Failed);
  EXPECT_EQ(tank->MoveCommands.back()->State, GameObjectCommand::New);
  EXPECT_EQ(sim_.Driver().GetQueuedEventCount(), 0u);
}

TEST_F(TickDriverTest, APostedOrderStartsInTheTickItIsPosted) {
  const GameObjectPtr walker = sim_.Place(L"walker.dsc");
  sim_.Start();
  sim_.Queue(walker, new objects::ChangeBattleStateCommand(3, false), GameObjectCommand::Replace);
  sim_.Run(1);
  EXPECT_EQ(walker->GetCurrentCommand()->State, GameObjectCommand::Running);
  // The order lasts three ticks and has already used one, so it was executed in the tick that
  // posted it. Starting a tick later would leave 3 here.
  EXPECT_EQ(static_cast<Walker&>(*walker).BattleTicksLeft, 2);
  EXPECT_TRUE(walker->GetFlags() & objects::flags::Changed);
  // Four more ticks are enough to use up the remaining two and have the finished order removed.
  sim_.Run(4);
  EXPECT_TRUE(walker->StateCommands.empty());
}

TEST_F(TickDriverTest, ObjectsMadeDuringATickLiveWhenTheirKindComesLater) {
  const GameObjectPtr walker = sim_.Place(L"walker.dsc");
  const GameObjectPtr house = sim_.Place(L"House.dsc");
  sim_.Start();
  // The pointers keep both orders alive after the objects drop them, so their results can still be
  // read.
  boost::intrusive_ptr<SpawnCommand> shellFromUnit(new SpawnCommand(L"Shell.dsc"));
  boost::intrusive_ptr<SpawnCommand> unitFromHouse(new SpawnCommand(L"Tank.dsc"));
  sim_.Queue(walker, shellFromUnit.get(), GameObjectCommand::Replace);
  sim_.Queue(house, unitFromHouse.get(), GameObjectCommand::Replace);
  sim_.Run(1);
  // Units live before shells, so a shell made by a unit is reached in the same tick. Houses come
  // after units, so the tank made by the house has missed its turn and first runs its probe in the
  // next tick.
  EXPECT_EQ(shellFromUnit->Probe->Executed(), 1u);
  EXPECT_EQ(unitFromHouse->Probe->Executed(), 0u);
  EXPECT_EQ(shellFromUnit->Spawned->NextState().Tick, 1);
  sim_.Run(1);
  EXPECT_EQ(unitFromHouse->Probe->Executed(), 1u);
  // The walker, the house, the shell and the tank.
  EXPECT_EQ(map_.GetObjects().Size(), 4u);
}

TEST_F(TickDriverTest, AShellFiredByAUnitLivesInTheSameTick) {
  const GameObjectPtr walker = sim_.Place(L"walker.dsc");
  sim_.Start();
  sim_.Queue(walker, new objects::AttackPlaceCommand(math::vec3(3.0f, 0.0f, 4.0f), false), GameObjectCommand::Replace);
  sim_.Run(2);
  ASSERT_EQ(map_.GetObjects().Size(), 2u);
  // The walker was placed first, and the shell is the second object in the map.
  const GameObjectPtr shell = map_.GetObjectById(2);
  EXPECT_EQ(shell->GetObjectTypeName(), L"Shell");
  // The current state trails by one tick, so what the shell had in tick 1 is read here after tick
  // 2.
  EXPECT_EQ(shell->CurrentState().GetPosition(), math::vec3(3.0f, 0.0f, 4.0f));
  EXPECT_EQ(shell->NextState().Tick, 2);
}

TEST_F(TickDriverTest, AnObjectKilledInATickLivesItOutAndIsGoneAtTheNext) {
  const GameObjectPtr killer = sim_.Place(L"walker.dsc");
  const GameObjectPtr victim = sim_.Place(L"walker.dsc");
  sim_.Start();
  sim_.Queue(killer, new KillCommand(victim), GameObjectCommand::Replace);
  sim_.Run(1);
  EXPECT_TRUE(victim->GetFlags() & objects::flags::Dying);
  EXPECT_TRUE(victim->GetFlags() & objects::flags::RemovalQueued);
  // The killer was placed first, and its victim still takes its step in that tick. Death only
  // queues the removal, so the object also remains in the map until the next tick.
  EXPECT_EQ(static_cast<Walker&>(*victim).Next().Steps, 1);
  EXPECT_EQ(map_.GetObjectById(victim->GetId()), victim);
  sim_.Queue(victim, new PlannedCommand, GameObjectCommand::Replace);
  sim_.Run(1);
  // A lookup of a removed id gives the shared null object, not a null pointer.
  EXPECT_EQ(map_.GetObjectById(victim->GetId()), objects::GetNullGameObject());
  EXPECT_EQ(static_cast<Walker&>(*victim).Next().Steps, 1);
  // Posted before the flush: the order is in its list, but the object no longer lives.
  ASSERT_EQ(victim->StateCommands.size(), 1u);
  EXPECT_EQ(victim->StateCommands.front()->State, GameObjectCommand::New);
}

TEST_F(TickDriverTest, TreesStartAndApplyOnceAndAreNeverTicked) {
  // Both objects are created by hand instead of with Place, so their options and states can be
  // examined and changed before the start.
  const GameObjectPtr tree = objects::CreateObject(L"Tree.dsc", objects::Transformation());
  const GameObjectPtr tank = objects::CreateObject(L"Tank.dsc", objects::Transformation());
  map_.AddObject(tree);
  map_.AddObject(tank);
  EXPECT_EQ(tree->GetOptions() & objects::options::LocalOnly, 0u);
  // Moves the next state only; the flag marks it as something to apply, which the start does once.
  tree->NextStateRef().SetTranslation(math::vec3(1.0f, 0.0f, 0.0f));
  tree->SetFlags(objects::flags::Changed);
  sim_.Start();
  EXPECT_EQ(tree->GetOptions() & objects::options::LocalOnly, objects::options::Own | objects::options::Allied);
  EXPECT_EQ(tank->GetOptions() & objects::options::LocalOnly, objects::options::Own | objects::options::Allied);
  EXPECT_EQ(tree->CurrentState().GetPosition(), math::vec3(1.0f, 0.0f, 0.0f));

  tree->NextStateRef().SetTranslation(math::vec3(2.0f, 0.0f, 0.0f));
  tree->SetFlags(objects::flags::Changed);
  sim_.Run(3);
  // The same kind of change made after the start stays in the next state, because no tick ever
  // applies it to a tree. The tree's tick remains 0 while the tank reaches 3.
  EXPECT_EQ(tree->CurrentState().GetPosition(), math::vec3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(tree->NextState().Tick, 0);
  EXPECT_EQ(tank->NextState().Tick, 3);
}

TEST_F(TickDriverTest, FrameEventsArePostedInOrderOutsideTheTick) {
  const GameObjectPtr house = sim_.Place(L"House.dsc");
  boost::intrusive_ptr<PlannedCommand> first(new PlannedCommand);
  boost::intrusive_ptr<PlannedCommand> second(new PlannedCommand);
  TickDriver& driver = sim_.Driver();
  driver.QueueFrameEvent(new objects::GameObjectEvent(house, first, GameObjectCommand::Append));
  driver.QueueFrameEvent(new objects::GameObjectEvent(house, second, GameObjectCommand::Append));
  // Posts the events without running a tick: the orders land in the house's list in the order
  // queued, but none is executed.
  driver.RunPendingEvents();
  ASSERT_EQ(house->StateCommands.size(), 2u);
  EXPECT_EQ(house->StateCommands.front(), first);
  EXPECT_EQ(first->Executed(), 0u);
  // A second call finds nothing left, so events are not posted twice.
  driver.RunPendingEvents();
  EXPECT_EQ(house->StateCommands.size(), 2u);
}

// The scripts of one tick share an allowance of ten budgets, reports included: with thirty objects
// whose "Main" never ends and whose _ALERT never ends either, five run both their budgets out and the
// rest stop at their first instruction, reporting nothing, so the tick runs no more than eleven
// budgets of scripts; the next tick has its allowance again.
TEST_F(TickDriverTest, TheScriptsOfATickShareTenBudgets) {
  scripts::EventTable& events = scripts::EventTable::Instance();
  events.ClearAll();
  // Sets a known budget for this test. With 100000 instructions, a tick may spend 10 * 100000 =
  // 1000000 on scripts.
  scripts::SetInstructionBudget(100000);
  auto desc = Simulation::NewDesc(L"Tank");
  dynamic_cast<objects::GameObjectDesc&>(*desc).LuaScriptName = L"endless.lua";
  // The script's own _ALERT loops too: a call stopped by the spent tick has nothing left to report with.
  sim_.WriteScript(L"endless.lua",
                   "function Main() SetEvent('ran' .. object.GetId()) while true do end end"
                   " function _ALERT(m) SetEvent('reported' .. object.GetId()) while true do end end");
  sim_.WriteDesc(L"endless.dsc", *desc);
  for (int i = 0; i < 30; ++i) sim_.Place(L"endless.dsc", math::vec3(static_cast<float>(i), 0.0f, 0.0f));
  // Every script sets an event with its object's id before it starts to loop, so counting the
  // events counts the objects whose Main got going.
  const auto ran = [&events] {
    int count = 0;
    for (const GameObjectPtr& object : map::GameMap::Instance().GetObjects()) {
      if (events.IsPresent(L"ran" + std::to_wstring(object->GetId()))) ++count;
    }
    return count;
  };
  const auto reported = [&events] {
    int count = 0;
    for (const GameObjectPtr& object : map::GameMap::Instance().GetObjects()) {
      if (events.IsPresent(L"reported" + std::to_wstring(object->GetId()))) ++count;
    }
    return count;
  };
  sim_.Run(1);
  // Each object that runs spends one budget in Main and one in _ALERT, so ten budgets serve 10 / 2
  // = 5 objects.
  EXPECT_EQ(ran(), scripts::TickBudgets / 2);
  EXPECT_EQ(reported(), scripts::TickBudgets / 2);
  // Without clearing, the marks of the first tick would be counted again in the second.
  events.ClearAll();
  sim_.Run(1);
  EXPECT_EQ(ran(), scripts::TickBudgets / 2);
  // The budget outlives the test and must be put back. The checks above are all EXPECTs, which do
  // not return early, so a mismatch still reaches this line.
  scripts::SetInstructionBudget(scripts::DefaultInstructionBudget);
  events.ClearAll();
}

}  // namespace
