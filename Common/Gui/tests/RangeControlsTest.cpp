// The scroll bar, the slider, the scroll list and the multi-line label: geometry, the arrows, page
// clicks with their repeat, thumb drags, stepping, selection, and the controls their resources make.
#include <gmock/gmock.h>

#include "ControlTestSupport.h"
#include "Gui/Dialog.h"
#include "Gui/Label.h"
#include "Gui/Resource.h"
#include "Gui/ScrollBar.h"

namespace gui_test {
namespace {

using gui::ScrollBar;
using testing::ElementsAre;
using testing::IsEmpty;

float TimerInterval(std::int32_t id) { return gui::WindowManager::Instance().GetTimers().GetTimers().at(id).interval; }

// The textured rectangles a control's Render queued, as (left, top, right, bottom) and their
// texture's (u0, v0, u1, v1), in the order drawn.
struct Part {
  float left, top, right, bottom, u0, v0, u1, v1;
};
std::vector<Part> DrawnParts(gui::Window& control) {
  MaskRenderer& renderer = static_cast<MaskRenderer&>(*render::GetRenderer());
  gui::BufferPool& pool = gui::WindowManager::Instance().GetBufferPool();
  pool.CreateEffects();
  renderer.draws.clear();
  pool.Flush();
  renderer.draws.clear();
  control.Render(1.0f);
  pool.Flush();
  pool.Release();
  std::vector<Part> parts;
  for (const MaskRenderer::Draw& draw : renderer.draws) {
    const Drawn<gui::TextureVertex> drawn = ReadBack<gui::TextureVertex>(draw);
    for (std::size_t i = 0; i + 3 < drawn.vertices.size(); i += 4) {
      const gui::TextureVertex* v = &drawn.vertices[i];
      parts.push_back({v[0].x, v[0].y, v[2].x, v[2].y, v[0].u, v[0].v, v[2].u, v[2].v});
    }
  }
  return parts;
}

gui::Message TimerMessage(gui::Window& window, std::int32_t id) {
  return gui::Message{gui::MsgTimer, 0, 0, gui::MsgDataPtr(new gui::DefTimerData(&window, id))};
}

// A vertical bar 20 x 200 at (10, 10): track from y 20 to 180, thumb 10 high, arrows 20 x 20.
class ScrollBarTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    ASSERT_TRUE(bar.Create(ChildVisible, R(10, 10, 30, 210), &top, ControlId));
    bar.SetTexture(Named(L"a.dds"));
    bar.Setup(R(0, 0, 40, 4), R(0, 8, 8, 16), R(8, 8, 16, 16));
    bar.Layout();
  }
  void TearDown() override {
    bar.Destroy();
    ControlsTest::TearDown();
  }

  ScrollBar bar;
};

TEST_F(ScrollBarTest, LayoutPlacesTrackThumbAndArrows) {
  EXPECT_EQ(bar.GetTrackPosition(), (gui::Point{0, 20}));
  EXPECT_EQ(bar.GetTrackSize(), (gui::Size{20, 160}));
  EXPECT_EQ(bar.GetThumbSize(), (gui::Size{20, 10}));
  EXPECT_EQ(bar.GetThumbPosition().y, 20);
  EXPECT_EQ(bar.GetFirstArrow().GetControlId(), ScrollBar::FirstArrowId);
  EXPECT_EQ(bar.GetSecondArrow().GetRect(), R(0, 180, 20, 200));
  // Each arrow takes its half of the button strip: 20 pixels, five columns of 4.
  EXPECT_FLOAT_EQ(bar.GetSecondArrow().GetStateRecord(1).coords.u0, 24.0f / 64.0f + 1.0f / 128.0f);
  bar.SetScrollPos(20);
  EXPECT_EQ(bar.GetThumbPosition().y, 20 + 20 * 150 / 40);
  EXPECT_THAT(top.codes, IsEmpty());
}

// Drawn, the bar is its track and its thumb over the track, each with its image; the thumb's
// rectangle follows the position.
TEST_F(ScrollBarTest, DrawsTheTrackAndTheThumbWhereThePositionPutsIt) {
  bar.SetScrollPos(0);
  std::vector<Part> parts = DrawnParts(bar);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].left, 10.0f);
  EXPECT_EQ(parts[0].top, 10.0f + 20.0f);
  EXPECT_EQ(parts[0].bottom, 10.0f + 180.0f);
  EXPECT_FLOAT_EQ(parts[0].u0, 8.0f / 64.0f + 1.0f / 128.0f);  // the track's image
  EXPECT_FLOAT_EQ(parts[1].u0, 0.0f / 64.0f + 1.0f / 128.0f);  // the thumb's
  EXPECT_EQ(parts[1].top, 10.0f + bar.GetThumbPosition().y);
  EXPECT_EQ(parts[1].bottom - parts[1].top, 10.0f);
  const float first = parts[1].top;
  bar.SetScrollPos(bar.maximum);
  parts = DrawnParts(bar);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_GT(parts[1].top, first);
  EXPECT_LE(parts[1].bottom, parts[0].bottom);
}

