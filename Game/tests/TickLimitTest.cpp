#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Foundation/common/Exception.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "Game/Application/GameApplication.h"
#include "Game/Output/ProgramOutput.h"
#include "Game/Runs/EnvironmentSwitch.h"
#include "Game/Runs/TickLimit.h"
#include "Game/Session/Game.h"
#include "Game/Session/NetCommandExecutor.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GeneratedMission.h"
#include "Platform/Window/Window.h"
#include "support/MapFixtures.h"
#include "support/Simulation.h"

namespace {

// Sets the variable, or with nullptr removes it.
void SetVariable(const char* name, const char* value) {
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

// The ticks a check log (TACTICS_CHECK_LOG) holds, in its order.
std::vector<int> LoggedTicks(const std::string& path) {
  std::ifstream log(path);
  std::vector<int> ticks;
  std::string digest;
  for (int tick; log >> tick >> digest;) ticks.push_back(tick);
  return ticks;
}

// The generated mission becomes the game's mission of that name, in a "Games/" folder of its own.
void NameMission(gametest::GeneratedMission& mission, const wchar_t* name) {
  std::filesystem::create_directories(mission.Sim().Root() / "Games");
  poly::PolyContext()->Mount(L"Games/", poly::PolyContext_Impl_CRT::Create((mission.Sim().Root() / "Games").wstring()));
  Game::Instance().SetGameFolder(name, true);
}

// Sets (or, with nullptr, removes) the variable for the life of the object.
class TickVariable {
 public:
  explicit TickVariable(const char* value) { SetVariable(TickLimit::Variable, value); }
  ~TickVariable() { ::unsetenv(TickLimit::Variable); }
  TickVariable(const TickVariable&) = delete;
  TickVariable& operator=(const TickVariable&) = delete;
};

TEST(TickLimitTest, WholeNumbersOfTicksSetTheLimitAndNothingLeavesItOff) {
  const struct {
    const char* value;
    int limit;
  } cases[] = {{nullptr, 0}, {"", 0}, {"1", 1}, {"300", 300}, {"10000000", 10000000}};
  for (const auto& c : cases) {
    const TickVariable variable(c.value);
    TickLimit limit;
    limit.ReadEnvironment();
    EXPECT_EQ(limit.GetLimit(), c.limit) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(limit.IsActive(), c.limit > 0);
  }
}

TEST(TickLimitTest, AnythingButAWholeNumberInRangeIsRefusedNamingTheVariable) {
  for (const char* value : {"0", "-5", "ten", "12x", " 12", "1.5", "10000001", "99999999999999999999"}) {
    const TickVariable variable(value);
    TickLimit limit;
    try {
      limit.ReadEnvironment();
      ADD_FAILURE() << value << " was accepted";
    } catch (const common::failure& error) {
      EXPECT_NE(error.message().find(L"TACTICS_TICKS"), std::wstring::npos) << value;
    }
    EXPECT_FALSE(limit.IsActive()) << value;
  }
}

TEST(TickLimitTest, ACheckLogThatCannotBeWrittenIsRefusedNamingTheVariable) {
  const TickVariable variable("10");
  ::setenv(TickLimit::CheckLogVariable, "/nonexistent-folder/checks", 1);
  TickLimit limit;
  try {
    limit.ReadEnvironment();
    ADD_FAILURE() << "the log was accepted";
  } catch (const common::failure& error) {
    EXPECT_NE(error.message().find(L"TACTICS_CHECK_LOG"), std::wstring::npos);
  }
  ::unsetenv(TickLimit::CheckLogVariable);
}

// On real time a late frame runs several ticks: each is logged as it runs, once. A stepped run's frame
// runs one tick and logs it after the frame, as before.
TEST(TickLimitTest, OnRealTimeEveryTickOfALateFrameIsLoggedOnce) {
  const TickVariable variable("10");
  const std::string path = ::testing::TempDir() + "tick-limit-checks";
  ::setenv(TickLimit::CheckLogVariable, path.c_str(), 1);
  TickLimit stepped;
  stepped.ReadEnvironment();
  EXPECT_FALSE(stepped.LogsEveryTick());
  SetVariable(TickLimit::RealTimeVariable, "1");
  {
    TickLimit limit;
    limit.ReadEnvironment();
    EXPECT_TRUE(limit.LogsEveryTick());
    for (int tick : {0, 1, 2, 2, 3}) limit.AfterTick(tick);
  }
  ::unsetenv(TickLimit::RealTimeVariable);
  ::unsetenv(TickLimit::CheckLogVariable);
  const std::vector<int> ticks = LoggedTicks(path);
  EXPECT_EQ(ticks, (std::vector<int>{0, 1, 2, 3}));
  std::remove(path.c_str());
}

// The work log holds, a line a tick, what the tick's orders did since the line before: the orders run
// and refused, the script functions they called, the command lists' entries visited and the values the
// check of the scripts' values read.
TEST(TickLimitTest, TheWorkLogCountsWhatEachTicksOrdersDid) {
  gametest::GeneratedMission mission(2);
  const TickVariable variable("10");
  const std::string path = ::testing::TempDir() + "tick-limit-work";
  ::setenv(TickLimit::WorkLogVariable, path.c_str(), 1);
  SetVariable(TickLimit::RealTimeVariable, "1");
  {
    TickLimit limit;
    limit.ReadEnvironment();
    EXPECT_TRUE(limit.LogsEveryTick());
    NetCommandExecutor& executor = Game::Instance().GetNetCommandExecutor();
    NetCommand order;
    order.id = NetCommand::MoveTo;
    order.objectId = mission.own[0]->GetId();
    order.parameter = 0;
    order.player = 0;
    // Tick 0: three replacing moves of the unit, and one for a unit that is not there.
    for (int i = 0; i < 3; ++i) executor.Execute(order, 0);
    NetCommand missing = order;
    missing.objectId = 9999;
    executor.Execute(missing, 0);
    Game::Instance().GetTickDriver().Update(1);
    limit.AfterTick(0);
    // Tick 1: the default behaviours twice (its setter calls the unit's script once a tick).
    order.id = NetCommand::DefaultBehaviours;
    executor.Execute(order, 1);
    executor.Execute(order, 1);
    limit.AfterTick(1);
    limit.AfterTick(2);
  }
  ::unsetenv(TickLimit::RealTimeVariable);
  ::unsetenv(TickLimit::WorkLogVariable);
  std::ifstream log(path);
  std::vector<std::vector<unsigned long long>> lines;
  for (int tick; log >> tick;) {
    unsigned long long run = 0, refused = 0, calls = 0, walked = 0, valuesRead = 0;
    log >> run >> refused >> calls >> walked >> valuesRead;
    lines.push_back({static_cast<unsigned long long>(tick), run, refused, calls, walked, valuesRead});
  }
  ASSERT_EQ(lines.size(), 3u);
  // Each Replace cancels the one before it: the list's entries visited are counted.
  EXPECT_EQ(lines[0][0], 0u);
  EXPECT_EQ(lines[0][1], 3u);
  EXPECT_EQ(lines[0][2], 1u);
  EXPECT_EQ(lines[0][3], 0u);
  EXPECT_GE(lines[0][4], 2u);
  EXPECT_EQ(std::vector<unsigned long long>(lines[1].begin(), lines[1].begin() + 5),
            (std::vector<unsigned long long>{1, 1, 1, 1, 0}));
  // A tick in which no script ran: the check of the scripts' values read nothing either.
  EXPECT_EQ(lines[2], (std::vector<unsigned long long>{2, 0, 0, 0, 0, 0}));
  std::remove(path.c_str());
}

// Sets the selection variable for the life of the object.
class SelectVariable {
 public:
  explicit SelectVariable(const char* value) { ::setenv(TickLimit::SelectVariable, value, 1); }
  ~SelectVariable() { ::unsetenv(TickLimit::SelectVariable); }
  SelectVariable(const SelectVariable&) = delete;
  SelectVariable& operator=(const SelectVariable&) = delete;
};

TEST(TickLimitTest, ASelectionNamesAnObjectAndATickOrIsRefusedNamingTheVariable) {
  const TickVariable ticks("100");
  // A name in UTF-8 beyond ASCII is taken as it is.
  const struct {
    const char* value;
    const wchar_t* name;
    int tick;
  } taken[] = {{"Farmhouse west@70", L"Farmhouse west", 70}, {"Ferme \xc3\xa9t\xc3\xa9@3", L"Ferme \u00e9t\u00e9", 3}};
  for (const auto& c : taken) {
    const SelectVariable select(c.value);
    TickLimit limit;
    limit.ReadEnvironment();
    EXPECT_EQ(limit.GetSelectName(), c.name);
    EXPECT_EQ(limit.GetSelectTick(), c.tick);
  }
  for (const char* value : {"Farmhouse", "@70", "Farmhouse@", "Farmhouse@0", "Farmhouse@ten"}) {
    const SelectVariable select(value);
    TickLimit limit;
    try {
      limit.ReadEnvironment();
      ADD_FAILURE() << value << " was accepted";
    } catch (const common::failure& error) {
      EXPECT_NE(error.message().find(L"TACTICS_SELECT"), std::wstring::npos) << value;
    }
  }
}

// Once its tick has run, the named object is selected alone, once; a name on no object selects nothing.
TEST(TickLimitTest, TheNamedObjectIsSelectedOnceItsTickHasRun) {
  objects::testing::Simulation sim;
  sim.WriteFixtures();
  map::GameMap& map = map::GameMap::Instance();
  map::testing::BuildLevelMap(map);
  const objects::GameObjectPtr house = sim.Place(L"House.dsc", math::vec3(10.0f, 0.0f, 10.0f));
  house->Name = L"Farmhouse west";
  const objects::GameObjectPtr other = sim.Place(L"House.dsc", math::vec3(-10.0f, 0.0f, 10.0f));
  map.SelectSingle(other);
  const TickVariable ticks("100");
  const SelectVariable select("Farmhouse west@70");
  TickLimit limit;
  limit.ReadEnvironment();
  limit.SelectWhenDue(69);
  EXPECT_EQ(map.GetFirstSelected(), other);
  limit.SelectWhenDue(70);
  EXPECT_EQ(map.GetSelection(), std::vector<objects::GameObjectPtr>{house});
  EXPECT_TRUE(house->HasFlags(objects::flags::Selected));
  map.ClearSelection();
  limit.SelectWhenDue(80);
  EXPECT_TRUE(map.GetSelection().empty());
  const SelectVariable nobody("Nobody@5");
  limit.ReadEnvironment();
  limit.SelectWhenDue(5);
  EXPECT_TRUE(map.GetSelection().empty());
  map.Reset();
}

TEST(TickLimitTest, FramesPerTickAndTicksPerFrameAreAWholeNumberUpToAHundredAndOneWithout) {
  const TickVariable variable("10");
  const struct {
    const char* value;
    int count;
    bool refused;
  } cases[] = {{nullptr, 1, false}, {"", 1, false}, {"1", 1, false}, {"3", 3, false}, {"100", 100, false},
               {"0", 0, true},      {"101", 0, true}, {"2.5", 0, true}, {"two", 0, true}};
  for (const char* name : {TickLimit::FramesVariable, TickLimit::TicksPerFrameVariable}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(name) + "=" + (c.value ? c.value : "(unset)"));
      SetVariable(name, c.value);
      TickLimit limit;
      if (c.refused) {
        try {
          limit.ReadEnvironment();
          ADD_FAILURE() << "accepted";
        } catch (const common::failure& error) {
          EXPECT_NE(error.message().find(common::NarrowToWide(name)), std::wstring::npos);
        }
      } else {
        limit.ReadEnvironment();
        EXPECT_EQ(name == TickLimit::FramesVariable ? limit.GetFramesPerTick() : limit.GetTicksPerFrame(), c.count);
      }
    }
    ::unsetenv(name);
  }
  // A tick in several frames, or several ticks in a frame: not both.
  SetVariable(TickLimit::FramesVariable, "2");
  SetVariable(TickLimit::TicksPerFrameVariable, "2");
  TickLimit limit;
  EXPECT_THROW(limit.ReadEnvironment(), SwitchRefused);
  ::unsetenv(TickLimit::FramesVariable);
  ::unsetenv(TickLimit::TicksPerFrameVariable);
}

