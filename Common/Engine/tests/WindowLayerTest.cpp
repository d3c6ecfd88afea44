// The platform's window layer, as the program uses it, over the window system's scripted source: the
// window record's operations and the full-screen road both renderers take.
#include <gtest/gtest.h>

#include <memory>

#include "Engine/render/PixelFormat.h"
#include "Engine/render/WindowLayer.h"
#include "Platform/Window/Window.h"

namespace {

using platform::DisplayMode;

class WindowLayerTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::ResetWindowSystem();
    auto owned = std::make_unique<platform::ScriptedEventSource>();
    source = owned.get();
    // The first mode acts as the desktop mode; the second is the one the full-screen test switches
    // to.
    source->SetDisplayModes({DisplayMode{1280, 1024, 32, 60}, DisplayMode{800, 600, 32, 85}});
    ASSERT_TRUE(platform::SetEventSource(std::move(owned)));
    platform::WindowDesc desc;
    desc.clientWidth = 640;
    desc.clientHeight = 480;
    handle = platform::CreateWindow(desc);
    ASSERT_NE(handle, nullptr);
    platform::ShowWindow(handle, platform::SW_SHOW);
    Pump();
    // A place other than the default, still 640 x 480, lets the tests recognise a restored window
    // by its edges.
    ASSERT_TRUE(platform::SetWindowPos(handle, platform::Rect{100, 50, 740, 530}, false));
    Pump();
  }
  void TearDown() override { platform::ResetWindowSystem(); }

  static void Pump() {
    platform::Message message;
    while (platform::PeekMessage(message, nullptr, 0, 0, platform::PM_REMOVE)) platform::DispatchMessage(message);
  }
  std::uint32_t Style() const { return platform::GetWindowStyle(handle); }

  platform::ScriptedEventSource* source = nullptr;
  platform::WindowHandle handle = nullptr;
};

TEST_F(WindowLayerTest, TheRecordSwitchesStylesAndPlacesTheWindowOverTheScreenAndBack) {
  render::RenderWindow window(handle, true);
  // The record takes the window's rectangle when it is constructed, so it must be made while the
  // window still stands at its windowed place.
  EXPECT_EQ(window.SavedRect.Left, 100);
  EXPECT_EQ(window.SavedRect.Bottom, 530);
  EXPECT_TRUE(window.FullScreenProcedure) << "kept: the window's own procedure";

  // The focus is taken away first, so that the check below proves that entering full screen gives
  // it back.
  platform::SetFocus(nullptr);
  window.EnterFullScreenStyles();
  EXPECT_FALSE(window.WindowedStyles);
  EXPECT_EQ(Style(), platform::WS_POPUP | platform::WS_VISIBLE | platform::WS_SYSMENU);
  EXPECT_EQ(platform::GetFocus(), handle);
  // Place follows the styles currently set: over the whole screen and topmost with full-screen
  // styles, back at SavedRect with windowed ones. The styles must therefore be switched before it
  // is called.
  window.Place();
  EXPECT_TRUE(source->IsTopmost());
  EXPECT_EQ(source->Placement().right, 1280) << "the screen in its current mode";
  EXPECT_FALSE(source->IsBordered());

  window.RestoreWindowedStyles();
  EXPECT_TRUE(window.WindowedStyles);
  EXPECT_EQ(Style(), platform::WS_OVERLAPPEDWINDOW | platform::WS_VISIBLE);
  EXPECT_TRUE(source->IsBordered());
  window.Place();
  EXPECT_FALSE(source->IsTopmost());
  EXPECT_EQ(source->Placement().left, 100);
  EXPECT_EQ(source->Placement().bottom, 530);
  window.RestoreWindowedStyles();  // already windowed: nothing
  EXPECT_EQ(Style(), platform::WS_OVERLAPPEDWINDOW | platform::WS_VISIBLE);
}

TEST_F(WindowLayerTest, WithoutAFullScreenProcedureTheStylesStay) {
  render::RenderWindow window(handle, false);
  window.EnterFullScreenStyles();
  EXPECT_TRUE(window.WindowedStyles);
  EXPECT_EQ(Style(), platform::WS_OVERLAPPEDWINDOW | platform::WS_VISIBLE);
  // A record without a window accepts the same calls and stays in its windowed state.
  render::RenderWindow none;
  none.EnterFullScreenStyles();
  none.Place();
  EXPECT_TRUE(none.WindowedStyles);
}

// The display mode of the parameters while the window covers the screen; the desktop mode and the
// window's place afterwards. Parameters for a window, or without a refresh rate, leave the mode alone.
TEST_F(WindowLayerTest, TheFullScreenRoadChangesTheModeAndGivesTheDesktopModeBack) {
  struct Case {
    render::ViewParams params;
    bool modeChanged;
  };
  // The sixth argument asks for a window when it is 1, and the last is the refresh rate. Only the
  // first case is full screen with a rate, and 800 x 600 at 85 is one of the modes the source
  // offers.
  const Case cases[] = {
      {render::ViewParams(800, 600, 1, render::FormatX8R8G8B8, 0, 0, render::FormatD24S8, 85), true},
      {render::ViewParams(800, 600, 1, render::FormatX8R8G8B8, 0, 0, render::FormatD24S8, 0), false},
      {render::ViewParams(800, 600, 1, render::FormatX8R8G8B8, 0, 1, render::FormatD24S8, 85), false},
  };
  for (const Case& c : cases) {
    // Each turn makes a new record, which saves the window's place again. A turn that failed to
    // restore the window would thus also spoil the next one.
    render::RenderWindow window(handle, true);
    render::EnterFullScreen(window, c.params);
    DisplayMode current;
    ASSERT_TRUE(platform::GetCurrentDisplayMode(current));
    EXPECT_EQ(current.width, c.modeChanged ? 800 : 1280);
    EXPECT_EQ(source->IsFullscreen(), c.modeChanged);
    if (!c.modeChanged) {
      EXPECT_FALSE(source->IsBordered()) << "a frameless window over the screen";
    }
    // The frameless style is set in all three cases, even for parameters that ask for a window:
    // only the mode change depends on them.
    EXPECT_NE(Style() & platform::WS_POPUP, 0u);

    render::LeaveFullScreen(window);
    ASSERT_TRUE(platform::GetCurrentDisplayMode(current));
    EXPECT_EQ(current.width, 1280);
    EXPECT_FALSE(source->IsFullscreen());
    DisplayMode changed;
    // No changed mode may remain on record once the desktop mode is back.
    EXPECT_FALSE(platform::GetChangedDisplayMode(changed));
    EXPECT_TRUE(source->IsBordered());
    EXPECT_EQ(source->Placement().left, 100);
  }
}

}  // namespace
