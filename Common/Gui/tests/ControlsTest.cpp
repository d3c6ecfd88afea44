// The push buttons, the check control, labels, pictures and the wrapped text layout: the press and click
// protocol through real mouse input, the notifications parents hear, the images and texts they queue,
// and the controls that resources make.
#include <gmock/gmock.h>

#include "Gui/Button.h"
#include "Gui/Dialog.h"
#include "Gui/Label.h"
#include "Gui/Resource.h"
#include "Gui/TextLayout.h"
#include "ControlTestSupport.h"

namespace gui_test {

GUI_BEGIN_MESSAGE_MAP(Recorder, gui::Window)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, 0, ControlId, Recorder, OnCommand)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, 1, ControlId, Recorder, OnCommand)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, 2, ControlId, Recorder, OnCommand)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, 3, ControlId, Recorder, OnCommand)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, 4, ControlId, Recorder, OnCommand)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, 5, ControlId, Recorder, OnCommand)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, 6, ControlId, Recorder, OnCommand)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, 7, ControlId, Recorder, OnCommand)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, 8, ControlId, Recorder, OnCommand)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, 9, ControlId, Recorder, OnCommand)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, 10, ControlId, Recorder, OnCommand)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, 11, ControlId, Recorder, OnCommand)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, 12, ControlId, Recorder, OnCommand)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, 13, ControlId, Recorder, OnCommand)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, 14, ControlId, Recorder, OnCommand)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, 15, ControlId, Recorder, OnCommand)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, 16, ControlId, Recorder, OnCommand)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, 17, ControlId, Recorder, OnCommand)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, 18, ControlId, Recorder, OnCommand)
  GUI_MESSAGE_ENTRY(gui::MsgBroadcast, 11, 0, Recorder, OnBroadcast)
  GUI_MESSAGE_ENTRY(gui::MsgBroadcast, 12, 0, Recorder, OnBroadcast)
  GUI_MESSAGE_ENTRY(gui::MsgBroadcast, 13, 0, Recorder, OnBroadcast)
GUI_END_MESSAGE_MAP()

