// Progress bars (the range, reported positions, the filled part each kind draws, taking over a
// resource-made bar) and the message box run modally from its dialog resource.
#include <gmock/gmock.h>

#include <functional>

#include "Engine/render/FontManager.h"
#include "Engine/render/Renderer.h"
#include "Engine/tests/FontTestSupport.h"
#include "Gui/FrameUpdateFunctor.h"
#include "Gui/GuiBuffer.h"
#include "Gui/GuiEffects.h"
#include "Gui/MessageBoxDialog.h"
#include "Gui/ProgressBar.h"
#include "Input/KeyCodes.h"
#include "ResourceTestSupport.h"

namespace gui_test {
namespace {

using gui::MessageBoxDialog;

// ---- progress bars

class ProgressBarTest : public GuiDrawTest {
 protected:
  // The pool's effects come after the base set-up, and TearDown undoes the two steps in the
  // opposite order, so the pool is released while the base fixture still stands.
  void SetUp() override {
    GuiDrawTest::SetUp();
    Manager().GetBufferPool().CreateEffects();
  }
  void TearDown() override {
    Manager().GetBufferPool().Release();
    GuiDrawTest::TearDown();
  }

  // A bar 100 x 20 at (10, 10) with margins 5 x 2, its bar image the left half of "a.dds" (64 x 64).
  template <class Bar>
  void Make(Bar& bar, std::uint32_t style = 0) {
    gui::TextureProgressBar resourceMade;
    ASSERT_TRUE(resourceMade.Create(TopLevelVisible | style, R(10, 10, 110, 30), nullptr, 0));
    resourceMade.SetTexture(Named(L"a.dds"));
    resourceMade.SetBarCoords(R(0, 0, 32, 64), R(32, 0, 64, 64));
    resourceMade.SetOffsets(5, 2);
    // Assign hands over the state first, then ReplaceWindow puts the typed bar in the place of the
    // local one, which goes out of scope when Make returns. From here on the bar is the test's to
    // destroy.
    bar.Assign(&resourceMade);
    Manager().ReplaceWindow(&resourceMade, &bar);
  }

