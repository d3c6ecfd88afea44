// Dialogs built from resources and run: creation from a dialog resource, typed controls taking the
// place of resource-made ones, modal and modeless runs driven by a test frame functor, placement and
// clamping, window timers, and the drawing order of the window tree read back from the null
// renderer's meshes.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/render/Texture.h"
#include "Foundation/common/Exception.h"
#include "Gui/Dialog.h"
#include "Gui/WindowManager.h"
#include "Platform/Window/Window.h"
#include "ResourceTestSupport.h"

namespace gui_test {
namespace {

using gui::Dialog;
using gui::Window;
using gui::WindowStyle;

// Runs a function per frame and counts the frames.
class TestFrame : public gui::FrameUpdateFunctor {
 public:
  void operator()() override {
    ++frames;
    if (onFrame) onFrame(frames);
  }
  int frames = 0;
  std::function<void(int)> onFrame;
};

// A dialog that writes its initialisation and idle turns, and may set a result when initialised.
class RunDialog : public Dialog {
 public:
  RunDialog(std::int32_t resourceId, Window* parent, Log& log) : Dialog(resourceId, parent), log_(log) {}
  void OnInitDialog() override {
    log_.push_back("Init");
    if (resultAtInit != 0) SetResult(resultAtInit);
    Dialog::OnInitDialog();
  }
  void OnIdle() override { log_.push_back("Idle"); }

  std::uint32_t resultAtInit = 0;

 private:
  Log& log_;
};

class DialogRunTest : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    Manager().SetFrameUpdate(&frame);
  }

  // Dialog 1 (every control) and dialog 2 (plain, placement by the style), in the manager.
  void LoadDialogs(std::uint32_t secondStyle = TopLevelVisible, const gui::Rect& secondRect = R(0, 0, 100, 50)) {
    gui::DialogResourcePtr second(new gui::DialogResource());
    second->id = 2;
    second->style = secondStyle;
    second->rectangle = secondRect;
    WriteFolder({{1, L"every"}, {2, L"plain"}}, {{L"every.xml", EveryControlDialog(1)}, {L"plain.xml", second}});
    ASSERT_EQ(gui::ResourceManager::Instance().Initialize(L"IDmap.xml", Folder()), 1);
  }

  TestFrame frame;
};

// ---- building from resources

TEST_F(DialogRunTest, ADialogBuildsItsWindowTextureAndOneControlPerResource) {
  LoadDialogs();
  Dialog dialog(1, nullptr);
  ASSERT_TRUE(dialog.Create(1));
  EXPECT_TRUE(dialog.IsCreated());
  EXPECT_EQ(dialog.GetRect(), R(10, 20, 210, 170));
  EXPECT_EQ(Window::GetTextureSize(dialog.GetTexture()), (gui::Size{64, 64}));
  EXPECT_FLOAT_EQ(dialog.GetTexCoords().u1, 32.0f / 64.0f + 1.0f / 128.0f);
  // The dialog resource's insets and font are not the dialog's.
  EXPECT_EQ(dialog.GetClientOffset(), R(0, 0, 0, 0));
  ASSERT_EQ(dialog.GetChildren().size(), 13u);
  for (std::int32_t i = 0; i < 13; ++i) {
    Window* control = dialog.FindChild(101 + i);
    ASSERT_NE(control, nullptr) << i;
    EXPECT_TRUE(control->IsAutoDelete());
    EXPECT_EQ(Window::GetTextureSize(control->GetTexture()), (gui::Size{32, 16}));
    EXPECT_EQ(control->GetParent(), &dialog);
  }
  Window* plain = dialog.FindChild(101);
  EXPECT_EQ(plain->GetToolTipId(), 77);
  EXPECT_EQ(plain->GetFontName(), L"Small");
  // A vertically resizable control starts as high as its caps.
  Window* label = dialog.FindChild(103);
  EXPECT_EQ(label->GetRect(), R(0, 100, 50, 116));
  EXPECT_EQ(label->GetClientOffset(), R(0, 8, 0, 8));

  // Built again, any number of times.
  ASSERT_TRUE(dialog.Create(1));
  EXPECT_EQ(dialog.GetChildren().size(), 13u);
  dialog.Destroy();
  EXPECT_FALSE(dialog.IsCreated());
  EXPECT_EQ(Manager().GetWindowTableSize(), 0u);
}