namespace {

using gui::ButtonBase;
using gui::ButtonNotify;
using testing::ElementsAre;
using testing::IsEmpty;

// ---- the press and click protocol

TEST_F(ControlsTest, APlainButtonClicksOnlyWhenReleasedOverItself) {
  gui::Button button;
  Place(button);
  Press(20, 20);
  EXPECT_TRUE(button.IsPushed());
  EXPECT_EQ(Manager().GetCaptureWindow(), &button);
  EXPECT_EQ(button.GetState(), ButtonBase::StatePushed | ButtonBase::StateHover);
  Release(25, 25);
  EXPECT_THAT(top.codes, ElementsAre(ButtonNotify::Clicked));
  EXPECT_FALSE(button.IsPushed());
  EXPECT_EQ(Manager().GetCaptureWindow(), nullptr);

  // Released outside: the press is cancelled without a word.
  top.codes.clear();
  Press(20, 20);
  Release(300, 200);
  EXPECT_THAT(top.codes, IsEmpty());
  EXPECT_EQ(button.GetState(), 0u);
  EXPECT_EQ(Manager().GetMouseOverWindow(), &top);

  // A double click says so.
  Input({MoveAction(20, 20), KeyAction(input::ActionKeyPressed, input::KeyDoubleClick0, 20, 20)});
  EXPECT_THAT(top.codes, ElementsAre(ButtonNotify::DoubleClicked));

  // A quick click read in the same poll as the move that brought the pointer from far away: the
  // press and release come before the move.
  Release(300, 200);
  top.codes.clear();
  Input({KeyAction(input::ActionKeyPressed, input::KeyMouseButton0, 22, 22),
         KeyAction(input::ActionKeyReleased, input::KeyMouseButton0, 22, 22), MoveAction(22, 22)});
  EXPECT_THAT(top.codes, ElementsAre(ButtonNotify::Clicked));
  button.Destroy();
}

TEST_F(ControlsTest, AFixedButtonTogglesAndReportsWhereItWasLeft) {
  gui::FixedButton button;
  Place(button);
  Click(20, 20);
  EXPECT_TRUE(button.IsPushed());
  Click(20, 20);
  EXPECT_FALSE(button.IsPushed());
  EXPECT_THAT(top.codes, ElementsAre(ButtonNotify::Changed, ButtonNotify::Pushed, ButtonNotify::Changed,
                                     ButtonNotify::Released));

  // A press taken outside puts it back as it was.
  top.codes.clear();
  Press(20, 20);
  EXPECT_TRUE(button.IsPushed());
  Release(300, 200);
  EXPECT_FALSE(button.IsPushed());
  EXPECT_THAT(top.codes, IsEmpty());

  // Checked and unchecked in code: Changed only with notify, and only when the state changes.
  button.Check(true);
  button.Check(true);
  button.Uncheck(false);
  button.Uncheck(true);
  EXPECT_THAT(top.codes, ElementsAre(ButtonNotify::Changed));
  button.Destroy();
}

TEST_F(ControlsTest, AReleaseEndingADragBegunElsewhereLeavesEveryControlAsItWas) {
  // The press lands on the window around the controls (which takes no capture), the mouse is dragged
  // over the control and let go there, with either button.
  const auto dragOnto = [this](std::uint16_t key) {
    Press(300, 200, key);
    Release(20, 20, key);
  };
  for (const bool pushed : {false, true}) {
    SCOPED_TRACE(pushed ? "pushed" : "released");
    gui::FixedButton fixed;
    Place(fixed);
    if (pushed) fixed.Check(false);
    dragOnto(input::KeyMouseButton0);
    EXPECT_EQ(fixed.IsPushed(), pushed);
    fixed.Destroy();
  }
  gui::Button plain;
  Place(plain);
  dragOnto(input::KeyMouseButton0);
  EXPECT_FALSE(plain.IsPushed());
  plain.Destroy();
  for (const std::uint16_t key : {input::KeyMouseButton0, static_cast<std::uint16_t>(input::KeyMouseButton0 + 1)}) {
    gui::CheckControl check;
    Place(check);
    check.SetItemCount(3);
    check.SetCheckedItem(1);
    dragOnto(key);
    EXPECT_EQ(check.GetCheckedItem(), 1) << key;
    check.Destroy();
  }
  EXPECT_THAT(top.codes, IsEmpty());
  EXPECT_EQ(Manager().GetCaptureWindow(), nullptr);

  // A press on one control released over another acts on neither: the release is the first one's,
  // which cancels its press.
  gui::FixedButton first;
  ASSERT_TRUE(first.Create(ChildVisible, R(10, 10, 110, 40), &top, ControlId));
  gui::FixedButton second;
  ASSERT_TRUE(second.Create(ChildVisible, R(10, 50, 110, 80), &top, ControlId + 1));
  Press(20, 20);
  Release(20, 60);
  EXPECT_FALSE(first.IsPushed());
  EXPECT_FALSE(second.IsPushed());
  EXPECT_THAT(top.codes, IsEmpty());
  first.Destroy();
  second.Destroy();
}

TEST_F(ControlsTest, ARepeatButtonRepeatsWhileHeldOverIt) {
  gui::RepeatButton button(0.2f);
  Place(button);
  Press(20, 20);
  // The press itself notifies; the first repeat waits three intervals.
  EXPECT_THAT(top.codes, ElementsAre(ButtonNotify::Clicked));
  const std::int32_t timer = button.GetTimerId();
  ASSERT_NE(timer, 0);
  EXPECT_FLOAT_EQ(Manager().GetTimers().GetTimers().at(timer).interval, 0.6f);

  const gui::Message tick{gui::MsgTimer, 0, 0, gui::MsgDataPtr(new gui::DefTimerData(&button, timer))};
  button.SendMessage(tick);
  EXPECT_THAT(top.codes, ElementsAre(ButtonNotify::Clicked, ButtonNotify::Clicked));
  EXPECT_FLOAT_EQ(Manager().GetTimers().GetTimers().at(timer).interval, 0.2f);

  // The capture keeps the mouse-over window while the mouse moves, so leaving and coming back are told
  // to the manager directly here. Away from the button the repeat stops; coming back notifies at once.
  Manager().UpdateMouseOver(gui::Point{300, 200});
  EXPECT_EQ(button.GetTimerId(), 0);
  Manager().UpdateMouseOver(gui::Point{20, 20});
  EXPECT_THAT(top.codes, ElementsAre(ButtonNotify::Clicked, ButtonNotify::Clicked, ButtonNotify::Clicked));
  EXPECT_NE(button.GetTimerId(), 0);

  // Released over it: the repeat stops without another notification.
  Release(20, 20);
  EXPECT_EQ(button.GetTimerId(), 0);
  EXPECT_TRUE(Manager().GetTimers().GetTimers().empty());
  EXPECT_EQ(top.codes.size(), 3u);
  button.Destroy();
}

TEST_F(ControlsTest, AMultiButtonCyclesItsItemsAndBroadcastsTheNewOne) {
  gui::MultiButton button;
  Place(button);
  const render::TexturePtr texture = Named(L"a.dds");
  EXPECT_EQ(button.AddItem(11, gui::StateImage(texture, R(0, 0, 50, 10))), 0);
  EXPECT_EQ(button.AddItem(12, gui::StateImage(texture, R(0, 10, 50, 20))), 1);
  EXPECT_EQ(button.InsertItem(2, 13, 0), 2);
  for (int i = 0; i < 3; ++i) {
    Click(20, 20);
  }
  EXPECT_EQ(button.GetCurrentItem(), 0);
  EXPECT_THAT(top.codes, ElementsAre(0, 0, 0));
  EXPECT_THAT(top.broadcasts, ElementsAre(12, 13, 11));
  button.Destroy();
}

TEST_F(ControlsTest, DisablingGoesToTheStyleAndKeepsTheHoverOfAButtonUnderTheMouse) {
  gui::Button button;
  Place(button);
  Input({MoveAction(20, 20)});
  button.Enable(false);
  EXPECT_FALSE(button.IsEnabled());
  EXPECT_EQ(button.GetState(), ButtonBase::StateHover);
  button.SetState(ButtonBase::StatePushed | ButtonBase::StateDisabledRequest);
  EXPECT_EQ(button.GetState(), ButtonBase::StatePushed | ButtonBase::StateHover);
  button.Enable(true);
  EXPECT_TRUE(button.IsEnabled());
  EXPECT_EQ(button.GetState(), ButtonBase::StatePushed | ButtonBase::StateHover);
  button.Destroy();
}

// ---- images and captions

TEST_F(ControlsTest, TheImageStripCutsFiveColumnsWithHalfTexelOffsets) {
  gui::Button button;
  Place(button);
  button.SetTexture(Named(L"a.dds"));  // 64 x 64
  button.SetImageStrip(R(0, 16, 52, 32));
  // Columns of 52 / 5 = 10 pixels.
  for (int i = 0; i < 5; ++i) {
    const gui::TexCoords& uv = button.GetStateRecord(i).coords;
    EXPECT_FLOAT_EQ(uv.u0, (10.0f * i) / 64.0f + 1.0f / 128.0f) << i;
    EXPECT_FLOAT_EQ(uv.u1, (10.0f * (i + 1)) / 64.0f + 1.0f / 128.0f) << i;
    EXPECT_FLOAT_EQ(uv.v0, 16.0f / 64.0f + 1.0f / 128.0f);
    EXPECT_FLOAT_EQ(uv.v1, 32.0f / 64.0f + 1.0f / 128.0f);
  }
  // A texture without implementation gives zeros, never a division by zero.
  button.SetTexture(Named(L"missing.dds"));
  button.SetImageStrip(R(0, 16, 52, 32));
  EXPECT_EQ(button.GetStateRecord(3).coords.u1, 0.0f);
  button.Destroy();
}

TEST_F(ControlsTest, TheCaptionIsAlignedInTheWindowAndDrawnInTheStatesColour) {
  struct Case {
    std::uint32_t align;
    gui::Point expected;
  };
  // "OK" measures 10 x 10 in a 100 x 30 button at (10, 10) in a parent whose client starts at (0, 0).
  const Case cases[] = {
      {0, {55, 20}},
      {gui::WindowStyle::AlignLeft | gui::WindowStyle::AlignTop, {10, 10}},
      {gui::WindowStyle::AlignRight | gui::WindowStyle::AlignBottom, {100, 30}},
  };
  for (const Case& c : cases) {
    gui::Button button;
    button.SetCaption(L"OK");
    Place(button, ChildVisible | c.align);
    EXPECT_EQ(button.GetCaptionPosition(), c.expected) << c.align;
    button.Destroy();
  }

  gui::Button button;
  button.SetCaption(L"OK");
  Place(button);
  button.GetStateRecord(0).color = math::color4(1.0f, 0.0f, 0.0f, 1.0f);
  button.GetStateRecord(4).color = math::color4(0.0f, 0.0f, 1.0f, 1.0f);
  TakeTexts();
  button.Render(1.0f);
  button.Enable(false);
  button.Render(1.0f);
  const std::vector<render::TextItem> texts = TakeTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].Color, 0xFFFF0000u);
  EXPECT_EQ(texts[1].Color, 0xFF0000FFu);
  EXPECT_EQ(texts[0].Text, L"OK");
  button.Destroy();
}

