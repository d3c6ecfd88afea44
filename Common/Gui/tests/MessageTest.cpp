// Messages reach their handlers through the chained maps: exact matching, bubbling to the parents,
// NoParentNotify, broadcasts to the children, the dialogs' OK and Cancel, and the key masks.
#include <gmock/gmock.h>

#include "GuiTestSupport.h"

namespace gui_test {
namespace {

using gui::Message;
using gui::WindowStyle;
using testing::ElementsAre;
using testing::IsEmpty;

using MessageTest = GuiTest;

// A window that overrides a slot of the base map without an entry of its own.
class ClickWindow : public gui::Window {
 public:
  explicit ClickWindow(Log& log) : log_(log) {}
  void OnLButtonDown(const Message&) override { log_.push_back("click"); }

 private:
  Log& log_;
};

// A dialog that keeps the last message's data, as a handler may.
class KeepingDialog : public gui::Dialog {
 public:
  GUI_DECLARE_MESSAGE_MAP()
  void OnKeep(const Message& message) { kept = message.data; }
  gui::MsgDataPtr kept;
};

GUI_BEGIN_MESSAGE_MAP(KeepingDialog, gui::Dialog)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, 9, 0, KeepingDialog, OnKeep)
GUI_END_MESSAGE_MAP()

class Tree : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    ASSERT_TRUE(top.Create(TopLevelVisible, R(0, 0, 100, 100), nullptr, 0));
    ASSERT_TRUE(panel.Create(ChildVisible, R(0, 0, 50, 50), &top, 1));
    ASSERT_TRUE(button.Create(ChildVisible, R(0, 0, 10, 10), &panel, ApplyControl));
    ASSERT_TRUE(other.Create(ChildVisible, R(60, 0, 70, 10), &top, 2));
    log.clear();
  }

  LogWindow top{log, "top"};
  LogWindow panel{log, "panel"};
  LogWindow button{log, "button"};
  LogWindow other{log, "other"};
};

TEST_F(Tree, ACommandMatchesOnlyAnEntryWithItsExactCodeAndControlId) {
  struct Case {
    std::int32_t code;
    std::int32_t control;
    bool handled;
  };
  const Case cases[] = {
      {ApplyCode, ApplyControl, true},
      {ApplyCode + 1, ApplyControl, false},
      {ApplyCode, ApplyControl + 1, false},
      {0, 0, false},  // no wildcards
  };
  for (const Case& c : cases) {
    log.clear();
    EXPECT_EQ(button.SendMessage(Message{gui::MsgCommand, c.code, c.control, nullptr}), c.handled);
    // The first map in the chain that has the entry takes it: the button's own.
    if (c.handled) {
      EXPECT_THAT(log, ElementsAre("button.Apply 5"));
    } else {
      EXPECT_THAT(log, IsEmpty());
    }
  }
}

TEST_F(Tree, NotificationsBubbleUpUntilAMapTakesThemOrNoParentNotifyStopsThem) {
  // The button's notification is a Command from its id; the panel's map (a LogWindow's) takes it.
  button.NotifyParent(ApplyCode);
  EXPECT_THAT(log, ElementsAre("panel.Apply 5"));

  // One from another id bubbles to the top and is dropped.
  log.clear();
  other.NotifyParent(ApplyCode);
  EXPECT_THAT(log, IsEmpty());

  // A window with NoParentNotify is the last one tried.
  gui::Window plainPanel;
  LogWindow inner(log, "inner");
  ASSERT_TRUE(plainPanel.Create(ChildVisible | WindowStyle::NoParentNotify, R(0, 0, 10, 10), &top, 3));
  ASSERT_TRUE(inner.Create(ChildVisible, R(0, 0, 5, 5), &plainPanel, ApplyControl));
  log.clear();
  EXPECT_FALSE(plainPanel.SendMessage(Message{gui::MsgCommand, ApplyCode, ApplyControl, nullptr}));
  inner.NotifyParent(ApplyCode);
  EXPECT_THAT(log, IsEmpty());
  plainPanel.ModifyStyle(WindowStyle::NoParentNotify, 0);
  inner.NotifyParent(ApplyCode);
  EXPECT_THAT(log, ElementsAre("top.Apply 5"));

  // A top-level window has no one to notify.
  log.clear();
  top.NotifyParent(ApplyCode);
  EXPECT_THAT(log, IsEmpty());
  plainPanel.Destroy();
}