TEST_F(DialogRunTest, AnIdWithoutADialogResourceCreatesNothing) {
  LoadDialogs();
  Dialog dialog(7, nullptr);
  EXPECT_FALSE(dialog.Create(7));
  EXPECT_FALSE(dialog.Create(101));  // a control's id
  EXPECT_EQ(dialog.DoModal(), static_cast<std::uint32_t>(-1));
  EXPECT_EQ(frame.frames, 0);
  dialog.Show();
  EXPECT_FALSE(dialog.IsCreated());
  EXPECT_EQ(Manager().GetWindowTableSize(), 0u);
}

TEST_F(DialogRunTest, ATextureNameLeavingTheDataIsRefusedWithNothingLeftCreated) {
  gui::DialogResourcePtr resource = EveryControlDialog(1);
  resource->controls[4]->textureName = L"../../etc/passwd";
  Dialog dialog(1, nullptr);
  EXPECT_THROW(dialog.CreateFromResource(*resource), common::access_violation_error);
  EXPECT_FALSE(dialog.IsCreated());
  EXPECT_EQ(Manager().GetWindowTableSize(), 0u);
  resource->controls[4]->textureName = L"b.dds";
  poly::GetRootContext()->Mount(L"FS/", poly::PolyContext_Impl_CRT::Create(L""));
  resource->textureName = L"FS/etc/passwd";
  EXPECT_THROW(dialog.CreateFromResource(*resource), common::access_violation_error);
  EXPECT_EQ(Manager().GetWindowTableSize(), 0u);
}

TEST_F(DialogRunTest, ATextureThatDoesNotLoadStillBuildsTheDialog) {
  gui::DialogResourcePtr resource = EveryControlDialog(1);
  resource->textureName = L"missing.dds";
  Dialog dialog(1, nullptr);
  ASSERT_TRUE(dialog.CreateFromResource(*resource));
  EXPECT_EQ(Window::GetTextureSize(dialog.GetTexture()), (gui::Size{0, 0}));
  dialog.Destroy();
}

TEST_F(DialogRunTest, ATypedControlTakesTheResourceMadeControlsPlace) {
  LoadDialogs();
  Dialog dialog(1, nullptr);
  ASSERT_TRUE(dialog.Create(1));
  Window* made = dialog.FindChild(104);
  const std::uint32_t handle = made->GetHandle();
  bool madeDeleted = false;
  // The made control is a plain window; watch its deletion through a typed stand-in of the same kind.
  LogWindow typed(log, "typed");
  dialog.AttachControl(104, &typed);
  EXPECT_EQ(dialog.FindChild(104), &typed);
  EXPECT_EQ(Manager().FindWindow(handle), &typed);
  EXPECT_EQ(typed.GetHandle(), handle);
  EXPECT_EQ(typed.GetRect(), R(0, 20, 40, 30));
  EXPECT_EQ(typed.GetParent(), &dialog);
  EXPECT_EQ(dialog.GetChildren().size(), 13u);

  // Twice: the child already is the control.
  dialog.AttachControl(104, &typed);
  EXPECT_EQ(dialog.FindChild(104), &typed);
  // An id no child has: nothing happens, the control stays uncreated.
  LogWindow loose(log, "loose");
  dialog.AttachControl(999, &loose);
  EXPECT_EQ(loose.GetHandle(), 0u);
  EXPECT_EQ(dialog.GetChildren().size(), 13u);

  // A replaced auto-delete window goes at once.
  auto* watched = new LogWindow(log, "watched");
  watched->deleted = &madeDeleted;
  watched->Create(ChildVisible, R(0, 0, 5, 5), &dialog, 555);
  watched->SetAutoDelete(true);
  LogWindow second(log, "second");
  second.Assign(watched);
  dialog.ReplaceChild(555, &second);
  EXPECT_TRUE(madeDeleted);
  EXPECT_EQ(dialog.FindChild(555), &second);

  try {
    dialog.ReplaceChild(77, &loose);
    ADD_FAILURE() << "no error";
  } catch (const common::failure& error) {
    EXPECT_NE(error.message().find(L"Control not found (id = 77)\n"), std::wstring::npos);
  }
  dialog.Destroy();
}

// ---- runs

