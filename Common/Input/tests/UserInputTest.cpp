#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

#include "Input/UserInput.h"
#include "ScriptedDesk.h"

namespace {

using namespace input;
using Clock = std::chrono::steady_clock;

// The parts of an action a sequence is checked on: ID, GeneratedActionID, Key, Flags.
using Brief = std::tuple<int, int, int, int>;

std::vector<Brief> Briefly(const GameActions& actions) {
  std::vector<Brief> briefs;
  for (const GameAction& action : actions) briefs.emplace_back(action.ID, action.GeneratedActionID, action.Key, action.Flags);
  return briefs;
}

// The application's set-up: the input object for its window, the device handler selected.
class UserInputTest : public ::testing::Test {
 protected:
  UserInputTest() {
    user_.SetDevice(desk_.window, UserInput::DeviceDirectInput, desk_.window);
    desk_.procedure = [this](platform::WindowHandle window, std::uint32_t id, platform::WParam wParam,
                             platform::LParam lParam) -> platform::LResult {
      if (user_.HandleMessage(id, wParam, lParam)) return 0;
      return platform::DefWindowProc(window, id, wParam, lParam);
    };
  }

  platform::ScriptedEventSource& Source() { return *desk_.source; }

  // Runs the message loop, one poll, and takes what it queued.
  GameActions Poll(bool expected = true) {
    desk_.Pump();
    EXPECT_EQ(user_.Update(0.001), expected);
    GameActions actions;
    user_.TakeActions(actions);
    return actions;
  }