// ---- the check control

TEST_F(ControlsTest, TheCheckControlStepsForwardWithTheLeftButtonAndBackWithTheRight) {
  gui::CheckControl check;
  Place(check);
  check.SetItemCount(3);
  struct Step {
    std::int32_t from;
    std::uint16_t key;
    std::int32_t to;
  };
  const Step steps[] = {
      {-1, input::KeyMouseButton0, 0}, {0, input::KeyMouseButton0, 1}, {2, input::KeyMouseButton0, 0},
      {0, input::KeyMouseButton0 + 1, 2}, {-1, input::KeyMouseButton0 + 1, 2}, {2, input::KeyMouseButton0 + 1, 1},
  };
  for (const Step& step : steps) {
    check.SetCheckedItem(step.from);
    Click(20, 20, step.key);
    EXPECT_EQ(check.GetCheckedItem(), step.to) << step.from << " key " << step.key;
  }
  EXPECT_EQ(top.codes.size(), 6u);
  EXPECT_EQ(top.codes.front(), ButtonNotify::Changed);

  // Released elsewhere: nothing changes and nothing is said.
  Press(20, 20);
  Release(300, 200);
  EXPECT_EQ(check.GetCheckedItem(), 1);
  EXPECT_EQ(top.codes.size(), 6u);

  check.SetCheckedItem(3);
  EXPECT_EQ(check.GetCheckedItem(), 1);
  check.SetCheckedItem(-5);
  EXPECT_EQ(check.GetCheckedItem(), -1);
  check.Destroy();
}

