/*
 * Feeds window messages to a WMInputHandler and checks which codes, mouse axes and characters each
 * poll hands out. Small builders make the messages, Post queues them and pumps the loop, the
 * window procedure passes them to the handler, and Poll collects what came of them. The handler
 * carries held keys, parts of wheel notches and messages not yet handed out from one poll to the
 * next, so the order of posts and polls matters. Where the focus or the cursor counts, the
 * scripted event source is driven as well.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Input/WMInputHandler.h"
#include "ScriptedDesk.h"

namespace {

using namespace input;
using input::testing::Code;
using platform::LParam;
using platform::WParam;

using input::testing::H;
using input::testing::P;
using input::testing::R;

struct Msg {
  std::uint32_t id;
  WParam wParam;
  LParam lParam;
};

// Key messages as the window system makes them: scan code, extended bit, auto-repeat bit.
Msg Down(WParam key, std::uint8_t scan, bool extended = false, bool repeat = false) {
  // The low word is the repeat count, 1, and the scan code starts at bit 16: 0x1E gives
  // 0x001E0001.
  LParam lParam = 1 | static_cast<LParam>(scan) << 16;
  if (extended) lParam |= platform::KF_EXTENDED_BIT;
  if (repeat) lParam |= platform::KF_REPEAT_BIT;
  return {platform::WM_KEYDOWN, key, lParam};
}
Msg Up(WParam key, std::uint8_t scan, bool extended = false) {
  // A key going up was down before, so the bit that marks an auto-repeat in a key-down is set here
  // too.
  Msg msg = Down(key, scan, extended, true);
  msg.id = platform::WM_KEYUP;
  msg.lParam |= platform::KF_UP_BIT;
  return msg;
}
Msg Mouse(std::uint32_t id, int x = 0, int y = 0) { return {id, 0, platform::MakeLParam(x, y)}; }
// The cast to 16 bits keeps a negative delta inside its word: -60 becomes 0xFFC4 and, shifted,
// 0xFFC40000, with no sign bits above it.
Msg Wheel(int delta) { return {platform::WM_MOUSEWHEEL, static_cast<WParam>(static_cast<std::uint16_t>(delta)) << 16, 0}; }

// One batch of messages and the polls that follow it. Axes left out of a step mean that the mouse
// must report zeros, not that it goes unchecked.
struct Step {
  Step(std::vector<Msg> posted, InputCodes codes, MouseAxes axes = {0, 0, 0}, std::vector<InputCodes> after = {})
      : messages(std::move(posted)), expected(std::move(codes)), mouse(axes), later(std::move(after)) {}
  std::vector<Msg> messages;  // posted to the window, then the poll
  InputCodes expected;
  MouseAxes mouse;
  std::vector<InputCodes> later;  // the polls that hand out the rest of the messages
};

struct Sequence {
  const char* name;
  std::vector<Step> steps;
};

// The handler behind the window procedure, fed by posted messages through the message loop.
class WMInputHandlerTest : public ::testing::Test {
 protected:
  // handler_ is built from desk_.window, so desk_ has to stay declared before it. The procedure
  // returns 0 without calling DefWindowProc, and handled_ keeps the answer for the last message
  // only.
  WMInputHandlerTest() : handler_(desk_.window) {
    desk_.procedure = [this](platform::WindowHandle, std::uint32_t id, WParam wParam, LParam lParam) -> platform::LResult {
      handled_ = handler_.HandleMessage(id, wParam, lParam);
      return 0;
    };
  }

  // The whole batch is queued before the loop runs, so the handler takes it in between two polls.
  void Post(const std::vector<Msg>& messages) {
    for (const Msg& msg : messages) platform::PostMessage(desk_.window, msg.id, msg.wParam, msg.lParam);
    desk_.Pump();
  }

  InputCodes Poll() {
    InputCodes codes;
    JoystickAxes joystick;
    EXPECT_TRUE(handler_.Poll(codes, mouse_, joystick, character_, 0.001));
    EXPECT_EQ(joystick, (JoystickAxes{0, 0, 0, 0}));
    return codes;
  }

  input::testing::ScriptedDesk desk_;
  WMInputHandler handler_;
  MouseAxes mouse_{};
  std::int16_t character_ = 0;
  bool handled_ = false;
};

TEST_F(WMInputHandlerTest, MessageSequencesGiveTheseCodesPollByPoll) {
  using namespace platform;
  // Codes are compared in order. A batch may need several polls: A down and up gives pressed, then
  // released, while an auto-repeat right after the press leaves nothing pending. Moves in one
  // batch add up: from y 3, moves to 7 and 9 give 4 + 2 = 6. A notch is 120, so 240 gives 2 and
  // two of -60 give -1; 120 and -120 cancel to 0 but still report AXISZ.
  const Sequence sequences[] = {
      {"a key held across auto-repeat",
       {{{Down('A', 0x1E)}, {Code(L"A", P)}},
        {{Down('A', 0x1E, false, true)}, {Code(L"A", H)}},
        {{}, {Code(L"A", H)}},
        {{Up('A', 0x1E)}, {Code(L"A", R)}},
        {{}, {}}}},
      {"pressed and released between two polls",
       {{{Down('A', 0x1E), Up('A', 0x1E)}, {Code(L"A", P)}, {0, 0, 0}, {{Code(L"A", R)}}}}},
      {"auto-repeat before the first poll",
       {{{Down('A', 0x1E), Down('A', 0x1E, false, true)}, {Code(L"A", P)}}, {{}, {Code(L"A", H)}}}},
      {"left shift by its scan code",
       {{{Down(VK_SHIFT, 0x2A)}, {Code(L"LSHIFT", P), Code(L"SHIFT", P)}},
        {{Down(VK_SHIFT, 0x2A, false, true)}, {Code(L"LSHIFT", H), Code(L"SHIFT", H)}},
        {{Up(VK_SHIFT, 0x2A)}, {Code(L"LSHIFT", R), Code(L"SHIFT", R)}}}},
      {"right shift", {{{Down(VK_SHIFT, 0x36)}, {Code(L"RSHIFT", P), Code(L"SHIFT", P)}}}},
      {"shift of no known side", {{{Down(VK_SHIFT, 0x00)}, {Code(L"SHIFT", P)}}}},
      {"right ctrl is the extended one", {{{Down(VK_CONTROL, 0x1D, true)}, {Code(L"CTRL", P), Code(L"RCTRL", P)}}}},
      {"left alt",
       {{{{WM_SYSKEYDOWN, VK_MENU, 0x20380001}}, {Code(L"LALT", P), Code(L"ALT", P)}},
        {{{WM_SYSKEYUP, VK_MENU, 0xC0380001}}, {Code(L"LALT", R), Code(L"ALT", R)}}}},
      {"a key not in the table", {{{Down(0xFF, 0x00), Down(0x0C, 0x4C)}, {}}}},
      {"arrows and numeric pad",
       {{{Down(VK_LEFT, 0x4B, true), Down(VK_NUMPAD0 + 7, 0x47)},
         {Code(L"LEFT", P)},
         {0, 0, 0},
         {{Code(L"PAD7", P), Code(L"LEFT", H)}}}}},
      {"click, then double click",
       {{{Mouse(WM_LBUTTONDOWN)}, {Code(L"MBTN0", P)}},
        {{Mouse(WM_LBUTTONUP)}, {Code(L"MBTN0", R)}},
        {{Mouse(WM_LBUTTONDBLCLK)}, {Code(L"DBLCLICK0", P)}},
        {{Mouse(WM_LBUTTONUP)}, {Code(L"MBTN0", R)}},
        {{}, {}}}},
      {"double click and release in one poll",
       {{{Mouse(WM_RBUTTONDBLCLK), Mouse(WM_RBUTTONUP)}, {Code(L"DBLCLICK1", P)}, {0, 0, 0}, {{Code(L"MBTN1", R)}}}}},
      {"middle button held",
       {{{Mouse(WM_MBUTTONDOWN)}, {Code(L"MBTN2", P)}}, {{}, {Code(L"MBTN2", H)}}}},
      {"mouse movement",
       {{{Mouse(WM_MOUSEMOVE, 5, 3)}, {Code(L"AXISX", P), Code(L"AXISY", P)}, {5, 3, 0}},
        {{Mouse(WM_MOUSEMOVE, 5, 7), Mouse(WM_MOUSEMOVE, 5, 9)}, {Code(L"AXISY", P)}, {0, 6, 0}},
        {{Mouse(WM_MOUSEMOVE, -2, 9)}, {Code(L"AXISX", P)}, {-7, 0, 0}},
        {{}, {}, {0, 0, 0}}}},
      {"wheel notches, parts of notches adding up",
       {{{Wheel(240)}, {Code(L"AXISZ", P)}, {0, 0, 2}},
        {{Wheel(-60)}, {}, {0, 0, 0}},
        {{Wheel(-60)}, {Code(L"AXISZ", P)}, {0, 0, -1}},
        {{Wheel(120), Wheel(-120)}, {Code(L"AXISZ", P)}, {0, 0, 0}}}},
  };
  for (const Sequence& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    // A sequence may end with a key still down, as "right shift" does; without the reset it would
    // turn up as held in the next one. The result of the extra poll is dropped unchecked.
    handler_.Reset();
    Poll();
    for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "poll " << i);
      Post(sequence.steps[i].messages);
      EXPECT_EQ(Poll(), sequence.steps[i].expected);
      EXPECT_EQ(mouse_, sequence.steps[i].mouse);
      // Only the codes of these further polls are checked; the axes were compared after the first.
      for (const InputCodes& later : sequence.steps[i].later) {
        ASSERT_TRUE(handler_.HasPending());
        EXPECT_EQ(Poll(), later);
      }
      // Anything still pending would be handed out in the next step and shift its expected codes
      // by a poll.
      EXPECT_FALSE(handler_.HasPending());
    }
  }
}

// Both characters arrive before the first poll, yet a poll gives one at a time, and 0 once none is
// left.
TEST_F(WMInputHandlerTest, TypedCharactersAreReportedOnceEachInOrder) {
  Post({{platform::WM_CHAR, u'x', 1}, {platform::WM_CHAR, u'y', 1}});
  EXPECT_TRUE(handled_);
  Poll();
  EXPECT_EQ(character_, u'x');
  Poll();
  EXPECT_EQ(character_, u'y');
  Poll();
  EXPECT_EQ(character_, 0);
}

TEST_F(WMInputHandlerTest, OtherMessagesAreNotConsumed) {
  Post({{platform::WM_SIZE, 0, 0}});
  EXPECT_FALSE(handled_);
  EXPECT_FALSE(handler_.HandleMessage(platform::WM_USER, 0, 0));
}

TEST_F(WMInputHandlerTest, WithoutFocusNothingIsReportedAndEveryKeyIsForgotten) {
  Post({Down('A', 0x1E), {platform::WM_CHAR, u'a', 1}, Mouse(platform::WM_MOUSEMOVE, 4, 0)});
  // The messages have been taken in by now; the focus goes before any poll has reported them.
  desk_.source->Focus(false);
  desk_.Pump();
  EXPECT_TRUE(Poll().empty());
  EXPECT_EQ(character_, 0);
  EXPECT_EQ(mouse_, (MouseAxes{4, 0, 0})) << "movement is reported even so";
  desk_.source->Focus(true);
  desk_.Pump();
  EXPECT_TRUE(Poll().empty()) << "A is still down but forgotten until pressed again";
  EXPECT_EQ(character_, u'a') << "the character waited for the focus";
}

TEST_F(WMInputHandlerTest, AltLeftWithAltTabIsReleasedAtTheNextFocusedPoll) {
  desk_.source->KeyDown(0xB8, platform::VK_MENU);
  desk_.Pump();
  EXPECT_EQ(Poll(), (InputCodes{Code(L"ALT", P), Code(L"RALT", P)}));
  // The window loses the focus with Alt down and gets it back: no key-up ever arrived.
  desk_.source->Focus(false);
  // No poll runs while the focus is away. In the test above one does, and the key vanishes without
  // a released code; here Alt, already reported as pressed, must come out as released.
  desk_.source->Focus(true);
  desk_.Pump();
  EXPECT_EQ(Poll(), (InputCodes{Code(L"ALT", R), Code(L"RALT", R)}));
  EXPECT_TRUE(Poll().empty());
}

// The fixture's procedure keeps these messages from DefWindowProc, so the capture and the focus
// cannot come from there.
TEST_F(WMInputHandlerTest, ButtonsHoldTheCaptureAndKeysTakeTheFocus) {
  Post({Mouse(platform::WM_LBUTTONDOWN), Mouse(platform::WM_RBUTTONDOWN)});
  EXPECT_EQ(platform::GetCapture(), desk_.window);
  Post({Mouse(platform::WM_RBUTTONUP)});
  EXPECT_EQ(platform::GetCapture(), desk_.window) << "one of two buttons is still down";
  Post({Mouse(platform::WM_LBUTTONUP)});
  EXPECT_EQ(platform::GetCapture(), nullptr);

  // Cleared first, so that finding the focus on the window afterwards proves the key message moved
  // it.
  platform::SetFocus(nullptr);
  Post({Down(0xFF, 0)});
  EXPECT_EQ(platform::GetFocus(), desk_.window) << "even an unknown key takes the focus";
}

TEST_F(WMInputHandlerTest, FirstMovementCountsFromTheCursorInClientCoordinates) {
  desk_.source->Move(100, 50);
  desk_.source->MouseMove(10, 10, 0, 0);  // the cursor at (110, 60) on the screen
  desk_.Pump();
  // A second handler, made once the cursor has moved, since handler_ was built before that. The
  // window is at (100, 50), so the cursor is at client (10, 10) and a move to (12, 10) gives (2,
  // 0); counted from the screen position it would give (-98, -50).
  WMInputHandler handler(desk_.window);
  handler.HandleMessage(platform::WM_MOUSEMOVE, 0, platform::MakeLParam(12, 10));
  InputCodes codes;
  MouseAxes mouse;
  JoystickAxes joystick;
  std::int16_t character = 0;
  handler.Poll(codes, mouse, joystick, character, 0.0);
  EXPECT_EQ(mouse, (MouseAxes{2, 0, 0}));
}

}  // namespace
