// The window manager: input translation and routing, the key masks of the active chain, the TopMost
// bands, handle reuse, activation, mouse-over with Modal confinement and instant tool tips.
#include <gmock/gmock.h>

#include "Foundation/tests/TempFolder.h"
#include "GuiTestSupport.h"

namespace gui_test {
namespace {

using gui::Message;
using gui::WindowStyle;
using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::Not;

using WindowManagerTest = GuiTest;

TEST_F(WindowManagerTest, InputActionsBecomeMessagesAndRawKeysAreConsumed) {
  struct Case {
    std::int16_t kind;
    std::uint16_t key;
    int flags;
    std::int32_t message;  // 0: none posted
    bool consumed;
  };
  const Case cases[] = {
      {input::ActionCharacter, 'a', 0, gui::MsgChar, false},
      {input::ActionCharacter, 'a', input::ActionFlagFromBinding, 0, true},
      {input::ActionKeyPressed, input::KeyAxisX, 0, 0, true},
      {input::ActionKeyPressed, input::KeyAxisZ, 0, 0, true},
      {input::ActionKeyPressed, 240, 0, gui::MsgLButtonDown, true},
      {input::ActionKeyPressed, 265, 0, gui::MsgLButtonDown, true},
      {input::ActionKeyPressed, 241, 0, gui::MsgRButtonDown, true},
      {input::ActionKeyPressed, 242, 0, gui::MsgMButtonDown, true},
      {input::ActionKeyPressed, 248, 0, gui::MsgLButtonDblClk, true},
      {input::ActionKeyPressed, 249, 0, gui::MsgRButtonDblClk, true},
      {input::ActionKeyPressed, 250, 0, gui::MsgMButtonDblClk, true},
      {input::ActionKeyPressed, 28, input::ActionFlagShift, gui::MsgKeyDown, true},
      {input::ActionKeyPressed, 28, input::ActionFlagFromBinding, 0, true},
      {input::ActionKeyReleased, 240, 0, gui::MsgLButtonUp, true},
      {input::ActionKeyReleased, 265, 0, gui::MsgLButtonUp, true},
      {input::ActionKeyReleased, 241, 0, gui::MsgRButtonUp, true},
      {input::ActionKeyReleased, 242, 0, gui::MsgMButtonUp, true},
      {input::ActionKeyReleased, 248, 0, gui::MsgKeyUp, true},
      {input::ActionKeyReleased, 28, 0, gui::MsgKeyUp, true},
      {input::ActionKeyHeld, 28, 0, 0, true},
      {input::ActionKeyHeld, 240, 0, 0, true},
      {6, 28, 0, 0, false},
      {input::ActionFirstBound, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    Manager().Reset();
    const bool consumed = Manager().TranslateInput(KeyAction(c.kind, c.key, 17, 23, c.flags));
    EXPECT_EQ(consumed, c.consumed) << "kind " << c.kind << " key " << c.key;
    if (c.message == 0) {
      EXPECT_THAT(Manager().GetQueue(), IsEmpty()) << "kind " << c.kind << " key " << c.key;
      continue;
    }
    ASSERT_EQ(Manager().GetQueue().size(), 1u) << "kind " << c.kind << " key " << c.key;
    const Message& message = Manager().GetQueue().front();
    EXPECT_EQ(message.id, c.message) << "kind " << c.kind << " key " << c.key;
    ASSERT_TRUE(message.data);
    EXPECT_EQ(message.data->x, 17);
    EXPECT_EQ(message.data->y, 23);
    if (const auto* key = dynamic_cast<const gui::DefKeyData*>(message.data.get())) {
      EXPECT_EQ(key->key, c.key);
      EXPECT_EQ(key->flags, static_cast<std::uint32_t>(c.flags));
    } else if (const auto* character = dynamic_cast<const gui::DefCharData*>(message.data.get())) {
      EXPECT_EQ(character->character, c.key);
    } else {
      ASSERT_NE(dynamic_cast<const gui::DefMouseData*>(message.data.get()), nullptr);
    }
  }
}

TEST_F(WindowManagerTest, MouseMotionPostsTheWheelThenTheMoveAndStaysForTheApplication) {
  EXPECT_FALSE(Manager().TranslateInput(MoveAction(5, 6, 2, -1, 120)));
  ASSERT_EQ(Manager().GetQueue().size(), 2u);
  const auto& wheel = dynamic_cast<const gui::DefMouseData&>(*Manager().GetQueue()[0].data);
  EXPECT_EQ(Manager().GetQueue()[0].id, gui::MsgMouseWheel);
  EXPECT_EQ(wheel.value, 120);
  const auto& move = dynamic_cast<const gui::DefMouseData&>(*Manager().GetQueue()[1].data);
  EXPECT_EQ(Manager().GetQueue()[1].id, gui::MsgMouseMove);
  EXPECT_EQ(move.value, 0);
  EXPECT_EQ(move.x, 5);

  Manager().Reset();
  EXPECT_FALSE(Manager().TranslateInput(MoveAction(5, 6, 0, 0, 0)));
  EXPECT_THAT(Manager().GetQueue(), IsEmpty());
  EXPECT_FALSE(Manager().TranslateInput(MoveAction(5, 6, 0, 0, -120)));
  ASSERT_EQ(Manager().GetQueue().size(), 1u);
  EXPECT_EQ(Manager().GetQueue()[0].id, gui::MsgMouseWheel);
}

TEST_F(WindowManagerTest, TopLevelWindowsSeeTheActionsFirstAndWhatStaysGoesToTheApplication) {
  LogWindow back(log, "back");
  LogWindow front(log, "front");
  ASSERT_TRUE(back.Create(TopLevelVisible, R(0, 0, 10, 10), nullptr, 0));
  ASSERT_TRUE(front.Create(TopLevelVisible, R(0, 0, 10, 10), nullptr, 0));
  front.SetKeyMask(gui::KeyMask::All);
  log.clear();

  input::GameActions actions{KeyAction(input::ActionCharacter, 'x'), KeyAction(input::ActionKeyPressed, 30),
                             KeyAction(input::ActionFirstBound + 3, 0)};
  Manager().ProcessInput(actions);
  // The character stays in the list after posting Char; the raw key press is consumed.
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].ID, input::ActionCharacter);
  EXPECT_EQ(actions[1].ID, input::ActionFirstBound + 3);
  EXPECT_THAT(log, ElementsAre("front.ProcessInput 3", "back.ProcessInput 3", "front.Char", "front.KeyDown 30"));
  EXPECT_THAT(Manager().GetQueue(), IsEmpty());