TEST_F(ScrollBarTest, ArrowsReachTheMaximumWhileClampPosKeepsAWholePage) {
  bar.SetScrollPos(38);
  for (int i = 0; i < 3; ++i) Click(20, 200);
  EXPECT_EQ(bar.GetScrollPos(), 40);
  // Two steps said so; the third found the bar at its end.
  EXPECT_THAT(top.codes, ElementsAre(ScrollBar::NotifyScrolled, ScrollBar::NotifyScrolled));
  bar.ClampPos();
  EXPECT_EQ(bar.GetScrollPos(), 35);
  Click(20, 15);
  EXPECT_EQ(bar.GetScrollPos(), 34);
  EXPECT_EQ(top.codes.size(), 4u);

  // A range no longer than the page: no thumb, and every move goes to the minimum.
  bar.maximum = 5;
  bar.ScrollBy(3, -1);
  EXPECT_EQ(bar.GetScrollPos(), 0);
  EXPECT_EQ(bar.GetThumbSize().cy, 0);
}

TEST_F(ScrollBarTest, HoldingTheTrackPagesAtOnceThenRepeats) {
  Press(20, 110);  // client (10, 100): below the thumb
  EXPECT_EQ(bar.GetScrollPos(), 5);
  const std::int32_t timer = bar.GetTrackTimer();
  ASSERT_NE(timer, 0);
  EXPECT_FLOAT_EQ(TimerInterval(timer), 0.6f);
  bar.SendMessage(TimerMessage(bar, timer));
  EXPECT_EQ(bar.GetScrollPos(), 10);
  EXPECT_FLOAT_EQ(TimerInterval(timer), 0.2f);
  Release(20, 110);
  EXPECT_EQ(bar.GetTrackTimer(), 0);
  EXPECT_EQ(Manager().GetCaptureWindow(), nullptr);
}

TEST_F(ScrollBarTest, DraggingTheThumbPastTheEndPinsItAndGivesTheMaximum) {
  Press(20, 35);  // client (10, 25): on the thumb
  EXPECT_TRUE(bar.IsDragging());
  Input({MoveAction(20, 120)});
  // Grabbed 5 below its top: the thumb's top at client 105 is position (85 + 1) x 40 / 150.
  EXPECT_EQ(bar.GetThumbPosition().y, 105);
  EXPECT_EQ(bar.GetScrollPos(), 22);
  Input({MoveAction(20, 600)});
  EXPECT_EQ(bar.GetThumbPosition().y, 170);
  EXPECT_EQ(bar.GetScrollPos(), 40);
  Release(20, 600);
  EXPECT_FALSE(bar.IsDragging());
  // Every move of the drag said so, the one before the release too.
  EXPECT_EQ(top.codes.size(), 3u);
}

TEST_F(ScrollBarTest, AThumbWithoutRoomToMoveKeepsThePositionWhenDragged) {
  // A bar 20 x 45 leaves a track of 5 pixels, shorter than the thumb; then one whose range has shrunk
  // to nothing under the thumb being dragged.
  ScrollBar shortBar;
  ASSERT_TRUE(shortBar.Create(ChildVisible, R(200, 10, 220, 55), &top, ControlId));
  shortBar.Setup(R(0, 0, 40, 4), R(0, 8, 8, 16), R(8, 8, 16, 16));
  shortBar.Layout();
  shortBar.SetScrollPos(12);
  Press(210, 31);  // client (10, 21): on the thumb at the track's start
  ASSERT_TRUE(shortBar.IsDragging());
  Input({MoveAction(210, 40)});
  EXPECT_EQ(shortBar.GetScrollPos(), 12);
  Release(210, 40);
  shortBar.Destroy();

  bar.SetScrollPos(20);
  Press(20, 108);  // client (10, 98): on the thumb
  ASSERT_TRUE(bar.IsDragging());
  bar.maximum = bar.minimum;
  Input({MoveAction(20, 150)});
  EXPECT_EQ(bar.GetScrollPos(), 20);
  Release(20, 150);
  EXPECT_THAT(top.codes, IsEmpty());
}

// A horizontal slider 100 x 20 at (10, 10), range 0 to 100: its line is 100 pixels, one unit each.
class SliderTest : public ControlsTest {
 protected:
  void Make(std::uint32_t style) {
    ASSERT_TRUE(slider.Create(ChildVisible | style, R(10, 10, 110, 30), &top, ControlId));
    slider.SetTexture(Named(L"a.dds"));
    slider.SetRange(0.0f, 100.0f);
    slider.SetStep(10.0f);
    slider.Setup(gui::Size{100, 4}, gui::Size{10, 20}, R(0, 0, 32, 4), R(32, 0, 42, 20));
  }
  void TearDown() override {
    slider.Destroy();
    ControlsTest::TearDown();
  }

