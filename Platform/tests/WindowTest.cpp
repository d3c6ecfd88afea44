/*
 * Checks how system events turn into window messages, and what the window, keyboard, mouse, focus
 * and message box functions answer. Most tests put events into a scripted source and read the
 * messages back with Drain, which takes them off the queue without dispatching them. Messages sent
 * straight to the procedure are recorded apart in sent_, so the two paths can be told from each
 * other. The window system, the signal handlers and the environment are shared by the whole
 * process, so tests that change them put them back. The SDL box and the scan code table are tested
 * without the scripted window.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Debug/Sinks.h"
#include "Platform/Window/SdlEventSource.h"
#include "Platform/Window/SystemMessageBox.h"
#include "Platform/Window/Window.h"

namespace {

using namespace platform;

// A window over the scripted source whose procedure records what it is sent.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    auto owned = std::make_unique<ScriptedEventSource>();
    // Borrowed: the window system owns the source from the next line on, and ResetWindowSystem
    // ends its life.
    source_ = owned.get();
    ASSERT_TRUE(SetEventSource(std::move(owned)));
    window_ = Create(CS_DBLCLKS);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override { ResetWindowSystem(); }

  // Gives the window its procedure directly instead of through a registered class. The class style
  // decides whether a second click becomes a double-click message, so tests create windows with
  // and without CS_DBLCLKS.
  WindowHandle Create(std::uint32_t classStyle) {
    WindowDesc desc;
    desc.title = L"test";
    desc.clientWidth = 640;
    desc.clientHeight = 480;
    desc.classStyle = classStyle;
    desc.procedure = [this](WindowHandle window, std::uint32_t id, WParam wParam, LParam lParam) -> LResult {
      sent_.push_back(Message{window, id, wParam, lParam, 0});
      return DefWindowProc(window, id, wParam, lParam);
    };
    return CreateWindow(desc);
  }

  // Gives the window the focus and drops the messages that came with it.
  void Focus() {
    // Key messages are posted only to a window with the focus, so keyboard tests start here.
    source_->Focus(true);
    Drain();
  }

  // Returns what was queued, in order. Nothing is dispatched, so no default answer runs and sent_
  // does not grow from these messages. A quit message ends the loop: it is removed, but is not in
  // the result.
  std::vector<Message> Drain() {
    std::vector<Message> messages;
    Message message;
    while (PeekMessage(message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.id == WM_QUIT) break;
      messages.push_back(message);
    }
    return messages;
  }

  ScriptedEventSource* source_ = nullptr;
  WindowHandle window_ = nullptr;
  std::vector<Message> sent_;
};

TEST_F(WindowTest, CreateSendsCreateAndDestroySendsDestroyAndDropsQueuedMessages) {
  // WM_CREATE is sent during CreateWindow, not posted, so it is in the log before any queue was
  // read.
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].id, WM_CREATE);
  EXPECT_TRUE(IsWindow(window_));
  EXPECT_FALSE(SetEventSource(nullptr)) << "the source cannot change under open windows";

  ASSERT_TRUE(PostMessage(window_, WM_USER, 1, 2));
  EXPECT_TRUE(DestroyWindow(window_));
  EXPECT_EQ(sent_.back().id, WM_DESTROY);
  EXPECT_FALSE(IsWindow(window_));
  // Destroying the window also discards the WM_USER posted to it, which would otherwise reach a
  // handle that no longer exists.
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(source_->OpenWindows(), 0u);
  // The old handle stays invalid: destroying it again or posting to it fails and does no more.
  EXPECT_FALSE(DestroyWindow(window_));
  EXPECT_FALSE(PostMessage(window_, WM_USER, 0, 0));
}

TEST_F(WindowTest, TheSystemsMessageBoxIsModalOverTheOwnerOrTheFirstWindowAndNeedsADisplay) {
  const WindowHandle second = Create(0);
  // Native ids of the scripted source go up by one, so the window made just before the latest has
  // the id below it.
  const NativeWindowId first = source_->LastWindow() - 1;
  // Without a display the answer is 0, which is no button's id, and the source is not asked to
  // show a box.
  EXPECT_EQ(ShowSystemMessageBox(nullptr, L"No display", L"", MB_OK), 0);
  EXPECT_TRUE(source_->MessageBoxes().empty());
  source_->SetHasDisplay(true);
  // With no owner given, the box goes over the first window even though a newer one is open.
  EXPECT_EQ(ShowSystemMessageBox(nullptr, L"Over the first", L"Title", MB_ICONSTOP), IDOK);
  EXPECT_EQ(ShowSystemMessageBox(second, L"Over its owner", L"", MB_OK), IDOK);
  ASSERT_EQ(source_->MessageBoxes().size(), 2u);
  EXPECT_EQ(source_->MessageBoxes()[0].owner, first);
  EXPECT_EQ(source_->MessageBoxes()[0].text, L"Over the first");
  EXPECT_EQ(source_->MessageBoxes()[0].caption, L"Title");
  EXPECT_EQ(source_->MessageBoxes()[0].type, MB_ICONSTOP);
  EXPECT_EQ(source_->MessageBoxes()[1].owner, source_->LastWindow());
}

TEST_F(WindowTest, TheBoxAnswersTheButtonPressedAndAQuitSignalClosesItAsCloseWould) {
  source_->SetHasDisplay(true);
  struct Case {
    unsigned type;
    int pressed;  // 0: none, the box takes its default button
    // What the box returns without a signal; onQuit is what it returns when one arrives while it
    // is open.
    int answer;
    int onQuit;
  };
  const Case cases[] = {{MB_OK, 0, IDOK, IDOK},
                        {MB_YESNO, IDNO, IDNO, IDNO},
                        {MB_YESNO, 0, IDYES, IDNO},
                        {MB_YESNO | MB_DEFBUTTON2, 0, IDNO, IDNO},
                        {MB_OKCANCEL | MB_ICONSTOP, IDOK, IDOK, IDCANCEL},
                        {MB_YESNOCANCEL | MB_DEFBUTTON3, 0, IDCANCEL, IDCANCEL},
                        {MB_ABORTRETRYIGNORE, IDRETRY, IDRETRY, IDABORT},
                        {MB_RETRYCANCEL, IDRETRY, IDRETRY, IDCANCEL}};
  InstallQuitSignals();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    for (const bool signalled : {false, true}) {
      // Called while the box is open, in place of the user. It refers to this pass's case and
      // flag, so it is set anew for each pass.
      source_->SetMessageBoxAnswerer([&](const ScriptedEventSource::ShownBox& box) {
        EXPECT_EQ(box.type, c.type);
        // raise returns only after the handler has run, so the signal is already noted when the
        // button is answered.
        if (signalled) std::raise(SIGTERM);
        return c.pressed != 0 ? c.pressed : DefaultAnswer(box.type);
      });
      // A signal outweighs the button. With OK and Cancel the user presses OK, yet the answer is
      // IDCANCEL, as closing would give. Boxes without Cancel fall back to IDNO or IDABORT, and a
      // lone OK to IDOK.
      EXPECT_EQ(ShowSystemMessageBox(nullptr, L"Question", L"", c.type), signalled ? c.onQuit : c.answer);
      // The signal still ends the program once the box is gone.
      Message message;
      // The id is read only if a message was found. Without a signal the queue must hold no quit
      // message, with one it must come first.
      EXPECT_EQ(PeekMessage(message, nullptr, 0, 0, PM_REMOVE) && message.id == WM_QUIT, signalled);
      Drain();
    }
  }
  // Handlers belong to the process, so the defaults are restored for the tests that follow.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
}

// SDL shows its X box from a copy of the process made by fork alone, and a copy made while another
// thread held a lock of the C library (here the one behind error texts) waited for it for ever, the
// program with it. Without a display no box shows (the answer is 0), though SDL makes its copy all
// the same: every call returns, however busy the other threads are.
TEST(SdlMessageBox, EveryBoxReturnsWhateverTheOtherThreadsHold) {
  // Removes an environment variable for as long as the object lives, then puts the old value back.
  // A variable that was not set stays unset.
  struct Unset {
    explicit Unset(const char* name) : name(name) {
      // Copied into a string before the variable is removed, because the pointer from getenv need
      // not stay valid after that.
      if (const char* old = std::getenv(name)) previous = old;
      ::unsetenv(name);
    }
    ~Unset() {
      if (previous) ::setenv(name, previous->c_str(), 1);
    }
    const char* name;
    std::optional<std::string> previous;
  };
  // Declared before the threads and destroyed after they are joined, so the test itself never
  // changes the environment while they run.
  const Unset display("DISPLAY"), wayland("WAYLAND_DISPLAY"), driver("SDL_VIDEODRIVER");
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (int i = 0; i < 4; ++i) {
    busy.emplace_back([&stop, i] {
      for (int number = i; !stop.load(std::memory_order_relaxed); ++number) {
        // The volatile pointer forces the result to be stored, so the call cannot be optimised
        // away. The remainder keeps the error number between 0 and 133.
        const char* volatile text = std::strerror(number % 134);
        static_cast<void>(text);
      }
    });
  }
  // Returning at all is half of the check: a box that waited for a lock would leave the test
  // hanging here.
  for (int box = 0; box < 20; ++box) EXPECT_EQ(ShowSdlMessageBox(L"Busy", L"", MB_OK), 0);
  // Must come before the joins, since the threads loop until they see it. The flag guards no other
  // data, so a relaxed load is enough.
  stop = true;
  for (std::thread& thread : busy) thread.join();
}

TEST_F(WindowTest, WindowRefusingCreationIsNotMade) {
  WindowDesc desc;
  // Answering WM_CREATE with -1 refuses the window: CreateWindow returns null and leaves an error
  // text.
  desc.procedure = [](WindowHandle, std::uint32_t id, WParam, LParam) -> LResult { return id == WM_CREATE ? -1 : 0; };
  EXPECT_EQ(CreateWindow(desc), nullptr);
  EXPECT_FALSE(LastWindowError().empty());
  // The one still open is the fixture's own; the refused window left no native window behind.
  EXPECT_EQ(source_->OpenWindows(), 1u);
}

TEST_F(WindowTest, ShowingGivesFocusAndLosingItDeactivates) {
  EXPECT_EQ(GetFocus(), nullptr);
  // ShowWindow returns whether the window was visible before, hence false the first time.
  EXPECT_FALSE(ShowWindow(window_, SW_SHOW));
  std::vector<Message> messages = Drain();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].id, WM_ACTIVATE);
  EXPECT_EQ(LowWord(messages[0].wParam), WA_ACTIVE);
  EXPECT_EQ(messages[1].id, WM_SETFOCUS);
  EXPECT_EQ(GetFocus(), window_);
  EXPECT_EQ(GetActiveWindow(), window_);

  source_->Focus(false);
  messages = Drain();
  ASSERT_EQ(messages.size(), 2u);
  // Losing the focus runs in the opposite order to gaining it: first the keyboard focus goes, then
  // the activation.
  EXPECT_EQ(messages[0].id, WM_KILLFOCUS);
  EXPECT_EQ(messages[1].id, WM_ACTIVATE);
  EXPECT_EQ(messages[1].wParam, WA_INACTIVE);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

// One key event with the message expected from it. The keys in held are pressed and drained first,
// so they set the conditions without adding messages to the check.
struct KeyCase {
  const char* name;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> held;  // scan code, virtual key pressed before
  std::uint8_t scanCode;
  std::uint8_t virtualKey;
  bool down;
  std::uint32_t id;
  WParam wParam;
  LParam lParam;
};

TEST_F(WindowTest, KeyEventsBecomeKeyMessagesWithScanCodeAndFlags) {
  // lParam holds the repeat count in bits 0-15, the scan code in 16-23, then flags: bit 24
  // extended, 29 Alt held, 30 key was down before, 31 release. Right Ctrl 0x9D becomes 0x1D plus
  // bit 24, so 0x011D0001; releasing A sets bits 30 and 31, so 0xC01E0001. Alt Gr keeps bit 29 but
  // gives WM_KEYDOWN, because Ctrl is down too.
  const KeyCase cases[] = {
      {"letter", {}, 0x1E, 'A', true, WM_KEYDOWN, 'A', 0x001E0001},
      {"letter up", {}, 0x1E, 'A', false, WM_KEYUP, 'A', 0xC01E0001},
      {"right ctrl is extended", {}, 0x9D, VK_RCONTROL, true, WM_KEYDOWN, VK_CONTROL, 0x011D0001},
      {"left shift gives the generic key", {}, 0x2A, VK_SHIFT, true, WM_KEYDOWN, VK_SHIFT, 0x002A0001},
      {"alt is a system key", {}, 0x38, VK_MENU, true, WM_SYSKEYDOWN, VK_MENU, 0x20380001},
      {"key with alt is a system key", {{0x38, VK_MENU}}, 0x1C, VK_RETURN, true, WM_SYSKEYDOWN, VK_RETURN, 0x201C0001},
      {"alt gr (ctrl and alt) is not", {{0x1D, VK_CONTROL}, {0xB8, VK_MENU}}, 0x10, 'Q', true, WM_KEYDOWN, 'Q', 0x20100001},
      {"f10 is a system key", {}, 0x44, VK_F10, true, WM_SYSKEYDOWN, VK_F10, 0x00440001},
      {"auto-repeat", {{0x39, VK_SPACE}}, 0x39, VK_SPACE, true, WM_KEYDOWN, VK_SPACE, 0x40390001},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new window system, so keys held in one do not stay down in the next. The
    // old source dies here, and source_ must be set again before use.
    ResetWindowSystem();
    auto owned = std::make_unique<ScriptedEventSource>();
    source_ = owned.get();
    SetEventSource(std::move(owned));
    window_ = Create(CS_DBLCLKS);
    Focus();
    for (const auto& [scan, key] : c.held) source_->KeyDown(scan, key);
    Drain();
    if (c.down) {
      source_->KeyDown(c.scanCode, c.virtualKey);
    } else {
      // A key can only be released after a press. The press is drained so that exactly one
      // message, the release, remains.
      source_->KeyDown(c.scanCode, c.virtualKey);
      Drain();
      source_->KeyUp(c.scanCode, c.virtualKey);
    }
    const std::vector<Message> messages = Drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].window, window_);
    EXPECT_EQ(messages[0].id, c.id);
    EXPECT_EQ(messages[0].wParam, c.wParam);
    EXPECT_EQ(messages[0].lParam, c.lParam);
  }
}

TEST_F(WindowTest, KeysWithoutFocusAreNotPosted) {
  // The fixture's window was never shown or focused, so the event has no receiver and is dropped.
  source_->KeyDown(0x1E, 'A');
  EXPECT_TRUE(Drain().empty());
}

TEST_F(WindowTest, KeyStateChangesWhenTheProgramTakesTheMessage) {
  Focus();
  std::uint8_t keys[256];
  source_->KeyDown(0x36, VK_SHIFT);
  // Pumping turns the event into a queued message but leaves the key state alone; only removing
  // the message changes it. The state thus matches what the program has read so far, not what was
  // pressed last.
  PumpEvents();
  ASSERT_TRUE(GetKeyboardState(keys));
  EXPECT_EQ(keys[VK_SHIFT] & 0x80, 0) << "not taken yet";
  Drain();
  GetKeyboardState(keys);
  // Bit 0x80 means down and 0x01 is the toggle. Scan code 0x36 is the right Shift, so the generic
  // key and the right one are set while the left one stays up.
  EXPECT_EQ(keys[VK_SHIFT] & 0x80, 0x80);
  EXPECT_EQ(keys[VK_RSHIFT] & 0x80, 0x80);
  EXPECT_EQ(keys[VK_LSHIFT] & 0x80, 0);
  EXPECT_EQ(keys[VK_SHIFT] & 0x01, 0x01) << "toggled by the press";

  source_->KeyDown(0x38, VK_MENU);
  source_->MouseButton(0, true);
  Drain();
  GetKeyboardState(keys);
  EXPECT_EQ(keys[VK_LMENU] & 0x80, 0x80);
  EXPECT_EQ(keys[VK_LBUTTON] & 0x80, 0x80);

  // Leaving the program forgets the keys (their key-ups go elsewhere) but not the mouse buttons.
  source_->Focus(false);
  Drain();
  GetKeyboardState(keys);
  EXPECT_EQ(keys[VK_MENU] & 0x80, 0);
  EXPECT_EQ(keys[VK_SHIFT] & 0x80, 0);
  EXPECT_EQ(keys[VK_LBUTTON] & 0x80, 0x80);
  EXPECT_FALSE(GetKeyboardState(nullptr));
}

TEST_F(WindowTest, TypedTextArrivesAsUtf16Units) {
  Focus();
  // Three characters give four messages. U+1F600 lies above 0xFFFF: less 0x10000 it is 0xF600,
  // whose upper ten bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
  source_->Type(U"a\u00E9\U0001F600");
  const std::vector<Message> messages = Drain();
  ASSERT_EQ(messages.size(), 4u);
  const WParam units[] = {u'a', 0x00E9, 0xD83D, 0xDE00};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(messages[i].id, WM_CHAR);
    EXPECT_EQ(messages[i].wParam, units[i]);
  }
}

TEST_F(WindowTest, TranslateMakesControlCharactersFromKeys) {
  Focus();
  struct Case {
    std::vector<std::pair<std::uint8_t, std::uint8_t>> keys;  // pressed in order; the last is translated
    WParam character;                                         // 0: none
  } cases[] = {
      {{{0x1C, VK_RETURN}}, 0x0D},
      {{{0x0E, VK_BACK}}, 0x08},
      {{{0x01, VK_ESCAPE}}, 0x1B},
      {{{0x0F, VK_TAB}}, 0x09},
      {{{0x1D, VK_CONTROL}, {0x1E, 'A'}}, 0x01},
      {{{0x1E, 'A'}}, 0},
  };
  for (const Case& c : cases) {
    for (const auto& [scan, key] : c.keys) source_->KeyDown(scan, key);
    Message message;
    std::vector<Message> taken;
    while (PeekMessage(message, nullptr, 0, 0, PM_REMOVE)) {
      taken.push_back(message);
      // A character made here is posted, so this same loop reads it as the next message after its
      // key.
      TranslateMessage(message);
    }
    // With a character, WM_CHAR is last and its key stands one before it. Ctrl+A is taken as Ctrl,
    // A, WM_CHAR 0x01. The letter alone makes no character here, since typed text arrives as
    // events of its own.
    const Message& last = c.character != 0 ? taken[taken.size() - 2] : taken.back();
    EXPECT_EQ(last.id, WM_KEYDOWN);
    if (c.character != 0) {
      EXPECT_EQ(taken.back().id, WM_CHAR);
      EXPECT_EQ(taken.back().wParam, c.character);
    }
    // Releases the keys, above all Ctrl, which would otherwise turn the next case's letter into a
    // control character.
    for (const auto& [scan, key] : c.keys) source_->KeyUp(scan, key);
    Drain();
  }
  EXPECT_FALSE(TranslateMessage(Message{window_, WM_MOUSEMOVE, 0, 0, 0}));
}

TEST_F(WindowTest, MouseMessagesCarryClientCoordinatesButtonsAndDoubleClicks) {
  // Puts the client area at (100, 50) on the screen. Mouse messages carry client coordinates,
  // while the cursor position below is 100 + 10 and 50 + 20.
  source_->Move(100, 50);
  source_->MouseMove(10, 20, 10, 20);
  source_->MouseButton(0, true);
  source_->MouseButton(0, false);
  // The third argument is the click count. Two gives a double-click message under CS_DBLCLKS; the
  // count of three below is an ordinary press again.
  source_->MouseButton(0, true, 2);
  source_->MouseButton(0, false, 2);
  source_->MouseButton(1, true, 3);
  source_->MouseButton(2, true);
  const std::vector<Message> messages = Drain();
  const std::uint32_t ids[] = {WM_MOVE,        WM_MOUSEMOVE,   WM_LBUTTONDOWN, WM_LBUTTONUP,
                               WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  ASSERT_EQ(messages.size(), std::size(ids));
  for (std::size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(messages[i].id, ids[i]) << i;
  EXPECT_EQ(XFromLParam(messages[1].lParam), 10);
  EXPECT_EQ(YFromLParam(messages[1].lParam), 20);
  // wParam lists the buttons down after the event, so a press includes its own button. At the last
  // message the left button is up again and the right one still held.
  EXPECT_EQ(messages[2].wParam, MK_LBUTTON);
  EXPECT_EQ(messages[7].wParam, MK_RBUTTON | MK_MBUTTON);

  Point cursor;
  GetCursorPos(cursor);
  EXPECT_EQ(cursor.x, 110);
  EXPECT_EQ(cursor.y, 70);
  ScreenToClient(window_, cursor);
  EXPECT_EQ(cursor.x, 10);
  EXPECT_EQ(cursor.y, 20);
  ClientToScreen(window_, cursor);
  EXPECT_EQ(cursor.x, 110);
  EXPECT_FALSE(ScreenToClient(nullptr, cursor));
}

TEST_F(WindowTest, WindowWithoutDoubleClickStyleGetsSecondPress) {
  const WindowHandle plain = Create(0);
  // The same second click as above, aimed by native id at a window without CS_DBLCLKS, stays a
  // plain press.
  source_->MouseButton(0, true, 2, source_->LastWindow());
  const std::vector<Message> messages = Drain();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].window, plain);
  EXPECT_EQ(messages[0].id, WM_LBUTTONDOWN);
}

TEST_F(WindowTest, CaptureWindowGetsTheMouseOutsideItself) {
  // Read before the second window exists, because LastWindow names the newest one.
  const NativeWindowId first = source_->LastWindow();
  const WindowHandle other = Create(CS_DBLCLKS);
  // Without an id the event goes to the newest window; the next line names the first.
  source_->Move(500, 0);  // the other window, right of the first
  source_->Move(0, 0, first);
  Drain();
  EXPECT_EQ(SetCapture(window_), nullptr);
  EXPECT_TRUE(source_->Captured());
  EXPECT_EQ(GetCapture(), window_);
  source_->MouseMove(5, 5, 1, 1);  // over the other window
  std::vector<Message> messages = Drain();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].window, window_);
  // The event came in at x = 5 of the other window, whose left edge is at 500. That is 505 on the
  // screen, and also in the capturing window, which starts at 0.
  EXPECT_EQ(XFromLParam(messages[0].lParam), 505);

  EXPECT_TRUE(ReleaseCapture());
  EXPECT_FALSE(source_->Captured());
  // Without capture the window under the mouse gets the move again, in its own coordinates.
  source_->MouseMove(6, 5, 1, 0);
  messages = Drain();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].window, other);
  EXPECT_EQ(XFromLParam(messages[0].lParam), 6);
}

TEST_F(WindowTest, WheelGoesToTheFocusInNotchesOf120) {
  Focus();
  source_->Move(10, 10);
  source_->MouseMove(1, 2, 0, 0);
  source_->Wheel(-240);
  const std::vector<Message> messages = Drain();
  ASSERT_EQ(messages.back().id, WM_MOUSEWHEEL);
  // The distance is signed and sits in the high word of wParam: two notches of 120 in the negative
  // direction.
  EXPECT_EQ(WheelDeltaFromWParam(messages.back().wParam), -240);
  // Unlike the other mouse messages the wheel reports the screen position, here the window's 10
  // plus the client's 1.
  EXPECT_EQ(XFromLParam(messages.back().lParam), 11) << "screen coordinates";
  EXPECT_EQ(YFromLParam(messages.back().lParam), 12);
}

TEST_F(WindowTest, SizeMessagesAndMinimisedState) {
  Rect rect;
  ASSERT_TRUE(GetClientRect(window_, rect));
  EXPECT_EQ(rect.right, 640);
  EXPECT_EQ(rect.bottom, 480);

  source_->Resize(800, 600);
  ShowWindow(window_, SW_MINIMIZE);
  std::vector<Message> messages = Drain();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].id, WM_SIZE);
  EXPECT_EQ(messages[0].wParam, SIZE_RESTORED);
  // Width is in the low word and height in the high word.
  EXPECT_EQ(messages[0].lParam, MakeLParam(800, 600));
  EXPECT_EQ(messages[1].wParam, SIZE_MINIMIZED);
  EXPECT_TRUE(IsIconic(window_));
  GetClientRect(window_, rect);
  // A minimised window has no client area, though its size before was 800x600.
  EXPECT_EQ(rect.right, 0);

  // Builds the restore event by hand and queues it raw, naming the window by its native id.
  source_->Queue([&] {
    SystemEvent event;
    event.kind = SystemEvent::Kind::WindowRestored;
    event.window = source_->LastWindow();
    return event;
  }());
  messages = Drain();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].wParam, SIZE_RESTORED);
  EXPECT_FALSE(IsIconic(window_));
}

TEST_F(WindowTest, CloseRequestDestroysThroughTheDefaultProcedure) {
  source_->Close();
  Message message;
  // Taken by hand and not through Drain, because the window is destroyed only when WM_CLOSE is
  // dispatched and DefWindowProc answers it.
  ASSERT_TRUE(PeekMessage(message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.id, WM_CLOSE);
  DispatchMessage(message);
  EXPECT_FALSE(IsWindow(window_));
}

TEST_F(WindowTest, QuitComesAfterEverythingElse) {
  PostMessage(window_, WM_USER, 0, 0);
  // The quit request waits until nothing else matches, so even the message posted after it is read
  // first.
  PostQuitMessage(3);
  PostMessage(nullptr, WM_USER + 1, 0, 0);
  Message message;
  // PM_NOREMOVE leaves the quit message in place for the checks below.
  ASSERT_TRUE(PeekMessage(message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  EXPECT_EQ(message.id, WM_QUIT) << "a filter for WM_QUIT finds it at once";
  ASSERT_TRUE(PeekMessage(message, window_, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.id, WM_USER);
  EXPECT_FALSE(PeekMessage(message, window_, 0, 0, PM_REMOVE)) << "WM_QUIT belongs to no window";
  ASSERT_TRUE(PeekMessage(message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.id, WM_USER + 1u);
  // A message without a window has no procedure to go to, so dispatching it gives 0.
  EXPECT_EQ(DispatchMessage(message), 0);
  ASSERT_TRUE(PeekMessage(message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.id, WM_QUIT);
  EXPECT_EQ(message.wParam, 3u);
  // The quit message is handed out once; reading it ends the request.
  EXPECT_FALSE(PeekMessage(message, nullptr, 0, 0, PM_REMOVE));

  source_->Quit();
  ASSERT_TRUE(PeekMessage(message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.id, WM_QUIT);
  // A quit from the system carries exit code 0, where PostQuitMessage passed 3.
  EXPECT_EQ(message.wParam, 0u);
}

// The system's quit signals, from the moment they are installed: the next look at the queue finds
// the quit message, as for the system's close.
TEST_F(WindowTest, QuitSignalsBecomeTheQuitMessage) {
  InstallQuitSignals();
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    // raise returns after the handler has run, so the very next look at the queue must find the
    // quit message, and only one.
    std::raise(signal);
    Message message;
    ASSERT_TRUE(PeekMessage(message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.id, WM_QUIT);
    EXPECT_EQ(message.wParam, 0u);
    EXPECT_FALSE(PeekMessage(message, nullptr, 0, 0, PM_REMOVE));
  }
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
}

TEST_F(WindowTest, CursorMovesAskedForFromAnyThreadHappenAtTheNextPump) {
  // The new position is reported at once, but the system's cursor is moved only by the next pump;
  // until then the source has seen no warp.
  ASSERT_TRUE(SetCursorPos(30, 40));
  Point cursor;
  GetCursorPos(cursor);
  EXPECT_EQ(cursor.x, 30);
  EXPECT_TRUE(source_->Warps().empty());
  PumpEvents();
  ASSERT_EQ(source_->Warps().size(), 1u);
  EXPECT_EQ(source_->Warps()[0].y, 40);
}

TEST_F(WindowTest, SetFocusPostsTheFocusChange) {
  // Returns the window that had the focus before. The focus itself changes at once and only the
  // message waits in the queue.
  EXPECT_EQ(SetFocus(window_), nullptr);
  EXPECT_EQ(GetFocus(), window_);
  std::vector<Message> messages = Drain();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, WM_SETFOCUS);
  // Asking for the focus the window already has changes nothing and posts nothing.
  EXPECT_EQ(SetFocus(window_), window_);
  EXPECT_TRUE(Drain().empty());
  // An unknown handle is refused and the focus stays where it was.
  EXPECT_EQ(SetFocus(reinterpret_cast<WindowHandle>(9999)), nullptr);
  EXPECT_EQ(GetFocus(), window_);
}

TEST_F(WindowTest, ListenersHearEveryEventAfterItBecameMessages) {
  std::vector<SystemEvent::Kind> heard;
  WindowHandle focusSeen = nullptr;
  // The callback refers to locals of the test, so it must be removed before they go out of scope.
  const int id = AddSystemEventListener([&](const SystemEvent& event) {
    heard.push_back(event.kind);
    focusSeen = GetFocus();
  });
  source_->Focus(true);
  // A joystick event is no window message, yet listeners hear it too.
  source_->AddJoystick(L"pad", {}, 2, 0);
  PumpEvents();
  RemoveSystemEventListener(id);
  source_->Focus(false);
  PumpEvents();
  // The loss of focus came after the listener was removed, so it is not counted.
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0], SystemEvent::Kind::FocusGained);
  EXPECT_EQ(heard[1], SystemEvent::Kind::JoystickAdded);
  EXPECT_EQ(focusSeen, window_);
}

TEST(WindowKeyboard, MapVirtualKeyTellsSidesFromScanCodes) {
  struct Case {
    std::uint32_t code, type, expected;
  } cases[] = {
      {0x2A, MAPVK_VSC_TO_VK_EX, VK_LSHIFT},   {0x36, MAPVK_VSC_TO_VK_EX, VK_RSHIFT},
      {0x1D, MAPVK_VSC_TO_VK_EX, VK_LCONTROL}, {0xE01D, MAPVK_VSC_TO_VK_EX, VK_RCONTROL},
      {0xE038, MAPVK_VSC_TO_VK_EX, VK_RMENU},  {0x2A, MAPVK_VSC_TO_VK, VK_SHIFT},
      {0x1E, MAPVK_VSC_TO_VK_EX, 'A'},         {0x1E, 0, 0},
      {0x80, MAPVK_VSC_TO_VK_EX, 0},           {0x5F, MAPVK_VSC_TO_VK_EX, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MapVirtualKey(c.code, c.type), c.expected) << std::hex << c.code;
}

}  // namespace