  // A window that takes the actions leaves nothing for the ones behind it.
  front.takeInput = true;
  log.clear();
  actions = {KeyAction(input::ActionKeyPressed, 30)};
  Manager().ProcessInput(actions);
  EXPECT_THAT(actions, IsEmpty());
  EXPECT_THAT(log, ElementsAre("front.ProcessInput 1", "back.ProcessInput 0"));
}

TEST_F(WindowManagerTest, AKeyPressWithoutActiveWindowIsConsumedAndDropped) {
  input::GameActions actions{KeyAction(input::ActionKeyPressed, 28), KeyAction(input::ActionKeyReleased, 28)};
  Manager().ProcessInput(actions);
  EXPECT_THAT(actions, IsEmpty());
  EXPECT_THAT(Manager().GetQueue(), IsEmpty());
}

class Routing : public WindowManagerTest {
 protected:
  void SetUp() override {
    WindowManagerTest::SetUp();
    ASSERT_TRUE(left.Create(TopLevelVisible, R(0, 0, 100, 100), nullptr, 0));
    ASSERT_TRUE(right.Create(TopLevelVisible, R(200, 0, 300, 100), nullptr, 0));
    ASSERT_TRUE(button.Create(ChildVisible, R(10, 10, 30, 30), &right, 1));
    log.clear();
  }

  void Input(std::vector<input::GameAction> list) {
    input::GameActions actions(std::move(list));
    Manager().ProcessInput(actions);
  }