TEST_F(ControlsTest, TheCheckControlCutsThreeColumnsPerItemAndIgnoresIndicesPastThem) {
  gui::CheckControl check;
  Place(check);
  check.SetTexture(Named(L"a.dds"));
  check.SetItemCount(1);
  check.SetItemCoords(0, R(0, 0, 30, 8));
  check.SetItemCoords(-1, R(0, 32, 30, 40));
  check.SetItemCoords(1, R(0, 48, 30, 56));
  EXPECT_FLOAT_EQ(check.GetItemRecords()[0].coords[2].u0, 20.0f / 64.0f + 1.0f / 128.0f);
  EXPECT_FLOAT_EQ(check.GetMixed().coords[0].v0, 32.0f / 64.0f + 1.0f / 128.0f);
  EXPECT_EQ(check.GetItemCount(), 1);
  check.Destroy();
}

// ---- labels and pictures

TEST_F(ControlsTest, ALabelPlacesItsTextByAlignmentAndWrapsToItsClientWidth) {
  struct Case {
    std::uint32_t style;
    std::wstring caption;
    std::wstring shown;
    gui::Point position;
  };
  // The label's client area is 100 x 30 at (10, 10); "abc" measures 15 x 10.
  const Case cases[] = {
      {gui::WindowStyle::AlignLeft, L"abc", L"abc", {10, 20}},
      {gui::WindowStyle::AlignRight, L"abc", L"abc", {95, 20}},
      {0, L"abc", L"abc", {52, 20}},
      // Wider than the client area: right alignment starts left of it.
      {gui::WindowStyle::AlignRight, std::wstring(24, L'a'), std::wstring(24, L'a'), {-10, 20}},
      // Wrapping is top-aligned.
      {gui::LabelStyle::WrapText | gui::WindowStyle::AlignLeft, L"aaaaaaaaaa aaaaaaaaaa", L"aaaaaaaaaa \naaaaaaaaaa",
       {10, 10}},
  };
  for (const Case& c : cases) {
    gui::Label label;
    label.SetCaption(c.caption);
    Place(label, ChildVisible | c.style);
    label.UpdateLayout();
    EXPECT_EQ(label.GetDisplayText(), c.shown);
    EXPECT_EQ(label.GetTextPosition(), c.position) << c.style;
    label.Destroy();
  }
}

