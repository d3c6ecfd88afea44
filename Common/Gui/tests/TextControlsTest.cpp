// The list box, the edit box and the combo box: layout and scrolling of rows, sorted insertion,
// selection by mouse and keys with repeat, typing, selection and deletion in the edit box, and the combo
// box's list taken over from its resource, dropped, picked from and filled by Enter.
#include <gmock/gmock.h>

#include "ControlTestSupport.h"
#include "Gui/Dialog.h"
#include "Gui/EditBox.h"
#include "Gui/ListBox.h"
#include "Gui/Resource.h"
#include "Input/KeyCodes.h"

namespace gui_test {
namespace {

using gui::EditBox;
using gui::ListBox;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr std::int32_t Home = 199;
constexpr std::int32_t Up = 200;
constexpr std::int32_t End = 207;
constexpr std::int32_t Down = 208;
constexpr std::int32_t Left = 203;
constexpr std::int32_t Backspace = 14;

gui::Message Key(std::int32_t key, std::uint32_t flags = 0) {
  return gui::Message{gui::MsgKeyDown, 0, 0, gui::MsgDataPtr(new gui::DefKeyData(0, 0, key, flags))};
}

gui::Message Char(wchar_t c) {
  return gui::Message{gui::MsgChar, 0, 0, gui::MsgDataPtr(new gui::DefCharData(0, 0, c))};
}

gui::Message Tick(gui::Window& window, std::int32_t id) {
  return gui::Message{gui::MsgTimer, 0, 0, gui::MsgDataPtr(new gui::DefTimerData(&window, id))};
}

float Interval(std::int32_t id) { return gui::WindowManager::Instance().GetTimers().GetTimers().at(id).interval; }

// A list 100 x 100 at (10, 10) whose rows are 20 high (text 10, interval 5 above and below).
class ListBoxTest : public ControlsTest {
 protected:
  void Make(std::uint32_t style = 0, int rows = 10) {
    ASSERT_TRUE(list.Create(ChildVisible | style, R(10, 10, 110, 110), &top, ControlId));
    list.SetItemInterval(5);
    for (int i = 0; i < rows; ++i) list.AddString(std::wstring(1, static_cast<wchar_t>(L'a' + i)));
  }
  void TearDown() override {
    list.Destroy();
    ControlsTest::TearDown();
  }
  // A click on the row at a client y, with modifier flags.
  void ClickRow(int row, int flags = 0) {
    const int y = 10 + row * 20 + 10;
    Input({MoveAction(30, y), KeyAction(input::ActionKeyPressed, input::KeyMouseButton0, 30, y, flags)});
    Input({KeyAction(input::ActionKeyReleased, input::KeyMouseButton0, 30, y, flags)});
  }
  std::vector<int> Selected() const {
    std::vector<int> out;
    for (int i = 0; i < list.GetCount(); ++i) {
      if (list.IsItemSelected(i)) out.push_back(i);
    }
    return out;
  }