  LogWindow left{log, "left"};
  LogWindow right{log, "right"};
  LogWindow button{log, "button"};
};

TEST_F(Routing, ButtonsGoToTheWindowUnderTheMouseOrToTheCaptureWindow) {
  Input({KeyAction(input::ActionKeyReleased, 240, 215, 15)});
  EXPECT_THAT(log, ElementsAre("right.ProcessInput 1", "left.ProcessInput 1", "button.Enter", "button.Button 4"));

  // Over no window a press goes nowhere.
  log.clear();
  Input({KeyAction(input::ActionKeyReleased, 242, 150, 50)});
  EXPECT_THAT(log, ElementsAre("right.ProcessInput 1", "left.ProcessInput 1", "button.Leave"));
  EXPECT_EQ(Manager().GetMouseOverWindow(), nullptr);

  // The capture window gets it wherever the cursor is, and the mouse-over window stays.
  button.SetCapture();
  log.clear();
  Input({KeyAction(input::ActionKeyReleased, 242, 50, 50)});
  EXPECT_THAT(log, ElementsAre("right.ProcessInput 1", "left.ProcessInput 1", "button.Button 10"));
  EXPECT_EQ(Manager().GetMouseOverWindow(), nullptr);
  // A button message tells where the mouse is, as a move does.
  EXPECT_EQ(Manager().GetLastMousePosition(), (gui::Point{50, 50}));
}

// A double click is two presses on one window. After a click whose window went (a menu's page whose
// button comes up where the last page's was), a second press soon after is the new window's own
// press, which its release makes a click; on the window of the first, or while that one is still
// there, it stays a double click.
TEST_F(Routing, ADoubleClickOnAnotherWindowThanTheFirstPressIsAPress) {
  const struct {
    const char* what;
    std::uint16_t key;
    std::string press;
    std::string doubleClick;
  } buttons[] = {{"left", 240, "right.LButtonDown", "right.Button 7"},
                 {"middle", 242, "right.Button 9", "right.Button 13"},
                 {"right", 241, "right.RButtonDown", "right.Button 19"}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.what);
    const auto twice = static_cast<std::uint16_t>(b.key + 8);
    Input({KeyAction(input::ActionKeyPressed, b.key, 215, 15), KeyAction(input::ActionKeyReleased, b.key, 215, 15)});
    button.SetVisible(false);  // the first click's window goes: `right` is under the pointer now
    log.clear();
    Input({KeyAction(input::ActionKeyPressed, twice, 215, 15)});
    EXPECT_THAT(log, Contains(b.press));
    EXPECT_THAT(log, Not(Contains(b.doubleClick)));
    log.clear();
    Input({KeyAction(input::ActionKeyReleased, b.key, 215, 15), KeyAction(input::ActionKeyPressed, twice, 215, 15)});
    EXPECT_THAT(log, Contains(b.doubleClick)) << "two presses on one window are a double click";
    Input({KeyAction(input::ActionKeyReleased, b.key, 215, 15)});
    button.SetVisible(true);
    // While the first press's window is still there, a second press beside it stays a double click.
    Input({KeyAction(input::ActionKeyPressed, b.key, 215, 15), KeyAction(input::ActionKeyReleased, b.key, 215, 15)});
    log.clear();
    Input({KeyAction(input::ActionKeyPressed, twice, 250, 50), KeyAction(input::ActionKeyReleased, b.key, 250, 50)});
    EXPECT_THAT(log, Contains(b.doubleClick));
  }
}

TEST_F(Routing, MouseMovesUpdateThePositionAndReachTheRawHook) {
  struct Hook : gui::SpecialMouseMoveHandler {
    void OnRawMouseMove(std::int32_t x, std::int32_t y) override { seen.push_back(gui::Point{x, y}); }
    std::vector<gui::Point> seen;
  } hook;
  Manager().SetMouseMoveHandler(&hook);
  Input({MoveAction(20, 20), MoveAction(150, 20), MoveAction(220, 20)});
  EXPECT_THAT(log, ElementsAre("right.ProcessInput 3", "left.ProcessInput 3", "left.Enter", "left.MouseMove",
                               "left.Leave", "button.Enter", "button.MouseMove"));
  EXPECT_THAT(hook.seen, ElementsAre(gui::Point{20, 20}, gui::Point{150, 20}, gui::Point{220, 20}));
  EXPECT_EQ(Manager().GetLastMousePosition(), (gui::Point{220, 20}));
}