TEST_F(DialogRunTest, AModalRunRunsFramesUntilAResultAndTakesTheDialogDown) {
  LoadDialogs();
  Window owner;
  owner.Create(TopLevelVisible, R(0, 0, 300, 300), nullptr, 0);
  Window field;
  field.Create(ChildVisible, R(0, 0, 10, 10), &owner, 3);
  field.SetFocus();
  RunDialog dialog(2, &owner, log);
  frame.onFrame = [&](int frames) {
    EXPECT_TRUE(dialog.IsVisible());
    EXPECT_EQ(Manager().GetActiveWindow(), &dialog);
    EXPECT_NE(dialog.GetStyle() & WindowStyle::Modal, 0u);
    if (frames == 3) dialog.SetResult(42);
  };
  EXPECT_EQ(dialog.DoModal(), 42u);
  EXPECT_EQ(frame.frames, 3);
  EXPECT_EQ(log, (Log{"Init", "Idle", "Idle"}));
  EXPECT_FALSE(dialog.IsCreated());
  EXPECT_EQ(Manager().GetFocusWindow(), &field);
  EXPECT_EQ(Manager().GetActiveWindow(), &owner);

  // Again: DoModal builds it anew.
  log.clear();
  frame.frames = 0;
  frame.onFrame = [&](int) { dialog.OnCancel(); };
  EXPECT_EQ(dialog.DoModal(), gui::ResultCancel);
  EXPECT_EQ(frame.frames, 1);
  owner.Destroy();
}

TEST_F(DialogRunTest, AResultSetAtInitialisationEndsTheRunWithoutAFrame) {
  LoadDialogs();
  RunDialog dialog(2, nullptr, log);
  dialog.resultAtInit = gui::ResultOk;
  EXPECT_EQ(dialog.DoModal(), gui::ResultOk);
  EXPECT_EQ(frame.frames, 0);
}

// A dialog waiting for an answer must not keep the program from closing; the quit stays queued for
// the program's own loop.
TEST_F(DialogRunTest, AQuitPostedDuringTheRunEndsItWithCancel) {
  LoadDialogs();
  RunDialog dialog(2, nullptr, log);
  frame.onFrame = [](int frames) {
    if (frames == 2) platform::PostQuitMessage(5);
  };
  EXPECT_EQ(dialog.DoModal(), gui::ResultCancel);
  EXPECT_EQ(frame.frames, 2);
  EXPECT_EQ(log, (Log{"Init", "Idle"}));
  platform::Message message;
  ASSERT_TRUE(platform::PeekMessage(message, nullptr, 0, 0, platform::PM_REMOVE));
  EXPECT_EQ(message.id, platform::WM_QUIT);
  EXPECT_EQ(message.wParam, 5u);
}

// While a quit waits for the program's loop the program is closing: no dialog shows.
TEST_F(DialogRunTest, NoDialogShowsWhileTheProgramCloses) {
  LoadDialogs();
  platform::PostQuitMessage(0);
  EXPECT_TRUE(gui::WindowManager::IsClosing());
  RunDialog dialog(2, nullptr, log);
  EXPECT_EQ(dialog.DoModal(), gui::ResultCancel);
  EXPECT_FALSE(dialog.IsCreated());
  EXPECT_EQ(frame.frames, 0);
  EXPECT_TRUE(log.empty());
  platform::Message message;
  ASSERT_TRUE(platform::PeekMessage(message, nullptr, 0, 0, platform::PM_REMOVE));
  EXPECT_FALSE(gui::WindowManager::IsClosing());
}

TEST_F(DialogRunTest, WindowsRememberedByTheRunAndDestroyedMeanwhileAreLeftAlone) {
  LoadDialogs();
  auto* owner = new LogWindow(log, "owner");
  owner->Create(TopLevelVisible, R(0, 0, 300, 300), nullptr, 0);
  owner->SetAutoDelete(true);
  auto* field = new LogWindow(log, "field");
  field->Create(ChildVisible, R(0, 0, 10, 10), owner, 3);
  field->SetAutoDelete(true);
  field->SetFocus();
  Window other;
  other.Create(TopLevelVisible, R(0, 0, 50, 50), nullptr, 0);
  RunDialog dialog(2, &other, log);
  frame.onFrame = [&](int) {
    owner->Destroy();  // the focus window and the active window go; the objects are deleted
    dialog.SetResult(5);
  };
  EXPECT_EQ(dialog.DoModal(), 5u);
  EXPECT_EQ(Manager().GetFocusWindow(), nullptr);
  other.Destroy();
}

TEST_F(DialogRunTest, ADialogDestroyedDuringItsRunEndsTheLoop) {
  LoadDialogs();
  RunDialog dialog(2, nullptr, log);
  frame.onFrame = [&](int) { dialog.Destroy(); };
  EXPECT_EQ(dialog.DoModal(), 0u);
  EXPECT_EQ(frame.frames, 1);
}