  // Flushes the buffer pool and returns the draws of that flush alone. Tests call it twice: before
  // Render to discard what is already queued, and after Render to collect the bar's own draws. The
  // result refers to the renderer's live list, so another call overwrites it.
  const std::vector<MaskRenderer::Draw>& Flush() {
    Renderer().draws.clear();
    Manager().GetBufferPool().Flush();
    return Renderer().draws;
  }
};

TEST_F(ProgressBarTest, ReportedPositionsStayInTheRangeAndDrawOnlyInsideIt) {
  gui::ColorProgressBar bar;
  Make(bar);
  // Client coordinates: the 100 x 20 bar loses 5 at the left and right and 2 at the top and
  // bottom.
  EXPECT_EQ(bar.GetBarRect(), R(5, 2, 95, 18));
  // A position outside the range is reported as false but still moves the bar, to the nearer end:
  // 150 gives 100 and -3 gives 0.
  EXPECT_FALSE(bar.SetPos(150.0));
  EXPECT_EQ(bar.GetValue(), 100.0f);
  EXPECT_FALSE(bar.SetPos(-3.0));
  EXPECT_EQ(bar.GetValue(), 0.0f);
  EXPECT_TRUE(bar.SetPos(50.0));
  // A new range restarts the bar at its minimum. Merely clamping the old 50 to 10..20 would have
  // given 20, not 10.
  bar.SetRange(10.0, 20.0);
  EXPECT_EQ(bar.GetValue(), 10.0f);
  // SetProgress takes a value in the range's units, not a percentage: 25 is clamped to 20, whereas
  // 25 percent of 10..20 would be 12.5.
  bar.SetProgress(25.0f);
  EXPECT_EQ(bar.GetValue(), 20.0f);
  bar.Refresh();
  EXPECT_EQ(bar.GetValue(), 10.0f);
  // An empty range draws an empty bar, never a division by zero.
  bar.SetRange(5.0, 5.0);
  Flush();
  bar.Render(1.0f);
  const auto& draws = Flush();
  ASSERT_EQ(draws.size(), 1u);
  const Drawn<gui::ColorVertex> drawn = ReadBack<gui::ColorVertex>(draws[0]);
  // Vertices 0 and 1 are the left and right ends of the quad's top edge, so equal x values mean a
  // filled part of no width.
  EXPECT_EQ(drawn.vertices[0].x, drawn.vertices[1].x);
  bar.Destroy();
}

TEST_F(ProgressBarTest, AVerticalTextureBarAtHalfFillsTheLowerHalfWithTheUpperHalfOfItsImage) {
  gui::TextureProgressBar bar;
  Make(bar, gui::BaseProgressBar::StyleVertical);
  bar.SetProgress(50.0f);
  Flush();
  bar.Render(1.0f);
  const auto& draws = Flush();
  ASSERT_EQ(draws.size(), 1u);
  const Drawn<gui::TextureVertex> drawn = ReadBack<gui::TextureVertex>(draws[0]);
  ASSERT_EQ(drawn.vertices.size(), 8u);  // the background, then the bar
  const gui::TextureVertex* part = &drawn.vertices[4];
  EXPECT_EQ(part[0].y, 10.0f + 10.0f);  // bar rectangle 2..18, half of it from the bottom
  EXPECT_EQ(part[2].y, 10.0f + 18.0f);
  EXPECT_EQ(part[0].x, 15.0f);
  // Texture coordinates carry an offset of half a texel, 1/128 for a 64-pixel image. Half of the
  // full span of 1 is then added to the top, so the lower edge of the filled part has v = 1/128 +
  // 1/2 = 65/128.
  const float top = 0.0f / 64.0f + 1.0f / 128.0f;
  const float bottom = 64.0f / 64.0f + 1.0f / 128.0f;
  EXPECT_FLOAT_EQ(part[0].v, top);
  EXPECT_FLOAT_EQ(part[2].v, top + (bottom - top) * 0.5f);
  bar.Destroy();
}

TEST_F(ProgressBarTest, AMaskedBarTintsItsImageWithItsColour) {
  gui::MaskedProgressBar bar;
  Make(bar);
  bar.SetBarColor(math::color4(0.0f, 1.0f, 0.0f, 1.0f));
  bar.SetProgress(25.0f);
  Flush();
  bar.Render(1.0f);
  const auto& draws = Flush();
  ASSERT_EQ(draws.size(), 1u);
  const Drawn<gui::PatternVertex> drawn = ReadBack<gui::PatternVertex>(draws[0]);
  // One quad only: unlike the texture bar above, this kind queues no background.
  ASSERT_EQ(drawn.vertices.size(), 4u);
  // The colour is packed as alpha, red, green, blue, so this is opaque green.
  EXPECT_EQ(drawn.vertices[0].color, 0xFF00FF00u);
  EXPECT_EQ(drawn.vertices[1].x, 15.0f + 22.0f);  // a quarter of 90, truncated
  const auto* instance = dynamic_cast<const gui::TextureVColorModEffectInstance*>(draws[0].Instance);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->GetTexture(), bar.GetTexture());
  bar.Destroy();
}

// ---- the message box

class BoxFrame : public gui::FrameUpdateFunctor {
 public:
  // Called while a box runs modally. Show does not return until the box has a result, so whatever
  // a test does to a running box has to happen in onFrame.
  void operator()() override {
    if (onFrame) onFrame();
  }
  std::function<void()> onFrame;
};

class MessageBoxTest : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    render_test::MountTestFonts();
    render::GetRenderer()->GetFontManager().LoadDefault();
    Manager().SetFrameUpdate(&frame);
    // Dialog 9: the text label 100 x 30 (three lines), its bar, and the six buttons.
    gui::DialogResourcePtr box(new gui::DialogResource());
    box->id = MessageBoxDialog::ResourceId;
    box->style = TopLevelVisible;
    box->rectangle = R(0, 0, 300, 200);
    auto* label = Control(new gui::LabelResource(), MessageBoxDialog::TextId, R(10, 10, 110, 40),
                          gui::LabelStyle::AutoHideScroll);
    auto* bar = Control(new gui::ScrollBarResource(), MessageBoxDialog::ScrollId, R(120, 10, 130, 60));
    box->controls = {gui::ControlResourcePtr(label), gui::ControlResourcePtr(bar)};
    // The 9 in the ID map has to agree with the box's ResourceId, or Show would not find the
    // dialog.
    std::vector<std::pair<std::uint32_t, std::wstring>> names = {{9, L"msgbox"}};
    for (std::int32_t i = 0; i < MessageBoxDialog::ButtonCount; ++i) {
      box->controls.push_back(gui::ControlResourcePtr(
          Control(new gui::ButtonResource(), MessageBoxDialog::FirstButtonId + i, R(10 + 40 * i, 150, 45 + 40 * i, 170))));
    }
    WriteFolder(names, {{L"msgbox.xml", box}});
    ASSERT_EQ(gui::ResourceManager::Instance().Initialize(L"IDmap.xml", Folder()), MessageBoxDialog::ResourceId);
  }
  void TearDown() override {
    // Detached before the fixture's frame member is destroyed, since the manager was given its
    // address.
    Manager().SetFrameUpdate(nullptr);
    ResourceTest::TearDown();
  }

  // The box running now: the active top-level window.
  static MessageBoxDialog* Running() { return dynamic_cast<MessageBoxDialog*>(Manager().GetActiveWindow()); }

  BoxFrame frame;
};

