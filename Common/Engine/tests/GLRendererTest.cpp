// The OpenGL renderer on the window layer's recording side: the pixel formats it asks for, its views,
// the window calls of its full-screen switches, and its failures. No context is made here, so nothing
// is drawn; the pictures are the GL tests' (gltests/GLRendererGLTest.cpp).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Engine/glRenderer/glRenderer.h"
#include "Engine/render/Effect.h"
#include "Engine/render/Mesh.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/RenderError.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureImpl.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/tests/TempFolder.h"
#include "RecordingWindowLayer.h"

namespace {

using render::PixelFormatRequest;
using render::ViewParams;
using render::glRenderer;

// Formats without a mapping ask for 0 bits instead of failing, and colour and depth are decided
// apart: A8B8G8R8 loses its colour bits but keeps depth 24 and stencil 8. A1R5G5B5 asks for no
// alpha bit, the same as X1R5G5B5.
TEST(PixelFormatRequest, FollowsTheColourAndDepthFormats) {
  struct Case {
    int color, depth;
    std::vector<int> expected;  // colour, red, green, blue, alpha, depth, stencil bits
  };
  const Case cases[] = {
      {render::FormatA8R8G8B8, render::FormatD16, {32, 8, 8, 8, 8, 16, 0}},
      {render::FormatX8R8G8B8, render::FormatD32, {32, 8, 8, 8, 0, 32, 0}},
      {render::FormatR5G6B5, render::FormatD24S8, {16, 5, 6, 5, 0, 24, 8}},
      {render::FormatX1R5G5B5, render::FormatUndefined, {16, 5, 5, 5, 0, 0, 0}},
      {render::FormatA1R5G5B5, render::FormatD24X8, {16, 5, 5, 5, 0, 0, 0}},
      {render::FormatA8B8G8R8, render::FormatD24S8, {0, 0, 0, 0, 0, 24, 8}},
      {render::FormatUndefined, render::FormatD32F, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ViewParams params;
    params.ColorFormat = c.color;
    params.DepthFormat = c.depth;
    const PixelFormatRequest r = render::MakePixelFormatRequest(params);
    EXPECT_EQ((std::vector<int>{r.colorBits, r.redBits, r.greenBits, r.blueBits, r.alphaBits, r.depthBits,
                                r.stencilBits}),
              c.expected)
        << c.color << " " << c.depth;
    EXPECT_FALSE(r.doubleBuffer) << "views draw single buffered";
  }
  // The numbers next to the known formats are included, so a range check in place of exact matches
  // would fail here.
  for (const auto& [format, bits] : std::vector<std::pair<int, int>>{
           {1, 32}, {3, 32}, {11, 16}, {12, 16}, {13, 16}, {0, 0}, {2, 0}, {10, 0}, {14, 0}, {51, 0}}) {
    EXPECT_EQ(render::DisplayBitsPerPixel(format), bits) << format;
  }
}

// Each test drives a real glRenderer whose window calls go to a recording layer, then compares the
// recorded lines in order. Windows are known by the addresses of the id members, which the layer
// turns into names such as "main".
class GLRendererTest : public testing::Test {
 protected:
  // The recording layer goes in before the renderer is made, so that no call can reach the real
  // window system.
  void SetUp() override {
    previous_ = render::SetWindowLayer(&layer);
    layer.Name(&mainId, "main");
    layer.Name(&secondId, "second");
    layer.Name(&otherId, "other");
    renderer = dynamic_cast<glRenderer*>(render::CreateRenderer(render::Renderer::OpenGLKind));
    ASSERT_NE(renderer, nullptr);
  }
  // The renderer goes first, while the recording layer is still installed, because destroying it
  // releases contexts through the layer. Only then does the earlier layer come back.
  void TearDown() override {
    render::DestroyRenderer();
    render::SetWindowLayer(previous_);
  }
  static ViewParams Windowed() { return ViewParams(64, 32, 2, render::FormatA8R8G8B8, 1, 1, render::FormatD24S8, 0); }
  // The refresh rate decides whether the display mode changes: 85 gives a mode line ending in "85
  // Hz", 0 leaves the mode as it is.
  static ViewParams FullScreen(int color = render::FormatX8R8G8B8, int refresh = 85) {
    return ViewParams(800, 600, 2, color, 1, 0, render::FormatD24S8, refresh);
  }
  // The steps of making a view's context on a window of that size.
  static std::vector<std::string> MakeContext(const std::string& window, const std::string& size) {
    // The order matters: the pixel format has to be set on the device context before a context can
    // be made from it. The format is read back last, since the system may grant something other
    // than what was asked.
    return {"device context " + window + " " + size, "choose pixel format", "set pixel format 7",
            "make context " + window, "describe pixel format"};
  }
  static std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  }

  render_test::RecordingWindowLayer layer;
  int mainId = 1, secondId = 2, otherId = 3;
  render::RenderWindow window{&mainId, true};
  render::RenderWindow second{&secondId, true};
  render::RenderWindow other{&otherId, true};
  // It has no window handle, and the recorded calls show it as "none".
  render::RenderWindow headless;
  glRenderer* renderer = nullptr;

 private:
  render::WindowLayer* previous_ = nullptr;
};

TEST_F(GLRendererTest, InitRendererMakesOneViewWithItsContextCurrentButNeverReady) {
  // The layer will report 5 red bits although 8 are asked for, so the check below can tell the
  // format read back from the one requested.
  layer.described.redBits = 5;
  renderer->InitRenderer(window, Windowed());
  EXPECT_EQ(layer.calls, Join({MakeContext("main", "64x32"), {"make current main"}}));
  ASSERT_EQ(layer.requests.size(), 1u);
  EXPECT_EQ(layer.requests[0].alphaBits, 8);
  EXPECT_EQ(layer.requests[0].stencilBits, 8);
  EXPECT_EQ(renderer->GetMainView(), 0);
  EXPECT_EQ(renderer->GetCurrentView(), 0);
  EXPECT_TRUE(renderer->IsWindowed()) << "the windowed flag takes the parameters'";
  EXPECT_FALSE(renderer->IsReady());
  // Code that draws must not wait for IsReady with this renderer: it stays false even with a
  // working context, and CanRender is the one that turns true.
  EXPECT_TRUE(renderer->CanRender());
  const render::glRender::glView* view = renderer->GetView(0);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->HasContext());
  EXPECT_EQ(view->GetPixelFormat().redBits, 5) << "the format read back";
  const render::Viewport v = renderer->GetViewport();
  EXPECT_EQ((std::vector<float>{float(v.X), float(v.Y), float(v.Width), float(v.Height), v.MinZ, v.MaxZ}),
            (std::vector<float>{0, 0, 64, 32, 0, 1}));
  // Making a view binds its new context, so the renderer has to bind view 0 again afterwards;
  // otherwise drawing for the current view would go to the second window.
  EXPECT_EQ(renderer->CreateView(second, ViewParams(0, 0, 1, 3, 0, 1, 51, 0)), 1);
  EXPECT_EQ(layer.From("device context second"), Join({MakeContext("second", "1x1"), {"make current main"}}))
      << "a size of 0 is taken as 1; the current view's context is bound again";
  EXPECT_EQ(renderer->GetCurrentView(), 0);
}