  gui::Slider slider;
};

TEST_F(SliderTest, InStepModeAClickBesideTheThumbStepsOnceAndRepeats) {
  Make(gui::Slider::StyleStep);
  slider.SetPos(57.0f);
  EXPECT_EQ(slider.GetPos(), 50.0f);
  EXPECT_EQ(slider.GetThumbPosition().x, 45);
  top.codes.clear();
  Press(100, 20);  // client (90, 10): far right of the thumb, on the line
  EXPECT_EQ(slider.GetPos(), 60.0f);
  EXPECT_FALSE(slider.IsDragging());
  EXPECT_THAT(top.codes, ElementsAre(gui::Slider::NotifyChanged, gui::Slider::NotifyPressed));
  const std::int32_t timer = slider.GetTimerId();
  ASSERT_NE(timer, 0);
  EXPECT_FLOAT_EQ(TimerInterval(timer), 0.6f);
  slider.SendMessage(TimerMessage(slider, timer));
  EXPECT_EQ(slider.GetPos(), 70.0f);
  EXPECT_FLOAT_EQ(TimerInterval(timer), 0.2f);
  Release(100, 20);
  EXPECT_EQ(slider.GetTimerId(), 0);
  EXPECT_EQ(top.codes.back(), gui::Slider::NotifyReleased);
}

// Drawn, the slider is its line and its thumb, each with its image; the thumb stands at the value.
TEST_F(SliderTest, DrawsTheLineAndTheThumbAtTheValue) {
  Make(0);
  slider.SetPos(30.0f);
  std::vector<Part> parts = DrawnParts(slider);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].right - parts[0].left, 100.0f);
  EXPECT_EQ(parts[0].bottom - parts[0].top, 4.0f);
  EXPECT_FLOAT_EQ(parts[0].u1, 32.0f / 64.0f + 1.0f / 128.0f);  // the line's image
  EXPECT_FLOAT_EQ(parts[1].u0, 32.0f / 64.0f + 1.0f / 128.0f);  // the thumb's
  EXPECT_EQ(parts[1].left, 10.0f + slider.GetThumbPosition().x);
  EXPECT_EQ(parts[1].bottom - parts[1].top, 20.0f);
  slider.SetPos(70.0f);
  const std::vector<Part> moved = DrawnParts(slider);
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[1].left - parts[1].left, 40.0f);
}

TEST_F(SliderTest, WithoutStepsAClickJumpsAndADragFollows) {
  Make(0);
  Press(40, 20);  // client x 30
  EXPECT_EQ(slider.GetPos(), 30.0f);
  EXPECT_TRUE(slider.IsDragging());
  Input({MoveAction(80, 20)});
  EXPECT_EQ(slider.GetPos(), 70.0f);
  Input({MoveAction(500, 20)});
  EXPECT_EQ(slider.GetPos(), 100.0f);
  Release(500, 20);
  Input({MoveAction(20, 20)});
  EXPECT_EQ(slider.GetPos(), 100.0f);
}

TEST_F(ControlsTest, AScrollListSelectsRangesAndTogglesWithTheModifiers) {
  gui::ScrollList list;
  ASSERT_TRUE(list.Create(ChildVisible | gui::ScrollList::StyleMultiSelect | gui::ScrollList::StyleHoverTracking,
                          R(10, 10, 110, 30), &top, ControlId));
  list.images.push_back(gui::StateImage(Named(L"a.dds"), R(0, 0, 50, 10)));  // cells of 10 x 10
  list.items.resize(12);
  list.UpdateVisible();
  // Ten items fill the 100 pixels; the eleventh is placed but not visible.
  EXPECT_EQ(list.GetEndVisible(), 10);
  EXPECT_EQ(list.items[10].position.x, 100);

  auto selected = [&] {
    std::vector<int> out;
    for (std::size_t i = 0; i < list.items.size(); ++i) {
      if ((list.items[i].state & gui::ScrollList::ItemSelected) != 0) out.push_back(static_cast<int>(i));
    }
    return out;
  };
  auto clickItem = [&](int item, int flags) {
    const int x = 10 + item * 10 + 5;
    Input({MoveAction(x, 15), gui_test::KeyAction(input::ActionKeyPressed, input::KeyMouseButton0, x, 15, flags)});
    Input({gui_test::KeyAction(input::ActionKeyReleased, input::KeyMouseButton0, x, 15, flags)});
  };
  clickItem(2, 0);
  clickItem(5, input::ActionFlagShift);
  EXPECT_THAT(selected(), ElementsAre(2, 3, 4, 5));
  clickItem(3, input::ActionFlagCtrl);
  EXPECT_THAT(selected(), ElementsAre(2, 4, 5));
  // A disabled item keeps its bits.
  list.items[7].state = gui::ScrollList::ItemDisabled;
  clickItem(7, 0);
  EXPECT_THAT(selected(), IsEmpty());
  EXPECT_EQ(list.GetAnchor(), 7);
  EXPECT_EQ(list.GetHovered(), 7);
  EXPECT_EQ(list.items[7].state, gui::ScrollList::ItemDisabled);
  EXPECT_THAT(top.codes, ElementsAre(5, 5, 5, 5));
  list.Destroy();
}

