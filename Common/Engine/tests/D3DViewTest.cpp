/*
 * Drives d3dView against a recording Direct3D device and a recording window layer, so the tests
 * can compare logs of device and window calls without a real display. The fixture installs the
 * window layer, keeps the views and the device they share, and checks after each test that no
 * device object is left alive. A device view comes first, because swap chain views are created
 * from its device. The tests then follow views through creation, selection, clearing, reset,
 * resize and full screen, and script failing results to check the errors raised and the state left
 * behind.
 */
#include <gtest/gtest.h>

#include "Engine/d3dRenderer/d3dStateManager.h"
#include "Engine/d3dView/d3dView.h"
#include "Engine/render/RenderError.h"
#include "Platform/Gfx/RecordingDevice.h"
#include "RecordingWindowLayer.h"

namespace {

using render::ViewParams;
using render::d3dRender::d3dView;

// The addresses of these two ints serve as window handles. Their values are not read; the layer
// maps each address to the name that appears in its log.
int first = 1;
int second = 2;

class D3DViewTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = render::SetWindowLayer(&layer);
    layer.Name(&first, "first");
    layer.Name(&second, "second");
  }
  void TearDown() override {
    // Views go before the device they were created from, and the live object count is read last. A
    // surface or swap chain still held by a view would otherwise be counted as a leak.
    views_.clear();
    device.reset();
    // The layer is a member of the fixture, so the previous one has to be put back before the
    // fixture is destroyed, or the global setting would point at a dead object.
    render::SetWindowLayer(previous_);
    EXPECT_EQ(d3d->script().liveObjects, 0) << "every device object released";
  }
  // Creates a view together with its device. Adopt takes over the reference that CreateDevice
  // returns, and the assignment replaces any device made earlier, so a test that calls this
  // repeatedly must release the older view itself.
  d3dView& DeviceView(const ViewParams& params) {
    views_.push_back(std::make_unique<d3dView>());
    device = gfx::Ptr<gfx::Device>::Adopt(views_.back()->CreateDevice(*d3d, window, params));
    return *views_.back();
  }
  // Needs a device, so DeviceView has to run first. The views are held by pointer, which keeps
  // references returned earlier valid when the vector grows.
  d3dView& SwapChainView(const ViewParams& params) {
    views_.push_back(std::make_unique<d3dView>());
    views_.back()->CreateSwapChain(*device, secondWindow, params);
    return *views_.back();
  }
  gfx::RecordingScript& script() { return d3d->script(); }
  // The cast is unchecked. It holds because the device comes from RecordingDirect3D, and it may be
  // used only once a device exists.
  gfx::RecordingDevice& rec() { return static_cast<gfx::RecordingDevice&>(*device); }

  render_test::RecordingWindowLayer layer;
  gfx::Ptr<gfx::RecordingDirect3D> d3d = gfx::Ptr<gfx::RecordingDirect3D>::Adopt(new gfx::RecordingDirect3D());
  render::RenderWindow window{&first, true};
  render::RenderWindow secondWindow{&second, true};
  gfx::Ptr<gfx::Device> device;

 private:
  render::WindowLayer* previous_ = nullptr;
  std::vector<std::unique_ptr<d3dView>> views_;
};