// View 1 is reserved for the second window at once, but nothing is asked of the window layer for
// it until the first switch to full screen. The next view therefore gets id 2.
TEST_F(GLRendererTest, InitRendererSharedGivesTheSecondWindowAViewWithoutContextForFullScreen) {
  renderer->InitRendererShared(window, Windowed(), second);
  EXPECT_EQ(layer.calls, Join({MakeContext("main", "64x32"), {"make current main"}}));
  EXPECT_EQ(renderer->GetMainView(), 0);
  ASSERT_NE(renderer->GetView(1), nullptr);
  EXPECT_FALSE(renderer->GetView(1)->HasContext());
  EXPECT_EQ(renderer->CreateView(other, Windowed()), 2);

  renderer->SetViewParams(FullScreen());
  // With two views a switch changes which view is the main one, and the current view moves along
  // with it. The way back restores both to 0.
  renderer->ToggleWindowMode();
  EXPECT_EQ(renderer->GetMainView(), 1) << "the second window's view in full screen";
  EXPECT_EQ(renderer->GetCurrentView(), 1);
  EXPECT_EQ(renderer->GetView(1)->GetParams().Width, 800) << "a view made without parameters keeps its first";
  renderer->ToggleWindowMode();
  EXPECT_EQ(renderer->GetMainView(), 0);
  EXPECT_EQ(renderer->GetCurrentView(), 0);
}

