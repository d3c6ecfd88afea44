#include <gtest/gtest.h>

#include <vector>

#include "Foundation/managers/TimeManager.h"
#include "Game/Session/Game.h"
#include "MissionScriptGlobal.h"
#include "GameComponents/ObjectManager/TickDriver.h"
#include "Network/NetGame.h"
#include "Platform/Clock/Clock.h"
#include "Scripts/EventTable.h"

namespace {

// A fresh session on a manual process clock; the network gate records the ticks asked and refuses
// those listed.
class GameTickTest : public ::testing::Test {
 protected:
  GameTickTest() : scoped(clock) {
    managers::TimeManager::Instance().Reset();
    network::NetGame::Instance().Reset();
    Game::Instance().Reset();
    Game::Instance().SetTickGate([this](int tick) {
      asked.push_back(tick);
      for (int refused : refusals) {
        if (refused == tick) return false;
      }
      return true;
    });
  }
  ~GameTickTest() override {
    Game::Instance().Reset();
    managers::TimeManager::Instance().Reset();
    network::NetGame::Instance().Reset();
  }

  void Frame(double seconds) {
    clock.AdvanceSeconds(seconds);
    Game::Instance().UpdateTimers();
    Game::Instance().Update();
  }

  platform::ManualClock clock;
  platform::ScopedClock scoped;
  std::vector<int> asked;
  std::vector<int> refusals;
};

TEST_F(GameTickTest, TheFirstTickIsAskedAsZeroAndDrivesTickOne) {
  Game& game = Game::Instance();
  game.StartMission();
  EXPECT_EQ(Game::Instance().GetEpoch(), -1);
  Frame(0.0);
  EXPECT_EQ(asked, std::vector<int>{0});
  EXPECT_EQ(game.GetTickDriver().GetLastTick(), 1);
  EXPECT_EQ(managers::TimeManager::Instance().GetExecutedTick(), 1);
  EXPECT_EQ(Game::Instance().GetEpoch(), 0);
  // Nothing more is due within the same tick.
  Frame(0.05);
  EXPECT_EQ(asked, std::vector<int>{0});
}

TEST_F(GameTickTest, ALateFrameStopsAtTheFirstRefusedTickAndHoldsTheClock) {
  Game& game = Game::Instance();
  managers::TimeManager& time = managers::TimeManager::Instance();
  std::vector<int> run;
  game.SetTickObserver([&run](int tick) { run.push_back(tick); });
  game.StartMission();
  Frame(0.0);
  refusals = {3};
  Frame(0.45);
  EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3}));
  // The observer hears of every tick run, a late frame's one by one, and not of the refused one.
  EXPECT_EQ(run, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(game.GetEpoch(), 2);
  EXPECT_EQ(game.GetTickDriver().GetLastTick(), 3);
  EXPECT_TRUE(game.IsWaiting());
  EXPECT_EQ(time.GetTick(), 4);
  EXPECT_TRUE(time.Clock().IsHeld());

  // The clock stands still while the peer lags; the same tick is asked again.
  Frame(0.3);
  EXPECT_EQ(time.GetTick(), 4);
  EXPECT_EQ(asked.back(), 3);
  EXPECT_EQ(game.GetEpoch(), 2);

  refusals.clear();
  Frame(0.2);
  EXPECT_FALSE(game.IsWaiting());
  EXPECT_FALSE(time.Clock().IsHeld());
  EXPECT_EQ(game.GetEpoch(), 4);
  EXPECT_EQ(game.GetTickDriver().GetLastTick(), 5);
  EXPECT_EQ(run, (std::vector<int>{0, 1, 2, 3, 4}));
  // The time spent waiting is not game time: the clock goes on from where the late frame found it.
  EXPECT_NEAR(time.Clock().GameSeconds(), 0.45, 1e-4);
}

TEST_F(GameTickTest, AOneTickRefusalHoldsUntilTheTickIsAllowed) {
  Game& game = Game::Instance();
  managers::TimeManager& time = managers::TimeManager::Instance();
  game.StartMission();
  refusals = {0};
  Frame(0.0);
  EXPECT_TRUE(game.IsWaiting());
  EXPECT_EQ(game.GetEpoch(), -1);
  Frame(0.25);
  EXPECT_EQ(time.GetTick(), 0);
  refusals.clear();
  Frame(0.0);
  EXPECT_FALSE(game.IsWaiting());
  EXPECT_EQ(game.GetEpoch(), 0);
  EXPECT_EQ(asked, (std::vector<int>{0, 0, 0}));
}