TEST_F(Routing, AModalActiveWindowConfinesTheMouse) {
  left.ModifyStyle(0, WindowStyle::Modal);
  left.SetFocus();
  Manager().UpdateMouseOver(gui::Point{215, 15});
  EXPECT_EQ(Manager().GetMouseOverWindow(), nullptr);
  Manager().UpdateMouseOver(gui::Point{15, 15});
  EXPECT_EQ(Manager().GetMouseOverWindow(), &left);

  // Without Modal the window in front wins where two overlap.
  left.ModifyStyle(WindowStyle::Modal, 0);
  right.SetWindowPos(0, 50, 0, 100, 100, 0);
  Manager().UpdateMouseOver(gui::Point{70, 70});
  EXPECT_EQ(Manager().GetMouseOverWindow(), &left);
  right.SetFocus();
  Manager().UpdateMouseOver(gui::Point{70, 70});
  EXPECT_EQ(Manager().GetMouseOverWindow(), &right);
}

TEST_F(Routing, HiddenAndDisabledChildrenNeitherTakeTheMouseNorHideTheirParent) {
  button.Enable(false);
  Manager().UpdateMouseOver(gui::Point{215, 15});
  EXPECT_EQ(Manager().GetMouseOverWindow(), &right);
  button.Enable(true);
  Manager().UpdateMouseOver(gui::Point{215, 15});
  EXPECT_EQ(Manager().GetMouseOverWindow(), &button);
  button.SetVisible(false);
  Manager().UpdateMouseOver(gui::Point{215, 15});
  EXPECT_EQ(Manager().GetMouseOverWindow(), &right);
  EXPECT_EQ(gui::Window::FindWindowAt(&right, gui::Point{215, 15}, gui::FindFlags::IncludeHidden, 100), &button);
}

TEST_F(Routing, KeysGoDownTheActiveChainAsItsJoinedKeyMaskAllows) {
  LogWindow panel(log, "panel");
  LogWindow edit(log, "edit");
  ASSERT_TRUE(panel.Create(ChildVisible, R(40, 40, 90, 90), &right, 2));
  ASSERT_TRUE(edit.Create(ChildVisible, R(0, 0, 20, 20), &panel, 3));
  edit.SetFocus();
  struct Case {
    std::uint32_t rightMask;
    std::uint32_t editMask;
    input::GameAction action;
    std::vector<std::string> handled;
  };
  const Case cases[] = {
      // The deepest active window handles a key first.
      {0, gui::KeyMask::Enter, KeyAction(input::ActionKeyPressed, 28), {"edit.KeyDown 28"}},
      // Accepted by the top's mask, refused by the panel's chain: the top's map takes it.
      {gui::KeyMask::Enter, 0, KeyAction(input::ActionKeyPressed, 28), {"right.KeyDown 28"}},
      {gui::KeyMask::Enter, 0, KeyAction(input::ActionKeyPressed, 1), {}},
      // The wheel and key releases need the whole mask somewhere in the chain.
      {0, gui::KeyMask::All, MoveAction(0, 0, 0, 0, 120), {"edit.Wheel"}},
      {0, 0x7F, MoveAction(0, 0, 0, 0, 120), {}},
      {gui::KeyMask::All, 0, KeyAction(input::ActionKeyReleased, 30), {"right.KeyUp"}},
      {0, gui::KeyMask::Characters, KeyAction(input::ActionCharacter, 'q'), {"edit.Char"}},
  };
  for (const Case& c : cases) {
    right.SetKeyMask(c.rightMask);
    edit.SetKeyMask(c.editMask);
    log.clear();
    Input({c.action});
    log.erase(log.begin(), log.begin() + 2);  // the two top-level windows' ProcessInput
    EXPECT_THAT(log, ElementsAreArray(c.handled)) << "masks " << c.rightMask << ", " << c.editMask;
  }

  // A disabled window closes its part of the chain.
  right.SetKeyMask(0);
  edit.SetKeyMask(gui::KeyMask::All);
  edit.Enable(false);
  log.clear();
  Input({KeyAction(input::ActionKeyPressed, 28)});
  EXPECT_THAT(log, ElementsAre("right.ProcessInput 1", "left.ProcessInput 1"));
}