// Before InitRenderer there is no view to switch. The toggle must then leave the flag alone, or
// the renderer would start out in the wrong mode once its views are made.
TEST_F(GLRendererTest, WithoutItsViewsTheModeStaysWhatItIs) {
  const bool windowed = renderer->IsWindowed();
  renderer->ToggleWindowMode();
  EXPECT_EQ(renderer->IsWindowed(), windowed) << "nothing switched, nothing changed";
  EXPECT_TRUE(layer.calls.empty());
  // Made afterwards, the renderer starts windowed and switches as asked.
  renderer->InitRenderer(window, Windowed());
  EXPECT_TRUE(renderer->IsWindowed());
  renderer->SetViewParams(FullScreen());
  renderer->ToggleWindowMode();
  EXPECT_FALSE(renderer->IsWindowed());
}

// Whichever step fails, CreateView must leave nothing behind: no view under id 0 and no device
// context on the window. When the device context itself can't be had there is nothing to release,
// so the attempt is the last call.
TEST_F(GLRendererTest, ViewCreationFailuresNameWhatFailedAndLetTheDeviceContextGo) {
  struct Case {
    const char* what;
    void (*arrange)(render_test::RecordingWindowLayer&);
    std::wstring text;
    const char* lastCall;
  };
  const Case cases[] = {
      {"no format", [](render_test::RecordingWindowLayer& l) { l.chosenFormat = 0; },
       L"Invalid format requested D24(S8),A8R8G8B8 (32 bits)", "release device context main"},
      {"format refused", [](render_test::RecordingWindowLayer& l) { l.failSetFormat = true; },
       L"Can't Set selected pixel format", "release device context main"},
      {"no context", [](render_test::RecordingWindowLayer& l) { l.failContext = true; }, L"Create View failed",
       "release device context main"},
      {"no device context", [](render_test::RecordingWindowLayer& l) { l.failDeviceContext = true; },
       L"Create View failed", "device context main 64x32"},
  };
  for (const Case& c : cases) {
    // A new layer for each case keeps the arranged failure and the recorded calls from reaching
    // the next one.
    render_test::RecordingWindowLayer fresh;
    fresh.Name(&mainId, "main");
    c.arrange(fresh);
    render::SetWindowLayer(&fresh);
    try {
      renderer->CreateView(window, Windowed());
      ADD_FAILURE() << c.what << ": no error";
    } catch (const render::CreateViewError& error) {
      EXPECT_NE(error.message().find(c.text), std::wstring::npos) << c.what << ": " << error.what();
    }
    EXPECT_EQ(fresh.calls.back(), c.lastCall) << c.what;
    EXPECT_EQ(renderer->GetView(0), nullptr) << c.what;
    EXPECT_EQ(window.DeviceContext, nullptr) << c.what;
  }
  // The last case's layer no longer exists here, and TearDown still needs one to destroy the
  // renderer with.
  render::SetWindowLayer(&layer);
}