TEST_F(ControlsTest, AMultiLineLabelRangesItsScrollBarByTheLinesThatDoNotFit) {
  // 100 x 30 of client area: three lines of 10 per page.
  gui::MultiStringLabel label;
  ASSERT_TRUE(label.Create(ChildVisible | gui::LabelStyle::AutoHideScroll, R(10, 10, 110, 40), &top, ControlId));
  ScrollBar bar;
  ASSERT_TRUE(bar.Create(ChildVisible, R(80, 0, 100, 30), &label, 0));
  label.SetScrollBar(&bar);
  label.SetCaption(L"aa\nbb\ncc\ndd\nee");
  EXPECT_EQ(label.GetLinesPerPage(), 3);
  EXPECT_EQ(label.GetScrollRange(), 2);
  EXPECT_EQ(bar.maximum, 2);
  EXPECT_TRUE(bar.IsEnabled());
  EXPECT_TRUE(bar.IsVisible());
  // Overflowing lines stack from the top.
  EXPECT_EQ(label.GetLines()[4].y, 10 + 40);

  bar.SetScrollPos(1);
  TakeTexts();
  label.Render(1.0f);
  const std::vector<render::TextItem> texts = TakeTexts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].Text, L"bb");
  EXPECT_EQ(texts[0].Position.y, 10.0f);

  // Lines that fit: the bar is disabled and, with AutoHideScroll, hidden; a final line feed adds no
  // line, two in a row an empty one.
  label.SetCaption(L"aa\n\nbb\n");
  ASSERT_EQ(label.GetLines().size(), 3u);
  EXPECT_EQ(label.GetLines()[1].text, L"");
  EXPECT_EQ(bar.maximum, 0);
  EXPECT_FALSE(bar.IsEnabled());
  EXPECT_FALSE(bar.IsVisible());
  EXPECT_EQ(bar.GetScrollPos(), 0);
  label.Destroy();
}

TEST_F(ControlsTest, RangeResourcesMakeTheirControlsLaidOut) {
  gui::Dialog dialog;
  ASSERT_TRUE(dialog.Create(TopLevelVisible, R(0, 0, 300, 200), nullptr, 0));
  gui::ScrollBarResource barResource;
  barResource.style = ChildVisible | ScrollBar::StyleHorizontal;
  barResource.rectangle = R(0, 0, 200, 20);
  auto* bar = dynamic_cast<ScrollBar*>(barResource.CreateControl(&dialog));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetTrackSize(), (gui::Size{160, 20}));
  EXPECT_EQ(bar->GetSecondArrow().GetRect(), R(180, 0, 200, 20));
  EXPECT_EQ(bar->GetChildren().size(), 2u);

  gui::SliderResource sliderResource;
  sliderResource.style = ChildVisible;
  sliderResource.rectangle = R(0, 50, 100, 70);
  sliderResource.line = gui::Size{80, 4};
  sliderResource.thumb = gui::Size{10, 20};
  auto* slider = dynamic_cast<gui::Slider*>(sliderResource.CreateControl(&dialog));
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->GetThumbPosition(), (gui::Point{5, 0}));

  gui::ScrollListResource listResource;
  listResource.style = ChildVisible;
  listResource.textColor[2] = math::color4(1.0f, 0.0f, 0.0f, 1.0f);
  auto* list = dynamic_cast<gui::ScrollList*>(listResource.CreateControl(&dialog));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->textColors[2].r, 1.0f);

  // A typed scroll bar takes over the resource-made one with its arrows.
  ScrollBar typed;
  typed.Assign(bar);
  dialog.ReplaceChild(bar->GetControlId(), &typed);
  EXPECT_EQ(typed.GetChildren().size(), 2u);
  EXPECT_EQ(typed.GetChildren()[0], &typed.GetFirstArrow());
  EXPECT_EQ(typed.GetFirstArrow().GetParent(), &typed);
  EXPECT_EQ(typed.GetTrackSize(), (gui::Size{160, 20}));
  dialog.Destroy();
}

}  // namespace
}  // namespace gui_test