TEST_F(Routing, BroadcastsGoToTheTopLevelWindowsFromTheFrontAndTimersToTheirWindow) {
  Manager().PostBroadcast(BroadcastCode);
  Manager().PostMessage(gui::MsgTimer, 0, 0, new gui::DefTimerData(&button, 2));
  Manager().PostMessage(gui::MsgTimer, 0, 0, nullptr);
  Manager().PostMessage(gui::MsgMouseMove, 0, 0, nullptr);
  Manager().PostMessage(11, 0, 0, nullptr);
  Input({});
  EXPECT_THAT(log, ElementsAre("right.ProcessInput 0", "left.ProcessInput 0", "right.Broadcast", "button.Timer"));
  EXPECT_THAT(Manager().GetQueue(), IsEmpty());
}

TEST_F(WindowManagerTest, TopMostWindowsStayInFrontAndRaisingKeepsEachBand) {
  LogWindow n1(log, "n1");
  LogWindow n2(log, "n2");
  LogWindow t1(log, "t1");
  LogWindow t2(log, "t2");
  const std::uint32_t topMost = TopLevelVisible | WindowStyle::TopMost;
  ASSERT_TRUE(n1.Create(TopLevelVisible, R(0, 0, 10, 10), nullptr, 0));
  ASSERT_TRUE(t1.Create(topMost, R(0, 0, 10, 10), nullptr, 0));
  EXPECT_THAT(Manager().GetTopLevel(), ElementsAre(&t1, &n1));
  ASSERT_TRUE(t2.Create(topMost, R(0, 0, 10, 10), nullptr, 0));
  EXPECT_THAT(Manager().GetTopLevel(), ElementsAre(&t2, &t1, &n1));
  ASSERT_TRUE(n2.Create(TopLevelVisible, R(0, 0, 10, 10), nullptr, 0));
  EXPECT_THAT(Manager().GetTopLevel(), ElementsAre(&t2, &t1, &n2, &n1));

  struct Step {
    LogWindow* raised;
    bool byPosition;  // SetWindowPos with a z-order bit instead of activation
    std::vector<LogWindow*> order;
  };
  const Step steps[] = {
      {&n1, false, {&t2, &t1, &n1, &n2}},
      {&t1, false, {&t1, &t2, &n1, &n2}},
      {&n2, true, {&t1, &t2, &n2, &n1}},
      {&t2, true, {&t2, &t1, &n2, &n1}},
  };
  for (const Step& step : steps) {
    if (step.byPosition) {
      step.raised->SetWindowPos(0, 0, 0, 0, 0, gui::WindowPos::KeepSize | gui::WindowPos::KeepPosition | 0x1);
    } else {
      Manager().Activate(step.raised);
    }
    std::vector<gui::Window*> expected(step.order.begin(), step.order.end());
    EXPECT_EQ(Manager().GetTopLevel(), expected);
  }
  // Depths follow the list: the front window's tree has the smallest numbers.
  EXPECT_EQ(t2.GetDepth(), 0);
  EXPECT_EQ(n1.GetDepth(), 3);
  EXPECT_EQ(Manager().GetWindowCount(), 4);
}