// One view: the display mode by the full-screen parameters' colour format and refresh rate, the
// window over the screen, the view made again on the new format; back: styles, desktop mode, place,
// the view made again with its kept parameters.
TEST_F(GLRendererTest, ToggleWindowModeWithOneViewChangesTheModeAndMakesTheViewAgain) {
  struct Case {
    int color;
    int refresh;
    const char* mode;  // the display-mode line, none when the mode stays
  };
  const Case cases[] = {
      {render::FormatA8R8G8B8, 85, "display mode 800x600 32 bits 85 Hz"},
      {render::FormatX8R8G8B8, 60, "display mode 800x600 32 bits 60 Hz"},
      {render::FormatR5G6B5, 75, "display mode 800x600 16 bits 75 Hz"},
      {render::FormatX1R5G5B5, 85, "display mode 800x600 16 bits 85 Hz"},
      {render::FormatA1R5G5B5, 85, "display mode 800x600 16 bits 85 Hz"},
      {render::FormatA8B8G8R8, 85, "display mode 800x600 0 bits 85 Hz"},
      {render::FormatX8R8G8B8, 0, nullptr},
  };
  for (const Case& c : cases) {
    // Each case starts from a new renderer and a newly made windowed view, because the formats
    // used in one case would change the calls of the next.
    render::DestroyRenderer();
    renderer = static_cast<glRenderer*>(render::CreateRenderer(render::Renderer::OpenGLKind));
    renderer->InitRenderer(window, Windowed());
    // Another window is in front, but with one view it is neither hidden nor raised again: no line
    // of "other" is expected.
    layer.foreground = &otherId;
    renderer->SetViewParams(FullScreen(c.color, c.refresh));
    layer.calls.clear();
    renderer->ToggleWindowMode();
    EXPECT_FALSE(renderer->IsWindowed());
    std::vector<std::string> expected;
    if (c.mode) expected.push_back(c.mode);
    // Windows lets a window's pixel format be set only once, so a change of colour format means
    // making the window again. The windowed view uses A8R8G8B8; even X8R8G8B8, also 32 bits,
    // counts as a change.
    const bool sameFormat = c.color == render::FormatA8R8G8B8;
    expected = Join({expected,
                     {"full screen styles main", "place over the screen main", "show main", "foreground main",
                      "focus main", "delete context main", "release device context main"},
                     sameFormat ? std::vector<std::string>{} : std::vector<std::string>{"recreate main"},
                     MakeContext("main", "800x600"), {"make current main"}});
    EXPECT_EQ(layer.calls, expected) << c.color << " " << c.refresh;
    EXPECT_EQ(renderer->GetViewport().Width, 800);

    layer.calls.clear();
    // The desktop mode is restored on the way back in each case, also where the refresh rate of 0
    // left the mode alone. The window is made again under the same condition as before, as the
    // format changes back.
    renderer->ToggleWindowMode();
    EXPECT_TRUE(renderer->IsWindowed());
    EXPECT_EQ(layer.calls, Join({{"windowed styles main", "desktop mode", "place main", "delete context main",
                                  "release device context main"},
                                 sameFormat ? std::vector<std::string>{} : std::vector<std::string>{"recreate main"},
                                 MakeContext("main", "64x32"), {"make current main"}}))
        << c.color << " " << c.refresh;
    EXPECT_EQ(renderer->GetViewport().Width, 64) << "the kept parameters";
    EXPECT_EQ(renderer->GetMainView(), 0);
  }
}