// The modal loops under way are listed, the outermost first; a loop whose dialog is ended (it, or a
// window it belongs to) ends after the frame it is in, and a loop that has its answer keeps it.
TEST_F(DialogRunTest, ModalLoopsAreListedWhileTheyRunAndAnEndedOnesLoopEnds) {
  LoadDialogs();
  RunDialog outer(2, nullptr, log);
  auto* screen = new Window();
  screen->Create(TopLevelVisible, R(0, 0, 300, 300), nullptr, 0);
  RunDialog inner(2, screen, log);
  std::vector<std::vector<Dialog*>> seen;
  std::uint32_t innerResult = 0;
  frame.onFrame = [&](int frames) {
    seen.push_back(Manager().GetModalLoops());
    if (frames == 1) innerResult = inner.DoModal();
    if (frames == 2) {
      inner.SetResult(9);
      Manager().EndWindow(std::unique_ptr<Window>(screen));
    }
    if (frames == 3) outer.SetResult(7);
  };
  EXPECT_EQ(outer.DoModal(), 7u);
  EXPECT_EQ(innerResult, 9u) << "the answer came first";
  const std::vector<std::vector<Dialog*>> expected = {{&outer}, {&outer, &inner}, {&outer}};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(Manager().GetModalLoops().empty());

  // Once more, ended before its answer: Cancel.
  auto* again = new Window();
  again->Create(TopLevelVisible, R(0, 0, 300, 300), nullptr, 0);
  RunDialog owned(2, again, log);
  frame.frames = 0;
  frame.onFrame = [&](int frames) {
    if (frames == 2) Manager().EndWindow(std::unique_ptr<Window>(again));
  };
  EXPECT_EQ(owned.DoModal(), gui::ResultCancel);
  EXPECT_EQ(frame.frames, 2);
  Manager().RunSafePoint();
}

// A top-level window of a screen's own (no parent, the screen its owner), as the strategic map is.
class OwnedWindow : public Window {
 public:
  explicit OwnedWindow(Window* owner) { SetOwner(owner); }
};

// A screen ended from inside a call of its own (here: the modal loop of a dialog it owns, as a result
// screen runs inside the game screen's frame) is out of sight and input at once, and the screen, what
// it holds and the dialog still run until the safe point, the top of a frame with no modal loop: the
// calls that waited for it come right after it went.
TEST_F(DialogRunTest, AnEndedScreenLeavesSightAndInputAtOnceAndGoesOnlyAtTheSafePoint) {
  LoadDialogs();
  auto owned = std::make_unique<LogWindow>(log, "screen");
  LogWindow* screen = owned.get();
  bool deleted = false;
  screen->deleted = &deleted;
  screen->Create(TopLevelVisible, R(0, 0, 300, 300), nullptr, 0);
  auto* field = new LogWindow(log, "field");
  field->SetAutoDelete(true);
  field->Create(ChildVisible, R(0, 0, 10, 10), screen, 3);
  field->SetFocus();
  Window other;
  other.Create(TopLevelVisible, R(400, 0, 500, 100), nullptr, 0);
  RunDialog result(2, screen, log);
  std::vector<std::string> order;
  frame.onFrame = [&](int frames) {
    if (frames != 2) return;
    field->SetCapture();
    const int timer = screen->SetTimer(0.0f);
    Manager().EndWindow(std::move(owned));
    Manager().CallAtSafePoint([&] { order.push_back(deleted ? "after" : "before"); });
    // Out of sight and input at once: not listed, in no record, no message, focus or capture.
    EXPECT_FALSE(screen->IsVisible());
    EXPECT_TRUE(screen->IsEnded());
    EXPECT_TRUE(field->IsEnded());
    EXPECT_TRUE(result.IsEnded());
    for (const Window* listed : Manager().GetTopLevel()) EXPECT_TRUE(listed == &other) << "an ended window is listed";
    EXPECT_EQ(Manager().GetCaptureWindow(), nullptr);
    EXPECT_EQ(Manager().GetFocusWindow(), nullptr);
    EXPECT_NE(Manager().GetActiveWindow(), &result);
    field->SetFocus();
    field->SetCapture();
    screen->SetVisible(true);
    EXPECT_EQ(Manager().GetFocusWindow(), nullptr);
    EXPECT_EQ(Manager().GetCaptureWindow(), nullptr);
    log.clear();
    Manager().GetTimers().Fire();
    input::GameActions none;
    Manager().ProcessInput(none);
    Manager().RouteMessage(MouseMessage(gui::MsgLButtonDown, 5, 5));
    screen->KillTimer(timer);
    EXPECT_EQ(log, Log{}) << "an ended window got a message";
    // A window made under it later is not listed either, nor one it owns, and a dialog it owns runs no
    // more.
    Window late;
    late.Create(TopLevelVisible, R(0, 0, 10, 10), screen, 0);
    EXPECT_FALSE(Manager().IsTopLevelListed(&late));
    late.Destroy();
    OwnedWindow belonging(screen);
    belonging.Create(TopLevelVisible, R(0, 0, 10, 10), nullptr, 0);
    EXPECT_TRUE(belonging.IsEnded());
    EXPECT_FALSE(Manager().IsTopLevelListed(&belonging));
    belonging.Destroy();
    RunDialog another(2, screen, log);
    EXPECT_EQ(another.DoModal(), gui::ResultCancel);
    EXPECT_FALSE(another.IsCreated());
    // Not under the loop that runs.
    Manager().RunSafePoint();
    EXPECT_FALSE(deleted);
  };
  EXPECT_EQ(result.DoModal(), gui::ResultCancel);
  EXPECT_EQ(frame.frames, 2);
  EXPECT_FALSE(deleted) << "gone under the call that ran the loop";
  EXPECT_TRUE(order.empty());
  Manager().RunSafePoint();
  EXPECT_TRUE(deleted);
  EXPECT_EQ(order, std::vector<std::string>{"after"});
  EXPECT_FALSE(Manager().HasEndedWindows());
  other.Destroy();
}