TEST_F(WindowManagerTest, HandlesAreReusedMostRecentlyFreedFirst) {
  gui::Window a;
  gui::Window b;
  gui::Window c;
  for (gui::Window* window : {&a, &b, &c}) ASSERT_TRUE(window->Create(TopLevelVisible, R(0, 0, 1, 1), nullptr, 0));
  EXPECT_EQ(c.GetHandle(), 3u);
  a.Destroy();
  c.Destroy();
  EXPECT_EQ(Manager().FindWindow(1), nullptr);

  gui::Window d;
  gui::Window e;
  gui::Window f;
  ASSERT_TRUE(d.Create(TopLevelVisible, R(0, 0, 1, 1), nullptr, 0));
  ASSERT_TRUE(e.Create(TopLevelVisible, R(0, 0, 1, 1), nullptr, 0));
  ASSERT_TRUE(f.Create(TopLevelVisible, R(0, 0, 1, 1), nullptr, 0));
  EXPECT_EQ(d.GetHandle(), 3u);
  EXPECT_EQ(e.GetHandle(), 1u);
  EXPECT_EQ(f.GetHandle(), 4u);

  // A window created again after its old handle went to another one gets a handle of its own.
  ASSERT_TRUE(a.Create(TopLevelVisible, R(0, 0, 1, 1), nullptr, 0));
  EXPECT_EQ(a.GetHandle(), 5u);
  EXPECT_EQ(Manager().FindWindow(1), &e);
  EXPECT_EQ(Manager().FindWindow(5), &a);
  // Creating a created window again changes nothing in the table or the list.
  ASSERT_TRUE(a.Create(TopLevelVisible, R(0, 0, 1, 1), nullptr, 0));
  EXPECT_EQ(a.GetHandle(), 5u);
  EXPECT_EQ(Manager().GetWindowTableSize(), 5u);
  EXPECT_EQ(Manager().GetTopLevel().size(), 5u);
  Manager().DestroyAllWindows();
  EXPECT_EQ(Manager().GetWindowTableSize(), 0u);
  EXPECT_THAT(Manager().GetTopLevel(), IsEmpty());
}

TEST_F(WindowManagerTest, ActivationNotifiesOnceUnlessForced) {
  LogWindow a(log, "a");
  LogWindow b(log, "b");
  LogWindow child(log, "child");
  ASSERT_TRUE(a.Create(TopLevelVisible, R(0, 0, 1, 1), nullptr, 0));
  ASSERT_TRUE(b.Create(TopLevelVisible, R(0, 0, 1, 1), nullptr, 0));
  ASSERT_TRUE(child.Create(ChildVisible, R(0, 0, 1, 1), &a, 1));
  LogWindow uncreated(log, "uncreated");
  uncreated.ModifyStyle(WindowStyle::Child, WindowStyle::Popup);
  log.clear();

  Manager().Activate(&b);
  Manager().Activate(&child);
  Manager().Activate(&uncreated);
  Manager().Activate(nullptr);
  EXPECT_THAT(log, IsEmpty());
  Manager().ActivateWindow(&b, true);
  EXPECT_THAT(log, ElementsAre("b.Activate"));
  log.clear();
  Manager().Activate(&a);
  EXPECT_THAT(log, ElementsAre("b.Deactivate", "a.Activate"));
  EXPECT_EQ(Manager().GetActiveWindow(), &a);
  EXPECT_THAT(Manager().GetTopLevel(), ElementsAre(&a, &b));
}

TEST_F(WindowManagerTest, ToolTipsFollowTheMouseOverWindowAtOnce) {
  testing_support::TempFolder folder;
  const auto file = folder.Write("Locale.lng", "[English]\n101=Fire at will\n");
  common::Localization::Instance().SetFile(file.wstring());

  LogWindow top(log, "top");
  LogWindow gun(log, "gun");
  LogWindow tip(log, "tip");
  ASSERT_TRUE(top.Create(TopLevelVisible, R(0, 0, 100, 100), nullptr, 0));
  ASSERT_TRUE(gun.Create(ChildVisible, R(10, 10, 20, 20), &top, 1));
  ASSERT_TRUE(tip.Create(ChildVisible, R(50, 50, 90, 60), &top, 2));
  gun.SetToolTipId(101);
  top.SetToolTipId(102);
  Manager().SetToolTipWindow(&tip);
  log.clear();

  Manager().UpdateMouseOver(gui::Point{15, 15});
  EXPECT_EQ(Manager().GetToolTipText(), L"Fire at will");
  EXPECT_EQ(tip.GetCaption(), L"Fire at will");
  EXPECT_THAT(log, ElementsAre("tip.Caption Fire at will", "gun.Enter"));

  // Every call refreshes the text, also without a change of window.
  log.clear();
  Manager().UpdateMouseOver(gui::Point{16, 16});
  EXPECT_THAT(log, ElementsAre("tip.Caption Fire at will"));

  log.clear();
  Manager().UpdateMouseOver(gui::Point{30, 30});
  EXPECT_EQ(tip.GetCaption(), L"");
  EXPECT_THAT(log, ElementsAre("tip.Caption ", "gun.Leave", "top.Enter"));
}