TEST(PresentParametersTest, FollowTheViewParameters) {
  struct Case {
    ViewParams params;
    gfx::PresentParameters expected;
  };
  // Builds the expected structure from the fields that vary between the cases. The presentation
  // interval is left out because it is compared with one constant for all of them.
  auto pp = [](unsigned w, unsigned h, gfx::Format f, unsigned count, unsigned swap, int windowed, int autoDepth,
               gfx::Format depth, unsigned refresh) {
    gfx::PresentParameters p;
    p.BackBufferWidth = w;
    p.BackBufferHeight = h;
    p.BackBufferFormat = f;
    p.BackBufferCount = count;
    p.SwapEffect = swap;
    p.Windowed = windowed;
    p.EnableAutoDepthStencil = autoDepth;
    p.AutoDepthStencilFormat = depth;
    p.FullScreenRefreshRate = refresh;
    return p;
  };
  // A zero size becomes 1x1, and the refresh rate is passed on only in full screen: 75 survives in
  // the second row, while the windowed rows turn 60 into 0. An unknown swap value such as 7 gives
  // 0, and an unknown color format such as 34 gives FormatUnknown. Depth 38 and 51 both switch the
  // automatic depth surface off, yet 51 still reports FormatD16.
  const Case cases[] = {
      {ViewParams(0, 0, 1, 1, 0, 1, 42, 60), pp(1, 1, gfx::FormatA8R8G8B8, 1, gfx::SwapDiscard, 1, 1, gfx::FormatD24S8, 0)},
      {ViewParams(800, 600, 2, 3, 1, 0, 37, 75), pp(800, 600, gfx::FormatX8R8G8B8, 2, gfx::SwapFlip, 0, 1, gfx::FormatD16, 75)},
      {ViewParams(640, 480, 1, 11, 2, 1, 39, 60), pp(640, 480, gfx::FormatR5G6B5, 1, gfx::SwapCopy, 1, 1, gfx::FormatD32, 0)},
      {ViewParams(640, 480, 1, 12, 7, 1, 38, 60), pp(640, 480, gfx::FormatX1R5G5B5, 1, 0, 1, 0, gfx::FormatUnknown, 0)},
      {ViewParams(640, 480, 1, 13, 0, 1, 51, 60), pp(640, 480, gfx::FormatA1R5G5B5, 1, gfx::SwapDiscard, 1, 0, gfx::FormatD16, 0)},
      {ViewParams(640, 480, 1, 34, 0, 1, 51, 60), pp(640, 480, gfx::FormatUnknown, 1, gfx::SwapDiscard, 1, 0, gfx::FormatD16, 0)},
  };
  for (const Case& c : cases) {
    const gfx::PresentParameters p = render::d3dRender::MakePresentParameters(c.params);
    EXPECT_EQ(p.BackBufferWidth, c.expected.BackBufferWidth);
    EXPECT_EQ(p.BackBufferHeight, c.expected.BackBufferHeight);
    EXPECT_EQ(p.BackBufferFormat, c.expected.BackBufferFormat);
    EXPECT_EQ(p.BackBufferCount, c.expected.BackBufferCount);
    EXPECT_EQ(p.SwapEffect, c.expected.SwapEffect);
    EXPECT_EQ(p.Windowed, c.expected.Windowed);
    EXPECT_EQ(p.EnableAutoDepthStencil, c.expected.EnableAutoDepthStencil);
    EXPECT_EQ(p.AutoDepthStencilFormat, c.expected.AutoDepthStencilFormat);
    EXPECT_EQ(p.FullScreenRefreshRate, c.expected.FullScreenRefreshRate);
    EXPECT_EQ(p.PresentationInterval, gfx::PresentIntervalImmediate);
  }
}

TEST_F(D3DViewTest, DeviceViewCreatesTheDeviceAndIsReady) {
  d3dView& view = DeviceView(ViewParams(320, 200, 1, 1, 0, 1, 42, 60));
  ASSERT_TRUE(device);
  EXPECT_TRUE(view.IsDeviceView());
  EXPECT_TRUE(view.IsReady());
  // After the size come the color format (21 is A8R8G8B8), buffer count, swap effect, windowed
  // flag, automatic depth flag, depth format (75 is D24S8), refresh rate and presentation
  // interval.
  EXPECT_EQ(script().Calls("CreateDevice")[0], "CreateDevice 0 1 0x42 320x200 21 1 1 1 1 75 0 0x80000000");
  EXPECT_EQ(rec().focusWindow, &first);
  EXPECT_EQ(view.GetDefaultViewport().viewport.Width, 320);
  // The w component is (height - 1) / height, here 199/200.
  EXPECT_FLOAT_EQ(view.GetDefaultViewport().tl.w, 199.0f / 200.0f);
  EXPECT_TRUE(view.GetDepthSurface());
}

TEST_F(D3DViewTest, FailedDeviceCreationRaisesWithTheCode) {
  script().createDeviceResult = gfx::ResultNotAvailable;
  // A local view is used because DeviceView would pass on a device that was never made. The same
  // view then takes the shared path after the first failure.
  d3dView view;
  try {
    view.CreateDevice(*d3d, window, ViewParams(320, 200, 1, 1, 0, 1, 42, 60));
    FAIL() << "no error";
  } catch (const render::InitRendererError& e) {
    // The number in parentheses differs between the two creation paths, so the message tells which
    // one failed. The result code follows in hexadecimal without a prefix.
    EXPECT_EQ(e.message(), L"Common/Engine/d3dView(65): Create D3DDevice Failed (ErrorCode=8876086A)");
  }
  try {
    view.CreateDeviceShared(*d3d, window, ViewParams(320, 200, 1, 1, 0, 1, 42, 60), secondWindow);
    FAIL() << "no error";
  } catch (const render::InitRendererError& e) {
    EXPECT_EQ(e.message(), L"Common/Engine/d3dView(152): Create D3DDevice Failed (ErrorCode=8876086A)");
  }
  EXPECT_FALSE(view.IsReady());
}