TEST_F(ControlsTest, ALabelDrawsClippedInItsColourAndNothingWhileHidden) {
  gui::Label label;
  label.SetCaption(L"abc");
  Place(label, ChildVisible | gui::WindowStyle::AlignLeft);
  label.SetColor(math::color4(0.0f, 1.0f, 0.0f, 1.0f));
  TakeTexts();
  label.Render(1.0f);
  std::vector<render::TextItem> texts = TakeTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].Color, 0xFF00FF00u);
  EXPECT_FALSE(texts[0].Unclipped);
  EXPECT_EQ(texts[0].Clip.Right, 110.0f);

  // Moving it moves the text; hiding it draws nothing.
  label.SetPosition(0, 50, 60, gui::WindowPos::KeepSize);
  EXPECT_EQ(label.GetTextPosition(), (gui::Point{50, 70}));
  label.ShowWindow(0);
  label.SetBackground(true);
  label.Render(1.0f);
  EXPECT_THAT(TakeTexts(), IsEmpty());
  // A left press on a label neither focuses it nor reaches the window behind it.
  label.ShowWindow(2);
  Press(55, 75);
  EXPECT_NE(Manager().GetFocusWindow(), &label);
  label.Destroy();
}

// ---- the wrapped text layout

TEST_F(ControlsTest, TextLayoutJustifiesContinuationLinesOnly) {
  gui::TextLayout layout;
  EXPECT_EQ(layout.GetLineCount(), 0);
  // One paragraph wrapped at 50: "aaaa bbbb " fits (5 x 8 + 2 x 4 = 48), "cc" is its last line.
  layout.SetText(L"aaaa bbbb cc", render::FontManager::DefaultFont, 50, gui::TextLayout::AlignJustify);
  ASSERT_EQ(layout.GetLineCount(), 2);
  EXPECT_EQ(layout.GetLineHeight(), 10);
  const auto& first = layout.GetLines()[0].pieces;
  ASSERT_EQ(first.size(), 2u);
  // Two words of 20 in 50: the one space is 10 wide.
  EXPECT_EQ(first[0].x, 0);
  EXPECT_EQ(first[1].x, 30);
  EXPECT_EQ(layout.GetLines()[1].pieces.size(), 1u);
  EXPECT_EQ(layout.GetLines()[1].pieces[0].text, L"cc");
  EXPECT_EQ(layout.GetLines()[1].pieces[0].x, 0);

  // Two line feeds leave an empty line between paragraphs; a final one adds no line.
  layout.SetText(L"ab\n\ncd\n", render::FontManager::DefaultFont, 200, gui::TextLayout::AlignRight);
  ASSERT_EQ(layout.GetLineCount(), 3);
  EXPECT_TRUE(layout.GetLines()[1].pieces.empty());
  EXPECT_EQ(layout.GetLines()[2].pieces[0].x, 190);
  EXPECT_EQ(layout.GetHeight(), 30);

  TakeTexts();
  EXPECT_EQ(layout.Draw(0xFFFFFFFFu, R(0, 100, 200, 300), 0.5f, R(0, 0, 400, 300), 5, -1), 100);
  EXPECT_THAT(TakeTexts(), IsEmpty());
  EXPECT_EQ(layout.Draw(0xFFFFFFFFu, R(0, 100, 200, 300), 0.5f, R(0, 0, 400, 300), 0, 2), 120);
  const std::vector<render::TextItem> texts = TakeTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].Position.x, 190.0f);
  EXPECT_EQ(texts[0].Position.y, 100.0f);
}