// From its first frame a modal dialog has the mouse: a window behind it that held the capture (a drag
// under way as the dialog came) loses it, and the window under the resting cursor is found again, in
// the dialog, before the cursor moves.
TEST_F(DialogRunTest, AModalRunTakesTheMouseFromTheWindowBehindIt) {
  LoadDialogs();
  for (const bool dragging : {false, true}) {
    SCOPED_TRACE(dragging ? "a drag under way" : "the cursor resting");
    log.clear();
    LogWindow behind(log, "behind");
    behind.Create(TopLevelVisible, R(0, 0, 300, 300), nullptr, 0);
    Manager().RouteMessage(MouseMessage(gui::MsgMouseMove, 20, 20));
    ASSERT_EQ(Manager().GetMouseOverWindow(), &behind);
    if (dragging) behind.SetCapture();
    RunDialog dialog(2, nullptr, log);
    const Window* over = nullptr;
    const Window* capture = &behind;
    frame.onFrame = [&](int) {
      over = Manager().GetMouseOverWindow();
      capture = Manager().GetCaptureWindow();
      dialog.SetResult(gui::ResultOk);
    };
    dialog.DoModal();
    EXPECT_EQ(over, &dialog);
    EXPECT_EQ(capture, nullptr);
    EXPECT_EQ(std::count(log.begin(), log.end(), "behind.CaptureLost"), dragging ? 1 : 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "behind.Leave"), 1);
    behind.Destroy();
  }
}

// A dialog that gives the keyboard to a field it makes when initialised, as a screen with an edit box
// attaches it then and focuses it when activated.
class FieldDialog : public Dialog {
 public:
  explicit FieldDialog(std::int32_t resourceId) : Dialog(resourceId, nullptr) {}
  void OnInitDialog() override {
    Dialog::OnInitDialog();
    field.Create(ChildVisible, R(0, 0, 10, 10), this, 7);
  }
  void OnActivate() override {
    if (field.GetHandle() != 0) field.SetFocus();
  }
  Window field;
};

TEST_F(DialogRunTest, AShownDialogsFieldHasTheKeyboardWhetherItsResourceShowsItOrNot) {
  for (const std::uint32_t style : {TopLevelVisible, static_cast<std::uint32_t>(WindowStyle::Popup)}) {
    SCOPED_TRACE(style);
    LoadDialogs(style);
    FieldDialog modal(2);
    Window* focused = nullptr;
    frame.onFrame = [&](int) {
      focused = Manager().GetFocusWindow();
      modal.SetResult(gui::ResultOk);
    };
    EXPECT_EQ(modal.DoModal(), gui::ResultOk);
    EXPECT_EQ(focused, &modal.field) << "typed at once, without a click";
    frame.onFrame = nullptr;

    FieldDialog modeless(2);
    modeless.Show();
    EXPECT_EQ(Manager().GetFocusWindow(), &modeless.field);
    EXPECT_EQ(Manager().GetActiveWindow(), &modeless);
    modeless.Destroy();
  }
}

TEST_F(DialogRunTest, AModelessRunShowsTheDialogAndReturns) {
  LoadDialogs(TopLevelVisible | WindowStyle::Modal | WindowStyle::PlacementCenter);
  RunDialog dialog(2, nullptr, log);
  dialog.Show();
  EXPECT_TRUE(dialog.IsCreated());
  EXPECT_TRUE(dialog.IsVisible());
  EXPECT_EQ(dialog.GetStyle() & WindowStyle::Modal, 0u);
  EXPECT_EQ(Manager().GetActiveWindow(), &dialog);
  EXPECT_EQ(dialog.GetWindowRect(), R(462, 359, 562, 409));
  EXPECT_EQ(log, Log{"Init"});
  EXPECT_EQ(frame.frames, 0);
  dialog.Destroy();
}