TEST_F(D3DViewTest, SharedDevicePresentsInTheWindowAndTakesFocusFromTheSecond) {
  d3dView view;
  device = gfx::Ptr<gfx::Device>::Adopt(
      view.CreateDeviceShared(*d3d, window, ViewParams(64, 64, 1, 1, 0, 1, 42, 60), secondWindow));
  // The two windows split their roles: the second receives the focus, the first is the one
  // presented to. HasFocus therefore follows the second window.
  EXPECT_EQ(rec().focusWindow, &second);
  EXPECT_EQ(rec().presentParameters.DeviceWindow, &first);
  layer.focus = &first;
  EXPECT_FALSE(view.HasFocus());
  layer.focus = &second;
  EXPECT_TRUE(view.HasFocus());
  // This view is not in views_, so the test releases it before TearDown drops the device and
  // counts the live objects.
  view.Release();
}

TEST_F(D3DViewTest, SwapChainViewsMakeTheirDepthSurfaceAndHaveNoFocus) {
  DeviceView(ViewParams(64, 64, 1, 1, 0, 1, 42, 60));
  d3dView& chain = SwapChainView(ViewParams(32, 16, 1, 1, 0, 1, 37, 60));
  EXPECT_TRUE(chain.IsReady());
  EXPECT_EQ(script().Calls("CreateAdditionalSwapChain")[0], "CreateAdditionalSwapChain 32x16 21 window");
  // The chain gets no depth surface from the device, so the view creates one of its own size.
  // Depth format 37 arrives here as 80, which is D16.
  EXPECT_EQ(script().Calls("CreateDepthStencilSurface")[0], "CreateDepthStencilSurface 32x16 80 0 0");
  layer.focus = &second;
  // Even with its own window focused, a swap chain view reports no focus.
  EXPECT_FALSE(chain.HasFocus());
  script().ClearLog();
  EXPECT_EQ(chain.Present(), gfx::ResultOk);
  // Presenting must go through the chain. A call to the device's own Present would show the main
  // view's back buffer instead.
  EXPECT_EQ(script().Count("SwapChain.Present"), 1);
  EXPECT_EQ(script().Count("Present"), 0);
}

TEST_F(D3DViewTest, FailedSwapChainsRaiseTheirLines) {
  DeviceView(ViewParams(64, 64, 1, 1, 0, 1, 42, 60));
  // Both creation paths end in the same device call, so one scripted result makes both fail. Depth
  // format 51 asks for no depth surface, which leaves the swap chain as the one thing that can go
  // wrong.
  script().createSwapChainResult = gfx::ResultOutOfVideoMemory;
  d3dView view;
  try {
    view.CreateSwapChain(*device, secondWindow, ViewParams(8, 8, 1, 1, 0, 1, 51, 60));
    FAIL();
  } catch (const render::CreateViewError& e) {
    EXPECT_EQ(e.message(), L"Common/Engine/d3dView(188): Create Swap Chain Failed (ErrorCode=8876017C)");
  }
  try {
    view.CreateOffscreenSwapChain(*device, secondWindow, ViewParams(8, 8, 1, 1, 0, 1, 51, 60));
    FAIL();
  } catch (const render::CreateViewError& e) {
    EXPECT_EQ(e.message(), L"Common/Engine/d3dView(208): Create Swap Chain Failed (ErrorCode=8876017C)");
  }
  // The last word of the log entry separates the two paths: an offscreen chain is created without
  // a window, where the ordinary one logs "window".
  EXPECT_EQ(script().Calls("CreateAdditionalSwapChain").back(), "CreateAdditionalSwapChain 8x8 21 none");
}

TEST_F(D3DViewTest, SelectBindsTheViewAndViewportsComeBack) {
  d3dView& main = DeviceView(ViewParams(64, 48, 1, 1, 0, 1, 42, 60));
  d3dView& chain = SwapChainView(ViewParams(32, 16, 1, 1, 0, 1, 51, 60));
  chain.Select();
  EXPECT_EQ(rec().renderTarget(), chain.GetBackBuffer());
  // The chain was made with depth format 51 and has no depth surface. Select has to bind null, or
  // the main view's 64x48 depth buffer would stay bound beside a 32x16 target.
  EXPECT_EQ(rec().depthStencil(), nullptr);
  EXPECT_EQ(rec().viewport.Width, 32u);
  main.Select();
  EXPECT_EQ(rec().renderTarget(), main.GetBackBuffer());
  EXPECT_EQ(rec().depthStencil(), main.GetDepthSurface());
  main.SetViewport(render::MakeViewportTL(4, 4, 10, 10, 0.0f, 1.0f));
  EXPECT_EQ(rec().viewport.X, 4u);
  EXPECT_EQ(main.GetCurrentViewport().viewport.Width, 10);
  // Restoring returns to the view's default viewport, the full 64x48, and drops the 10x10 one set
  // above.
  main.RestoreViewport();
  EXPECT_EQ(rec().viewport.Width, 64u);
  EXPECT_EQ(rec().viewport.Height, 48u);
}

