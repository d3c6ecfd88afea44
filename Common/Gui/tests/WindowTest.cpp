// Windows: creation, the tree, destruction, visibility, focus, capture, geometry and depth numbering.
#include <gmock/gmock.h>

#include "GuiTestSupport.h"

namespace gui_test {
namespace {

using gui::Window;
using gui::WindowStyle;
using testing::ElementsAre;
using testing::IsEmpty;

using WindowTest = GuiTest;

// Handles are given out in creation order starting at 1, which is why the two windows can be
// checked against fixed numbers. The log is shared by the LogWindows of a test, so one comparison
// at the end proves the order across windows as well as within each one.
TEST_F(WindowTest, CreateRegistersLinksPlacesAndShows) {
  LogWindow top(log, "top");
  LogWindow child(log, "child");
  top.SetClientOffset(R(5, 6, 0, 0));
  ASSERT_TRUE(top.Create(TopLevelVisible, R(100, 50, 400, 350), nullptr, 0));
  // A Child window created with TopMost loses it; a top-level one keeps it.
  ASSERT_TRUE(child.Create(ChildVisible | WindowStyle::TopMost, R(10, 20, 60, 40), &top, 12));

  EXPECT_EQ(top.GetHandle(), 1u);
  EXPECT_EQ(child.GetHandle(), 2u);
  EXPECT_EQ(Manager().FindWindow(2), &child);
  EXPECT_EQ(child.GetControlId(), 12);
  EXPECT_EQ(child.GetStyle() & WindowStyle::TopMost, 0u);
  EXPECT_THAT(top.GetChildren(), ElementsAre(&child));
  EXPECT_EQ(child.GetParent(), &top);
  EXPECT_THAT(Manager().GetTopLevel(), ElementsAre(&top));
  // A child's rectangle is relative to its parent's client area, so the parent's client offset
  // counts too. Left is 100 + 5 + 10 = 115 and top is 50 + 6 + 20 = 76; the child's 50 by 20 size
  // is kept, giving 165 and 96.
  EXPECT_EQ(child.GetWindowRect(), R(115, 76, 165, 96));
  EXPECT_TRUE(child.IsVisible());
  // Showing the top-level window activated it; showing the child changed nothing more.
  EXPECT_EQ(Manager().GetActiveWindow(), &top);
  EXPECT_THAT(log, ElementsAre("top.Create", "top.Show", "top.Activate", "child.Create", "child.Show"));
}

// Creation can stop at two points with different results. A refusal makes Create return false
// before OnCreate is logged, while a failure inside OnCreate still returns true, so a caller can't
// take true as proof that the window is registered.
TEST_F(WindowTest, RefusedOrFailedCreationLeavesNothingRegistered) {
  LogWindow refused(log, "refused");
  refused.refuseCreate = true;
  EXPECT_FALSE(refused.Create(TopLevelVisible, R(0, 0, 10, 10), nullptr, 0));
  // Handle 0 stands for a window that isn't registered; the handles given out start at 1.
  EXPECT_EQ(refused.GetHandle(), 0u);

  LogWindow failed(log, "failed");
  failed.failOnCreate = true;
  // OnCreate refusing still counts as created, but the manager forgets the window again.
  EXPECT_TRUE(failed.Create(TopLevelVisible, R(0, 0, 10, 10), nullptr, 0));
  // The visible style is not acted on after OnCreate has failed. The log below confirms it: there
  // is no Show or Activate entry, and nothing at all from the refused window.
  EXPECT_FALSE(failed.IsVisible());
  EXPECT_EQ(Manager().GetWindowTableSize(), 0u);
  EXPECT_THAT(Manager().GetTopLevel(), IsEmpty());
  EXPECT_EQ(Manager().GetActiveWindow(), nullptr);
  EXPECT_THAT(log, ElementsAre("failed.Create"));
}

// GetOwner climbs the parents until it reaches a top-level window. A dialog starts that climb at
// the window passed to its constructor, so the answer is right even though none of these dialogs
// is created here.
TEST_F(WindowTest, OwnerIsTheTopLevelWindowAboveOrTheDialogsParent) {
  LogWindow top(log, "top");
  LogWindow child(log, "child");
  LogWindow grandchild(log, "grandchild");
  ASSERT_TRUE(top.Create(TopLevelVisible, R(0, 0, 100, 100), nullptr, 0));
  ASSERT_TRUE(child.Create(ChildVisible, R(0, 0, 50, 50), &top, 1));
  ASSERT_TRUE(grandchild.Create(ChildVisible, R(0, 0, 10, 10), &child, 2));
  LogWindow loose(log, "loose");

  gui::Dialog ownedByTop(&top);
  gui::Dialog ownedByChild(&child);
  gui::Dialog unowned;

  EXPECT_EQ(top.GetOwner(), &top);
  EXPECT_EQ(child.GetOwner(), &top);
  EXPECT_EQ(grandchild.GetOwner(), &top);
  // A window that was never created has no parent to climb to, so it is its own owner.
  EXPECT_EQ(loose.GetOwner(), &loose);
  EXPECT_EQ(ownedByTop.GetOwner(), &top);
  EXPECT_EQ(ownedByChild.GetOwner(), &top);
  // The constructor argument is kept as given next to the resolved owner: for this dialog one is
  // child and the other is top.
  EXPECT_EQ(ownedByChild.GetOwnerAtConstruction(), &child);
  EXPECT_EQ(unowned.GetOwner(), &unowned);
  EXPECT_EQ(ownedByTop.GetKeyMask(), gui::KeyMask::Dialog);
  // Pins the number behind the named constant, so a changed mask value fails here even if the name
  // still matches.
  EXPECT_EQ(ownedByTop.GetKeyMask(), 11u);
}

// The tree is taken down depth first, with siblings in creation order. The grandchild is on the
// heap because auto-delete makes the window delete itself when destroyed; the other windows live
// on the stack and must not have that flag.
TEST_F(WindowTest, DestroyTakesDownGrandchildrenFirstAndDeletesAutoDeleteWindows) {
  LogWindow top(log, "top");
  LogWindow child(log, "child");
  LogWindow second(log, "second");
  auto* grandchild = new LogWindow(log, "grandchild");
  // The flag lives outside the window so that it can still be read once the window is gone.
  bool deleted = false;
  grandchild->deleted = &deleted;
  grandchild->SetAutoDelete(true);
  ASSERT_TRUE(top.Create(TopLevelVisible, R(0, 0, 100, 100), nullptr, 0));
  ASSERT_TRUE(child.Create(ChildVisible, R(0, 0, 50, 50), &top, 1));
  ASSERT_TRUE(second.Create(ChildVisible, R(50, 0, 100, 50), &top, 2));
  ASSERT_TRUE(grandchild->Create(ChildVisible, R(0, 0, 10, 10), &child, 3));
  log.clear();

  top.Destroy();

  // Each window gets Destroy before Hide, and a parent hears nothing until its whole subtree is
  // done. A handler in a parent can therefore not count on its children still being there.
  EXPECT_THAT(log, ElementsAre("grandchild.Destroy", "grandchild.Hide", "child.Destroy", "child.Hide",
                               "second.Destroy", "second.Hide", "top.Destroy", "top.Hide"));
  EXPECT_TRUE(deleted);
  EXPECT_THAT(top.GetChildren(), IsEmpty());
  // The stack-allocated child outlives its destruction, so its link to the parent has to be cut as
  // well as the parent's list emptied.
  EXPECT_EQ(child.GetParent(), nullptr);
  EXPECT_EQ(Manager().GetWindowTableSize(), 0u);
  EXPECT_THAT(Manager().GetTopLevel(), IsEmpty());
  EXPECT_EQ(Manager().GetActiveWindow(), nullptr);
  // The base OnDestroy drops the texture.
  EXPECT_FALSE(top.GetTexture());
}

// Messages refer to their window through the data object, and handles are reused. If the queue
// were left as it was, a message for the destroyed window could reach freed memory or a newcomer
// with the same number.
TEST_F(WindowTest, DestroyDropsQueuedMessagesNamingTheWindowEvenWhenItsHandleIsReused) {
  LogWindow keeper(log, "keeper");
  auto* doomed = new LogWindow(log, "doomed");
  doomed->SetAutoDelete(true);
  ASSERT_TRUE(keeper.Create(TopLevelVisible, R(0, 0, 10, 10), nullptr, 0));
  ASSERT_TRUE(doomed->Create(TopLevelVisible, R(0, 0, 10, 10), nullptr, 0));
  // Read now, because the window deletes itself in Destroy and can't be asked afterwards.
  const std::uint32_t doomedHandle = doomed->GetHandle();
  Manager().PostMessage(gui::MsgTimer, 0, 0, new gui::DefTimerData(doomed, 2));
  Manager().PostMessage(gui::MsgTimer, 0, 0, new gui::DefTimerData(&keeper, 3));
  Manager().PostMessage(gui::MsgContextMenu, 0, 0, new gui::DefContextMenuData(1, 1, doomed));
  Manager().PostMessage(gui::MsgTimer, 0, 0, new gui::DefTimerData(doomed, 4));

  doomed->Destroy();
  // Three of the four messages name the doomed window, two timers and one context menu, so just
  // the keeper's timer is left. The entry between them shows that removal picks by window and
  // doesn't cut off the rest of the queue.
  ASSERT_EQ(Manager().GetQueue().size(), 1u);
  // A new window takes the freed handle before the queue is routed.
  LogWindow successor(log, "successor");
  ASSERT_TRUE(successor.Create(TopLevelVisible, R(0, 0, 10, 10), nullptr, 0));
  EXPECT_EQ(successor.GetHandle(), doomedHandle);
  log.clear();

  input::GameActions none;
  Manager().ProcessInput(none);
  // The empty action list gives both windows a count of 0, the newer window first. A
  // successor.Timer entry would mean that an old message had followed the reused handle.
  EXPECT_THAT(log, ElementsAre("successor.ProcessInput 0", "keeper.ProcessInput 0", "keeper.Timer"));
}

// Hiding a visible window clears these records, but this one is hidden from the start, so Destroy
// has to clear them itself. The window also deletes itself, and any record left behind would point
// at freed memory.
TEST_F(WindowTest, DestroyClearsTheRecordsOfAWindowThatWasNeverShown) {
  LogWindow top(log, "top");
  auto* hidden = new LogWindow(log, "hidden");
  hidden->SetAutoDelete(true);
  ASSERT_TRUE(top.Create(TopLevelVisible, R(0, 0, 100, 100), nullptr, 0));
  ASSERT_TRUE(hidden->Create(WindowStyle::Child, R(0, 0, 10, 10), &top, 1));
  // Neither focus nor capture requires a visible window. Taking the focus also makes this window
  // the active child of top, which is the last record checked below.
  hidden->SetFocus();
  hidden->SetCapture();
  Manager().SetMouseOverWindow(hidden);
  Manager().SetToolTipWindow(hidden);
  ASSERT_EQ(Manager().GetFocusWindow(), hidden);

  hidden->Destroy();

  EXPECT_EQ(Manager().GetFocusWindow(), nullptr);
  EXPECT_EQ(Manager().GetCaptureWindow(), nullptr);
  EXPECT_EQ(Manager().GetMouseOverWindow(), nullptr);
  EXPECT_EQ(Manager().GetToolTipWindow(), nullptr);
  EXPECT_EQ(top.GetActiveChild(), nullptr);
}

// All three records point at the same child, so hiding it has to release each one and tell the
// window about it.
TEST_F(WindowTest, HidingClearsFocusMouseOverAndCaptureWithTheirNotifications) {
  LogWindow top(log, "top");
  LogWindow child(log, "child");
  LogWindow sibling(log, "sibling");
  ASSERT_TRUE(top.Create(TopLevelVisible, R(100, 100, 200, 200), nullptr, 0));
  ASSERT_TRUE(child.Create(ChildVisible, R(0, 0, 50, 50), &top, 1));
  ASSERT_TRUE(sibling.Create(ChildVisible, R(50, 0, 100, 50), &top, 2));
  child.SetFocus();
  Manager().SetMouseOverWindow(&child);
  child.SetCapture();

  // Hiding a sibling leaves the active child alone.
  sibling.SetVisible(false);
  EXPECT_EQ(top.GetActiveChild(), &child);

  log.clear();
  child.SetVisible(false);
  // Hide comes first and the losses follow in the order focus, mouse-over, capture. Handlers for
  // the losses therefore run after the window has been told it is hidden.
  EXPECT_THAT(log, ElementsAre("child.Hide", "child.KillFocus", "child.Leave", "child.CaptureLost"));
  EXPECT_EQ(Manager().GetFocusWindow(), nullptr);
  EXPECT_EQ(Manager().GetMouseOverWindow(), nullptr);
  EXPECT_EQ(Manager().GetCaptureWindow(), nullptr);
  EXPECT_EQ(top.GetActiveChild(), nullptr);

  // Already hidden: nothing happens.
  log.clear();
  child.ShowWindow(0);
  EXPECT_THAT(log, IsEmpty());
}

// The child is shown inside a popup that is still hidden, which must not pull that popup forward.
// Activation waits until the popup itself is shown.
TEST_F(WindowTest, ShowingActivatesTopLevelWindowsOnly) {
  LogWindow first(log, "first");
  LogWindow second(log, "second");
  LogWindow child(log, "child");
  ASSERT_TRUE(first.Create(TopLevelVisible, R(0, 0, 10, 10), nullptr, 0));
  ASSERT_TRUE(second.Create(WindowStyle::Popup, R(0, 0, 10, 10), nullptr, 0));
  ASSERT_TRUE(child.Create(WindowStyle::Child, R(0, 0, 5, 5), &second, 1));
  // A new top-level window goes to the front of the list even when it is hidden. Being first in
  // the list is thus not the same as being active: first is still the active window here.
  EXPECT_THAT(Manager().GetTopLevel(), ElementsAre(&second, &first));
  log.clear();

  child.ShowWindow(2);
  EXPECT_EQ(Manager().GetActiveWindow(), &first);
  second.ShowWindow(2);
  EXPECT_EQ(Manager().GetActiveWindow(), &second);
  EXPECT_THAT(log, ElementsAre("child.Show", "second.Show", "first.Deactivate", "second.Activate"));
}

// The focus record names one window, while each parent remembers its own active child. IsActive
// depends on the whole chain, from the active top-level window down to the window asked.
TEST_F(WindowTest, FocusMovesAlongTheActiveChain) {
  LogWindow top(log, "top");
  LogWindow panel(log, "panel");
  LogWindow edit(log, "edit");
  LogWindow button(log, "button");
  LogWindow other(log, "other");
  ASSERT_TRUE(other.Create(TopLevelVisible, R(0, 0, 10, 10), nullptr, 0));
  ASSERT_TRUE(top.Create(WindowStyle::Popup, R(0, 0, 100, 100), nullptr, 0));
  ASSERT_TRUE(panel.Create(ChildVisible, R(0, 0, 50, 50), &top, 1));
  ASSERT_TRUE(edit.Create(ChildVisible, R(0, 0, 10, 10), &panel, 2));
  ASSERT_TRUE(button.Create(ChildVisible, R(60, 0, 70, 10), &top, 3));
  log.clear();

  // A Child window takes the focus and makes its chain active up to its top-level window.
  edit.SetFocus();
  // The new focus window is notified before the top-level windows change over, and the old one is
  // deactivated before the new one is activated. Top becomes active although it was created
  // without being shown.
  EXPECT_THAT(log, ElementsAre("edit.SetFocus", "other.Deactivate", "top.Activate"));
  EXPECT_EQ(Manager().GetFocusWindow(), &edit);
  EXPECT_EQ(panel.GetActiveChild(), &edit);
  EXPECT_EQ(top.GetActiveChild(), &panel);
  EXPECT_TRUE(edit.IsActive());
  EXPECT_FALSE(button.IsActive());

  log.clear();
  button.SetFocus();
  // Within one top-level window no activation is logged. The gaining window hears SetFocus before
  // the losing one hears KillFocus, so for a moment both have been told they hold the focus.
  EXPECT_THAT(log, ElementsAre("button.SetFocus", "edit.KillFocus"));
  EXPECT_EQ(top.GetActiveChild(), &button);
  EXPECT_TRUE(button.IsActive());
  EXPECT_FALSE(edit.IsActive());

  // Focus on the window itself already focused does nothing.
  log.clear();
  button.SetFocus();
  EXPECT_THAT(log, IsEmpty());

  // A top-level window taking the focus clears the focus record: the old window was told it lost
  // the focus, and takes it again (with its notification) when asked.
  top.SetFocus();
  EXPECT_THAT(log, ElementsAre("button.KillFocus"));
  EXPECT_EQ(Manager().GetFocusWindow(), nullptr);
  log.clear();
  button.SetFocus();
  EXPECT_THAT(log, ElementsAre("button.SetFocus"));

  log.clear();
  other.SetFocus();
  // For a top-level window the order is the other way round from a child's: activation changes
  // over first, and the focus loss is reported last. The button stops being active because its
  // top-level window is no longer the active one.
  EXPECT_THAT(log, ElementsAre("top.Deactivate", "other.Activate", "button.KillFocus"));
  EXPECT_FALSE(button.IsActive());
}

// The dialog has the owner as its parent but remains a top-level window, so a click must reorder
// the top-level list and leave the owner's active child alone.
TEST_F(WindowTest, ATopLevelWindowTakingTheFocusStaysInFrontOfItsOwner) {
  LogWindow owner(log, "owner");
  gui::Dialog dialog(&owner);
  ASSERT_TRUE(owner.Create(TopLevelVisible, R(0, 0, 100, 100), nullptr, 0));
  ASSERT_TRUE(dialog.Create(TopLevelVisible, R(10, 10, 50, 50), &owner, 0));
  // Puts the owner in front first; without this the dialog would already be active from being
  // shown, and the click would prove nothing.
  owner.SetFocus();
  ASSERT_EQ(Manager().GetActiveWindow(), &owner);

  // What a click on the dialog does.
  dialog.SendMessage(MouseMessage(gui::MsgLButtonDown, 20, 20));
  EXPECT_EQ(Manager().GetActiveWindow(), &dialog);
  EXPECT_THAT(Manager().GetTopLevel(), ElementsAre(&dialog, &owner));
  EXPECT_EQ(owner.GetActiveChild(), nullptr);
  // Smaller depth numbers are nearer the viewer.
  EXPECT_LT(dialog.GetDepth(), owner.GetDepth());
}

// The pointer rests at (60, 10), inside b, but a holds the capture when the move arrives. That
// sets up a mouse-over window which differs from the one under the pointer.
TEST_F(WindowTest, CaptureMovesBetweenWindowsAndReleaseFindsTheMouseOverWindowAgain) {
  LogWindow top(log, "top");
  LogWindow a(log, "a");
  LogWindow b(log, "b");
  ASSERT_TRUE(top.Create(TopLevelVisible, R(0, 0, 100, 100), nullptr, 0));
  ASSERT_TRUE(a.Create(ChildVisible, R(0, 0, 50, 50), &top, 1));
  ASSERT_TRUE(b.Create(ChildVisible, R(50, 0, 100, 50), &top, 2));
  input::GameActions move{MoveAction(60, 10)};
  a.SetCapture();
  Manager().ProcessInput(move);
  log.clear();

  b.SetCapture();
  EXPECT_THAT(log, ElementsAre("a.CaptureLost"));
  EXPECT_EQ(Manager().GetMouseOverWindow(), nullptr);
  log.clear();
  Window::ReleaseCapture();
  // No new input arrives between the two calls, so the release has to look up the window under the
  // last known position, (60, 10). The loss of capture is reported before the entry.
  EXPECT_THAT(log, ElementsAre("b.CaptureLost", "b.Enter"));
  EXPECT_EQ(Manager().GetCaptureWindow(), nullptr);
  EXPECT_EQ(Manager().GetMouseOverWindow(), &b);
}

// Each level adds its own position and the client offset of its parent. For the grandchild, left
// is 100 + 5 + 10 + 2 + 1 = 118 and top is 50 + 6 + 20 + 3 + 1 = 80.
TEST_F(WindowTest, ClientCoordinatesGoThroughEveryChildLevel) {
  LogWindow top(log, "top");
  LogWindow child(log, "child");
  LogWindow grandchild(log, "grandchild");
  top.SetClientOffset(R(5, 6, 0, 0));
  child.SetClientOffset(R(2, 3, 0, 0));
  ASSERT_TRUE(top.Create(TopLevelVisible, R(100, 50, 500, 450), nullptr, 0));
  ASSERT_TRUE(child.Create(ChildVisible, R(10, 20, 110, 70), &top, 1));
  ASSERT_TRUE(grandchild.Create(ChildVisible, R(1, 1, 11, 11), &child, 2));

  EXPECT_EQ(grandchild.GetWindowRect(), R(118, 80, 128, 90));
  gui::Point point{0, 0};
  grandchild.ClientToScreen(point);
  EXPECT_EQ(point, (gui::Point{118, 80}));
  grandchild.ScreenToClient(point);
  EXPECT_EQ(point, (gui::Point{0, 0}));
  // The child's client origin includes its own offset: 100 + 5 + 10 + 2 = 117 and 50 + 6 + 20 + 3
  // = 79. Converting back must give exactly the starting rectangle.
  EXPECT_EQ(child.ClientRectToScreen(R(0, 0, 4, 4)), R(117, 79, 121, 83));
  gui::Rect back = R(117, 79, 121, 83);
  child.ScreenToClient(back);
  EXPECT_EQ(back, R(0, 0, 4, 4));

  // Moving the top-level window moves the whole tree.
  top.SetPosition(0, 0, 0, 0);
  EXPECT_EQ(top.GetWindowRect(), R(0, 0, 400, 400));
  // The move is by -100 and -50, and the grandchild follows: 118 - 100 = 18 and 80 - 50 = 30.
  EXPECT_EQ(grandchild.GetWindowRect(), R(18, 30, 28, 40));

  // A new parent keeps the window where it is on the screen.
  LogWindow other(log, "other");
  ASSERT_TRUE(other.Create(TopLevelVisible, R(10, 10, 300, 300), nullptr, 0));
  grandchild.SetParent(&other, 9);
  // The screen position (18, 30) is kept, so the stored position is recomputed against the new
  // parent at (10, 10), which has no client offset: 18 - 10 = 8 and 30 - 10 = 20.
  EXPECT_EQ(grandchild.GetRect(), R(8, 20, 18, 30));
  EXPECT_EQ(grandchild.GetControlId(), 9);
  EXPECT_THAT(child.GetChildren(), IsEmpty());
  EXPECT_THAT(other.GetChildren(), ElementsAre(&grandchild));
  EXPECT_EQ(grandchild.GetOwner(), &other);
}

// The window starts at (10, 10) with a size of 100 by 100 and is asked to go to (30, 40) with 50
// by 20. KeepSize alone gives a right edge of 30 + 100 = 130; KeepPosition alone gives 10 + 50 =
// 60.
TEST_F(WindowTest, SetWindowPosKeepsWhatItsFlagsSay) {
  struct Case {
    std::uint32_t flags;
    gui::Rect expected;
  };
  const Case cases[] = {
      {0, R(30, 40, 80, 60)},
      {gui::WindowPos::KeepSize, R(30, 40, 130, 140)},
      {gui::WindowPos::KeepPosition, R(10, 10, 60, 30)},
      {gui::WindowPos::KeepSize | gui::WindowPos::KeepPosition, R(10, 10, 110, 110)},
  };
  for (const Case& c : cases) {
    LogWindow window(log, "window");
    ASSERT_TRUE(window.Create(TopLevelVisible, R(10, 10, 110, 110), nullptr, 0));
    window.SetWindowPos(0, 30, 40, 50, 20, c.flags);
    EXPECT_EQ(window.GetRect(), c.expected) << "flags " << c.flags;
    EXPECT_EQ(window.GetWindowRect(), c.expected) << "flags " << c.flags;
    window.Destroy();
  }
}

// Numbers are given out from the front, counting up, with one counter running across all top-level
// windows. Front was created last and so comes before back.
TEST_F(WindowTest, DepthNumbersTheActiveChildFirstAndParentsAfterTheirChildren) {
  LogWindow front(log, "front");
  LogWindow a(log, "a");
  LogWindow b(log, "b");
  LogWindow b1(log, "b1");
  LogWindow c(log, "c");
  LogWindow back(log, "back");
  ASSERT_TRUE(back.Create(TopLevelVisible, R(0, 0, 10, 10), nullptr, 0));
  ASSERT_TRUE(front.Create(TopLevelVisible, R(0, 0, 100, 100), nullptr, 0));
  ASSERT_TRUE(a.Create(ChildVisible, R(0, 0, 10, 10), &front, 1));
  ASSERT_TRUE(b.Create(ChildVisible, R(0, 0, 10, 10), &front, 2));
  ASSERT_TRUE(b1.Create(ChildVisible, R(0, 0, 10, 10), &b, 3));
  ASSERT_TRUE(c.Create(ChildVisible, R(0, 0, 10, 10), &front, 4));
  // Makes b the active child of front. Its subtree is then numbered ahead of a, although a was
  // created earlier; the inactive a and c follow in creation order.
  b.SetFocus();
  Manager().UpdateDepths();

  EXPECT_EQ(b1.GetDepth(), 0);
  EXPECT_EQ(b.GetDepth(), 1);
  EXPECT_EQ(a.GetDepth(), 2);
  EXPECT_EQ(c.GetDepth(), 3);
  EXPECT_EQ(front.GetDepth(), 4);
  EXPECT_EQ(back.GetDepth(), 5);
  // The count equals the last depth plus one, as every window in the tree takes one number.
  EXPECT_EQ(Manager().GetWindowCount(), 6);
}

// One press, with no mouse move before it, has to find the window under the pointer, enter it,
// deliver the button, give it the focus and then ask for the context menu.
TEST_F(WindowTest, ButtonDownTakesFocusAndRightButtonSendsContextMenu) {
  LogWindow top(log, "top");
  LogWindow child(log, "child");
  ASSERT_TRUE(top.Create(TopLevelVisible, R(0, 0, 100, 100), nullptr, 0));
  ASSERT_TRUE(child.Create(ChildVisible, R(10, 10, 50, 50), &top, 1));
  log.clear();

  input::GameActions actions{KeyAction(input::ActionKeyPressed, input::KeyMouseButton0 + 1, 20, 30)};
  Manager().ProcessInput(actions);
  // The context menu gets the screen position of the press. Relative to the child at (10, 10) it
  // would have been 10,20.
  EXPECT_THAT(log, ElementsAre("top.ProcessInput 1", "child.Enter", "child.RButtonDown", "child.SetFocus",
                               "child.ContextMenu 20,30"));
  EXPECT_EQ(Manager().GetFocusWindow(), &child);
}

// Detaching moves the window from its parent's child list to the front of the top-level list, and
// the style bits have to change with it.
TEST_F(WindowTest, DetachToPopupTurnsAChildIntoATopLevelWindow) {
  LogWindow top(log, "top");
  LogWindow list(log, "list");
  ASSERT_TRUE(top.Create(TopLevelVisible, R(0, 0, 100, 100), nullptr, 0));
  ASSERT_TRUE(list.Create(ChildVisible, R(0, 0, 10, 10), &top, ApplyControl));
  list.DetachToPopup();

  // Masking with both bits checks in one comparison that Child is gone and Popup is set.
  EXPECT_EQ(list.GetStyle() & (WindowStyle::Child | WindowStyle::Popup),
            static_cast<std::uint32_t>(WindowStyle::Popup));
  EXPECT_THAT(top.GetChildren(), IsEmpty());
  EXPECT_THAT(Manager().GetTopLevel(), ElementsAre(&list, &top));
  // Its notifications still reach the window it came from.
  log.clear();
  list.NotifyParent(ApplyCode);
  EXPECT_THAT(log, ElementsAre("top.Apply 5"));
}

// A typed window takes the place of a plain one that already exists. Assign copies the state and
// takes the children, and ReplaceWindow makes the manager's table lead to the new object under the
// same handle.
TEST_F(WindowTest, AssignTakesOverPlaceLooksAndChildren) {
  LogWindow dialog(log, "dialog");
  ASSERT_TRUE(dialog.Create(TopLevelVisible, R(100, 100, 300, 300), nullptr, 0));
  auto* made = new gui::Window();
  ASSERT_TRUE(made->Create(ChildVisible, R(10, 10, 60, 30), &dialog, 42));
  gui::Window inner;
  ASSERT_TRUE(inner.Create(ChildVisible, R(1, 1, 5, 5), made, 43));
  made->SetCaption(L"OK");
  made->SetToolTipId(77);
  made->SetFocus();
  // Focusing made and then inner gives made an active child, so the test can see that this link
  // moves along with the children.
  inner.SetFocus();

  LogWindow typed(log, "typed");
  typed.Assign(made);
  Manager().ReplaceWindow(made, &typed);

  EXPECT_EQ(typed.GetHandle(), made->GetHandle());
  EXPECT_EQ(Manager().FindWindow(typed.GetHandle()), &typed);
  EXPECT_EQ(typed.GetControlId(), 42);
  EXPECT_EQ(typed.GetParent(), &dialog);
  EXPECT_EQ(typed.GetWindowRect(), R(110, 110, 160, 130));
  EXPECT_EQ(typed.GetCaption(), L"OK");
  EXPECT_EQ(typed.GetToolTipId(), 77);
  EXPECT_EQ(typed.GetTexture(), made->GetTexture());
  EXPECT_THAT(typed.GetChildren(), ElementsAre(&inner));
  EXPECT_EQ(typed.GetActiveChild(), &inner);
  // The child's link upwards has to change too, or inner would point at made after it is deleted
  // below.
  EXPECT_EQ(inner.GetParent(), &typed);
  EXPECT_THAT(made->GetChildren(), IsEmpty());
  EXPECT_EQ(made->GetActiveChild(), nullptr);

  // What the dialog's child list would get from replacing the child.
  dialog.RemoveChild(made);
  dialog.AddChild(&typed);
  // Deleting is left until the dialog's list holds typed in place of made; otherwise Destroy would
  // walk into a deleted child.
  delete made;
  dialog.Destroy();
  EXPECT_EQ(Manager().GetWindowTableSize(), 0u);
}

}  // namespace
}  // namespace gui_test