// The network game can end under a tick it refuses (this machine is out of its session): the game
// screen closes from inside the step and stops the game clock, while the clock is held for the wait or
// for a late frame. The next mission's clock runs all the same.
TEST_F(GameTickTest, AMissionEndedFromInsideARefusedTickLeavesTheNextMissionsClockRunning) {
  Game& game = Game::Instance();
  managers::TimeManager& time = managers::TimeManager::Instance();
  const struct {
    const char* name;
    bool waitingFirst;
    double lateBy;
  } cases[] = {{"while it waits", true, 0.0}, {"in a late frame", false, 0.45}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    game.SetTickGate([](int) { return true; });
    time.Clock().Stop();
    game.StartMission();
    Frame(0.0);
    if (c.waitingFirst) {
      game.SetTickGate([](int) { return false; });
      Frame(0.1);
      ASSERT_TRUE(game.IsWaiting());
    }
    game.SetTickGate([&time](int) {
      time.Clock().Stop();
      return false;
    });
    Frame(c.lateBy);
    game.SetTickGate([](int) { return true; });
    game.StartMission();
    Frame(0.0);
    Frame(0.35);
    EXPECT_FALSE(time.Clock().IsHeld());
    EXPECT_EQ(game.GetEpoch(), 3);
  }
}

TEST_F(GameTickTest, WithoutANetworkGameEveryTickIsAllowed) {
  Game& game = Game::Instance();
  game.SetTickGate(nullptr);
  game.StartMission();
  Frame(0.0);
  Frame(0.35);
  EXPECT_EQ(Game::Instance().GetEpoch(), 3);
  EXPECT_EQ(network::NetGame::Instance().GetTick(), 4);
  EXPECT_FALSE(game.IsWaiting());
}

TEST_F(GameTickTest, MainAIServesAsMain) {
  Game& game = Game::Instance();
  ASSERT_TRUE(game.GetScriptState().DoString(
      L"started = 0 runs = 0 function Initialize() started = started + 1 end "
      L"function MainAI() runs = runs + 1 end",
      L"mission"));
  game.SetScriptsLoaded(true);
  game.StartMission();
  EXPECT_EQ(MissionScriptGlobal("started"), 1.0);
  Frame(0.0);
  Frame(0.2);
  EXPECT_EQ(MissionScriptGlobal("runs"), 3.0);
}

TEST_F(GameTickTest, MainWinsOverMainAI) {
  Game& game = Game::Instance();
  ASSERT_TRUE(game.GetScriptState().DoString(
      L"main = 0 ai = 0 function Main() main = main + 1 end function MainAI() ai = ai + 1 end", L"mission"));
  game.SetScriptsLoaded(true);
  game.StartMission();
  Frame(0.0);
  EXPECT_EQ(MissionScriptGlobal("main"), 1.0);
  EXPECT_EQ(MissionScriptGlobal("ai"), 0.0);
}

// The events by which scripts signal the game screens leave the table at the end of the mission's
// start and of every tick, for the screen to take at its frame: a script of the next tick reads them
// gone on every machine, however many ticks a frame runs (a screen that cleared them at its frame
// left them to the next tick's scripts of a late frame). Other events stay.
TEST_F(GameTickTest, TheScreensSignalsLeaveTheEventsAtTheEndOfTheirTick) {
  Game& game = Game::Instance();
  scripts::EventTable& events = scripts::EventTable::Instance();
  events.ClearAll();
  ASSERT_TRUE(game.GetScriptState().DoString(
      L"ticks, seen = 0, ''\n"
      L"function Initialize() SetEvent('StartMovie') SetEvent('kept') end\n"
      L"function Main()\n"
      L"  ticks = ticks + 1\n"
      L"  seen = seen .. (IsEventPresent('StartMovie') and 'S' or '-') .. (IsEventPresent('Win') and 'W' or '-')\n"
      L"  if ticks == 1 then SetEvent('Win', 'Player') end\n"
      L"end",
      L"mission"));
  game.SetScriptsLoaded(true);
  game.StartMission();
  EXPECT_FALSE(events.IsPresent(L"StartMovie"));
  // Three ticks in one frame.
  Frame(0.25);
  ASSERT_EQ(game.GetEpoch(), 2);
  game.GetScriptState().GetGlobal("seen");
  EXPECT_EQ(game.GetScriptState().ToString(-1), L"------");
  game.GetScriptState().Pop();
  EXPECT_TRUE(events.IsPresent(L"kept"));
  scripts::EventPtr event;
  ASSERT_TRUE(events.TakeAside(L"StartMovie", event));
  ASSERT_TRUE(events.TakeAside(L"Win", event));
  ASSERT_TRUE(event);
  EXPECT_EQ(event->Value, scripts::LuaValue(L"Player"));
  events.ClearAll();
}

TEST_F(GameTickTest, NoHooksRunWithoutAScript) {
  Game& game = Game::Instance();
  ASSERT_TRUE(game.GetScriptState().DoString(
      L"started = 0 runs = 0 function Initialize() started = 1 end function Main() runs = runs + 1 end",
      L"mission"));
  game.StartMission();
  Frame(0.0);
  Frame(0.3);
  EXPECT_EQ(MissionScriptGlobal("started"), 0.0);
  EXPECT_EQ(MissionScriptGlobal("runs"), 0.0);
  EXPECT_EQ(Game::Instance().GetEpoch(), 3);
}

}  // namespace
