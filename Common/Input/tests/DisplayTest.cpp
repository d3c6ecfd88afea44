// Keys and clicks sent by xdotool to a real SDL window on an X display, through both input handlers.
// These run only where the input_display test gives them a virtual display (xvfb-run); elsewhere they
// skip themselves, so the ordinary test run needs no display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "Input/UserInput.h"
#include "Platform/Input/DirectInput.h"
#include "Platform/Window/Window.h"

namespace {

using namespace input;
using Clock = std::chrono::steady_clock;

// Runs a shell command and returns what it printed, without trailing newlines and spaces, so that
// the text can be put into another command line. The exit status is dropped and a pipe that can't
// be opened gives an empty string, so callers have to check for that.
std::string Output(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    pclose(pipe);
  }
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
  return output;
}

// One window for the whole suite: SDL's video starts once per process, as in the game.
class DisplayInput : public ::testing::TestWithParam<int> {
 protected:
  // The window is closed here and not after each test. When the suite was skipped there is none,
  // and nothing is reset.
  static void TearDownTestSuite() {
    if (window_ != nullptr) {
      platform::ResetWindowSystem();
      platform::ResetInputDevices();
      window_ = nullptr;
    }
  }

  void SetUp() override {
    if (std::getenv("INPUT_DISPLAY_TESTS") == nullptr) GTEST_SKIP() << "needs the display of the input_display test";
    // An ASSERT inside OpenWindow only leaves that function, so the window is checked again on the
    // next line.
    if (window_ == nullptr) OpenWindow();
    ASSERT_NE(window_, nullptr);
    // Made anew for each test, so that no key state or binding carries over from the other
    // handler. The parameter selects the handler, and with no input thread the test itself has to
    // call Update.
    user_ = std::make_unique<UserInput>(window_, false);
    user_->SetDevice(window_, GetParam(), window_);
    ASSERT_TRUE(user_->AddBindings(DefaultHotkeys));
    ASSERT_TRUE(user_->AddBindings(GameMouseBindings));
  }

  // The window outlives the test, and its procedure may still be called; it finds user_ null and
  // falls back to the default handling.
  void TearDown() override { user_.reset(); }

  void OpenWindow() {
    platform::ResetWindowSystem();
    platform::ResetInputDevices();
    // The process number makes the title unique, since xdotool finds the window by its whole
    // title.
    const std::string title = "input display test " + std::to_string(getpid());
    platform::WindowDesc desc;
    desc.title = std::wstring(title.begin(), title.end());
    desc.clientWidth = 320;
    desc.clientHeight = 240;
    // The procedure captures nothing and reaches the input through the static user_, which is
    // still null while the first window is created. A message that the input takes ends here with
    // 0.
    desc.procedure = [](platform::WindowHandle window, std::uint32_t id, platform::WParam wParam,
                        platform::LParam lParam) -> platform::LResult {
      if (user_ != nullptr && user_->HandleMessage(id, wParam, lParam)) return 0;
      return platform::DefWindowProc(window, id, wParam, lParam);
    };
    window_ = platform::CreateWindow(desc);
    ASSERT_NE(window_, nullptr) << platform::LastWindowError();
    platform::ShowWindow(window_, platform::SW_SHOW);
    // The sync option waits for the window to appear, and the timeout ends that wait after 60
    // seconds with an empty result.
    xid_ = Output("timeout 60 xdotool search --sync --name '^" + title + "$' | head -n 1");
    ASSERT_FALSE(xid_.empty());
    ASSERT_EQ(std::system(("timeout 60 xdotool windowfocus --sync " + xid_).c_str()), 0);
    // The focus arrives as an event, so messages have to be pumped before GetFocus can show it.
    ASSERT_TRUE(PumpUntil([] { return platform::GetFocus() == window_; })) << "the window never got the focus";
  }

  static void Pump() {
    platform::Message message;
    while (platform::PeekMessage(message, nullptr, 0, 0, platform::PM_REMOVE)) {
      platform::TranslateMessage(message);
      platform::DispatchMessage(message);
    }
  }