// Stepped several ticks a frame, as a window whose frames come late runs them on real time (the clock
// held while the frame runs them one after another): every tick runs and is logged, its check the same
// as when each tick has a frame of its own, and the run knows how many a frame ran.
TEST(TickLimitTest, SeveralTicksAFrameComputeWhatOneAFrameComputes) {
  const auto run = [](const char* ticksPerFrame, int& most) {
    gametest::GeneratedMission mission(1);
    NameMission(mission, L"Stepped");
    Game& game = Game::Instance();
    const TickVariable variable("40");
    const std::string path = ::testing::TempDir() + "tick-limit-frames-checks";
    ::setenv(TickLimit::CheckLogVariable, path.c_str(), 1);
    SetVariable(TickLimit::TicksPerFrameVariable, ticksPerFrame);
    {
      TickLimit limit;
      limit.ReadEnvironment();
      ::unsetenv(TickLimit::CheckLogVariable);
      ::unsetenv(TickLimit::TicksPerFrameVariable);
      game.SetTickObserver([&](int tick) { limit.AfterTick(tick); });
      game.SetTickLimit(limit.GetLimit());
      mission.Start();
      for (int frame = 0; frame < 100 && !limit.IsReached(); ++frame) {
        limit.BeforeFrame();
        game.Update();
        limit.AfterFrame();
      }
      EXPECT_TRUE(limit.IsReached());
      most = limit.GetMostTicksInFrame();
    }
    std::ifstream file(path);
    const std::string checks((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    game.SetTickObserver(nullptr);
    game.SetTickLimit(0);
    game.Reset();
    platform::Message message;
    platform::PeekMessage(message, nullptr, platform::WM_QUIT, platform::WM_QUIT, platform::PM_REMOVE);
    return checks;
  };
  int most = 0;
  const std::string single = run(nullptr, most);
  EXPECT_EQ(most, 1);
  const std::string eight = run("8", most);
  EXPECT_EQ(most, 8);
  EXPECT_EQ(std::count(single.begin(), single.end(), '\n'), 40);
  EXPECT_EQ(eight, single);
}

// A bounded run on real time is still bounded, but its clocks are not stepped: it is played, so its
// briefing and boxes wait for the player.
TEST(TickLimitTest, TheRealTimeSwitchIsOneOrNothingAndLeavesTheRunBoundedButNotStepped) {
  const TickVariable variable("10");
  const struct {
    const char* value;
    bool stepped;
    bool refused;
  } cases[] = {{nullptr, true, false}, {"", true, false}, {"1", false, false},
               {"0", false, true},     {"yes", false, true}, {"11", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    SetVariable(TickLimit::RealTimeVariable, c.value);
    TickLimit limit;
    try {
      limit.ReadEnvironment();
      EXPECT_FALSE(c.refused) << "accepted";
    } catch (const common::failure& error) {
      EXPECT_TRUE(c.refused);
      EXPECT_NE(error.message().find(L"TACTICS_REAL_TIME"), std::wstring::npos);
      continue;
    }
    EXPECT_TRUE(limit.IsActive());
    EXPECT_EQ(limit.GetLimit(), 10);
    EXPECT_EQ(limit.IsStepped(), c.stepped);
  }
  ::unsetenv(TickLimit::RealTimeVariable);
}

// Every refusal is a SwitchRefused (the entry then ends with a failure) whose text names the switch,
// whatever bytes the value holds; a selection must be text, as object names are.
// Every switch is read the same way: an empty value is no value, and a switch that is on or off is off
// only unset, empty or "0" (the headless and debugger-output switches among them).
TEST(TickLimitTest, EverySwitchIsReadAlikeEmptyIsUnsetAndOnlyZeroTurnsOneOff) {
  struct Case {
    const char* value;
    bool set;
    bool on;
  };
  const Case cases[] = {{nullptr, false, false}, {"", false, false}, {"0", true, false}, {"1", true, true}, {"yes", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    for (const char* variable : {GameApplication::HeadlessVariable, ProgramOutput::DebugOutputVariable}) {
      SetVariable(variable, c.value);
      EXPECT_EQ(switches::Value(variable) != nullptr, c.set);
      EXPECT_EQ(switches::IsOn(variable), c.on);
    }
    EXPECT_EQ(GameApplication::IsHeadlessRequested(), c.on);
    EXPECT_EQ(ProgramOutput::IsDebugOutputRequested(), c.on);
    SetVariable(GameApplication::HeadlessVariable, nullptr);
    SetVariable(ProgramOutput::DebugOutputVariable, nullptr);
  }
}

TEST(TickLimitTest, ValuesThatAreNotTextAreRefusedNamingTheSwitch) {
  struct Case {
    const char* variable;
    const char* value;
    const wchar_t* text;
  };
  const Case cases[] = {
      {TickLimit::Variable, "\xff\xfe", L"TACTICS_TICKS: \"\ufffd\ufffd\" is not a number of ticks"},
      {TickLimit::FramesVariable, "2\xc3", L"TACTICS_FRAMES_PER_TICK: \"2\ufffd\" is not a number of frames"},
      {TickLimit::SelectVariable, "Farm\xc3house@7", L"TACTICS_SELECT: \"Farm\ufffdhouse@7\" is not UTF-8 text"},
      {TickLimit::RealTimeVariable, "\x80", L"TACTICS_REAL_TIME: \"\ufffd\" is not 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    const TickVariable ticks(std::string(c.variable) == TickLimit::Variable ? c.value : "10");
    if (std::string(c.variable) != TickLimit::Variable) SetVariable(c.variable, c.value);
    TickLimit limit;
    try {
      limit.ReadEnvironment();
      ADD_FAILURE() << "accepted";
    } catch (const SwitchRefused& error) {
      EXPECT_NE(error.message().find(c.text), std::wstring::npos) << error.what();
    }
    if (std::string(c.variable) != TickLimit::Variable) SetVariable(c.variable, nullptr);
  }
}

// A mission that is over before the limit (its replay ran out, its screen closed) ends the run, which
// then says how far it came, instead of idling at the menu until somebody kills it.
TEST(TickLimitTest, AMissionThatEndsBeforeTheLimitEndsTheRun) {
  TempFolder folder;
  folder.MakeFolder("Games/Ended");
  poly::CreateRootContext()->Mount(L"Games/", poly::PolyContext_Impl_CRT::Create(folder.Root() + L"Games/"));
  const TickVariable variable("40");
  TickLimit limit;
  limit.ReadEnvironment();
  Game& game = Game::Instance();
  game.SetGameFolder(L"Ended");
  limit.AfterFrame();
  platform::Message message;
  EXPECT_FALSE(platform::PeekMessage(message, nullptr, platform::WM_QUIT, platform::WM_QUIT, platform::PM_NOREMOVE));
  game.Clear();
  limit.AfterFrame();
  ASSERT_TRUE(platform::PeekMessage(message, nullptr, platform::WM_QUIT, platform::WM_QUIT, platform::PM_REMOVE));
  EXPECT_FALSE(limit.IsReached());
  EXPECT_EQ(limit.Summary(), "tactics: the run ended after 0 of 40 ticks");
  // Once.
  limit.AfterFrame();
  EXPECT_FALSE(platform::PeekMessage(message, nullptr, platform::WM_QUIT, platform::WM_QUIT, platform::PM_NOREMOVE));
  poly::CreateRootContext();
}

// Stepped a tick a frame, every tick runs in a frame of its own and has its check logged, also when a
// frame runs inside another before the outer frame ran the tick its step made due (the loop of the
// mission-result screen, run from the game screen's update, does): the inner frame waits for that tick.
TEST(TickLimitTest, AFrameInsideAnotherStepsNoTickPastTheOneTheOuterFrameMadeDue) {
  gametest::GeneratedMission mission(1);
  NameMission(mission, L"Stepped");
  Game& game = Game::Instance();
  const TickVariable variable("100");
  const std::string path = ::testing::TempDir() + "tick-limit-nested-checks";
  ::setenv(TickLimit::CheckLogVariable, path.c_str(), 1);
  {
    TickLimit limit;
    limit.ReadEnvironment();
    ::unsetenv(TickLimit::CheckLogVariable);
    mission.Start();
    // A frame as the application runs one: the step, the game screen's update (which may run frames
    // of its own), the due ticks, the check.
    const std::function<void(const std::function<void()>&)> frame = [&](const std::function<void()>& update) {
      limit.BeforeFrame();
      update();
      game.Update();
      limit.AfterFrame();
    };
    const auto plain = [] {};
    for (int i = 0; i < 3; ++i) frame(plain);
    frame([&] {
      for (int i = 0; i < 3; ++i) frame(plain);
    });
    frame(plain);
  }
  const std::vector<int> ticks = LoggedTicks(path);
  // Three frames, the outer frame's tick run by the first frame inside it, two more inside, one after.
  EXPECT_EQ(ticks, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  std::remove(path.c_str());
  game.Reset();
}

// On real time a bounded run never runs a tick past its bound: a frame that comes 70 s late (the
// machine slept, the program was held) runs what is left up to the bound, each tick logged once, and
// not one tick more, here or in any later frame.
TEST(TickLimitTest, OnRealTimeAFrameFarPastTheBoundRunsAndLogsExactlyTheBoundsTicks) {
  gametest::GeneratedMission mission(1);
  NameMission(mission, L"RealTime");
  Game& game = Game::Instance();
  const TickVariable variable("100");
  const std::string path = ::testing::TempDir() + "tick-limit-late-checks";
  ::setenv(TickLimit::CheckLogVariable, path.c_str(), 1);
  SetVariable(TickLimit::RealTimeVariable, "1");
  std::vector<int> run;
  {
    TickLimit limit;
    limit.ReadEnvironment();
    ::unsetenv(TickLimit::CheckLogVariable);
    ::unsetenv(TickLimit::RealTimeVariable);
    ASSERT_TRUE(limit.LogsEveryTick());
    // As the application sets the game up for a bounded run.
    game.SetTickObserver([&](int tick) {
      run.push_back(tick);
      limit.AfterTick(tick);
    });
    game.SetTickLimit(limit.GetLimit());
    mission.Start();
    const auto frame = [&](double seconds) {
      limit.BeforeFrame();
      mission.Frame(seconds);
      limit.AfterFrame();
    };
    frame(0.0);
    for (int i = 0; i < 30; ++i) frame(0.1);
    ASSERT_EQ(game.GetEpoch(), 30);
    EXPECT_FALSE(limit.IsReached());
    frame(70.0);
    EXPECT_EQ(game.GetEpoch(), 99);
    EXPECT_TRUE(limit.IsReached());
    EXPECT_EQ(limit.Summary().rfind("tactics: 100 ticks run, check value ", 0), 0u) << limit.Summary();
    // The run's quit is on its way; a frame that still comes runs nothing.
    frame(5.0);
    EXPECT_EQ(game.GetEpoch(), 99);
    EXPECT_FALSE(game.IsWaiting());
  }
  platform::Message message;
  EXPECT_TRUE(platform::PeekMessage(message, nullptr, platform::WM_QUIT, platform::WM_QUIT, platform::PM_REMOVE));
  std::vector<int> expected;
  for (int tick = 0; tick < 100; ++tick) expected.push_back(tick);
  EXPECT_EQ(run, expected);
  const std::vector<int> ticks = LoggedTicks(path);
  EXPECT_EQ(ticks, expected);
  std::remove(path.c_str());
  game.Reset();
}

TEST(TickLimitTest, ARunThatEndsEarlySaysHowFarItCame) {
  const TickVariable variable("40");
  TickLimit limit;
  limit.ReadEnvironment();
  // No mission: the frames run no ticks and the limit is never reached.
  limit.BeforeFrame();
  limit.AfterFrame();
  EXPECT_FALSE(limit.IsReached());
  EXPECT_EQ(limit.Summary(), "tactics: the run ended after 0 of 40 ticks");
  limit.Reset();
  EXPECT_FALSE(limit.IsActive());
}

}  // namespace
