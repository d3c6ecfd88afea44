// The game screen's input bindings in the running application: the mouse table while the mouse is
// over the screen, the profile's keyboard table while it is active, each in once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include "ApplicationFixture.h"
#include "Foundation/managers/TimeManager.h"
#include "Game/Application/GameApplication.h"
#include "Game/Hud/GameWindow.h"
#include "Gui/WindowManager.h"
#include "Input/Bindings.h"
#include "Input/UserInput.h"

namespace app_test {
namespace {

class GameWindowBindings : public ApplicationTest {
 protected:
  // The bindings of the user input whose action is one of the table's.
  std::size_t BoundFrom(const input::BindingDef* table, std::size_t count) {
    const std::vector<input::Binding>& bindings = App().GetUserInput()->Bindings();
    return static_cast<std::size_t>(std::count_if(bindings.begin(), bindings.end(), [&](const input::Binding& binding) {
      return std::any_of(table, table + count, [&](const input::BindingDef& def) { return def.ActionID == binding.ActionID; });
    }));
  }
};

TEST_F(GameWindowBindings, MouseAndKeyTablesComeAndGoWithHoverAndActivation) {
  Init();
  ASSERT_NE(App().GetUserInput(), nullptr);
  std::size_t keyCount = 0;
  const input::BindingDef* keys = input::GameKeyBindings(App().GetProfile().KeyboardSheme, keyCount);
  const input::BindingDef* mouse = input::GameMouseBindings;
  const std::size_t mouseCount = std::size(input::GameMouseBindings);
  GameWindow window(GameApplication::Instance());
  window.OnMouseHover(true);
  const std::size_t mouseBound = BoundFrom(mouse, mouseCount);
  EXPECT_GE(mouseBound, mouseCount);
  window.OnMouseHover(true);
  EXPECT_EQ(BoundFrom(mouse, mouseCount), mouseBound);
  window.SetMoveBlocked(true);
  window.OnMouseHover(false);
  EXPECT_EQ(BoundFrom(mouse, mouseCount), 0u);

  window.OnActivate();
  window.OnActivate();
  const std::size_t keysBound = BoundFrom(keys, keyCount);
  EXPECT_GE(keysBound, keyCount);
  window.OnDeactivate();
  EXPECT_EQ(BoundFrom(keys, keyCount), 0u);

  // A left press captures the mouse; cancelling gives it back.
  window.OnLButtonDown(gui::Message());
  EXPECT_EQ(gui::WindowManager::Instance().GetCaptureWindow(), &window);
  window.CancelCapture();
  EXPECT_EQ(gui::WindowManager::Instance().GetCaptureWindow(), nullptr);
}

}  // namespace
}  // namespace app_test