// Two views: the remembered window is hidden while the second view is full screen, and shown, raised
// and focused again after.
TEST_F(GLRendererTest, ToggleWindowModeWithTwoViewsTakesTheSecondViewFullScreen) {
  renderer->InitRendererShared(window, Windowed(), second);
  layer.foreground = &otherId;
  // The colour format equals the windowed one, so no window has to be made again in either
  // direction.
  renderer->SetViewParams(FullScreen(render::FormatA8R8G8B8, 72));
  layer.calls.clear();
  renderer->ToggleWindowMode();
  // The window hidden is the one that was in front, "other", not the main view's window. No
  // context is deleted first, since view 1 has none yet.
  EXPECT_EQ(layer.calls,
            Join({{"hide other", "display mode 800x600 32 bits 72 Hz", "full screen styles second",
                   "place over the screen second", "show second", "foreground second", "focus second"},
                  MakeContext("second", "800x600"), {"make current second"}}));
  layer.calls.clear();
  renderer->ToggleWindowMode();
  // The second view gives up its full-screen context and gets a new one, still 800x600, as it has
  // no windowed parameters of its own. The main view kept its context throughout and only needs to
  // be made current.
  EXPECT_EQ(layer.calls,
            Join({{"hide second", "windowed styles second", "desktop mode", "place second", "delete context second",
                   "release device context second"},
                  MakeContext("second", "800x600"),
                  {"make current main", "show other", "foreground other", "focus other"}}));
}

// The renderer has to come out of a failed switch usable: windowed again, with a context, and with
// the failure reported as ResetFailed rather than as the error of making the view.
TEST_F(GLRendererTest, AFailedSwitchToFullScreenGoesBackToTheWindowAndReportsTheReset) {
  renderer->InitRenderer(window, Windowed());
  renderer->SetViewParams(FullScreen(render::FormatR5G6B5, 85));
  // The hooks make setting a pixel format fail only while the window is in full screen, so the
  // attempt there breaks and the way back succeeds.
  layer.onFullScreen = [this] { layer.failSetFormat = true; };
  layer.onWindowed = [this] { layer.failSetFormat = false; };
  try {
    renderer->ToggleWindowMode();
    ADD_FAILURE() << "no error";
  } catch (const render::ResetFailed& error) {
    EXPECT_NE(error.message().find(L"Reset View Failed"), std::wstring::npos) << error.what();
  }
  EXPECT_TRUE(renderer->IsWindowed());
  // The failed attempt has already released its device context, so the way back starts with the
  // styles and deletes nothing.
  EXPECT_EQ(layer.From("windowed styles"), Join({{"windowed styles main", "desktop mode", "place main"},
                                                 MakeContext("main", "64x32"), {"make current main"}}))
      << "the window made again has no format yet";
  EXPECT_TRUE(renderer->GetView(0)->HasContext());
}

// Leaving the desktop in the full-screen mode would outlast the program, so the mode is restored
// before the contexts go. TearDown destroys once more, when no renderer is left.
TEST_F(GLRendererTest, DestroyedInFullScreenItLeavesTheDesktopModeThenLetsTheContextsGo) {
  renderer->InitRenderer(window, Windowed());
  renderer->SetViewParams(FullScreen(render::FormatA8R8G8B8, 85));
  renderer->ToggleWindowMode();
  layer.calls.clear();
  render::DestroyRenderer();
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"windowed styles main", "desktop mode", "place main",
                                                   "delete context main", "release device context main"}));
  EXPECT_EQ(window.GLContext, nullptr);
}