TEST_F(MessageBoxTest, ItShowsTheButtonsOfItsSetAndAnswersEnterAndEscape) {
  std::vector<bool> shown;
  // Captured by reference, so changing it between two calls of Show changes the key that the same
  // lambda sends.
  std::uint16_t key = input::KeyEnter;
  frame.onFrame = [&] {
    MessageBoxDialog* box = Running();
    ASSERT_NE(box, nullptr);
    shown.clear();
    for (std::int32_t i = 0; i < MessageBoxDialog::ButtonCount; ++i) {
      shown.push_back(box->FindChild(MessageBoxDialog::FirstButtonId + i)->IsVisible());
    }
    box->SendMessage(KeyMessage(gui::MsgKeyDown, key));
  };
  EXPECT_EQ(MessageBoxDialog::Show(nullptr, L"Sure?", MessageBoxDialog::ButtonOk | MessageBoxDialog::ButtonCancel),
            gui::ResultOk);
  EXPECT_THAT(shown, testing::ElementsAre(true, true, false, false, false, false));
  key = input::KeyEscape;
  EXPECT_EQ(MessageBoxDialog::Show(nullptr, L"Sure?", 0x3f), gui::ResultCancel);
  // Neither box may leave itself or a child control behind in the window table.
  EXPECT_EQ(Manager().GetWindowTableSize(), 0u);
}

// A Yes or No question is never answered with a button it does not show, nor Yes by a key: Enter
// leaves it up, Escape, which closes it, answers No (Cancel where the box shows Cancel).
TEST_F(MessageBoxTest, AQuestionTakesEscapeAsNoAndIsNotAnsweredByEnter) {
  struct Case {
    std::uint32_t buttons;
    std::vector<std::uint16_t> keys;  // one a frame; the last one ends the box
    std::uint32_t result;
  };
  const std::uint32_t question = MessageBoxDialog::ButtonYes | MessageBoxDialog::ButtonNo;
  // The last case differs from the others by its OK button: once that is shown, Enter ends the box
  // with the first key.
  const Case cases[] = {
      {question, {input::KeyEscape}, MessageBoxDialog::ResultNo},
      {question, {input::KeyEnter, input::KeyEnter, input::KeyEscape}, MessageBoxDialog::ResultNo},
      {question | MessageBoxDialog::ButtonCancel, {input::KeyEnter, input::KeyEscape}, gui::ResultCancel},
      {question | MessageBoxDialog::ButtonOk, {input::KeyEnter}, gui::ResultOk},
  };
  for (const Case& c : cases) {
    std::size_t frames = 0;
    frame.onFrame = [&] {
      MessageBoxDialog* box = Running();
      ASSERT_NE(box, nullptr);
      // Without this guard a box that ignores its last key would keep the modal loop running
      // forever. Forcing a result turns that into a test failure.
      if (frames == c.keys.size()) {
        ADD_FAILURE() << "the box is still up after its last key";
        box->SetResult(0xFFFFFFFFu);
        return;
      }
      box->SendMessage(KeyMessage(gui::MsgKeyDown, c.keys[frames++]));
    };
    EXPECT_EQ(MessageBoxDialog::Show(nullptr, L"Delete?", c.buttons), c.result) << c.buttons;
    // Catches a box that closes too early: had the first Enter ended the three-key case, frames
    // would be 1 instead of 3.
    EXPECT_EQ(frames, c.keys.size()) << c.buttons;
  }
}

TEST_F(MessageBoxTest, EachButtonGivesItsCodeAndALongTextScrolls) {
  struct Case {
    std::int32_t button;
    std::uint32_t result;
  };
  const Case cases[] = {{0, gui::ResultOk}, {2, MessageBoxDialog::ResultYes}, {3, MessageBoxDialog::ResultNo},
                        {4, 0xF0000005u}, {5, 0xF0000006u}};
  for (const Case& c : cases) {
    bool scrolls = false;
    frame.onFrame = [&] {
      MessageBoxDialog* box = Running();
      ASSERT_NE(box, nullptr);
      // Five lines against three per page leave two to scroll. The state is copied out because the
      // box is gone once Show returns.
      scrolls = box->GetScrollBar().IsEnabled() && box->GetScrollBar().IsVisible();
      EXPECT_EQ(box->GetLabel().GetColor().b, 0.0f);
      // The button notifies its parent directly with code 0, so the result depends on its control
      // id and not on its position or on mouse input.
      box->FindChild(MessageBoxDialog::FirstButtonId + c.button)->NotifyParent(0);
    };
    EXPECT_EQ(MessageBoxDialog::Show(nullptr, L"a\nb\nc\nd\ne", 0x3f), c.result) << c.button;
    EXPECT_TRUE(scrolls);
  }
  // A short text leaves the bar disabled and, with AutoHideScroll, hidden.
  bool hidden = false;
  frame.onFrame = [&] {
    hidden = !Running()->GetScrollBar().IsVisible() && !Running()->GetScrollBar().IsEnabled();
    Running()->SetResult(gui::ResultOk);
  };
  MessageBoxDialog::Show(nullptr, L"a", 1);
  EXPECT_TRUE(hidden);
}

TEST_F(MessageBoxTest, WithoutItsDialogResourceTheBoxAnswersMinusOne) {
  // Drops the resources that SetUp loaded. Show must then return at once: no onFrame is set here,
  // so nothing would end a box that did open.
  gui::ResourceManager::Instance().Reset();
  EXPECT_EQ(MessageBoxDialog::Show(nullptr, L"Lost", 1), static_cast<std::uint32_t>(-1));
}

}  // namespace
}  // namespace gui_test