  ListBox list;
};

TEST_F(ListBoxTest, RowsLayOutAndTheWheelStopsAtTheHighestTop) {
  Make();
  EXPECT_EQ(list.GetItems()[0].height, 20);
  EXPECT_EQ(list.GetContentSize().cy, 200);
  EXPECT_EQ(list.MaxTop(-1), 5);
  EXPECT_EQ(list.GetEndVisible(), 5);
  for (int i = 0; i < 8; ++i) list.SendMessage(gui::Message{gui::MsgMouseWheel, 0, 0, gui::MsgDataPtr(new gui::DefMouseData(0, 0, -120, 0))});
  EXPECT_EQ(list.GetTopItem(), 5);
  EXPECT_EQ(list.GetEndVisible(), 10);
  list.SendMessage(gui::Message{gui::MsgMouseWheel, 0, 0, gui::MsgDataPtr(new gui::DefMouseData(0, 0, 120, 0))});
  EXPECT_EQ(list.GetTopItem(), 4);
}

TEST_F(ListBoxTest, ARowsThatAllFitNeverScroll) {
  Make(0, 3);
  EXPECT_EQ(list.MaxTop(-1), 0);
  list.SendMessage(gui::Message{gui::MsgMouseWheel, 0, 0, gui::MsgDataPtr(new gui::DefMouseData(0, 0, -120, 0))});
  EXPECT_EQ(list.GetTopItem(), 0);
}

TEST_F(ListBoxTest, SortedInsertionAndDeletionKeepTheCurrentItem) {
  Make(ListBox::Style::Sort, 0);
  list.AddString(L"a");
  list.AddString(L"c");
  list.SetCurSel(1);
  EXPECT_EQ(list.InsertString(5, L"b"), 1);
  EXPECT_EQ(list.GetItemText(1), L"b");
  // The current item moved with its text.
  EXPECT_EQ(list.GetCurSelText(), L"c");
  list.DeleteString(L"a");
  EXPECT_EQ(list.GetCurSelText(), L"c");
  list.DeleteString(L"c");
  EXPECT_EQ(list.GetCurSel(), -1);
  EXPECT_EQ(list.GetCurSelText(), L"");
  list.SetItemData(0, 42);
  list.SetItemData(7, 1);
  EXPECT_EQ(list.GetItemData(0), 42);
  EXPECT_EQ(list.GetItemData(-1), 0);
  EXPECT_EQ(list.SelectString(L"b"), 0);
  EXPECT_EQ(list.SelectString(L"z"), -1);
}

TEST_F(ListBoxTest, MultiselectTakesShiftRangesAndCtrlToggles) {
  Make(ListBox::Style::Multiselect);
  ClickRow(2);
  ClickRow(4, input::ActionFlagShift);
  EXPECT_THAT(Selected(), ElementsAre(2, 3, 4));
  EXPECT_EQ(list.GetAnchor(), 2);
  ClickRow(3, input::ActionFlagCtrl);
  EXPECT_THAT(Selected(), ElementsAre(2, 4));
  // 14 for each change of the current item, 16 for each click on an item.
  EXPECT_THAT(top.codes, ElementsAre(14, 16, 14, 16, 14, 16));

  // A double click names its row.
  Input({MoveAction(30, 35), KeyAction(input::ActionKeyPressed, input::KeyDoubleClick0, 30, 35)});
  EXPECT_EQ(top.codes.back(), ListBox::NotifyDoubleClicked);
}

TEST_F(ListBoxTest, HeldKeysMoveOnceThenRepeat) {
  Make();
  // UP with no current item leaves none.
  list.SendMessage(Key(Up));
  EXPECT_EQ(list.GetCurSel(), -1);
  list.SendMessage(Key(Home));
  EXPECT_EQ(list.GetCurSel(), 0);
  list.SendMessage(Key(Down));
  EXPECT_EQ(list.GetCurSel(), 1);
  const std::int32_t timer = list.GetKeyTimer();
  ASSERT_NE(timer, 0);
  EXPECT_FLOAT_EQ(Interval(timer), 0.6f);
  list.SendMessage(Tick(list, timer));
  EXPECT_EQ(list.GetCurSel(), 2);
  EXPECT_FLOAT_EQ(Interval(timer), 0.2f);
  list.SendMessage(gui::Message{gui::MsgKeyUp, 0, 0, gui::MsgDataPtr(new gui::DefKeyData(0, 0, Down, 0))});
  EXPECT_EQ(list.GetKeyTimer(), 0);
  // END scrolls the last item into view.
  list.SendMessage(Key(End));
  EXPECT_EQ(list.GetCurSel(), 9);
  EXPECT_EQ(list.GetTopItem(), 5);
  EXPECT_THAT(Selected(), ElementsAre(9));
}

TEST_F(ListBoxTest, AutoHiddenBarsShowOnlyOnceTheRowsOverflow) {
  ASSERT_TRUE(list.Create(ChildVisible | ListBox::Style::AutoHideScrolls, R(10, 10, 110, 110), &top, ControlId));
  ASSERT_TRUE(list.GetVScroll().Create(ChildVisible, R(100, 0, 110, 100), &list, 0));
  ASSERT_TRUE(list.GetHScroll().Create(ChildVisible, R(0, 100, 100, 110), &list, 0));
  list.SetItemInterval(5);
  for (int i = 0; i < 5; ++i) list.AddString(L"x");
  EXPECT_TRUE(list.GetVScroll().IsVisible());  // 100 of 100: not below the client height
  list.DeleteString(L"x");
  EXPECT_FALSE(list.GetVScroll().IsVisible());
  for (int i = 0; i < 4; ++i) list.AddString(L"y");
  EXPECT_TRUE(list.GetVScroll().IsVisible());
  EXPECT_EQ(list.GetVScroll().maximum, 60);
  // Dragging the bar's thumb moves the top item.
  list.GetVScroll().SetScrollPos(45);
  list.OnScroll(gui::Message{gui::MsgCommand, 10, 0,
                             gui::MsgDataPtr(new gui::ScrollBar::ScrollData(gui::ScrollBar::ThumbDragged))});
  EXPECT_EQ(list.GetTopItem(), 3);
}

TEST_F(ListBoxTest, ASelectionColourWithoutAlphaDrawsNoFill) {
  Manager().GetBufferPool().CreateEffects();
  Make();
  list.SetCurSel(1);
  auto draws = [&] {
    Renderer().draws.clear();
    list.Render(1.0f);
    Manager().GetBufferPool().Flush();
    std::size_t colour = 0;
    for (const auto& draw : Renderer().draws) colour += static_cast<std::size_t>(draw.Range.primitiveCount);
    return colour;
  };
  const std::size_t withFill = draws();
  list.SetColors(math::color4(0, 0, 0, 1), math::color4(0, 0, 1, 0), math::color4(1, 1, 0, 1), math::color4(1, 1, 1, 1));
  EXPECT_EQ(draws(), withFill - 2);  // the two triangles of the fill
  Manager().GetBufferPool().Release();
}

// ---- the edit box

// A box 100 x 20 at (10, 10): letters 5 wide, so 20 of them fill it.
class EditBoxTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    ASSERT_TRUE(box.Create(ChildVisible, R(10, 10, 110, 30), &top, ControlId));
    box.SetColors(math::color4(1, 1, 1, 1), math::color4(0, 0, 0, 1), math::color4(0, 0, 1, 1));
  }
  void TearDown() override {
    box.Destroy();
    ControlsTest::TearDown();
  }
  void Type(const std::wstring& text) {
    for (wchar_t c : text) box.SendMessage(Char(c));
  }

