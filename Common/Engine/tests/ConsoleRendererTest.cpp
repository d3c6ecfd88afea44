/*
 * Checks the renderer that draws nothing: its views, cursor ids, shared effect implementations and
 * the fixed answers it gives to resource queries. Most tests use the NullRendererTest fixture,
 * whose renderer is already initialised with a 1024 by 768 main view of id 0, while one makes a
 * renderer of its own to see the state before initialisation. View and cursor tests depend on the
 * order of their calls, since ids and the current selection carry over from one call to the next.
 */
#include <gtest/gtest.h>

#include "Engine/console/ConsoleEffectImpl.h"
#include "Engine/render/SystemCursors.h"
#include "Engine/console/ConsoleMesh.h"
#include "Engine/console/ConsoleTexture.h"
#include "Engine/render/RenderError.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureError.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "RenderTestSupport.h"

namespace {

using render_test::NullRendererTest;

// The screen parameters come from the view's size: x and y are one pixel as a fraction of the
// width and height, and z and w are 1 minus that, so 1024 gives 1/1024 and 1023/1024.
TEST_F(NullRendererTest, InitialisationMakesTheMainViewCurrentAndReady) {
  EXPECT_TRUE(Renderer().IsReady());
  EXPECT_TRUE(Renderer().CanRender());
  EXPECT_TRUE(Renderer().IsWindowed());
  EXPECT_EQ(Renderer().GetMainView(), 0);
  EXPECT_EQ(Renderer().GetCurrentView(), 0);
  const render::Viewport viewport = Renderer().GetViewport();
  EXPECT_EQ(viewport.Width, 1024);
  EXPECT_EQ(viewport.Height, 768);
  EXPECT_EQ(viewport.MinZ, 0.0f);
  EXPECT_EQ(viewport.MaxZ, 1.0f);
  const render::TLParams tl = Renderer().GetTLParams();
  EXPECT_FLOAT_EQ(tl.x, 1.0f / 1024);
  EXPECT_FLOAT_EQ(tl.y, 1.0f / 768);
  EXPECT_FLOAT_EQ(tl.z, 1023.0f / 1024);
  EXPECT_FLOAT_EQ(tl.w, 767.0f / 768);
}

TEST(NullRendererViews, NotReadyBeforeInitialisationAndSizedByDefault) {
  render::ConsoleRenderer r;
  EXPECT_FALSE(r.CanRender());
  EXPECT_EQ(r.GetViewport().Width, 10);
  EXPECT_EQ(r.GetViewport().Height, 10);
}

// The main view holds 0, so the first new view gets 1. Destroying 0 frees that id for the next
// view, and only then is 2 handed out. The count stays 3 after an unknown id is destroyed.
TEST_F(NullRendererTest, FreedViewIdsAreReusedBeforeNewOnes) {
  render::RenderWindow window;
  const render::ViewParams params(64, 32, 1, 1, 0, 1, 51, 60);
  EXPECT_EQ(Renderer().CreateView(window, params), 1);
  Renderer().DestroyView(0);
  EXPECT_EQ(Renderer().CreateView(window, params), 0);
  EXPECT_EQ(Renderer().CreateView(window, params), 2);
  Renderer().DestroyView(7);  // names no view
  EXPECT_EQ(Renderer().ViewCount(), 3u);
}

// The return value is the id that was current before the call. An unknown id such as 42 also
// returns it, so a caller has to ask GetCurrentView to learn whether the change took place.
TEST_F(NullRendererTest, SetCurrentViewReturnsThePreviousIdAndIgnoresUnknownIds) {
  render::RenderWindow window;
  const int small = Renderer().CreateView(window, render::ViewParams(64, 32, 1, 1, 0, 1, 51, 60));
  EXPECT_EQ(Renderer().SetCurrentView(small, false), 0);
  EXPECT_EQ(Renderer().GetViewport().Width, 64);
  EXPECT_EQ(Renderer().SetCurrentView(small, false), small);
  EXPECT_EQ(Renderer().SetCurrentView(42, true), small);
  EXPECT_EQ(Renderer().GetCurrentView(), small);
  EXPECT_EQ(Renderer().GetViewport().Width, 64);
}

TEST_F(NullRendererTest, ResizingAViewRecomputesItsScreenParameters) {
  Renderer().ResizeView(0, 256, 128);
  EXPECT_EQ(Renderer().GetViewport().Width, 256);
  EXPECT_FLOAT_EQ(Renderer().GetTLParams().z, 255.0f / 256);
  Renderer().ResizeView(0, 0, -5);  // a size below 1 is taken as 1, never a division by zero
  EXPECT_EQ(Renderer().GetViewport().Width, 1);
  EXPECT_FLOAT_EQ(Renderer().GetTLParams().x, 1.0f);
  Renderer().ResizeView(9, 100, 100);
  EXPECT_EQ(Renderer().GetViewport().Width, 1);
}

// With no current view the size falls back to 10 by 10, the same as before initialisation, and x
// becomes 1/10.
TEST_F(NullRendererTest, DestroyingTheCurrentViewLeavesTheDefaultViewport) {
  Renderer().DestroyView(0);
  EXPECT_EQ(Renderer().GetViewport().Width, 10);
  EXPECT_FLOAT_EQ(Renderer().GetTLParams().x, 0.1f);
}

// SetCursor returns the id selected before the call, with -1 for none, and does so even when it
// refuses the new id. Unregistering the selected cursor also deselects it.
TEST_F(NullRendererTest, CursorIdsRegisterOnceAndSelectOnlyWhenRegistered) {
  const render::CursorDesc desc;
  EXPECT_FALSE(Renderer().HasCursor());
  EXPECT_TRUE(Renderer().RegisterCursor(5, desc));
  EXPECT_FALSE(Renderer().RegisterCursor(5, desc));
  EXPECT_EQ(Renderer().SetCursor(9), -1);  // not registered: kept
  EXPECT_EQ(Renderer().SetCursor(5), -1);
  EXPECT_TRUE(Renderer().HasCursor());
  EXPECT_EQ(Renderer().SetCursor(9), 5);
  EXPECT_EQ(Renderer().SetCursor(5), 5);
  EXPECT_FALSE(Renderer().UnregisterCursor(9));
  EXPECT_TRUE(Renderer().UnregisterCursor(5));
  EXPECT_FALSE(Renderer().HasCursor());
  EXPECT_TRUE(Renderer().RegisterCursor(6, desc));
  Renderer().SetCursor(6);
  EXPECT_EQ(Renderer().SetCursor(-1), 6);
  EXPECT_FALSE(Renderer().HasCursor());
  // The answers fit a return of the visibility in force before each call: hidden at first, then
  // shown.
  EXPECT_FALSE(Renderer().ShowCursor(true));
  EXPECT_TRUE(Renderer().ShowCursor(false));
}

TEST_F(NullRendererTest, EffectImplementationsAreSharedByNameWhileHeld) {
  render::EffectImplPtr first, second, other;
  Renderer().LoadEffectImpl(first, L"Effects/colour");
  Renderer().LoadEffectImpl(second, L"Effects/colour");
  Renderer().LoadEffectImpl(other, L"Effects/text");
  EXPECT_EQ(first, second);
  EXPECT_NE(first, other);
  EXPECT_EQ(first->GetResourceName(), L"Effects/colour");
  EXPECT_EQ(Renderer().RegisteredEffectImpls(), 2u);
  // Both handles must go before the count falls from 2 to 1, which shows that the renderer's
  // register does not itself keep an implementation alive.
  first = second = nullptr;
  EXPECT_EQ(Renderer().RegisteredEffectImpls(), 1u);
}

TEST_F(NullRendererTest, ConsoleEffectImplAnswersEveryLookupAndHasNoPasses) {
  render::EffectImplPtr impl;
  Renderer().LoadEffectImpl(impl, L"Effects/any");
  EXPECT_EQ(impl->Begin(), 0);
  EXPECT_TRUE(impl->HasParameter("whatever"));
  EXPECT_EQ(impl->GetParameter("whatever"), 1);
  EXPECT_EQ(impl->GetTechnique("T"), 0);
  // The list starts with an entry so that the test sees it emptied, not merely left alone.
  std::vector<std::string> names{"stale"};
  impl->GetParameterNames(names);
  EXPECT_TRUE(names.empty());
  impl->SetMatrix(1, math::mat4x4());
  impl->SetTexture(1, nullptr);
}

TEST_F(NullRendererTest, ReadBackGivesOneTexelThatReleaseFrees) {
  render::SurfaceData data;
  // Modified is set beforehand to show that reading back leaves it as it was. The level comes back
  // as 0 although the selector is not all zeros.
  data.Modified = 7;
  EXPECT_EQ(Renderer().ReadTextureData(data, nullptr, nullptr, render::SurfaceSelector{1, 2, 3}), 0);
  EXPECT_EQ(data.Width, 1);
  EXPECT_EQ(data.Height, 1);
  EXPECT_EQ(data.Pitch, 4);
  EXPECT_EQ(data.Format, 1);
  EXPECT_EQ(data.Level, 0);
  EXPECT_EQ(data.Modified, 7);
  ASSERT_NE(data.Data, nullptr);
  render::Renderer::ReleaseTextureData(data);
  EXPECT_EQ(data.Data, nullptr);
  // A second release finds a null pointer and must do nothing.
  render::Renderer::ReleaseTextureData(data);
}

TEST_F(NullRendererTest, AnswersFormatQueriesAndRefusesRenderTargetReadBack) {
  EXPECT_TRUE(Renderer().IsTextureFormatSupported(46));
  EXPECT_TRUE(Renderer().ReservedQueryA(1));
  EXPECT_EQ(Renderer().ToBlendFactor(14), 14);
  EXPECT_EQ(Renderer().GetTextDraw(), nullptr);
  render::SurfaceData data;
  EXPECT_THROW(Renderer().GetRenderTargetData(data, nullptr), render::ApiDependentError);
  int width = 0, height = 0;
  // The text is measured in characters and not in pixels, so five letters on one line give 5 by 1.
  Renderer().MeasureConsoleText(L"hello", width, height);
  EXPECT_EQ(width, 5);
  EXPECT_EQ(height, 1);
}

}  // namespace
