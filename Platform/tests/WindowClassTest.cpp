/*
 * Checks how a window made from a registered class behaves, with a scripted event source standing
 * in for the system. A test queues input through source_ or calls the window functions, then Run
 * pumps the queue and dispatches each message to the class procedure, which logs it in received_
 * and hands it to DefWindowProc. The log therefore holds both the queued messages and the further
 * ones the default answers send. SetUp must install the source before it creates the window, and
 * every test starts from a reset window system.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Platform/Window/Window.h"

namespace {

using namespace platform;

// A window of a registered class over the scripted source; its procedure records what reaches it and
// leaves the rest to DefWindowProc.
class WindowClassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    auto owned = std::make_unique<ScriptedEventSource>();
    // The window system takes ownership of the source, so source_ is only borrowed and must not be
    // used after ResetWindowSystem.
    source_ = owned.get();
    ASSERT_TRUE(SetEventSource(std::move(owned)));
    WindowClass windowClass;
    windowClass.name = L"GAME";
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    // The procedure captures the fixture and writes to received_, so no window may outlive the
    // test object.
    windowClass.procedure = [this](WindowHandle window, std::uint32_t id, WParam wParam, LParam lParam) -> LResult {
      received_.push_back(Message{window, id, wParam, lParam, 0});
      return DefWindowProc(window, id, wParam, lParam);
    };
    ASSERT_NE(RegisterClass(windowClass), 0);
    WindowDesc desc;
    desc.className = L"GAME";
    window_ = CreateWindow(desc);
    ASSERT_NE(window_, nullptr);
  }
  // Runs while the fixture's members still exist, so a message sent during the reset can still be
  // recorded through the captured pointer.
  void TearDown() override { ResetWindowSystem(); }

  // Reads and dispatches the queue; the ids that reached the procedure meanwhile, sent or posted.
  std::vector<std::uint32_t> Run() {
    // Drops what was sent before the call, so after Run the indices of received_ match those of
    // the returned ids. A test that wants messages sent outside Run reads received_ directly, as
    // the UpdateWindow checks do.
    received_.clear();
    Message message;
    while (PeekMessage(message, nullptr, 0, 0, PM_REMOVE)) {
      // The quit message belongs to no window; it is taken off the queue and ends the loop without
      // being dispatched.
      if (message.id == WM_QUIT) break;
      TranslateMessage(message);
      DispatchMessage(message);
    }
    std::vector<std::uint32_t> ids;
    for (const Message& m : received_) ids.push_back(m.id);
    return ids;
  }

  ScriptedEventSource* source_ = nullptr;
  WindowHandle window_ = nullptr;
  std::vector<Message> received_;
};

TEST_F(WindowClassTest, ClassesGiveTheirProcedureAndStayWhileTheirWindowsLive) {
  // Nothing has called Run yet, so the log still begins with the message sent while SetUp created
  // the window.
  EXPECT_EQ(received_.front().id, WM_CREATE);
  WindowClass again;
  again.name = L"GAME";
  EXPECT_EQ(RegisterClass(again), 0) << "a name is registered once";
  EXPECT_EQ(RegisterClass(WindowClass{}), 0) << "a class needs a name";
  WindowDesc unknown;
  unknown.className = L"NONE";
  EXPECT_EQ(CreateWindow(unknown), nullptr);
  EXPECT_FALSE(LastWindowError().empty());

  EXPECT_FALSE(UnregisterClass(L"GAME")) << "its window still exists";
  EXPECT_FALSE(UnregisterClass(L"NONE"));
  // The class is in use until its last window is gone; only then can it be unregistered and its
  // name be registered again.
  DestroyWindow(window_);
  EXPECT_TRUE(UnregisterClass(L"GAME"));
  EXPECT_NE(RegisterClass(again), 0);
}

TEST_F(WindowClassTest, TheProgramIsToldWhenItGainsAndLosesTheForeground) {
  ShowWindow(window_, SW_SHOWNORMAL);
  const std::vector<std::uint32_t> shown = Run();
  // Only the first two messages are fixed, the program's activation before the window's; others
  // may follow them.
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0], WM_ACTIVATEAPP);
  // wParam 1 tells of gaining the foreground, 0 of losing it.
  EXPECT_EQ(received_[0].wParam, 1u);
  EXPECT_EQ(shown[1], WM_ACTIVATE);

  source_->Focus(false);
  const std::vector<std::uint32_t> lost = Run();
  ASSERT_FALSE(lost.empty());
  EXPECT_EQ(lost[0], WM_ACTIVATEAPP);
  EXPECT_EQ(received_[0].wParam, 0u);

  // Focus moving between windows of the program is not the program's activation.
  source_->Focus(true);
  // This run consumes the real activation. The window already has the focus when the second
  // Focus(true) comes, so that one must not announce the program again.
  Run();
  source_->Focus(true);
  for (std::uint32_t id : Run()) EXPECT_NE(id, WM_ACTIVATEAPP);
}

TEST_F(WindowClassTest, MouseMovesAskForTheCursorAndLeavingIsToldOnceWhenTracked) {
  ShowWindow(window_, SW_SHOWNORMAL);
  Run();
  source_->MouseMove(5, 6, 5, 6);
  // The cursor question comes before the move itself. Its lParam holds the hit-test result in the
  // low word and the mouse message that caused it in the high word.
  EXPECT_EQ(Run(), (std::vector<std::uint32_t>{WM_SETCURSOR, WM_MOUSEMOVE}));
  EXPECT_EQ(LowWord(static_cast<WParam>(received_[0].lParam)), HTCLIENT);
  EXPECT_EQ(HighWord(static_cast<WParam>(received_[0].lParam)), WM_MOUSEMOVE);

  // A captured mouse keeps its cursor.
  SetCapture(window_);
  source_->MouseMove(7, 8, 2, 2);
  EXPECT_EQ(Run(), (std::vector<std::uint32_t>{WM_MOUSEMOVE}));
  ReleaseCapture();

  source_->MouseLeave();
  EXPECT_TRUE(Run().empty()) << "not tracked";
  // The second argument cancels tracking when true. One request is good for one WM_MOUSELEAVE: of
  // the two leaves that follow, the second finds no tracking left and gives nothing.
  EXPECT_TRUE(TrackMouseLeave(window_, false));
  source_->MouseLeave();
  source_->MouseLeave();
  EXPECT_EQ(Run(), (std::vector<std::uint32_t>{WM_MOUSELEAVE}));
  TrackMouseLeave(window_, false);
  TrackMouseLeave(window_, true);
  source_->MouseLeave();
  EXPECT_TRUE(Run().empty()) << "cancelled";
}

TEST_F(WindowClassTest, PaintingFollowsShowingExposingAndUpdating) {
  // Hidden: nothing to paint.
  received_.clear();
  // A hidden window is not a failure: the call returns true and sends nothing. Only the null
  // window further down gives false.
  EXPECT_TRUE(UpdateWindow(window_));
  EXPECT_TRUE(received_.empty());
  ShowWindow(window_, SW_SHOWNORMAL);
  Run();
  received_.clear();
  // UpdateWindow sends WM_PAINT straight to the procedure, so it is in the log without the queue
  // being read.
  EXPECT_TRUE(UpdateWindow(window_));
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].id, WM_PAINT);
  // The default answer painted it.
  received_.clear();
  UpdateWindow(window_);
  EXPECT_TRUE(received_.empty());
  // Two exposures before the queue is read post one WM_PAINT.
  source_->Expose();
  source_->Expose();
  EXPECT_EQ(Run(), (std::vector<std::uint32_t>{WM_PAINT}));
  EXPECT_FALSE(UpdateWindow(nullptr));
}

TEST_F(WindowClassTest, DefaultAnswersOpenNoSystemMenuAndCloseOnAltF4) {
  ShowWindow(window_, SW_SHOWNORMAL);
  Run();
  // Alt pressed and released alone asks for the menu, which does not exist.
  source_->KeyDown(0x38, VK_MENU);
  source_->KeyUp(0x38, VK_MENU);
  const std::vector<std::uint32_t> alt = Run();
  // The two key messages come from the queue. The default answer to the release then adds
  // WM_SYSCOMMAND with SC_KEYMENU, which leaves the window alone.
  EXPECT_EQ(alt, (std::vector<std::uint32_t>{WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCOMMAND}));
  EXPECT_EQ(received_.back().wParam, SC_KEYMENU);
  EXPECT_TRUE(IsWindow(window_));

  // Alt stays down while F4 is pressed, so both presses are system keys. The default answers then
  // form a chain: F4 gives WM_SYSCOMMAND, that gives WM_CLOSE, and that destroys the window.
  source_->KeyDown(0x38, VK_MENU);
  source_->KeyDown(0x3E, VK_F4);
  const std::vector<std::uint32_t> close = Run();
  const std::vector<std::uint32_t> expected{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY};
  EXPECT_EQ(close, expected);
  EXPECT_FALSE(IsWindow(window_));
}

TEST_F(WindowClassTest, CursorCountAndFillsReachTheSource) {
  // ShowCursor keeps a count that starts at 0 and returns the new value; the cursor shows while
  // the count is not negative. Two hides therefore need two shows: -1, -2, -1, 0.
  EXPECT_EQ(ShowCursor(false), -1);
  EXPECT_FALSE(source_->CursorShown());
  EXPECT_EQ(ShowCursor(false), -2);
  EXPECT_EQ(ShowCursor(true), -1);
  EXPECT_FALSE(source_->CursorShown());
  EXPECT_EQ(ShowCursor(true), 0);
  EXPECT_TRUE(source_->CursorShown());

  EXPECT_TRUE(FillClientRect(window_, Rect{0, 0, 10, 20}, 0xFF000000));
  ASSERT_EQ(source_->Fills().size(), 1u);
  EXPECT_EQ(source_->Fills()[0].rect.bottom, 20);
  EXPECT_EQ(source_->Fills()[0].color, 0xFF000000u);
  EXPECT_FALSE(FillClientRect(nullptr, Rect{}, 0));
}

// The full-screen road: the mode changes with the popup style, the popup window covers the screen in
// it, and the window's own style and the restored desktop mode take it back to its place.
TEST_F(WindowClassTest, APopupWindowIsFullScreenInAChangedModeUntilTheModeOrItsStyleGoes) {
  // The first entry, 1024x768, serves as the desktop mode, which the checks after
  // RestoreDisplayMode rely on.
  source_->SetDisplayModes({DisplayMode{1024, 768, 32, 60}, DisplayMode{800, 600, 32, 85}, DisplayMode{640, 480, 16, 60}});
  ShowWindow(window_, SW_SHOWNORMAL);
  Run();
  EXPECT_EQ(GetWindowStyle(window_), WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  EXPECT_FALSE(ChangeDisplayMode(DisplayMode{1280, 1024, 32, 60})) << "no mode that large";
  DisplayMode changed;
  // A refused change leaves no changed mode behind.
  EXPECT_FALSE(GetChangedDisplayMode(changed));

  ASSERT_TRUE(ChangeDisplayMode(DisplayMode{800, 600, 32, 85}));
  ASSERT_TRUE(GetChangedDisplayMode(changed));
  EXPECT_EQ(changed.refreshRate, 85);
  EXPECT_FALSE(source_->IsFullscreen()) << "a framed window stays where it is";
  // The mode was only remembered so far; taking the popup style is what puts it into effect, with
  // the refresh rate asked for.
  ASSERT_TRUE(SetWindowStyle(window_, WS_POPUP | WS_VISIBLE | WS_SYSMENU));
  EXPECT_TRUE(source_->IsFullscreen());
  EXPECT_EQ(source_->LastMode().width, 800);
  EXPECT_EQ(source_->LastMode().refreshRate, 85);
  DisplayMode current;
  ASSERT_TRUE(GetCurrentDisplayMode(current));
  EXPECT_EQ(current.height, 600);
  Rect screen;
  ASSERT_TRUE(GetScreenRect(screen));
  EXPECT_EQ(screen.right, 800);
  EXPECT_TRUE(SetWindowPos(window_, screen, true));
  EXPECT_TRUE(source_->IsTopmost());
  // The new size arrives as an event, so the queue is pumped before the client area is read.
  Run();
  Rect client;
  GetClientRect(window_, client);
  EXPECT_EQ(client.right, 800) << "the client area is the mode's";

  // Another size while full screen changes the mode at once.
  ASSERT_TRUE(ChangeDisplayMode(DisplayMode{640, 480, 16, 0}));
  // A refresh rate of 0 is accepted, though this size is listed with 60.
  EXPECT_EQ(source_->LastMode().width, 640);

  // The frame's style alone ends full screen; the changed mode stays remembered until
  // RestoreDisplayMode.
  ASSERT_TRUE(SetWindowStyle(window_, WS_OVERLAPPEDWINDOW));
  EXPECT_FALSE(source_->IsFullscreen());
  EXPECT_TRUE(source_->IsBordered());
  ASSERT_TRUE(RestoreDisplayMode());
  ASSERT_TRUE(GetCurrentDisplayMode(current));
  EXPECT_EQ(current.width, 1024) << "the desktop mode";
  EXPECT_TRUE(SetWindowPos(window_, Rect{10, 20, 410, 320}, false));
  Run();
  GetClientRect(window_, client);
  // The rectangle gives edges, not a size, and they bound the client area: 410 - 10 = 400 wide.
  // The frame takes nothing from it, and GetWindowRect returns the same edges.
  EXPECT_EQ(client.right, 400);
  Rect placed;
  ASSERT_TRUE(GetWindowRect(window_, placed));
  EXPECT_EQ(placed.left, 10);
  EXPECT_EQ(placed.bottom, 320);
  EXPECT_FALSE(source_->IsTopmost());

  // A mode of the desktop's size needs no change: the popup window only covers the screen.
  ASSERT_TRUE(ChangeDisplayMode(DisplayMode{1000, 700, 32, 60}));
  // 1000x700 is not in the list, and the only listed mode that can hold it is 1024x768, the
  // desktop's own. The window loses its frame without going full screen.
  ASSERT_TRUE(SetWindowStyle(window_, WS_POPUP | WS_VISIBLE));
  EXPECT_FALSE(source_->IsFullscreen());
  EXPECT_FALSE(source_->IsBordered());
  ASSERT_TRUE(SetWindowStyle(window_, WS_OVERLAPPEDWINDOW));
  ASSERT_TRUE(RestoreDisplayMode());

  // Restoring the mode also takes a popup window out of full screen, without its frame.
  ASSERT_TRUE(ChangeDisplayMode(DisplayMode{800, 600, 0, 0}));
  ASSERT_TRUE(SetWindowStyle(window_, WS_POPUP));
  EXPECT_TRUE(source_->IsFullscreen());
  // Here the mode goes first while the style is still popup, the reverse of the order above, so
  // the window leaves full screen but gets no border back.
  ASSERT_TRUE(RestoreDisplayMode());
  EXPECT_FALSE(source_->IsFullscreen());
  EXPECT_FALSE(source_->IsBordered());
  EXPECT_FALSE(SetWindowStyle(nullptr, WS_POPUP));
  EXPECT_EQ(GetWindowStyle(nullptr), 0u);
}

TEST_F(WindowClassTest, ARecreatedWindowKeepsItsHandleQueueAndVisibility) {
  ShowWindow(window_, SW_SHOWNORMAL);
  Run();
  // The native id changes when the window is recreated while the handle stays, which is why both
  // are compared.
  const NativeWindowId before = source_->LastWindow();
  ASSERT_TRUE(PostMessage(window_, WM_USER, 7, 0));
  ASSERT_TRUE(RecreateWindow(window_));
  EXPECT_EQ(source_->Recreations(), 1);
  EXPECT_NE(source_->LastWindow(), before);
  // One open window means the old native window was closed and not left beside the new one.
  EXPECT_EQ(source_->OpenWindows(), 1u);
  EXPECT_TRUE(IsWindow(window_));
  EXPECT_NE(GetWindowStyle(window_) & WS_VISIBLE, 0u);
  const std::vector<std::uint32_t> ids = Run();
  // The message was posted before the native window was replaced, so the queue must be tied to the
  // handle and not to the native id.
  EXPECT_NE(std::find(ids.begin(), ids.end(), WM_USER), ids.end()) << "the queued message is still delivered";
  EXPECT_EQ(std::find(ids.begin(), ids.end(), WM_DESTROY), ids.end());
  EXPECT_EQ(std::find(ids.begin(), ids.end(), WM_CREATE), ids.end());
  // Events of the new native window reach the same handle.
  source_->Resize(300, 200);
  // The client size follows only once the resize event has been pumped.
  Run();
  Rect client;
  GetClientRect(window_, client);
  EXPECT_EQ(client.right, 300);
  EXPECT_FALSE(RecreateWindow(nullptr));
}

}  // namespace
