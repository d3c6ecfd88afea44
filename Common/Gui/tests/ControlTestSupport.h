#pragma once
// The fixture of the control tests: a top-level window that writes down the notification codes of
// control 7 and the broadcasts it sees, real mouse input through the window manager, and the test font.
#include <gmock/gmock.h>

#include <vector>

#include "Engine/render/FontManager.h"
#include "Engine/render/Renderer.h"
#include "Engine/tests/FontTestSupport.h"
#include "GuiTestSupport.h"

namespace gui_test {

constexpr std::int32_t ControlId = 7;

// The top-level window the controls sit in; it writes down the notification codes of control 7.
class Recorder : public gui::Window {
 public:
  GUI_DECLARE_MESSAGE_MAP()
  void OnCommand(const gui::Message& message) { codes.push_back(message.code); }
  void OnBroadcast(const gui::Message& message) { broadcasts.push_back(message.code); }
  std::vector<int> codes;
  std::vector<int> broadcasts;
};

// Its map (in ControlsTest.cpp) takes Command codes 0 to 18 of control 7 and Broadcast codes 11 to 13.

// The test font measures letters 5 pixels wide, a space 4, and every line 10 high.
class ControlsTest : public GuiDrawTest {
 protected:
  void SetUp() override {
    GuiDrawTest::SetUp();
    render_test::MountTestFonts();
    render::GetRenderer()->GetFontManager().LoadDefault();
    ASSERT_TRUE(top.Create(TopLevelVisible, R(0, 0, 400, 300), nullptr, 0));
  }
  void TearDown() override {
    top.Destroy();
    GuiDrawTest::TearDown();
  }

  void Input(std::vector<input::GameAction> list) {
    input::GameActions actions(std::move(list));
    Manager().ProcessInput(actions);
  }
  void Press(int x, int y, std::uint16_t key = input::KeyMouseButton0) {
    Input({MoveAction(x, y), KeyAction(input::ActionKeyPressed, key, x, y)});
  }
  void Release(int x, int y, std::uint16_t key = input::KeyMouseButton0) {
    Input({MoveAction(x, y), KeyAction(input::ActionKeyReleased, key, x, y)});
  }
  void Click(int x, int y, std::uint16_t key = input::KeyMouseButton0) {
    Press(x, y, key);
    Release(x, y, key);
  }

  template <class Control>
  void Place(Control& control, std::uint32_t style = ChildVisible) {
    ASSERT_TRUE(control.Create(style, R(10, 10, 110, 40), &top, ControlId));
  }

  // The texts queued on the default font since the last call, emptied.
  std::vector<render::TextItem> TakeTexts() {
    render::Font& font = render::GetRenderer()->GetFontManager().GetFont(render::FontManager::DefaultFont);
    std::vector<render::TextItem> out;
    out.swap(font.Queue);
    return out;
  }

  Recorder top;
};

}  // namespace gui_test