  // Pumps until done, within a bound that only a lost event reaches: a busy machine may be slow.
  static bool PumpUntil(const std::function<bool()>& done) {
    // A steady clock keeps the bound valid when the system time is changed.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
      Pump();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Runs xdotool, then polls as the input thread would until the wanted action is queued.
  bool SendAndExpect(const std::string& xdotool, const std::function<bool(const GameAction&)>& wanted) {
    // Returns only when xdotool has finished; the events it sent are then waiting for the pump.
    EXPECT_EQ(std::system(("timeout 60 xdotool " + xdotool).c_str()), 0) << xdotool;
    return PumpUntil([&] {
      user_->Update(0.001);
      GameActions actions;
      // Takes the whole queue each round, and actions that aren't wanted are dropped, as are those
      // after a match in the same batch. Expectations therefore have to follow the order of the
      // events.
      user_->TakeActions(actions);
      for (const GameAction& action : actions) {
        if (wanted(action)) return true;
      }
      return false;
    });
  }

  // Matches the unbound key and character actions, where Key says which one. The values are
  // captured by copy because the returned function outlives this call.
  static std::function<bool(const GameAction&)> Raw(std::int16_t id, std::uint16_t key) {
    return [id, key](const GameAction& action) { return action.ID == id && action.Key == key; };
  }
  static std::function<bool(const GameAction&)> Bound(std::int16_t id) {
    return [id](const GameAction& action) { return action.ID == id; };
  }

  // Static because the window serves the whole suite and its procedure has no object to work with.
  static inline platform::WindowHandle window_ = nullptr;
  static inline std::string xid_;
  static inline std::unique_ptr<UserInput> user_;
};

// The order matters: each line builds on the keys and the pointer position left by the one before.
// Ctrl has to stay down until T is pressed, or action 102 wouldn't fire.
TEST_P(DisplayInput, KeysAndClicksBecomeActions) {
  EXPECT_TRUE(SendAndExpect("keydown ctrl", Raw(ActionKeyPressed, KeyCtrl)));
  EXPECT_TRUE(SendAndExpect("keydown t", Bound(102))) << "Ctrl+T";
  EXPECT_TRUE(SendAndExpect("keyup t", Raw(ActionKeyReleased, 20)));
  // The press was looked up by the side-independent code and the release by the left key's own, so
  // both kinds are covered.
  EXPECT_TRUE(SendAndExpect("keyup ctrl", Raw(ActionKeyReleased, KeyLCtrl)));
  EXPECT_TRUE(SendAndExpect("type x", Raw(ActionCharacter, u'x'))) << "typed text";

  // Moving the pointer to where it already is would give no event, so each handler gets another x;
  // parameters one apart lie 10 pixels apart.
  const int x = 50 + 10 * GetParam();  // a place of its own: the pointer stays where the last test left it
  EXPECT_TRUE(SendAndExpect("mousemove --window " + xid_ + " " + std::to_string(x) + " 40",
                            [](const GameAction& action) { return action.ID == ActionMouseMoved; }));
  EXPECT_TRUE(SendAndExpect("mousedown 1", [x](const GameAction& action) {
    return action.ID == 108 && action.MPosX == x && action.MPosY == 40;
  })) << "left click on the map, at the cursor";
  EXPECT_TRUE(SendAndExpect("mouseup 1", Bound(112)));
  EXPECT_TRUE(SendAndExpect("mousedown 3", Bound(114))) << "right click";
  // xdotool counts buttons from 1 with the right one as 3, while the key codes count from 0 with
  // the right one as 1.
  EXPECT_TRUE(SendAndExpect("mouseup 3", Raw(ActionKeyReleased, KeyMouseButton0 + 1)));
  // Sent 60 milliseconds apart, so that the two clicks pair up.
  EXPECT_TRUE(SendAndExpect("click --repeat 2 --delay 60 1", Bound(106))) << "double click";
  // Button 5 in X is a turn of the wheel, which arrives as a press of the wheel's axis.
  EXPECT_TRUE(SendAndExpect("click 5", Raw(ActionKeyPressed, KeyAxisZ))) << "wheel";
}

// Runs the test once for each handler against the same expectations, so both have to turn the same
// events into the same actions.
INSTANTIATE_TEST_SUITE_P(Handlers, DisplayInput,
                         ::testing::Values(UserInput::DeviceWindowMessages, UserInput::DeviceDirectInput),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == UserInput::DeviceDirectInput ? "Devices" : "WindowMessages";
                         });

}  // namespace