  input::testing::ScriptedDesk desk_;
  UserInput user_{desk_.window, false};
};

TEST_F(UserInputTest, AHeldKeyQueuesPressedThenHeldEveryPollThenReleased) {
  Source().KeyDown(0x1E, 'A');
  EXPECT_EQ(Briefly(Poll()), (std::vector<Brief>{{3, 0, 30, 0}}));
  EXPECT_EQ(Briefly(Poll()), (std::vector<Brief>{{5, 0, 30, 0}}));
  EXPECT_EQ(Briefly(Poll()), (std::vector<Brief>{{5, 0, 30, 0}}));
  Source().KeyUp(0x1E, 'A');
  EXPECT_EQ(Briefly(Poll()), (std::vector<Brief>{{4, 0, 30, 0}}));
  EXPECT_TRUE(Poll().empty());
}

TEST_F(UserInputTest, CtrlOneWithTheGameBindingsQueuesRawActionsThenEachBindingWithItsCodes) {
  ASSERT_TRUE(user_.AddBindings(DefaultHotkeys));
  ASSERT_TRUE(user_.AddBindings(GameMouseBindings));
  ASSERT_TRUE(user_.AddBindings(GameKeyBindings0));
  Source().KeyDown(0x1D, platform::VK_CONTROL);
  Poll();
  Source().KeyDown(0x02, '1');
  const int ctrl = ActionFlagCtrl;
  const int bound = ActionFlagCtrl | ActionFlagFromBinding;
  EXPECT_EQ(Briefly(Poll()), (std::vector<Brief>{
                                 {3, 0, 2, ctrl},      // "1" pressed
                                 {5, 0, 29, ctrl},     // "LCTRL" held
                                 {5, 0, 129, ctrl},    // "CTRL" held
                                 {123, 0, 0, 0},       // "^_CTRL+\1": assign group 1
                                 {3, 123, 2, bound},   // its codes, sorted
                                 {5, 123, 129, bound},
                                 {133, 0, 0, 0},       // "!\1" fires as well: select group 1
                                 {3, 133, 2, bound},
                             }));
}

TEST_F(UserInputTest, MouseMovementQueuesRawAxesAndOneMovedActionWithThePollsAxesAndCursor) {
  Source().Move(100, 50);
  Source().MouseMove(10, 20, 3, 0);
  const GameActions actions = Poll();
  EXPECT_EQ(Briefly(actions), (std::vector<Brief>{{3, 0, KeyAxisX, 0}, {2, 0, 0, 0}}));
  for (const GameAction& action : actions) {
    EXPECT_EQ(action.AxisX, 3);
    EXPECT_EQ(action.AxisY, 0);
    EXPECT_EQ(action.MPosX, 10) << "client coordinates of the cursor window";
    EXPECT_EQ(action.MPosY, 20);
  }
  // Device 0 keeps the active handler and changes only the cursor window.
  user_.SetDevice(nullptr, 0, nullptr);
  Source().MouseMove(11, 20, 1, 0);
  const GameActions screen = Poll();
  ASSERT_EQ(screen.size(), 2u);
  EXPECT_EQ(screen[0].MPosX, 111) << "no cursor window: screen coordinates";
  EXPECT_EQ(screen[0].AxisX, 1) << "still the device handler";
}

// Reports of the mouse that one read finds are handed out one by one, each with the cursor where it
// left it (the system moved the cursor with all of them before they were read).
TEST_F(UserInputTest, EachReportOfTheMouseComesWithTheCursorWhereItLeftIt) {
  Source().Move(100, 50);
  Source().MouseMove(10, 20, 3, 0);
  Source().MouseMove(14, 25, 4, 5);
  Source().MouseMove(10, 25, -4, 0);
  std::vector<std::array<std::int32_t, 4>> moved;  // axis x, axis y, cursor x, cursor y
  for (const GameAction& action : Poll()) {
    if (action.ID == ActionMouseMoved) moved.push_back({action.AxisX, action.AxisY, action.MPosX, action.MPosY});
  }
  EXPECT_EQ(moved, (std::vector<std::array<std::int32_t, 4>>{{3, 0, 10, 20}, {4, 5, 14, 25}, {-4, 0, 10, 25}}));
}

// The window system moves its pointer with each event before the devices hear of it, and the input
// thread reads the devices while the main thread pumps the events: a press followed at once by a move
// (a drag begun quickly) can be read when the pointer has moved on and the device has the press alone.
// The press still comes where it was made, and the move where it went: a selection frame begun where
// the drag ended would span nothing.
TEST_F(UserInputTest, APressComesWhereItWasMadeThoughThePointerMovedOnBeforeItWasRead) {
  ASSERT_TRUE(user_.AddBindings(GameMouseBindings));
  Source().MouseMove(445, 285, 5, 5);
  Poll();
  GameActions read;
  // The poll of the input thread comes while the move is taken in: the pointer has moved, and the
  // device has yet to hear of the move.
  desk_.procedure = [this, &read](platform::WindowHandle window, std::uint32_t id, platform::WParam wParam,
                                  platform::LParam lParam) -> platform::LResult {
    if (id == platform::WM_SETCURSOR && read.empty()) {
      EXPECT_TRUE(user_.Update(0.001));
      user_.TakeActions(read);
    }
    if (user_.HandleMessage(id, wParam, lParam)) return 0;
    return platform::DefWindowProc(window, id, wParam, lParam);
  };
  Source().MouseButton(0, true);
  Source().MouseMove(565, 365, 120, 80);
  const GameActions later = Poll();
  const auto at = [](const GameActions& actions, std::int16_t id) {
    for (const GameAction& action : actions) {
      if (action.ID == id) return std::array<std::int32_t, 2>{action.MPosX, action.MPosY};
    }
    return std::array<std::int32_t, 2>{-1, -1};
  };
  constexpr std::int16_t LeftClick = 108;
  constexpr std::int16_t FrameBegin = 110;
  constexpr std::int16_t FrameUpdate = 113;
  EXPECT_EQ(at(read, LeftClick), (std::array<std::int32_t, 2>{445, 285}));
  EXPECT_EQ(at(read, FrameBegin), (std::array<std::int32_t, 2>{445, 285}));
  EXPECT_EQ(at(later, ActionMouseMoved), (std::array<std::int32_t, 2>{565, 365}));
  EXPECT_EQ(at(later, FrameUpdate), (std::array<std::int32_t, 2>{565, 365}));
}

TEST_F(UserInputTest, FlagsTellModifiersAndButtonsDownInThePoll) {
  Source().KeyDown(0x36, platform::VK_SHIFT);
  Source().MouseButton(1, true);
  const GameActions actions = Poll();
  const int shift = ActionFlagShift;
  const int flags = ActionFlagShift | ActionFlagMouseButton1;
  EXPECT_EQ(Briefly(actions), (std::vector<Brief>{{3, 0, 54, shift},
                                                  {3, 0, 128, shift},
                                                  {3, 0, 241, flags},
                                                  {5, 0, 54, flags},
                                                  {5, 0, 128, flags}}))
      << "Shift, then the button with Shift held, as they came";
  user_.HandleMessage(platform::WM_CHAR, u'z', 1);
  Source().MouseMove(0, 0, 0, 2);
  EXPECT_EQ(Briefly(Poll()), (std::vector<Brief>{{1, 0, u'z', flags},
                                                 {5, 0, 54, flags},
                                                 {5, 0, 128, flags},
                                                 {5, 0, 241, flags},
                                                 {3, 0, KeyAxisY, flags},
                                                 {2, 0, 0, 0}}));
}

TEST_F(UserInputTest, HotkeysTypedFasterThanThePollsStillFire) {
  ASSERT_TRUE(user_.AddBindings(DefaultHotkeys));
  for (const bool messages : {false, true}) {
    SCOPED_TRACE(messages ? "window messages" : "devices");
    if (messages) user_.SetDevice(desk_.window, UserInput::DeviceWindowMessages, desk_.window);
    // Ctrl+Q, Alt+Enter and Ctrl+T each pressed and let go between two polls.
    for (const auto& [modifier, scan, key, virtualKey] :
         {std::tuple<int, int, int, int>{platform::VK_CONTROL, 0x1D, 0x10, 'Q'},
          {platform::VK_MENU, 0x38, 0x1C, platform::VK_RETURN}, {platform::VK_CONTROL, 0x1D, 0x14, 'T'}}) {
      Source().KeyDown(static_cast<std::uint8_t>(scan), static_cast<std::uint8_t>(modifier));
      Source().KeyDown(static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(virtualKey));
      Source().KeyUp(static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(virtualKey));
      Source().KeyUp(static_cast<std::uint8_t>(scan), static_cast<std::uint8_t>(modifier));
    }
    std::vector<int> hotkeys;
    for (const GameAction& action : Poll()) {
      if (action.ID >= 100) hotkeys.push_back(action.ID);
    }
    EXPECT_EQ(hotkeys, (std::vector<int>{100, 101, 102})) << "quit, full screen, statistics";
  }
}

TEST_F(UserInputTest, TakeActionsAppendsAndAnEmptyQueueLeavesTheListAlone) {
  GameActions actions(2);
  actions[0].ID = 77;
  desk_.Pump();
  user_.Update(0.001);
  EXPECT_FALSE(user_.TakeActions(actions));
  ASSERT_EQ(actions.size(), 2u);
  Source().KeyDown(0x1E, 'A');
  desk_.Pump();
  user_.Update(0.001);
  user_.Update(0.001);
  EXPECT_TRUE(user_.TakeActions(actions));
  ASSERT_EQ(actions.size(), 4u);
  EXPECT_EQ(actions[0].ID, 77);
  EXPECT_EQ(actions[2].ID, ActionKeyPressed);
  EXPECT_EQ(actions[3].ID, ActionKeyHeld);
}

TEST_F(UserInputTest, ResetDropsTheQueueAndTheDevicesReportKeysStillDown) {
  Source().KeyDown(0x1E, 'A');
  desk_.Pump();
  user_.Update(0.001);
  user_.Reset();
  GameActions actions;
  EXPECT_FALSE(user_.TakeActions(actions));
  EXPECT_EQ(Briefly(Poll()), (std::vector<Brief>{{5, 0, 30, 0}}));
}

TEST_F(UserInputTest, WindowMessagesForgetKeysOnReset) {
  user_.SetDevice(desk_.window, UserInput::DeviceWindowMessages, desk_.window);
  Source().KeyDown(0x1E, 'A');
  EXPECT_EQ(Briefly(Poll()), (std::vector<Brief>{{3, 0, 30, 0}}));
  EXPECT_EQ(Briefly(Poll()), (std::vector<Brief>{{5, 0, 30, 0}}));
  user_.Reset();
  EXPECT_TRUE(Poll().empty()) << "A is forgotten until pressed again";
  Source().Type(U"b");
  EXPECT_EQ(Briefly(Poll()), (std::vector<Brief>{{1, 0, u'b', 0}}));
}

TEST_F(UserInputTest, BindingsComeAndGo) {
  ASSERT_TRUE(user_.AddBinding({150, LR"(!\SPACE|!_SPACE)"}));
  Source().KeyDown(0x39, platform::VK_SPACE);
  EXPECT_EQ(Briefly(Poll()), (std::vector<Brief>{{3, 0, 57, 0}, {150, 0, 0, 0}, {3, 150, 57, 1}}));
  EXPECT_EQ(Briefly(Poll()), (std::vector<Brief>{{5, 0, 57, 0}, {150, 0, 0, 0}, {5, 150, 57, 1}}));
  user_.RemoveBindings(150);
  EXPECT_EQ(Briefly(Poll()), (std::vector<Brief>{{5, 0, 57, 0}}));
}

TEST(UserInputWithoutSystemInput, UpdateQueuesNothing) {
  platform::ResetWindowSystem();
  UserInput user(nullptr, false);
  EXPECT_FALSE(user.Update(0.001));
  GameActions actions;
  EXPECT_FALSE(user.TakeActions(actions));
}

// The main thread pumps and takes actions until one satisfies the test or time runs out, which only a
// lost action does: the bound leaves a busy machine all the time it takes.
bool WaitFor(input::testing::ScriptedDesk& desk, UserInput& user, GameActions& seen,
             const std::function<bool(const GameAction&)>& wanted) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < deadline) {
    desk.Pump();
    const std::size_t before = seen.size();
    user.TakeActions(seen);
    for (std::size_t i = before; i < seen.size(); ++i) {
      if (wanted(seen[i])) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(UserInputThread, StartsAsTheApplicationDoesAndTurnsKeysIntoHotkeys) {
  input::testing::ScriptedDesk desk;
  UserInput user(desk.window, true);
  user.SetDevice(desk.window, UserInput::DeviceDirectInput, desk.window);
  ASSERT_TRUE(user.AddBindings(DefaultHotkeys));
  GameActions seen;
  desk.source->KeyDown(0x1D, platform::VK_CONTROL);
  desk.source->KeyDown(0x10, 'Q');
  ASSERT_TRUE(WaitFor(desk, user, seen, [](const GameAction& a) { return a.ID == ActionKeyHeld && a.Key == 16; }));
  desk.source->KeyUp(0x10, 'Q');
  ASSERT_TRUE(WaitFor(desk, user, seen, [](const GameAction& a) { return a.ID == 100; })) << "Ctrl+Q released: quit";
}

TEST(UserInputThread, StopsCleanlyWhateverItWasDoing) {
  input::testing::ScriptedDesk desk;
  for (int round = 0; round < 20; ++round) {
    UserInput user(desk.window, true);
    user.SetDevice(desk.window, UserInput::DeviceDirectInput, desk.window);
    user.AddBindings(GameKeyBindings0);
    desk.source->KeyDown(0x1E, 'A');
    desk.Pump();
    std::this_thread::sleep_for(std::chrono::microseconds(round * 100));
    desk.source->KeyUp(0x1E, 'A');
    desk.Pump();
  }
}

}  // namespace