TEST_F(Tree, ABroadcastGoesDownDepthFirstInListOrderAndStopsAtTheFirstHandler) {
  // The top's own map takes it first.
  EXPECT_TRUE(top.SendMessage(Message{gui::MsgBroadcast, BroadcastCode, 0, nullptr}));
  EXPECT_THAT(log, ElementsAre("top.Broadcast"));

  // A plain window has no entry: its children are tried in list order, each depth first.
  gui::Window root;
  gui::Window first;
  LogWindow firstChild(log, "firstChild");
  LogWindow second(log, "second");
  ASSERT_TRUE(root.Create(TopLevelVisible, R(0, 0, 1, 1), nullptr, 0));
  ASSERT_TRUE(first.Create(ChildVisible, R(0, 0, 1, 1), &root, 1));
  ASSERT_TRUE(firstChild.Create(ChildVisible, R(0, 0, 1, 1), &first, 2));
  ASSERT_TRUE(second.Create(ChildVisible, R(0, 0, 1, 1), &root, 3));
  log.clear();
  EXPECT_TRUE(root.SendMessage(Message{gui::MsgBroadcast, BroadcastCode, 0, nullptr}));
  EXPECT_THAT(log, ElementsAre("firstChild.Broadcast"));

  // Unhandled everywhere: false, and it never bubbles up.
  log.clear();
  EXPECT_FALSE(first.SendMessage(Message{gui::MsgBroadcast, BroadcastCode + 1, 0, nullptr}));
  EXPECT_THAT(log, IsEmpty());
  root.Destroy();
}

TEST_F(MessageTest, AnOverriddenSlotReceivesItsMessageWithoutAnEntryOfItsOwn) {
  ClickWindow window(log);
  ASSERT_TRUE(window.Create(TopLevelVisible, R(0, 0, 10, 10), nullptr, 0));
  EXPECT_TRUE(window.SendMessage(MouseMessage(gui::MsgLButtonDown, 1, 1)));
  EXPECT_THAT(log, ElementsAre("click"));
}

TEST_F(MessageTest, DialogsEndOnOkAndCancelCommandsAndOnEnterAndEscape) {
  struct Case {
    Message message;
    std::uint32_t result;
  };
  const Case cases[] = {
      {Message{gui::MsgCommand, 0, gui::IdOk, nullptr}, gui::ResultOk},
      {Message{gui::MsgCommand, 0, gui::IdCancel, nullptr}, gui::ResultCancel},
      {KeyMessage(gui::MsgKeyDown, 28), gui::ResultOk},
      {KeyMessage(gui::MsgKeyDown, 1), gui::ResultCancel},
      {KeyMessage(gui::MsgKeyDown, 15), 0},
      {Message{gui::MsgCommand, 1, gui::IdOk, nullptr}, 0},
  };
  for (const Case& c : cases) {
    gui::Dialog dialog;
    ASSERT_TRUE(dialog.Create(TopLevelVisible, R(0, 0, 10, 10), nullptr, 0));
    // Keys come through the keyboard routing, commands straight from the controls.
    if (c.message.id == gui::MsgKeyDown) {
      Manager().PostMessage(c.message.id, c.message.code, c.message.controlId, c.message.data);
      input::GameActions none;
      Manager().ProcessInput(none);
    } else {
      dialog.SendMessage(c.message);
    }
    EXPECT_EQ(dialog.GetResult(), c.result) << c.message.id << " " << c.message.controlId;
    dialog.Destroy();
  }
}