TEST_F(ControlsTest, JustifyingALineWithoutSpacesSpreadsItsCharacters) {
  gui::TextLayout layout;
  // Three letters of 5 in 16 before the wrapper's soft break: half a pixel between them, truncated.
  layout.SetText(L"abcdefgh", render::FontManager::DefaultFont, 16, gui::TextLayout::AlignJustify);
  ASSERT_GE(layout.GetLineCount(), 2);
  const auto& pieces = layout.GetLines()[0].pieces;
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].x, 0);
  EXPECT_EQ(pieces[1].x, 5);
  EXPECT_EQ(pieces[2].x, 11);

  // "a b" before a soft break in 60: the one space takes all that the two letters leave.
  layout.SetText(L"a b " + std::wstring(10, L'c'), render::FontManager::DefaultFont, 60, gui::TextLayout::AlignJustify);
  ASSERT_EQ(layout.GetLineCount(), 2);
  const auto& spaced = layout.GetLines()[0].pieces;
  ASSERT_EQ(spaced.size(), 2u);
  EXPECT_EQ(spaced[0].x, 0);
  EXPECT_EQ(spaced[1].x, 55);
}

// ---- controls from resources

TEST_F(ControlsTest, ResourcesMakeTheirTypedControls) {
  gui::Dialog dialog;
  ASSERT_TRUE(dialog.Create(TopLevelVisible, R(0, 0, 300, 200), nullptr, 0));

  gui::ButtonResource button;
  button.style = ChildVisible;
  button.rectangle = R(0, 0, 50, 20);
  button.controlId = 3;
  button.caption = L"Go";
  button.textureName = L"a.dds";
  button.texCoords = R(0, 0, 50, 10);
  button.textColor[0] = math::color4(1.0f, 1.0f, 1.0f, 1.0f);
  auto* made = dynamic_cast<gui::Button*>(button.CreateControl(&dialog));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsAutoDelete());
  EXPECT_EQ(made->GetCaption(), L"Go");
  EXPECT_FLOAT_EQ(made->GetStateRecord(1).coords.u0, 10.0f / 64.0f + 1.0f / 128.0f);
  // The resource's text colour is not applied.
  EXPECT_EQ(made->GetStateRecord(0).color.a, 0.0f);

  gui::MultiButtonResource multi;
  multi.style = ChildVisible;
  multi.textureName = L"a.dds";
  multi.items = {{1, R(0, 0, 50, 10)}, {2, R(0, 10, 50, 20)}, {3, R(0, 20, 50, 30)}};
  auto* cycle = dynamic_cast<gui::MultiButton*>(multi.CreateControl(&dialog));
  ASSERT_NE(cycle, nullptr);
  ASSERT_EQ(cycle->GetItems().size(), 3u);
  EXPECT_EQ(cycle->GetItems()[2].id, 3);
  EXPECT_EQ(cycle->GetItems()[2].image, 2);
  EXPECT_EQ(cycle->GetCurrentItem(), 0);

  gui::CheckControlResource checkResource;
  checkResource.style = ChildVisible;
  checkResource.textureName = L"a.dds";
  checkResource.items = {{R(0, 0, 30, 10)}, {R(0, 10, 30, 20)}};
  checkResource.coordsMixed = R(0, 20, 30, 30);
  auto* check = dynamic_cast<gui::CheckControl*>(checkResource.CreateControl(&dialog));
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->GetItemCount(), 2);
  EXPECT_EQ(check->GetCheckedItem(), 0);

  gui::LabelResource labelResource;
  labelResource.style = ChildVisible | gui::WindowStyle::VerticalResize;
  labelResource.rectangle = R(0, 100, 80, 300);
  labelResource.clientOffset = R(0, 8, 0, 8);
  labelResource.caption = L"abc";
  labelResource.color = math::color4(1.0f, 0.0f, 0.0f, 1.0f);
  auto* label = dynamic_cast<gui::Label*>(labelResource.CreateControl(&dialog));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetRect().bottom, 116);
  EXPECT_EQ(label->GetDisplayText(), L"abc");
  EXPECT_EQ(label->GetColor().r, 1.0f);

  gui::PictureResource picture;
  picture.style = ChildVisible;
  EXPECT_NE(dynamic_cast<gui::Picture*>(picture.CreateControl(&dialog)), nullptr);
  EXPECT_EQ(dialog.GetChildren().size(), 5u);
  dialog.Destroy();
}

}  // namespace
}  // namespace gui_test