// The window under a point, asked for without a move: the mouse-over record and its notifications
// stay as they are.
TEST_F(Routing, TheWindowUnderAPointIsFoundWithoutChangingTheHover) {
  Manager().UpdateMouseOver(gui::Point{50, 50});
  log.clear();
  EXPECT_EQ(Manager().FindWindowAt(gui::Point{215, 15}), &button);
  EXPECT_EQ(Manager().FindWindowAt(gui::Point{250, 50}), &right);
  EXPECT_EQ(Manager().FindWindowAt(gui::Point{150, 50}), nullptr);
  EXPECT_EQ(Manager().GetMouseOverWindow(), &left);
  EXPECT_THAT(log, IsEmpty());
}

// A screen that ends is left as a screen that is hidden, or that another window replaces, is left:
// the active one is deactivated and the one under the mouse is left, so that what a screen holds only
// while it is active or under the mouse (the game screen's key and mouse bindings in the input) goes
// with it, whichever of its windows held the records.
TEST_F(WindowManagerTest, AnEndedScreenIsDeactivatedAndLeftByTheMouse) {
  auto owned = std::make_unique<LogWindow>(log, "screen");
  LogWindow* screen = owned.get();
  LogWindow* field = new LogWindow(log, "field");
  field->SetAutoDelete(true);
  LogWindow other(log, "other");
  ASSERT_TRUE(other.Create(TopLevelVisible, R(200, 0, 300, 100), nullptr, 0));
  ASSERT_TRUE(screen->Create(TopLevelVisible, R(0, 0, 100, 100), nullptr, 0));
  ASSERT_TRUE(field->Create(ChildVisible, R(10, 10, 30, 30), screen, 1));
  Manager().UpdateMouseOver(gui::Point{15, 15});
  ASSERT_EQ(Manager().GetActiveWindow(), screen);
  ASSERT_EQ(Manager().GetMouseOverWindow(), field);
  log.clear();
  Manager().EndWindow(std::move(owned));
  EXPECT_THAT(log, Contains("screen.Deactivate"));
  EXPECT_THAT(log, Contains("field.Leave"));
  EXPECT_EQ(Manager().GetActiveWindow(), nullptr);
  EXPECT_EQ(Manager().GetMouseOverWindow(), nullptr);
  // Another window taken then is not told of the ended one again.
  log.clear();
  Manager().Activate(&other);
  EXPECT_THAT(log, ElementsAre("other.Activate"));
  Manager().RunSafePoint();
}

TEST_F(WindowManagerTest, ADestroyedWindowIsNoLongerTheRawMouseMoveHook) {
  struct EdgeWindow : gui::Window, gui::SpecialMouseMoveHandler {
    void OnRawMouseMove(std::int32_t, std::int32_t) override {}
  };
  auto* window = new EdgeWindow();
  window->SetAutoDelete(true);
  ASSERT_TRUE(window->Create(TopLevelVisible, R(0, 0, 10, 10), nullptr, 0));
  Manager().SetMouseMoveHandler(window);
  window->Destroy();
  EXPECT_EQ(Manager().GetMouseMoveHandler(), nullptr);
  input::GameActions actions{MoveAction(5, 5)};
  Manager().ProcessInput(actions);
}

}  // namespace
}  // namespace gui_test