  EditBox box;
};

TEST_F(EditBoxTest, OnlyLettersAndDigitsUpToTwentyAreTaken) {
  Type(L"ab -.c9");
  EXPECT_EQ(box.GetText(), L"abc9");
  EXPECT_THAT(top.codes, ElementsAre(8, 8, 8, 8));
  Type(std::wstring(30, L'x'));
  EXPECT_EQ(box.GetText().size(), 20u);
  box.SetText(std::wstring(25, L'y'), false);
  EXPECT_EQ(box.GetText(), std::wstring(20, L'y'));
}

TEST_F(EditBoxTest, SelectAllShiftSelectionAndTypingOverIt) {
  box.SetText(L"abcd", false);
  box.SendMessage(Key(30, input::ActionFlagCtrl));
  EXPECT_EQ(box.GetAnchor(), 0);
  EXPECT_EQ(box.GetCaret(), 4);
  // With a selection Ctrl+A does nothing.
  box.SendMessage(Key(Left, input::ActionFlagShift));
  box.SendMessage(Key(30, input::ActionFlagCtrl));
  EXPECT_EQ(box.GetCaret(), 3);
  // Shift+HOME selects to the start, LEFT alone drops the selection.
  box.SendMessage(Key(End));
  box.SendMessage(Key(Home, input::ActionFlagShift));
  EXPECT_EQ(box.GetCaret(), 0);
  EXPECT_EQ(box.GetAnchor(), 4);
  box.SendMessage(Key(Left));
  EXPECT_FALSE(box.HasSelection());
  // Typing over a selection replaces it.
  box.SendMessage(Key(End));
  box.SendMessage(Key(Left, input::ActionFlagShift));
  box.SendMessage(Key(Left, input::ActionFlagShift));
  Type(L"z");
  EXPECT_EQ(box.GetText(), L"abz");
}

TEST_F(EditBoxTest, HeldBackspaceDeletesThenRepeatsAndWarnsTheParentFirst) {
  box.SetText(L"abcd", false);
  top.codes.clear();
  box.SendMessage(Key(Backspace));
  EXPECT_EQ(box.GetText(), L"abc");
  const std::int32_t timer = box.GetRepeatTimer();
  ASSERT_NE(timer, 0);
  EXPECT_FLOAT_EQ(Interval(timer), 0.3f);
  EXPECT_EQ(box.GetBlinkTimer(), 0);
  box.SendMessage(Tick(box, timer));
  EXPECT_EQ(box.GetText(), L"ab");
  EXPECT_FLOAT_EQ(Interval(timer), 0.2f);
  EXPECT_THAT(top.codes, ElementsAre(8, 8));
  box.SendMessage(gui::Message{gui::MsgKeyUp, 0, 0, gui::MsgDataPtr(new gui::DefKeyData(0, 0, Backspace, 0))});
  EXPECT_EQ(box.GetRepeatTimer(), 0);
  EXPECT_NE(box.GetBlinkTimer(), 0);
}