TEST_F(MessageTest, MessageDataLivesWhileAHandlerHoldsIt) {
  KeepingDialog dialog;
  ASSERT_TRUE(dialog.Create(TopLevelVisible, R(0, 0, 10, 10), nullptr, 0));
  gui::Window child;
  ASSERT_TRUE(child.Create(ChildVisible, R(0, 0, 5, 5), &dialog, 0));
  auto* data = new gui::DefMouseData(3, 4, 0, 0);
  child.NotifyParent(9, data);
  ASSERT_EQ(dialog.kept.get(), data);
  EXPECT_EQ(dialog.kept->use_count(), 1);
  EXPECT_EQ(dialog.kept->x, 3);
  dialog.Destroy();
}

TEST(KeyMask, AcceptsExactlyTheMessagesOfItsBits) {
  using gui::KeyMask;
  struct Case {
    std::uint32_t mask;
    std::int32_t id;
    std::int32_t key;
    bool accepted;
  };
  const Case cases[] = {
      {0, gui::MsgKeyDown, 28, false},
      {KeyMask::All, gui::MsgKeyUp, 30, true},
      {KeyMask::All, gui::MsgMouseWheel, 0, true},
      {0x7F, gui::MsgKeyUp, 28, false},
      {0x7F, gui::MsgMouseWheel, 0, false},
      {KeyMask::Enter, gui::MsgKeyDown, 28, true},
      {KeyMask::Enter, gui::MsgKeyDown, 1, false},
      {KeyMask::Escape, gui::MsgKeyDown, 1, true},
      {KeyMask::Characters, gui::MsgChar, 'a', true},
      {KeyMask::Enter, gui::MsgChar, 'a', false},
      {KeyMask::Tab, gui::MsgKeyDown, 15, true},
      {KeyMask::Dialog, gui::MsgKeyDown, 15, true},
      {KeyMask::Dialog, gui::MsgKeyDown, 200, false},
      {KeyMask::Navigation, gui::MsgKeyDown, 199, true},
      {KeyMask::Navigation, gui::MsgKeyDown, 209, true},
      {KeyMask::Navigation, gui::MsgEditKey, 203, true},
      {KeyMask::Navigation, gui::MsgKeyDown, 202, false},
      {KeyMask::Function, gui::MsgKeyDown, 59, true},
      {KeyMask::Function, gui::MsgKeyDown, 68, true},
      {KeyMask::Function, gui::MsgKeyDown, 69, false},
      {KeyMask::Function, gui::MsgKeyDown, 87, true},
      {KeyMask::Function, gui::MsgKeyDown, 102, true},
      {KeyMask::Function, gui::MsgEditKey, 59, false},
      {KeyMask::Editing, gui::MsgKeyDown, 14, true},
      {KeyMask::Editing, gui::MsgEditKey, 211, true},
      {KeyMask::Editing, gui::MsgKeyDown, 130, true},
      {KeyMask::Editing, gui::MsgKeyDown, 221, true},
      {KeyMask::Editing, gui::MsgKeyDown, 28, false},
      {KeyMask::Enter, gui::MsgEditKey, 28, false},
  };
  for (const Case& c : cases) {
    const Message message = c.id == gui::MsgChar
                                ? Message{c.id, 0, 0, gui::MsgDataPtr(new gui::DefCharData(0, 0, c.key))}
                                : KeyMessage(c.id, c.key);
    EXPECT_EQ(gui::AcceptsKey(c.mask, message), c.accepted)
        << "mask " << c.mask << " message " << c.id << " key " << c.key;
  }
  // A key message posted without its data names no key.
  EXPECT_FALSE(gui::AcceptsKey(KeyMask::Enter, Message{gui::MsgKeyDown, 0, 0, nullptr}));
}

}  // namespace
}  // namespace gui_test