TEST_F(D3DViewTest, ClearDropsTheBitsTheDepthFormatCannotServe) {
  struct Case {
    int depthFormat;
    int flags;
    std::string clear;
  };
  // Bit 1 clears the target, 2 the depth and 4 the stencil. Format 42 has both depth and stencil
  // and keeps 7; 37 has no stencil, so 7 becomes 3; 38 has no depth surface, so 7 becomes 1. With
  // 51 the flags 6 lose both bits, and the call is still made with 0. The color packs as alpha,
  // red, green, blue: 0.2 * 255 = 51 = 0x33.
  const Case cases[] = {
      {42, 7, "Clear 0 7 0xFF336699 1 5"},
      {37, 7, "Clear 0 3 0xFF336699 1 5"},
      {38, 7, "Clear 0 1 0xFF336699 1 5"},  // no automatic depth surface: never z
      {51, 6, "Clear 0 0 0xFF336699 1 5"},
  };
  for (const Case& c : cases) {
    d3dView& view = DeviceView(ViewParams(16, 16, 1, 1, 0, 1, c.depthFormat, 60));
    script().ClearLog();
    view.Clear(c.flags, render::ColorValue(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 5);
    EXPECT_EQ(script().log, std::vector<std::string>{c.clear}) << "depth format " << c.depthFormat;
    // The next round replaces the device while this view stays in views_, so its surfaces are let
    // go here.
    view.Release();
  }
}

TEST_F(D3DViewTest, DeviceResetWaitsOnceForALostDeviceThenResets) {
  d3dView& view = DeviceView(ViewParams(64, 64, 1, 1, 0, 1, 42, 60));
  // One lost answer is queued, so the view sleeps once for 100 and goes on to reset when asked
  // again.
  script().cooperativeAnswers = {gfx::ResultDeviceLost};
  script().ClearLog();
  view.Reset(ViewParams(128, 64, 1, 1, 0, 0, 42, 85), true);
  EXPECT_EQ(layer.calls, std::vector<std::string>{"sleep 100"});
  // This reset is to full screen, so the windowed flag is 0 and the refresh rate of 85 reaches the
  // device.
  EXPECT_EQ(script().Calls("Reset")[0], "Reset 128x64 21 1 1 0 1 75 85");
  EXPECT_EQ(rec().presentParameters.DeviceWindow, &first);
  EXPECT_TRUE(view.IsReady());
  EXPECT_EQ(view.GetCurrentParams().Width, 128);
  EXPECT_EQ(view.GetRequestedParams().Width, 64) << "only Resize changes the requested parameters";
  EXPECT_EQ(view.GetDefaultViewport().viewport.Width, 128);
}

TEST_F(D3DViewTest, FailedDeviceResetLeavesTheViewNotReady) {
  d3dView& view = DeviceView(ViewParams(64, 64, 1, 1, 0, 1, 42, 60));
  script().resetResult = gfx::ResultDeviceLost;
  try {
    view.ResetToRequested();
    FAIL();
  } catch (const render::ResetFailed& e) {
    EXPECT_EQ(e.message(), L"Common/Engine/d3dView(270): Reset View Failed (D3DErrorCode=88760868)");
  }
  EXPECT_FALSE(view.IsReady());
  // Direct3D 9 refuses a reset while back buffer references are held, so the view gives them up
  // beforehand. After a failure they are not fetched again, and callers must check IsReady.
  EXPECT_FALSE(view.GetBackBuffer());
}

TEST_F(D3DViewTest, ResetRefusedWhileASwapChainLivesSoTheRendererReleasesViewsFirst) {
  d3dView& main = DeviceView(ViewParams(64, 64, 1, 1, 0, 1, 42, 60));
  d3dView& chain = SwapChainView(ViewParams(32, 32, 1, 1, 0, 1, 42, 60));
  // The living swap chain makes the device refuse the reset.
  EXPECT_THROW(main.ResetToRequested(), render::ResetFailed);
  main.Release();
  chain.Release();
  // The device is reset before the chain is restored, because Restore creates a new swap chain on
  // that device. That makes two creations in total, the first from SwapChainView.
  main.ResetToRequested();
  chain.Restore();
  EXPECT_TRUE(main.IsReady());
  EXPECT_TRUE(chain.IsReady());
  EXPECT_EQ(script().Count("CreateAdditionalSwapChain"), 2);
}

TEST_F(D3DViewTest, SwapChainResetAndRestoreFailuresBecomeResetFailed) {
  DeviceView(ViewParams(64, 64, 1, 1, 0, 1, 42, 60));
  d3dView& chain = SwapChainView(ViewParams(32, 32, 1, 1, 0, 1, 51, 60));
  // Set after the chain exists, so the first creation succeeds and the later ones fail. Reset and
  // Restore both turn that creation failure into ResetFailed, with a message that carries no
  // result code.
  script().createSwapChainResult = gfx::ResultOutOfVideoMemory;
  try {
    chain.ResetToRequested();
    FAIL();
  } catch (const render::ResetFailed& e) {
    EXPECT_EQ(e.message(), L"Common/Engine/d3dView(257): Reset View Failed");
  }
  try {
    chain.Restore();
    FAIL();
  } catch (const render::ResetFailed& e) {
    EXPECT_EQ(e.message(), L"Common/Engine/d3dView(409): Restore View Failed");
  }
  EXPECT_FALSE(chain.IsReady());
}

TEST_F(D3DViewTest, ResizeChangesTheRequestedSizeAndResets) {
  d3dView& view = DeviceView(ViewParams(64, 64, 1, 1, 0, 1, 42, 60));
  // The new size has to reach three places: the requested parameters, the current viewport and the
  // back buffer.
  view.Resize(100, 50);
  EXPECT_EQ(view.GetRequestedParams().Width, 100);
  EXPECT_EQ(view.GetCurrentViewport().viewport.Height, 50);
  EXPECT_EQ(rec().presentParameters.BackBufferWidth, 100u);
}

// The window layer's full-screen road, then the device reset with the refresh rate; back again: the
// window's styles, the desktop mode and its place, then the reset with the requested parameters.
TEST_F(D3DViewTest, FullScreenChangesTheModeAndTheWindowThenResetsWithTheRefreshRate) {
  d3dView& view = DeviceView(ViewParams(64, 64, 1, 1, 0, 1, 42, 60));
  // Color format 3 selects a 32 bit display mode; format 11 in the shared device test selects 16
  // bits. The mode changes before the window is restyled and placed over the screen.
  view.EnterFullScreen(ViewParams(800, 600, 1, 3, 0, 0, 42, 72));
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"display mode 800x600 32 bits 72 Hz", "full screen styles first",
                                                   "place over the screen first", "show first", "foreground first",
                                                   "focus first"}));
  EXPECT_EQ(rec().presentParameters.FullScreenRefreshRate, 72u);
  EXPECT_EQ(rec().presentParameters.Windowed, 0);
  EXPECT_EQ(rec().presentParameters.BackBufferWidth, 800u) << "the back buffer follows";
  layer.calls.clear();
  view.LeaveFullScreen();
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"windowed styles first", "desktop mode", "place first"}));
  EXPECT_EQ(rec().presentParameters.FullScreenRefreshRate, 0u);
  EXPECT_EQ(rec().presentParameters.BackBufferWidth, 64u);
}

TEST_F(D3DViewTest, FullScreenWithASecondWindowHidesItOnLeaving) {
  d3dView view;
  device = gfx::Ptr<gfx::Device>::Adopt(
      view.CreateDeviceShared(*d3d, window, ViewParams(64, 64, 1, 1, 0, 1, 42, 60), secondWindow));
  // With a shared device the second window goes full screen and becomes the device window. Leaving
  // hides it and hands presentation back to the first.
  view.EnterFullScreen(ViewParams(800, 600, 1, 11, 0, 0, 42, 72));
  EXPECT_EQ(layer.calls[0], "display mode 800x600 16 bits 72 Hz");
  EXPECT_EQ(layer.calls[1], "full screen styles second");
  EXPECT_EQ(rec().presentParameters.DeviceWindow, &second) << "flag clear: the second window";
  layer.calls.clear();
  view.LeaveFullScreen();
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"windowed styles second", "desktop mode", "place second",
                                                   "hide second"}));
  EXPECT_EQ(rec().presentParameters.DeviceWindow, &first);
  view.Release();
}

}  // namespace