TEST_F(EditBoxTest, ALongTextScrollsToKeepTheCaretVisible) {
  gui::EditBox narrow;
  ASSERT_TRUE(narrow.Create(ChildVisible, R(10, 50, 40, 70), &top, ControlId));  // 30 wide: six letters
  narrow.SetColors(math::color4(1, 1, 1, 1), math::color4(0, 0, 0, 1), math::color4(0, 0, 1, 1));
  for (wchar_t c : std::wstring(L"abcdefghij")) narrow.SendMessage(Char(c));
  EXPECT_EQ(narrow.GetCaret(), 10);
  EXPECT_EQ(narrow.GetFirstVisible(), 4);
  narrow.SendMessage(Key(Home));
  EXPECT_EQ(narrow.GetFirstVisible(), 0);
  narrow.Destroy();
}

TEST_F(EditBoxTest, AReadOnlyBoxTakesNoEditsAndShowsNoCaret) {
  box.SetText(L"ab", false);
  box.ModifyStyle(0, EditBox::StyleReadOnly);
  top.codes.clear();
  box.SendMessage(Key(Backspace));
  box.SendMessage(Key(211));
  box.SendMessage(Key(input::KeyEnter));
  Type(L"c");
  EXPECT_EQ(box.GetText(), L"ab");
  EXPECT_THAT(top.codes, IsEmpty());

  // A click puts the caret at the nearest boundary.
  Press(10 + 7, 20);
  Input({KeyAction(input::ActionKeyReleased, input::KeyMouseButton0, 10 + 7, 20)});
  EXPECT_EQ(box.GetCaret(), 1);
  EXPECT_EQ(Manager().GetFocusWindow(), &box);
  EXPECT_TRUE(box.IsCaretShown());
}

// ---- the combo box

class ComboBoxTest : public ControlsTest {};

TEST_F(ComboBoxTest, TheTypedBoxDropsItsListPicksAndTakesEnter) {
  gui::Dialog dialog;
  ASSERT_TRUE(dialog.Create(TopLevelVisible, R(0, 0, 300, 200), nullptr, 0));
  gui::ComboBoxResource resource;
  resource.style = ChildVisible | gui::ComboBox::StyleDropDown;
  resource.controlId = ControlId;
  resource.rectangle = R(10, 10, 110, 30);
  resource.listBox.controlId = gui::ComboBox::ListId;
  resource.listBox.style = gui::WindowStyle::Visible;  // made a child all the same
  resource.listBox.rectangle = R(0, 0, 100, 60);
  resource.button.controlId = gui::ComboBox::ButtonId;
  resource.button.style = ChildVisible;
  resource.button.rectangle = R(0, 0, 20, 20);
  ASSERT_NE(resource.CreateControl(&dialog), nullptr);
  gui::ComboBox combo;
  dialog.AttachControl(ControlId, &combo);
  ASSERT_EQ(combo.GetParent(), &dialog);
  // The list is a hidden popup right below the box; the button is disabled until there are items.
  EXPECT_FALSE(combo.GetList().IsChild());
  EXPECT_FALSE(combo.GetList().IsVisible());
  EXPECT_EQ(combo.GetList().GetWindowRect().top, 30);
  EXPECT_EQ(combo.GetButton().GetRect(), R(80, 0, 100, 20));
  EXPECT_FALSE(combo.GetButton().IsEnabled());

  combo.AddString(L"north");
  combo.AddString(L"south");
  EXPECT_TRUE(combo.GetButton().IsEnabled());
  // Dropping the list shows it; a click on an item picks it and closes the list.
  Press(100, 20);
  Release(100, 20);
  EXPECT_TRUE(combo.GetList().IsVisible());
  const int rowY = combo.GetList().GetWindowRect().top + combo.GetList().GetItems()[0].height + 5;
  Press(40, rowY);
  Release(40, rowY);
  EXPECT_EQ(combo.GetText(), L"south");
  EXPECT_FALSE(combo.GetList().IsVisible());
  EXPECT_FALSE(combo.GetButton().IsPushed());
  // Dropped again, a click away from the list closes it and picks nothing; so does a second click
  // on the button.
  for (const gui::Point away : {gui::Point{250, 150}, gui::Point{100, 20}}) {
    Press(100, 20);
    Release(100, 20);
    ASSERT_TRUE(combo.GetList().IsVisible());
    Press(away.x, away.y);
    Release(away.x, away.y);
    EXPECT_FALSE(combo.GetList().IsVisible()) << away.x;
    EXPECT_EQ(combo.GetText(), L"south");
    EXPECT_FALSE(combo.GetButton().IsPushed());
  }

  // Enter adds what was typed.
  combo.SetText(L"", false);
  for (wchar_t c : std::wstring(L"east")) combo.SendMessage(Char(c));
  combo.SendMessage(Key(input::KeyEnter));
  EXPECT_EQ(combo.GetList().GetCount(), 3);
  EXPECT_EQ(combo.GetList().GetItemText(2), L"east");
  dialog.Destroy();
}

}  // namespace
}  // namespace gui_test