TEST_F(DialogRunTest, PlacementAndClampingFollowTheStyle) {
  struct Case {
    const char* name;
    std::uint32_t placement;
    gui::Rect rect;
    gui::Point mouse;
    gui::Rect expected;
  };
  const Case cases[] = {
      {"client without owner", 0, R(5, 6, 105, 56), {}, R(5, 6, 105, 56)},
      {"centre", WindowStyle::PlacementCenter, R(0, 0, 101, 51), {}, R(461, 358, 562, 409)},
      {"centre, larger than the screen", WindowStyle::PlacementCenter, R(0, 0, 2000, 1000), {}, R(0, 0, 2000, 1000)},
      {"mouse", WindowStyle::PlacementCenterMouse, R(0, 0, 100, 50), {300, 200}, R(250, 175, 350, 225)},
      {"mouse near the right edge", WindowStyle::PlacementCenterMouse, R(0, 0, 100, 50), {1020, 760},
       R(924, 718, 1024, 768)},
      {"mouse near the top left", WindowStyle::PlacementCenterMouse, R(0, 0, 100, 50), {3, 3}, R(0, 0, 100, 50)},
      {"absolute", WindowStyle::PlacementAbsAlign, R(-5, 700, 95, 750), {}, R(0, 700, 100, 750)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Manager().RouteMessage(MouseMessage(gui::MsgMouseMove, c.mouse.x, c.mouse.y));
    Dialog dialog;
    dialog.Create(TopLevelVisible | c.placement, c.rect, nullptr, 0);
    dialog.AdjustPosition();
    EXPECT_EQ(dialog.GetWindowRect(), c.expected);
    dialog.Destroy();
  }
}

TEST_F(DialogRunTest, ClientPlacementStartsInTheOwnersClientArea) {
  Window owner;
  owner.Create(TopLevelVisible, R(100, 50, 400, 350), nullptr, 0);
  owner.SetClientOffset(R(4, 6, 0, 0));
  Dialog dialog(&owner);
  dialog.Create(TopLevelVisible, R(10, 10, 60, 40), &owner, 0);
  dialog.AdjustPosition();
  gui::Rect expected = R(10, 10, 60, 40);
  owner.ClientToScreen(expected);
  EXPECT_EQ(dialog.GetWindowRect(), expected);
  EXPECT_NE(expected, R(10, 10, 60, 40));
  dialog.Destroy();
  owner.Destroy();
}

// ---- timers

TEST_F(DialogRunTest, TimerIdsStartAtTwoAndFreedOnesComeBackFirst) {
  Window window;
  window.Create(TopLevelVisible, R(0, 0, 10, 10), nullptr, 0);
  const std::int32_t first = window.SetTimer(1.0f);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(window.SetTimer(1.0f), 3);
  window.KillTimer(first);
  EXPECT_EQ(window.GetTimerIds(), std::vector<std::int32_t>{3});
  EXPECT_EQ(window.SetTimer(1.0f), 2);
  EXPECT_EQ(window.SetTimer(1.0f), 4);
  // Another window's id is not this window's to kill.
  Window other;
  other.Create(TopLevelVisible, R(0, 0, 10, 10), nullptr, 0);
  other.KillTimer(3);
  EXPECT_EQ(Manager().GetTimers().GetTimers().count(3), 1u);
  window.Destroy();
  EXPECT_TRUE(Manager().GetTimers().GetTimers().empty());
  EXPECT_TRUE(window.GetTimerIds().empty());
  other.Destroy();
}

// A window never made part of the tree (a dialog's member control its resource lacks) can still set
// timers; when its object goes, they go too, with the messages they queued.
TEST_F(DialogRunTest, AWindowNeverDestroyedTakesItsTimersAlongWhenItGoes) {
  Window kept;
  kept.Create(TopLevelVisible, R(0, 0, 10, 10), nullptr, 0);
  const std::int32_t keptTimer = kept.SetTimer(0.0f);
  {
    Window detached;
    detached.SetTimer(0.0f);
    Manager().GetTimers().Fire();
    EXPECT_EQ(Manager().GetQueue().size(), 2u);
  }
  ASSERT_EQ(Manager().GetTimers().GetTimers().size(), 1u);
  EXPECT_EQ(Manager().GetTimers().GetTimers().begin()->first, keptTimer);
  ASSERT_EQ(Manager().GetQueue().size(), 1u);
  kept.Destroy();
  EXPECT_TRUE(Manager().GetQueue().empty());
}

TEST_F(DialogRunTest, DueTimersPostInIdOrderAtMostOncePerFrame) {
  auto& timers = Manager().GetTimers();
  timers.GetClock().SetManualStep(true);
  LogWindow a(log, "a");
  a.Create(TopLevelVisible, R(0, 0, 10, 10), nullptr, 0);
  LogWindow b(log, "b");
  b.Create(TopLevelVisible, R(0, 0, 10, 10), nullptr, 0);
  log.clear();
  const std::int32_t slow = b.SetTimer(1.0f);
  const std::int32_t everyFrame = a.SetTimer(0.0f);
  const auto posted = [&] {
    std::vector<std::pair<const Window*, std::int32_t>> out;
    for (const gui::Message& message : Manager().GetQueue()) {
      const auto* data = dynamic_cast<const gui::DefTimerData*>(message.data.get());
      EXPECT_EQ(message.id, gui::MsgTimer);
      out.emplace_back(data->window, data->timerId);
    }
    return out;
  };
  timers.Update(0.5f);
  EXPECT_EQ(posted(), (std::vector<std::pair<const Window*, std::int32_t>>{{&a, everyFrame}}));
  input::GameActions none;
  Manager().ProcessInput(none);
  EXPECT_EQ(log.back(), "a.Timer");
  // Three periods of the slow timer go by in one frame: it fires once, in id order.
  timers.Update(3.0f);
  EXPECT_EQ(posted(), (std::vector<std::pair<const Window*, std::int32_t>>{{&b, slow}, {&a, everyFrame}}));
  Manager().ProcessInput(none);
  timers.Update(0.5f);
  EXPECT_EQ(posted().size(), 1u);
  // A new interval counts from now.
  b.SetTimerInterval(slow, 0.25f);
  timers.Update(0.25f);
  EXPECT_EQ(posted().size(), 3u);
  // Queued timer messages of a destroyed window never reach it.
  b.Destroy();
  EXPECT_EQ(posted().size(), 2u);
  a.Destroy();
  EXPECT_TRUE(Manager().GetQueue().empty());
}

// ---- drawing order

class DrawOrderTest : public DialogRunTest {
 protected:
  void SetUp() override {
    DialogRunTest::SetUp();
    Manager().GetBufferPool().CreateEffects();
  }

  // The left edges of the colour rectangles drawn, in order, with their depths.
  std::vector<std::pair<float, float>> DrawnRects() {
    Renderer().draws.clear();
    Manager().Render();
    std::vector<std::pair<float, float>> out;
    for (const MaskRenderer::Draw& draw : Renderer().draws) {
      if (draw.Range.type != geometry::TriangleList || static_cast<const void*>(draw.Instance) != Manager().GetBufferPool().GetVertexColorInstance()) {
        continue;
      }
      const Drawn<gui::ColorVertex> drawn = ReadBack<gui::ColorVertex>(draw);
      for (std::size_t i = 0; i + 3 < drawn.vertices.size(); i += 4) {
        out.emplace_back(drawn.vertices[i].x, drawn.vertices[i].z);
      }
    }
    return out;
  }
};

TEST_F(DrawOrderTest, OpaqueWindowsGoFrontToBackAndTransparentOnesBackToFront) {
  // Top-level windows, created back to front; the left edges name them.
  const auto make = [](Window& window, int left, std::uint32_t style, Window* parent) {
    window.Create(style, R(left, 0, left + 5, 5), parent, 0);
  };
  Window backOpaque, backGlass, hidden, frontGlass, front, childA, childGlass, childB, grandChild;
  make(backOpaque, 10, TopLevelVisible, nullptr);
  make(backGlass, 20, TopLevelVisible | WindowStyle::Transparent, nullptr);
  make(hidden, 30, WindowStyle::Popup, nullptr);
  make(frontGlass, 40, TopLevelVisible | WindowStyle::Transparent, nullptr);
  make(front, 50, TopLevelVisible, nullptr);
  make(childA, 60, ChildVisible, &front);
  make(childGlass, 70, ChildVisible | WindowStyle::Transparent, &front);
  make(childB, 80, ChildVisible, &front);
  make(grandChild, 90, ChildVisible, &childB);

  const std::vector<std::pair<float, float>> drawn = DrawnRects();
  std::vector<float> order;
  for (const auto& rect : drawn) order.push_back(rect.first);
  // Children in screen coordinates: 50 + 60, 50 + 80 + 90, 50 + 80, 50, 50 + 70.
  EXPECT_EQ(order, (std::vector<float>{110, 220, 130, 50, 120, 10, 20, 40}));
  // z = depth x 0.1 / window count: smaller is nearer, all below 0.1.
  const float factor = 0.1f / static_cast<float>(Manager().GetWindowCount());
  for (const auto& [left, z] : drawn) {
    EXPECT_LT(z, 0.1f);
    EXPECT_GE(z, 0.0f);
  }
  EXPECT_FLOAT_EQ(drawn[3].second, static_cast<float>(front.GetDepth()) * factor);
  EXPECT_LT(drawn[3].second, drawn[5].second);  // the front window is nearer than the back one

  for (Window* window : {&front, &frontGlass, &hidden, &backGlass, &backOpaque}) window->Destroy();
}

TEST_F(DrawOrderTest, AVerticallyResizedBackgroundTilesItsMiddleBand) {
  // 8 pixel caps, a 48 pixel middle band, drawn 2.5 bands high.
  Dialog dialog;
  dialog.Create(TopLevelVisible | WindowStyle::VerticalResize, R(0, 0, 64, 8 + 120 + 8), nullptr, 0);
  dialog.SetTexture(MakeTexture(64, 64));
  dialog.SetClientOffset(R(0, 8, 0, 8));
  dialog.SetTexCoords(R(0, 0, 64, 64));
  ASSERT_EQ(dialog.GetInnerTextureSize().cy, 48);
  Renderer().draws.clear();
  Manager().Render();
  std::vector<gui::TextureVertex> vertices;
  for (const MaskRenderer::Draw& draw : Renderer().draws) {
    if (static_cast<const void*>(draw.Instance) == Manager().GetBufferPool().GetVertexColorInstance()) continue;
    const Drawn<gui::TextureVertex> drawn = ReadBack<gui::TextureVertex>(draw);
    vertices.insert(vertices.end(), drawn.vertices.begin(), drawn.vertices.end());
  }
  ASSERT_EQ(vertices.size(), 5u * 4u);
  const gui::TexCoords& uv = dialog.GetTexCoords();
  const gui::TexCoords& insets = dialog.GetClientInsets();
  const float bandTop = uv.v0 + insets.v0;
  const float bandBottom = uv.v1 - insets.v1;
  struct Quad {
    float top, bottom, v0, v1;
  };
  const Quad expected[] = {
      {0, 8, uv.v0, uv.v0 + insets.v0},                               // top cap
      {128, 136, uv.v1 - insets.v1, uv.v1},                           // bottom cap
      {8, 56, bandTop, bandBottom},                                   // two whole tiles
      {56, 104, bandTop, bandBottom},
      {104, 128, bandTop, bandTop + (bandBottom - bandTop) * 0.5f},  // half a tile, half the band
  };
  for (std::size_t q = 0; q < 5; ++q) {
    SCOPED_TRACE(q);
    EXPECT_EQ(vertices[q * 4].y, expected[q].top);
    EXPECT_EQ(vertices[q * 4 + 2].y, expected[q].bottom);
    EXPECT_FLOAT_EQ(vertices[q * 4].v, expected[q].v0);
    EXPECT_FLOAT_EQ(vertices[q * 4 + 2].v, expected[q].v1);
    EXPECT_FLOAT_EQ(vertices[q * 4].u, uv.u0);
    EXPECT_FLOAT_EQ(vertices[q * 4 + 2].u, uv.u1);
  }
  dialog.Destroy();
}

TEST_F(DrawOrderTest, PlainAndUnflaggedBackgroundsAreOneQuadAndSelfDrawnOnesNothing) {
  const std::uint32_t styles[] = {0, WindowStyle::NoResize, WindowStyle::HorizontalResize, WindowStyle::FullResize};
  const std::size_t quads[] = {1, 1, 0, 0};
  for (std::size_t i = 0; i < 4; ++i) {
    Dialog dialog;
    dialog.Create(TopLevelVisible | styles[i], R(0, 0, 64, 64), nullptr, 0);
    dialog.SetTexture(MakeTexture(64, 64));
    dialog.SetTexCoords(R(0, 0, 64, 64));
    Renderer().draws.clear();
    Manager().Render();
    std::size_t vertices = 0;
    for (const MaskRenderer::Draw& draw : Renderer().draws) vertices += static_cast<std::size_t>(draw.Range.vertexCount);
    EXPECT_EQ(vertices, quads[i] * 4) << i;
    dialog.Destroy();
  }
}

}  // namespace
}  // namespace gui_test
