/*
 * Drives a DirectInputHandler with scripted keyboard, mouse and joystick events and checks the
 * codes, axes and characters each poll returns. An event goes from the scripted source through the
 * desk's message pump to the devices, and Poll then reads them. When one read finds several
 * events, the handler hands them out over several polls, and HasPending tells whether some are
 * left. Time comes from a manual clock, so the double-click cases don't depend on the speed of the
 * machine.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Foundation/common/Log.h"
#include "Input/DirectInputHandler.h"
#include "Platform/Clock/Clock.h"
#include "ScriptedDesk.h"

namespace {

using namespace input;
using input::testing::Code;
using Axis = platform::JoystickAxisType;

using input::testing::H;
using input::testing::P;
using input::testing::R;

// The handler made for the focused window, as the application selects it at start-up.
class DirectInputHandlerTest : public ::testing::Test {
 protected:
  // Runs after all members are built. The members rely on their declaration order: the clock is
  // installed before the desk and the handler are made, and the handler is destroyed before the
  // desk whose window it uses.
  DirectInputHandlerTest() { handler_.SetWindow(desk_.window); }

  platform::ScriptedEventSource& Source() { return *desk_.source; }

  // Pumps first, because scripted events reach the devices only through the message loop. The axes
  // and the character of this poll are left in the members, where the next poll overwrites them.
  InputCodes Poll(double seconds = 0.001) {
    desk_.Pump();
    InputCodes codes;
    EXPECT_TRUE(handler_.Poll(codes, mouse_, joystick_, character_, seconds));
    return codes;
  }

  // One poll after the message loop ran, then the polls that hand out the rest of what it read: the
  // codes of each.
  std::vector<InputCodes> Steps() {
    // Only the first poll pumps; the later ones pass zero seconds and hand out what was already
    // read. The result therefore has at least one entry, which is empty when nothing happened.
    std::vector<InputCodes> steps{Poll()};
    while (handler_.HasPending()) {
      InputCodes codes;
      EXPECT_TRUE(handler_.Poll(codes, mouse_, joystick_, character_, 0.0));
      steps.push_back(codes);
    }
    return steps;
  }

  // A joystick with the four stick axes, one hat and 16 buttons, taken by the handler.
  std::uint32_t AddPad() {
    // The handler picks its joystick in SetWindow, so the call is repeated once the pump has
    // announced the new device. Without it the pad's events would go unread.
    const std::uint32_t pad = Source().AddJoystick(L"pad", {Axis::X, Axis::Y, Axis::Z, Axis::Rz}, 16, 1);
    desk_.Pump();
    handler_.SetWindow(desk_.window);
    return pad;
  }

  // The devices stamp their events with this clock's time.
  platform::ManualClock clock_;
  platform::ScopedClock scopedClock_{clock_};
  input::testing::ScriptedDesk desk_;
  DirectInputHandler handler_{desk_.window};
  MouseAxes mouse_{};
  JoystickAxes joystick_{};
  std::int16_t character_ = 0;
};

// A key is reported as pressed in one poll and as held from the next one on, and the code that
// changed comes before those still held. Modifiers add their side-independent code right after
// their own.
TEST_F(DirectInputHandlerTest, KeysReportPressedThenHeldWithSideIndependentCodes) {
  Source().KeyDown(0x1D, platform::VK_CONTROL);
  EXPECT_EQ(Poll(), (InputCodes{Code(L"LCTRL", P), Code(L"CTRL", P)}));
  EXPECT_EQ(Poll(), (InputCodes{Code(L"LCTRL", H), Code(L"CTRL", H)}));
  Source().KeyDown(0x02, '1');
  EXPECT_EQ(Poll(), (InputCodes{Code(L"1", P), Code(L"LCTRL", H), Code(L"CTRL", H)}));
  Source().KeyDown(0x02, '1');  // auto-repeat is no news to the device
  EXPECT_EQ(Poll(), (InputCodes{Code(L"1", H), Code(L"LCTRL", H), Code(L"CTRL", H)}));
  Source().KeyUp(0x02, '1');
  Source().KeyUp(0x1D, platform::VK_CONTROL);
  EXPECT_EQ(Steps(), (std::vector<InputCodes>{{Code(L"1", R), Code(L"LCTRL", H), Code(L"CTRL", H)},
                                              {Code(L"LCTRL", R), Code(L"CTRL", R)}}))
      << "Ctrl was still held when 1 came up";
  // The scan code 0xB8 is the right Alt key, so RALT is expected, together with the
  // side-independent ALT.
  Source().KeyDown(0xB8, platform::VK_MENU);
  Source().KeyUp(0xB8, platform::VK_MENU);
  EXPECT_EQ(Steps(), (std::vector<InputCodes>{{Code(L"RALT", P), Code(L"ALT", P)}, {Code(L"RALT", R), Code(L"ALT", R)}}))
      << "a key pressed and released between polls reports both, one after the other";
  EXPECT_TRUE(Poll().empty());
  EXPECT_FALSE(handler_.HasPending());
}

// Eight events make eight steps. Each starts with the key or button that changed, followed by the
// others down at that moment, so Q is seen with Ctrl held although Ctrl is up again by the time of
// the read. If the events were merged into one poll, Ctrl+Q and Shift+click could not be told
// apart.
TEST_F(DirectInputHandlerTest, KeysAndButtonsFasterThanThePollsComeInTheOrderTheyHappened) {
  // Ctrl+Q tapped and Shift+click made between two reads: each step with what was down at the time.
  Source().KeyDown(0x1D, platform::VK_CONTROL);
  Source().KeyDown(0x10, 'Q');
  Source().KeyUp(0x10, 'Q');
  Source().KeyDown(0x2A, platform::VK_SHIFT);
  Source().MouseButton(0, true);
  Source().KeyUp(0x1D, platform::VK_CONTROL);
  Source().MouseButton(0, false);
  Source().KeyUp(0x2A, platform::VK_SHIFT);
  const InputCode ctrl[] = {Code(L"LCTRL", H), Code(L"CTRL", H)};
  EXPECT_EQ(Steps(), (std::vector<InputCodes>{
                         {Code(L"LCTRL", P), Code(L"CTRL", P)},
                         {Code(L"Q", P), ctrl[0], ctrl[1]},
                         {Code(L"Q", R), ctrl[0], ctrl[1]},
                         {Code(L"LSHIFT", P), Code(L"SHIFT", P), ctrl[0], ctrl[1]},
                         {Code(L"MBTN0", P), ctrl[0], ctrl[1], Code(L"LSHIFT", H), Code(L"SHIFT", H)},
                         {Code(L"LCTRL", R), Code(L"CTRL", R), Code(L"LSHIFT", H), Code(L"SHIFT", H), Code(L"MBTN0", H)},
                         {Code(L"MBTN0", R), Code(L"LSHIFT", H), Code(L"SHIFT", H)},
                         {Code(L"LSHIFT", R), Code(L"SHIFT", R)},
                     }));
  EXPECT_TRUE(Poll().empty());
}

// One stage of a double-click case: the script runs, the polls are compared with expected, and
// then the clock moves on. An empty expected list means that nothing is read after this stage, and
// its seconds are not applied; a list holding one empty entry means a poll that reports nothing.
struct ClickStep {
  std::function<void(platform::ScriptedEventSource&)> script;
  double seconds;  // passing after the script
  std::vector<InputCodes> expected;
};

// The second press of a pair is reported as DBLCLICK in place of the pressed code, while its hold
// and release keep the normal button's code. The third press is a plain one again. In the late
// case the presses are 0.3 + 0.3 = 0.6 seconds apart, which is too long, against 0.1 seconds for
// the pair that counts. In the case that moves away the two reports add up to (4, 1) between the
// clicks.
TEST_F(DirectInputHandlerTest, DoubleClicksNeedTheSameButtonSoonAndClose) {
  const auto press = [](int button) {
    return [button](platform::ScriptedEventSource& source) { source.MouseButton(button, true); };
  };
  const auto release = [](int button) {
    return [button](platform::ScriptedEventSource& source) { source.MouseButton(button, false); };
  };
  const auto click = [](int button) {
    return [button](platform::ScriptedEventSource& source) {
      source.MouseButton(button, true);
      source.MouseButton(button, false);
    };
  };
  const auto nothing = [](platform::ScriptedEventSource&) {};
  const InputCode left = Code(L"MBTN0", P);
  const InputCode leftUp = Code(L"MBTN0", R);
  // The movement comes before the press in the same read, so the press has to be judged by where
  // the mouse was by then and not by where the read began.
  const auto moveThenPress = [](platform::ScriptedEventSource& source) {
    source.MouseMove(0, 0, 12, 0);
    source.MouseButton(0, true);
  };
  const struct {
    const char* name;
    std::vector<ClickStep> steps;
  } cases[] = {
      {"two clicks, then a third",
       {{click(0), 0.1, {{left}, {leftUp}}},
        {press(0), 0.1, {{Code(L"DBLCLICK0", P)}}},
        {nothing, 0.1, {{Code(L"MBTN0", H)}}},
        {release(0), 0.1, {{leftUp}}},
        {press(0), 0.1, {{left}}}}},
      {"second click too late",
       {{click(0), 0.3, {{left}, {leftUp}}}, {nothing, 0.3, {{}}}, {press(0), 0.1, {{left}}}}},
      {"second click moved away",
       {{click(0), 0.1, {{left}, {leftUp}}},
        {[](platform::ScriptedEventSource& s) { s.MouseMove(0, 0, 3, 1); }, 0.1,
         {{Code(L"AXISX", P), Code(L"AXISY", P)}}},
        {[](platform::ScriptedEventSource& s) { s.MouseMove(0, 0, 1, 0); }, 0.1, {{Code(L"AXISX", P)}}},
        {press(0), 0.1, {{left}}}}},
      {"moved and pressed between two reads",
       {{click(0), 0.1, {{left}, {leftUp}}}, {moveThenPress, 0.1, {{left, Code(L"AXISX", P)}}}}},
      {"read late, pressed soon",
       {{click(0), 0.1, {{left}, {leftUp}}},
        {[](platform::ScriptedEventSource& s) {
           s.MouseButton(0, true);
           s.MouseButton(0, false);
         },
         0.0, {}}}},
      {"another button between",
       {{click(0), 0.1, {{left}, {leftUp}}},
        {click(1), 0.1, {{Code(L"MBTN1", P)}, {Code(L"MBTN1", R)}}},
        {press(0), 0.1, {{left}}}}},
      {"side buttons count too",
       {{click(4), 0.1, {{Code(L"MBTN4", P)}, {Code(L"MBTN4", R)}}}, {press(4), 0.1, {{Code(L"DBLCLICK4", P)}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Some cases end with a button down, so the buttons are let go and the releases read. The
    // second that follows keeps the last click of one case from pairing with the first of the
    // next.
    Source().MouseButton(0, false);
    Source().MouseButton(1, false);
    Source().MouseButton(4, false);
    Steps();
    clock_.AdvanceSeconds(1.0);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "step " << i);
      c.steps[i].script(Source());
      // A step without expectations is read only later, after a long pause.
      if (c.steps[i].expected.empty()) continue;
      EXPECT_EQ(Steps(), c.steps[i].expected);
      clock_.AdvanceSeconds(c.steps[i].seconds);
    }
    // Only the case read late ends this way. Its second click happened 0.1 seconds after the first
    // but is read 2 seconds after that; going by the time of the read would give a plain press.
    if (!c.steps.empty() && c.steps.back().expected.empty()) {
      clock_.AdvanceSeconds(2.0);
      EXPECT_EQ(Steps(), (std::vector<InputCodes>{{Code(L"DBLCLICK0", P)}, {leftUp}}))
          << "the events' own times decide, not when they are read";
    }
  }
}

// The last report of a drag, read with the drag's end (the button's or the key's release), is a step
// with the button and the key still held, and the end a step after it: a drag counts all it moved.
TEST_F(DirectInputHandlerTest, AReleaseReadWithTheLastReportIsAStepOfItsOwn) {
  Source().KeyDown(0x1D, platform::VK_CONTROL);
  Source().MouseButton(1, true);
  // The presses are read out completely first, so that the steps recorded below hold nothing but
  // the drag and its end.
  Poll();
  while (handler_.HasPending()) Poll();
  Source().MouseMove(0, 0, 6, 0);
  Source().MouseButton(1, false);
  Source().MouseMove(0, 0, 2, 0);
  Source().KeyUp(0x1D, platform::VK_CONTROL);
  std::vector<InputCodes> steps{Poll()};
  // Grows in step with the codes: axes[i] is the movement reported with steps[i].
  std::vector<MouseAxes> axes{mouse_};
  while (handler_.HasPending()) {
    steps.push_back(Poll());
    axes.push_back(mouse_);
  }
  const InputCode ctrlHeld[] = {Code(L"LCTRL", H), Code(L"CTRL", H)};
  ASSERT_EQ(steps.size(), 4u);
  // The movement of 6 comes with the button held and the release after it with none; the movement
  // of 2 and the release of Ctrl follow in the same way. If a release were merged with the report
  // before it, a drag would lose its last 6 counts.
  EXPECT_EQ(axes, (std::vector<MouseAxes>{{6, 0, 0}, {0, 0, 0}, {2, 0, 0}, {0, 0, 0}}));
  const auto has = [](const InputCodes& codes, InputCode code) { return std::find(codes.begin(), codes.end(), code) != codes.end(); };
  EXPECT_TRUE(has(steps[0], Code(L"MBTN1", H)) && has(steps[0], ctrlHeld[0])) << "the drag's report, its button held";
  EXPECT_TRUE(has(steps[1], Code(L"MBTN1", R)));
  EXPECT_TRUE(has(steps[2], ctrlHeld[1]) && !has(steps[2], Code(L"MBTN1", H)));
  EXPECT_TRUE(has(steps[3], Code(L"CTRL", R)));
}

// Each report of the mouse is a poll of its own, however many one read finds (the window's events come
// a frame at a time): the game turns its camera a step a report, as when the device is read as it
// reports. A press after a report comes with it; a release never does (below).
TEST_F(DirectInputHandlerTest, EachReportOfTheMouseIsAPollOfItsOwnAndTheWheelCountsNotches) {
  const InputCodes moved{Code(L"AXISX", P), Code(L"AXISY", P)};
  Source().MouseMove(0, 0, 3, -2);
  Source().MouseMove(0, 0, 5, 1);
  // A notch is 120 units, so 240 gives 2 on the third axis.
  Source().Wheel(240);
  Source().MouseMove(0, 0, -4, 0);
  // The press joins the report of -4 before it, so five events make four polls.
  Source().MouseButton(0, true);
  EXPECT_EQ(Poll(), moved);
  EXPECT_EQ(mouse_, (MouseAxes{3, -2, 0}));
  std::vector<MouseAxes> axes;
  std::vector<InputCodes> steps;
  while (handler_.HasPending()) {
    steps.push_back(Poll());
    axes.push_back(mouse_);
  }
  EXPECT_EQ(steps, (std::vector<InputCodes>{moved, {Code(L"AXISZ", P)},
                                            {Code(L"MBTN0", P), Code(L"AXISX", P)}}));
  EXPECT_EQ(axes, (std::vector<MouseAxes>{{5, 1, 0}, {0, 0, 2}, {-4, 0, 0}}));
  Source().MouseButton(0, false);
  // Reads the release by itself, so that the next poll has only half a notch to look at and
  // returns nothing.
  Poll();
  Source().Wheel(60);
  EXPECT_TRUE(Poll().empty());
  Source().Wheel(60);
  EXPECT_EQ(Poll(), (InputCodes{Code(L"AXISZ", P)})) << "parts of notches add up";
  EXPECT_EQ(mouse_, (MouseAxes{0, 0, 1}));
}

// X, Y, Z and Rz have to be there together; further axes such as Ry do no harm. Four axes of other
// kinds or three of the right ones are not enough.
TEST_F(DirectInputHandlerTest, OnlyAJoystickWithTheFourStickAxesIsUsed) {
  const struct {
    std::vector<Axis> axes;
    bool used;
  } cases[] = {
      {{Axis::X, Axis::Y, Axis::Z, Axis::Rz}, true},
      {{Axis::X, Axis::Y, Axis::Z, Axis::Rz, Axis::Ry}, true},
      {{Axis::X, Axis::Y, Axis::Rx, Axis::Ry}, false},
      {{Axis::X, Axis::Y, Axis::Z}, false},
  };
  for (const auto& c : cases) {
    const std::uint32_t pad = Source().AddJoystick(L"pad", c.axes, 8, 0);
    desk_.Pump();
    handler_.SetWindow(desk_.window);
    Source().JoystickButton(pad, 0, true);
    const InputCodes codes = Poll();
    // A button press shows whether the pad was taken: an unused joystick leaves the poll empty.
    EXPECT_EQ(!codes.empty(), c.used) << c.axes.size() << " axes";
    // Removed at the end of each case, because otherwise a pad taken earlier could answer in place
    // of the next one.
    Source().RemoveJoystick(pad);
  }
}

// Only one joystick is read. A press on the second gives nothing, while the same button on the
// first is reported.
TEST_F(DirectInputHandlerTest, FirstMatchingJoystickWins) {
  const std::uint32_t first = Source().AddJoystick(L"first", {Axis::X, Axis::Y, Axis::Z, Axis::Rz}, 8, 0);
  const std::uint32_t second = Source().AddJoystick(L"second", {Axis::X, Axis::Y, Axis::Z, Axis::Rz}, 8, 0);
  desk_.Pump();
  handler_.SetWindow(desk_.window);
  Source().JoystickButton(second, 1, true);
  EXPECT_TRUE(Poll().empty());
  Source().JoystickButton(first, 1, true);
  EXPECT_EQ(Poll(), (InputCodes{Code(L"JBUTTON1", P), Code(L"JBUTTON1", H)}));
}

// Unlike a key, a joystick button reports pressed and held in the same poll, so a binding on the
// held code fires at once. The release is reported alone.
TEST_F(DirectInputHandlerTest, JoystickButtonsReportPressedAndHeldInOnePoll) {
  const std::uint32_t pad = AddPad();
  Source().JoystickButton(pad, 2, true);
  EXPECT_EQ(Poll(), (InputCodes{Code(L"JBUTTON2", P), Code(L"JBUTTON2", H)}));
  EXPECT_EQ(Poll(), (InputCodes{Code(L"JBUTTON2", H)}));
  Source().JoystickButton(pad, 2, false);
  // Buttons are numbered from 0, so the 16 that are read end at 15, and this press must add
  // nothing to the release.
  Source().JoystickButton(pad, 16, true);  // beyond the 16 the handler reads
  EXPECT_EQ(Poll(), (InputCodes{Code(L"JBUTTON2", R)}));
}

// Positions are hundredths of a degree, and -1 is the centre. A diagonal holds two directions:
// going from 0 to 4500 keeps JPOV0 held and presses JPOV90. The codes depend on the position
// before, so the rows have to stay in this order; going from 31500 to 18000 releases two
// directions and presses a third in one poll. The directions are listed by angle, not pressed ones
// first.
TEST_F(DirectInputHandlerTest, HatDirectionsPressHoldAndRelease) {
  const std::uint32_t pad = AddPad();
  const struct {
    std::int32_t position;
    InputCodes expected;
  } steps[] = {
      {0, {Code(L"JPOV0", P)}},
      {4500, {Code(L"JPOV0", H), Code(L"JPOV90", P)}},
      {-1, {Code(L"JPOV0", R), Code(L"JPOV90", R)}},
      {-1, {}},
      {27000, {Code(L"JPOV270", P)}},
      {31500, {Code(L"JPOV0", P), Code(L"JPOV270", H)}},
      {18000, {Code(L"JPOV0", R), Code(L"JPOV180", P), Code(L"JPOV270", R)}},
      {13500, {Code(L"JPOV90", P), Code(L"JPOV180", H)}},
      {9000, {Code(L"JPOV90", H), Code(L"JPOV180", R)}},
  };
  for (const auto& step : steps) {
    Source().JoystickHat(pad, 0, step.position);
    EXPECT_EQ(Poll(), step.expected) << step.position;
  }
}

TEST_F(DirectInputHandlerTest, SticksGiveAxesAndTheRightStickMovesTheCursor) {
  const std::uint32_t pad = AddPad();
  // A known starting point, so that the cursor's position below can be worked out from the
  // movement alone.
  platform::SetCursorPos(100, 100);
  Source().JoystickAxis(pad, 0, -32768);  // left stick fully left
  Source().JoystickAxis(pad, 1, 8000);    // within 8191 of the centre
  Source().JoystickAxis(pad, 2, 32767);   // right stick fully right
  Source().JoystickAxis(pad, 3, -10000);
  // The left stick reports codes of its own, and JOYLY is missing because 8000 lies within the
  // dead zone. The right stick comes as mouse movement, AXISX and AXISY.
  EXPECT_EQ(Poll(), (InputCodes{Code(L"JOYLX", P), Code(L"AXISX", P), Code(L"AXISY", P)}));
  // The axes are scaled down to small steps and the two ends differ: fully left gives -3, fully
  // right 4, and -10000 gives -1.
  EXPECT_EQ(joystick_, (JoystickAxes{-3, 0, 4, -1}));
  EXPECT_EQ(mouse_, (MouseAxes{4, -1, 0}));
  platform::Point cursor;
  platform::GetCursorPos(cursor);
  // The right stick's steps are added to the cursor: 100 + 4 = 104 across and 100 - 1 = 99 down.
  EXPECT_EQ(cursor.x, 104);
  EXPECT_EQ(cursor.y, 99);
  desk_.Pump();
  ASSERT_FALSE(Source().Warps().empty());
  EXPECT_EQ(Source().Warps().back().x, 104);
}

// A key that went down while the window lacked the focus is reported as held once the focus
// returns, without a pressed code, so bindings that wait for a press don't fire on it.
TEST_F(DirectInputHandlerTest, NothingWithoutFocusAndKeysStillDownComeBackAsHeld) {
  Source().Focus(false);
  Source().KeyDown(0x1E, 'A');
  EXPECT_TRUE(Poll().empty());
  Source().Focus(true);
  EXPECT_EQ(Poll(), (InputCodes{Code(L"A", H)}));
}

// Keys pressed before the keyboard is taken never come as presses: the log says when it is taken and
// let go, for whoever drives the program by its keys.
TEST_F(DirectInputHandlerTest, TheLogSaysWhenTheKeyboardIsTakenAndLetGo) {
  // The process number in the name keeps test runs at the same time from writing to each other's
  // file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("input-log-" + std::to_string(::getpid()) + ".txt");
  debug::LogFile& log = debug::LogFile::Instance();
  log.Reset();
  log.Open(file.wstring());
  log.SetFlags(debug::LogFile::FileOutput);
  // Repeated because the fixture already set the window before the log was open; the first line
  // expected below belongs to this call and the poll after it.
  handler_.SetWindow(desk_.window);
  Poll();
  Source().Focus(false);
  Poll();
  Poll();
  Source().Focus(true);
  Poll();
  Poll();
  log.Reset();
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  in.close();
  std::filesystem::remove(file);
  // Five polls leave three lines: a change is logged once, and polls in an unchanged state add
  // nothing.
  EXPECT_EQ(lines, (std::vector<std::string>{" Input: the keyboard is taken", " Input: the keyboard is let go",
                                             " Input: the keyboard is taken"}));
}

// WM_CHAR is taken and queued, while WM_KEYDOWN is left to the caller because keys come from the
// device. One character is handed out per poll, HasPending stays true while one is waiting, and 0
// means that none was typed.
TEST_F(DirectInputHandlerTest, CharactersComeFromWindowMessagesOneAPollInTheirOrder) {
  EXPECT_TRUE(handler_.HandleMessage(platform::WM_CHAR, u'q', 1));
  EXPECT_TRUE(handler_.HandleMessage(platform::WM_CHAR, u'r', 1));
  EXPECT_FALSE(handler_.HandleMessage(platform::WM_KEYDOWN, 'Q', 0));
  Poll();
  EXPECT_EQ(character_, u'q');
  EXPECT_TRUE(handler_.HasPending());
  Poll();
  EXPECT_EQ(character_, u'r') << "typed between two polls, kept";
  Poll();
  EXPECT_EQ(character_, 0);
}

// Without a window there is no device to read. The outputs start with values other than zero to
// show that a failed poll clears them and doesn't leave the last input standing. The second call
// checks that failing once doesn't change the answer.
TEST(DirectInputHandlerWithoutInput, PollFailsAndReportsNothing) {
  platform::ResetWindowSystem();
  DirectInputHandler handler(nullptr);
  InputCodes codes{1, 2};
  MouseAxes mouse{1, 1, 1};
  JoystickAxes joystick{1, 1, 1, 1};
  std::int16_t character = 5;
  EXPECT_FALSE(handler.Poll(codes, mouse, joystick, character, 0.001));
  EXPECT_FALSE(handler.Poll(codes, mouse, joystick, character, 0.001));
  EXPECT_TRUE(codes.empty());
  EXPECT_EQ(mouse, (MouseAxes{0, 0, 0}));
  EXPECT_EQ(character, 0);
}

}  // namespace