TEST_F(GLRendererTest, ResizeViewSetsBothViewportsAndScreenSpaceParametersThoughNeverReady) {
  renderer->InitRenderer(window, Windowed());
  // This changes only the current record. The requested one keeps its place at 0, which the last
  // check relies on.
  renderer->SetViewport(render::Viewport{4, 2, 10, 8, 0.25f, 0.75f});
  EXPECT_EQ(renderer->GetViewport().X, 4);
  EXPECT_EQ(renderer->GetViewport().MaxZ, 0.75f);
  ASSERT_FALSE(renderer->IsReady());
  // A view has two viewport records, the current and the requested one, and a resize writes the
  // size to both. The screen-space values follow from it: tl.x is 1 / 100 and tl.w is 49 / 50,
  // that is 1 - 1 / 50.
  renderer->ResizeView(0, 100, 50);
  const render::glRender::glView& view = *renderer->GetView(0);
  for (const render::ViewportTL* v : {&view.GetViewport(), &view.GetRequestedViewport()}) {
    EXPECT_EQ(v->viewport.Width, 100);
    EXPECT_EQ(v->viewport.Height, 50);
    EXPECT_EQ(v->tl.x, 1.0f / 100);
    EXPECT_EQ(v->tl.w, 49.0f / 50);
  }
  EXPECT_EQ(view.GetViewport().viewport.X, 4) << "the current record keeps its place";
  EXPECT_EQ(view.GetParams().Width, 100);
  // An id without a view is ignored, and the current view keeps its width of 100.
  renderer->ResizeView(5, 1, 1);  // names no view
  EXPECT_EQ(renderer->GetViewport().Width, 100);
  renderer->SetCurrentView(0, false);
  EXPECT_EQ(renderer->GetViewport().X, 0) << "made current: the requested record again";
}

// There is no window whose size the buffers could follow, so the resize has to be passed on to the
// device context.
TEST_F(GLRendererTest, AHeadlessViewsBuffersFollowItsSize) {
  renderer->InitRenderer(headless, Windowed());
  renderer->ResizeView(0, 100, 50);
  EXPECT_EQ(layer.calls.back(), "resize device context none 100x50");
}

TEST_F(GLRendererTest, SetCurrentViewReturnsThePreviousIdAndKeepsTheViewForAnIdOfNone) {
  testing_support::TempFolder folder;
  const std::wstring logName = folder.Root() + L"gl.log";
  debug::LogFile::Instance().Open(logName);
  renderer->InitRenderer(window, Windowed());
  renderer->CreateView(second, Windowed());
  layer.calls.clear();
  // The return value is the view that was current before the call, so a caller can restore it
  // later. Asking for the current view again still binds its context, hence two lines for
  // "second"; the unknown id 7 returns 1, makes no window call and is logged.
  EXPECT_EQ(renderer->SetCurrentView(1, false), 0);
  EXPECT_EQ(renderer->SetCurrentView(1, false), 1);
  EXPECT_EQ(renderer->SetCurrentView(7, true), 1);
  EXPECT_EQ(renderer->GetCurrentView(), 1);
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"make current second", "make current second"}));
  // The log is closed before it is read back, and before the temporary folder goes.
  debug::LogFile::Instance().Reset();
  std::ifstream in(common::WideToNarrow(logName));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("SetCurrentView: no view 7, view 1 stays current"), std::string::npos) << text;
}

// Meshes, textures, effects and the screen-space parameters keep the base's throws.
TEST_F(GLRendererTest, OperationsWithoutAnOpenGLFormKeepTheBaseThrows) {
  renderer->InitRenderer(window, Windowed());
  struct Case {
    std::wstring text;
    std::function<void()> call;
  };
  render::RenderMeshPtr mesh;
  render::TextureImplPtr texture;
  render::EffectImplPtr effect;
  // The texts are compared whole, and they differ in small ways such as "dependent" and
  // "Dependent", so a change of wording in the base shows here.
  const Case cases[] = {
      {L"Realized in API dependent", [&] { renderer->CreateRenderMesh(mesh, nullptr); }},
      {L"Realized in API Dependent",
       [&] { renderer->CreateTextureImpl(texture, render::TextureDesc(), render::TextureDataPtr()); }},
      {L"Realized in API Dependent", [&] { renderer->CreateTextureImplShared(texture, L"a.dds", nullptr); }},
      {L"GetTLParams: Realized in API Dependent", [&] { renderer->GetTLParams(); }},
      {L"LoadEffectImpl: Calling a function of Basic Renderer", [&] { renderer->LoadEffectImpl(effect, L"x"); }},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no throw for " << std::string(c.text.begin(), c.text.end());
    } catch (const render::ApiDependentError& error) {
      EXPECT_EQ(error.text(), c.text);
    }
  }
}

}  // namespace
