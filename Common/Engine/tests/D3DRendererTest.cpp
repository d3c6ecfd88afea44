/*
 * Drives the main renderer through its public calls and checks what reached the recording device,
 * the window layer, the debugger output and the message boxes. Device calls are compared as text
 * lines from the script's log, so a test clears that log right before the step it looks at. The
 * creation tests hold initialisation back and start it themselves, and the loss tests add a second
 * view and logging resources, then stage a lost device, a resize or a mode switch and compare the
 * order of releases and restores. Later tests cover nested render targets, the shadow pass,
 * instance streams and the conversion tables. The base fixture's teardown destroys the renderer
 * and expects no device object to be left.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "D3DRendererSupport.h"
#include "Engine/d3dRenderer/d3dFormats.h"
#include "Engine/d3dTexture/d3dTexture.h"
#include "Engine/font/d3dTextDraw.h"
#include "Engine/render/AuxDrawQueue.h"
#include "Engine/render/Camera.h"
#include "Engine/render/ColoringEffect.h"
#include "Engine/render/FontManager.h"
#include "Engine/render/RenderError.h"
#include "Engine/render/ShadowMapRef.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureError.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Platform/Image/Image.h"

namespace {

using namespace render_test;
using render::ViewParams;
using render::d3dRender::d3dRenderer;

// The calls of the log that are one of the names, in order, by name only.
std::vector<std::string> Sequence(const std::vector<std::string>& log, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& line : log) {
    // The name ends at the first space, so "Reset 64x32 21" counts as "Reset"; a line without a
    // space is taken whole, because substr accepts npos as a length.
    const std::string name = line.substr(0, line.find(' '));
    // Whole names are compared, so asking for "Reset" does not also pick up longer names that
    // begin with it.
    if (std::find(names.begin(), names.end(), name) != names.end()) out.push_back(name);
  }
  return out;
}

// ---- creation

class D3DRendererCreation : public D3DRendererTest {
 protected:
  // The constructor runs before SetUp, which reads this flag, so the sinks and factories are
  // installed but no renderer exists until the test calls Init.
  D3DRendererCreation() { initialise = false; }
};

TEST_F(D3DRendererCreation, TheFactoryMakesTheMainRendererOnTheGraphicsSystemItAsksFor) {
  Init();
  EXPECT_EQ(renderer->GetKind(), render::Renderer::Direct3DKind);
  EXPECT_EQ(render::GetRenderer(), renderer);
  EXPECT_EQ(versionAsked, 32);
  EXPECT_TRUE(renderer->IsReady());
  EXPECT_TRUE(renderer->IsWindowed());
  EXPECT_EQ(renderer->GetMainView(), 0);
  EXPECT_EQ(renderer->GetCurrentView(), 0);
  EXPECT_EQ(renderer->GetViewport().Width, 64);
  // 64 is a power of two, so 1/64 is exact in a float and plain equality is enough.
  EXPECT_EQ(renderer->GetTLParams().x, 1.0f / 64);
  EXPECT_EQ(renderer->GetMaxTextureWidth(), 4096);
}

TEST_F(D3DRendererCreation, NoGraphicsSystemIsCreateD3DFailed) {
  // The factory reads this flag when it is called, so it has to be set before InitRenderer.
  failCreation = true;
  renderer = static_cast<d3dRenderer*>(render::CreateRenderer(render::Renderer::Direct3DKind));
  try {
    renderer->InitRenderer(window, WindowParams());
    FAIL() << "initialised";
  } catch (const render::InitRendererError& e) {
    // The text is compared whole, including the number in brackets, so changing that number in the
    // renderer's message breaks this test.
    EXPECT_EQ(e.message(), L"Common/Engine/d3dRenderer(109): Create D3D Failed");
  }
  EXPECT_FALSE(renderer->IsReady());
}

TEST_F(D3DRendererCreation, TheDefaultResourcesAreMadeWithTheDevice) {
  Init();
  // The shadow map: a 2048 target on the R32F path, with its texture-space matrix.
  render::ShadowMapRef& shadow = renderer->GetShadowMap();
  ASSERT_TRUE(shadow.Texture);
  ASSERT_TRUE(shadow.Texture->GetImpl());
  render::TextureDesc d;
  shadow.Texture->GetImpl()->GetDesc(d);
  EXPECT_EQ(d.Usage, render::UsageShadowMap);
  EXPECT_EQ(d.Width, 2048);
  // The offset is 0.5 plus half a texel of the 2048 map: 0.5 + 0.5 / 2048 = 0.500244140625.
  // Together with the -0.5 below, which flips y, it takes clip space from -1..1 to texture space
  // from 0..1.
  EXPECT_FLOAT_EQ(shadow.TextureAdjustment.m[3][0], 0.500244140625f);
  EXPECT_FLOAT_EQ(shadow.TextureAdjustment.m[1][1], -0.5f);
  EXPECT_EQ(shadow.TextureAdjustment.m[2][2], 0.0f);
  // The null texture is published and white.
  gfx::BaseTexture* null = render::d3dRender::GetNullTexture();
  ASSERT_NE(null, nullptr);
  gfx::LockedRect locked;
  // The lock has to succeed before Bits is read, hence the ASSERT. Only the first texel is looked
  // at, and the read-only lock is paired with the unlock below.
  ASSERT_EQ(static_cast<gfx::Texture*>(null)->LockRect(0, &locked, nullptr, gfx::LockReadOnly), gfx::ResultOk);
  EXPECT_EQ(*static_cast<std::uint32_t*>(locked.Bits), 0xFFFFFFFFu);
  static_cast<gfx::Texture*>(null)->UnlockRect(0);
  // The text drawer with its buffer, the default font, the colouring effect in both registries.
  auto* text = static_cast<render::d3dRender::d3dTextDrawImpl*>(renderer->GetTextDraw());
  ASSERT_NE(text, nullptr);
  EXPECT_NE(text->GetVertexBuffer(), nullptr);
  EXPECT_EQ(renderer->GetFontManager().FontCount(), 1u);
  ASSERT_NE(renderer->GetDefaultColoringEffect(), nullptr);
  // The same effect is reached in two ways: the renderer finds it by its effect name, the cache by
  // its file path with the extension.
  EXPECT_EQ(renderer->FindEffect(L"ColoringEffect"), renderer->GetDefaultColoringEffect());
  EXPECT_NE(renderer->GetEffectCache().Find(L"Effects/Coloring.fx"), nullptr);
  EXPECT_NE(renderer->GetBatchQueue(), nullptr);
}

// Fails the load of one effect and passes the other names on to the real loader, so the start gets
// as far as the colouring effect. The name arrives here without the ".fx" that the cache and the
// debugger line use.
class NoColoringRenderer : public d3dRenderer {
 public:
  void LoadEffectImpl(render::EffectImplPtr& out, const std::wstring& name) override {
    if (name == L"Effects/Coloring") throw common::failure(L"no such effect file");
    d3dRenderer::LoadEffectImpl(out, name);
  }
};

TEST_F(D3DRendererCreation, AColouringEffectThatCannotBeLoadedStopsTheStart) {
  // Installed as the global renderer by hand: the colouring instance finds its renderer there.
  render::SetRendererMaker([](int) -> render::Renderer* { return new NoColoringRenderer(); });
  auto* own = static_cast<NoColoringRenderer*>(render::CreateRenderer(render::Renderer::Direct3DKind));
  // The maker is cleared as soon as it has served, so that later tests do not get this class from
  // CreateRenderer.
  render::SetRendererMaker(nullptr);
  try {
    own->InitRenderer(window, WindowParams());
    FAIL() << "initialised";
  } catch (const common::failure& e) {
    // The caller gets a general message; the reason thrown by the loader appears only in the
    // debugger line checked below.
    EXPECT_EQ(e.message(), L"Common/Engine/d3dRenderer(1091): Error Initialization Default Effects");
  }
  // One whole line that names the file, where it was looked for, and says why.
  const auto line = std::find_if(traces.begin(), traces.end(),
                                 [](const std::wstring& t) { return t.find(L"can't load coloring effect") != std::wstring::npos; });
  ASSERT_NE(line, traces.end());
  // The native path may be empty, and then the expected line leaves out the bracketed part
  // altogether.
  const std::wstring native = poly::NativePathOf(L"Effects/Coloring.fx");
  EXPECT_EQ(*line, L"can't load coloring effect Effects/Coloring.fx" + (native.empty() ? L"" : L" (" + native + L")") +
                       L": no such effect file\n");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"Coloring effect not found");
  EXPECT_EQ(boxes[0].caption, L"");
  // The mask checks that the icon's bits are set and leaves the other bits of the type free.
  EXPECT_EQ(boxes[0].type & platform::MB_ICONINFORMATION, platform::MB_ICONINFORMATION);
  EXPECT_EQ(own->GetDefaultColoringEffect(), nullptr);
  // TearDown calls DestroyRenderer again, so that call has to cope with there being no renderer
  // left.
  render::DestroyRenderer();
}

TEST_F(D3DRendererCreation, TexturesOutlivingTheRendererLetGoOfTheDevice) {
  Init();
  // The test holds this reference, so the texture object lives on after the renderer; its device
  // objects must be gone all the same for the count below to reach 0.
  render::TexturePtr kept(new render::Texture(render::TextureDesc(render::TexturePlain, render::UsageRenderTarget, 8,
                                                                    8, render::FormatD24S8, 1, render::FormatA8R8G8B8)));
  ASSERT_TRUE(kept->GetImpl());
  render::DestroyRenderer();
  EXPECT_EQ(script->liveObjects, 0);
  render::SurfaceData record;
  render::TextureImplPtr impl = kept->GetImpl();
  // The implementation is still there but has no renderer behind it, so a create has to end in the
  // texture's own error.
  EXPECT_THROW(impl->Create(render::TextureDesc(render::TexturePlain, render::UsageRenderTarget, 8, 8, 51, 1, 1)),
               render::TextureError);
  kept.reset();  // its destructor reaches no renderer
}

// ---- the frame

TEST_F(D3DRendererTest, AFrameDrawsItsSceneInsideEndScene) {
  rec().ClearLog();
  ASSERT_TRUE(renderer->CheckDevice());
  renderer->Clear(7, render::ColorValue(0, 0, 0, 1), 1.0f, 0);
  renderer->BeginScene();
  renderer->DrawText(L"hello", 1, 2, 0xFFFFFFFFu);
  // DrawText only queues. The text is drawn when EndScene empties the queue, which is why the
  // count is 1 here and 0 after the frame.
  EXPECT_EQ(renderer->GetFontManager().QueuedCount(), 1u);
  renderer->EndScene();
  renderer->Present();
  EXPECT_EQ(Sequence(rec().log, {"Clear", "BeginScene", "EndScene", "Present"}),
            (std::vector<std::string>{"Clear", "BeginScene", "EndScene", "Present"}));
  // The flags 7 are target 1, depth 2 and stencil 4. The colour is packed with alpha in the top
  // byte, so opaque black is 0xFF000000.
  EXPECT_EQ(rec().Calls("Clear")[0], "Clear 0 7 0xFF000000 1 0");
  EXPECT_EQ(renderer->GetFontManager().QueuedCount(), 0u);
  EXPECT_TRUE(renderer->GetAuxDrawQueue().Empty());
}

TEST_F(D3DRendererTest, ClearDeviceKeepsTheThreeBitsAndTruncatesTheColour) {
  rec().ClearLog();
  renderer->ClearDevice(0xFF, render::ColorValue(0.5f, 1.0f, 0.0f, 1.0f), 0.5f, 3);
  // 0xFF is cut down to 7. The red of 0.5 gives 127.5, which truncates to 7F where rounding would
  // give 80.
  EXPECT_EQ(rec().Calls("Clear")[0], "Clear 0 7 0xFF7FFF00 0.5 3");
}

TEST_F(D3DRendererTest, CamerasFogAndStatesReachTheDevice) {
  struct Case {
    int value, blend, cull;
  };
  // One value goes through both tables. Blend factors come out as the value plus one up to 14, and
  // 15 and -1 give 0; cull values outside 0 to 2 give 3, the same as 0.
  for (const Case& c : {Case{0, 1, 3}, Case{1, 2, 1}, Case{2, 3, 2}, Case{14, 15, 3}, Case{15, 0, 3}, Case{-1, 0, 3}}) {
    EXPECT_EQ(renderer->ToBlendFactor(c.value), c.blend) << c.value;
    EXPECT_EQ(renderer->ToCullMode(c.value), c.cull) << c.value;
  }
  render::FogParameters fog;
  fog.Enable = false;
  rec().ClearLog();
  renderer->EnableFog(true);
  renderer->SetFog(fog);
  EXPECT_EQ(rec().Calls("SetRenderState"), (std::vector<std::string>{"SetRenderState 28 1", "SetRenderState 28 0"}))
      << "off: only the enable state";
  EXPECT_FALSE(renderer->IsFogEnabled());
  fog.Enable = true;
  // Mode chooses the stage and Formula the curve: mode 1 sets the table fog state, here linear,
  // while mode 0 further down sets the vertex fog state, here squared exponential.
  fog.Formula = 0;
  fog.Mode = 1;
  fog.Start = 2.0f;
  fog.End = 4.0f;
  fog.Color = render::ColorValue(1.0f, 0.5f, 0.0f, 1.0f);
  rec().ClearLog();
  renderer->SetFog(fog);
  EXPECT_EQ(device().renderStates[gfx::RsFogColor], 0xFFFF7F00u);
  EXPECT_EQ(device().renderStates[gfx::RsFogTableMode], gfx::FogLinear);
  // Render states are 32-bit integers, so float settings are passed as their bit patterns and have
  // to be compared that way.
  EXPECT_EQ(device().renderStates[gfx::RsFogStart], gfx::FloatBits(2.0f));
  EXPECT_EQ(device().renderStates[gfx::RsFogEnd], gfx::FloatBits(4.0f));
  EXPECT_TRUE(renderer->IsFogEnabled());
  fog.Formula = 2;
  fog.Mode = 0;
  fog.Density = 0.25f;
  renderer->SetFog(fog);
  EXPECT_EQ(device().renderStates[gfx::RsFogVertexMode], gfx::FogExp2);
  EXPECT_EQ(device().renderStates[gfx::RsFogDensity], gfx::FloatBits(0.25f));

  render::Camera camera;
  camera.view.m[3][0] = 5.0f;
  renderer->SetCamera(&camera);
  EXPECT_EQ(device().transforms[gfx::TransformView].m[3][0], 5.0f);
  // The renderer keeps the pointer it was given and makes no copy, so a camera has to outlive its
  // use by the renderer.
  EXPECT_EQ(renderer->GetCamera(), &camera);
  renderer->RestoreRenderStates();
  // 15 is the write mask with red 1, green 2, blue 4 and alpha 8 all on.
  EXPECT_EQ(device().renderStates[gfx::RsColorWriteEnable], 15u);
}

// ---- device loss

class D3DRendererLoss : public D3DRendererTest {
 protected:
  void SetUp() override {
    D3DRendererTest::SetUp();
    // Without focus CheckDevice returns true and does not ask the device, so the staged losses
    // would go unnoticed.
    layer.focus = &windowId;
    second = renderer->CreateView(secondWindow, ViewParams(16, 16, 1, render::FormatA8R8G8B8, 0, 1, render::FormatD24S8, 0));
    target = new render::Texture(render::TextureDesc(render::TexturePlain, render::UsageRenderTarget, 8, 8,
                                                     render::FormatD24S8, 1, render::FormatA8R8G8B8));
    renderer->Register(mesh);
    renderer->Register(staticMesh);
    effect = new LoggingEffect(renderer, log);
    renderer->Register(*effect);
    renderer->GetCursorSet().Add(3, std::make_unique<LoggingCursor>(log), true);
    renderer->SetRestoreResourceHandler(&handler);
    renderer->CreateScreenShotTarget(ViewParams(32, 16, 1, render::FormatA8R8G8B8, 0, 1, render::FormatD24S8, 0));
    // Cleared last, so that the tests see only their own calls and not the creation above.
    log.clear();
    rec().ClearLog();
  }
  void TearDown() override {
    // The meshes belong to the fixture and the effect was built with a pointer to the renderer, so
    // they are unregistered or let go while the renderer still exists. The base teardown then
    // destroys it and counts the live objects.
    renderer->Unregister(mesh);
    renderer->Unregister(staticMesh);
    target.reset();
    effect.reset();
    D3DRendererTest::TearDown();
  }
  // Each resource released once and restored once, in the fixed orders, then the handler told.
  void ExpectOneLossAndRestore() {
    EXPECT_EQ(log, (std::vector<std::string>{"effect lost", "mesh release", "cursor release", "effect reset",
                                             "mesh restore", "cursor restore", "handler"}));
  }

  int secondId = 2;
  render::RenderWindow secondWindow{&secondId, true};
  int second = -1;
  std::vector<std::string> log;
  // Only the first mesh says it is in the default pool. The second is registered too but must not
  // be released or restored, since its lines would show up as doubled mesh entries.
  LoggingMesh mesh{log, true}, staticMesh{log, false};
  boost::intrusive_ptr<LoggingEffect> effect;
  LoggingRestoreHandler handler{log};
  render::TexturePtr target;
};

TEST_F(D3DRendererLoss, WithoutFocusOrReadinessTheDeviceIsNotAsked) {
  rec().LoseUntilReset();
  layer.focus = nullptr;
  EXPECT_TRUE(renderer->CheckDevice());
  EXPECT_EQ(Count("TestCooperativeLevel"), 0);
  // Focus is given back first, so that in the second half the current view alone keeps the device
  // from being asked.
  layer.focus = &windowId;
  renderer->SetCurrentView(second, false);
  EXPECT_TRUE(renderer->CheckDevice()) << "a swap-chain view never has the device's focus";
  EXPECT_EQ(Count("TestCooperativeLevel"), 0);
}

TEST_F(D3DRendererLoss, AWindowedLossRemakesEverySwapChainAndRestoresEachResourceOnce) {
  rec().LoseUntilReset();
  ASSERT_TRUE(renderer->CheckDevice());
  EXPECT_TRUE(renderer->IsReady());
  EXPECT_FALSE(renderer->AreResourcesReleased());
  ExpectOneLossAndRestore();
  EXPECT_EQ(layer.calls.back(), "sleep 100");
  EXPECT_EQ(Sequence(rec().log, {"TestCooperativeLevel", "Reset", "CreateAdditionalSwapChain", "CreateRenderTarget"}),
            (std::vector<std::string>{"TestCooperativeLevel", "TestCooperativeLevel", "Reset",
                                      "CreateAdditionalSwapChain", "CreateRenderTarget"}))
      << "the check, the view's own look before its reset, then the swap chain and the capture target";
  EXPECT_EQ(rec().Calls("Reset")[0], "Reset 64x32 21 1 1 1 1 75 0") << "the requested parameters";
  EXPECT_EQ(Count("CreateTexture"), 4)
      << "the render target's colour and depth, the shadow map's colour and the null texture again";
  EXPECT_TRUE(target->GetImpl());
  EXPECT_NE(render::d3dRender::GetNullTexture(), nullptr);
  EXPECT_EQ(device().renderTarget(), renderer->GetView(0)->GetBackBuffer()) << "the main view selected again";
  EXPECT_TRUE(renderer->HasScreenShotTarget());
}

TEST_F(D3DRendererLoss, AFullScreenLossResetsTheDeviceViewWithTheFullScreenParameters) {
  renderer->SetViewParams(ViewParams(80, 60, 1, render::FormatX8R8G8B8, 0, 0, render::FormatD24S8, 75));
  renderer->ToggleWindowMode();
  ASSERT_FALSE(renderer->IsWindowed());
  // The switch to full screen is itself a reset with a release and a restore, so its entries have
  // to go before the loss is staged.
  log.clear();
  rec().ClearLog();
  rec().LoseUntilReset();
  ASSERT_TRUE(renderer->CheckDevice());
  ExpectOneLossAndRestore();
  ASSERT_EQ(rec().Calls("Reset").size(), 1u);
  // The two 75s are different things: the first is the device's number for the D24S8 depth format,
  // the last the refresh rate, which is 0 in a window. The format is 22 here for X8R8G8B8 and 21
  // for the window's A8R8G8B8.
  EXPECT_EQ(rec().Calls("Reset")[0], "Reset 80x60 22 1 1 0 1 75 75");
  EXPECT_EQ(Count("CreateAdditionalSwapChain"), 0);
}

TEST_F(D3DRendererLoss, AFailedResetIsTriedAgainEachFrameUntilItWorks) {
  rec().LoseUntilReset();
  // The loss is noticed and the resources are released, but the reset itself fails, so the
  // renderer stays between release and restore until a later call succeeds.
  rec().resetResult = gfx::ResultDeviceLost;
  EXPECT_FALSE(renderer->CheckDevice());
  EXPECT_TRUE(renderer->IsResetPending());
  EXPECT_TRUE(renderer->AreResourcesReleased());
  EXPECT_FALSE(renderer->IsReady());
  // Still lost: no reset is even tried.
  rec().cooperative = gfx::ResultDeviceLost;
  rec().ClearLog();
  EXPECT_FALSE(renderer->CheckDevice());
  EXPECT_EQ(Count("Reset"), 0);
  // Resettable but failing: one try per call.
  rec().cooperative = gfx::ResultDeviceNotReset;
  EXPECT_FALSE(renderer->CheckDevice());
  EXPECT_FALSE(renderer->CheckDevice());
  // Two calls, two tries. The device log was cleared before the still-lost check, so the first
  // failed reset is not counted.
  EXPECT_EQ(Count("Reset"), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"effect lost", "mesh release", "cursor release"})) << "released once";
  rec().resetResult = gfx::ResultOk;
  EXPECT_TRUE(renderer->CheckDevice());
  EXPECT_FALSE(renderer->IsResetPending());
  EXPECT_TRUE(renderer->IsReady());
  ExpectOneLossAndRestore();
  EXPECT_TRUE(renderer->CheckDevice());
  EXPECT_EQ(log.size(), 7u) << "nothing restored twice";
}

// The device is not lost here, yet the call goes through the whole cycle; the single sleep shows
// that one round of waiting was enough.
TEST_F(D3DRendererLoss, WaitDeviceRestoreReleasesAndRestoresOnce) {
  renderer->WaitDeviceRestore();
  ExpectOneLossAndRestore();
  EXPECT_EQ(std::count(layer.calls.begin(), layer.calls.end(), "sleep 100"), 1);
}

// View 0 is the device's own view, so a new size means a device reset, and the swap chain of the
// second view has to be made again after it.
TEST_F(D3DRendererLoss, ResizingTheDeviceViewRemakesTheOtherViews) {
  renderer->ResizeView(0, 100, 50);
  EXPECT_TRUE(renderer->IsReady());
  EXPECT_EQ(renderer->GetViewport().Width, 100);
  ExpectOneLossAndRestore();
  EXPECT_EQ(Sequence(rec().log, {"Reset", "CreateAdditionalSwapChain"}),
            (std::vector<std::string>{"Reset", "CreateAdditionalSwapChain"}));
}

TEST_F(D3DRendererLoss, TheRenderTargetStackIsUnwoundBeforeAReset) {
  renderer->SetRenderTarget(target, render::SurfaceSelector{});
  renderer->BeginScreenShot(true);
  // Two bindings are open, the texture and the capture target. The stack refers to surfaces in
  // video memory, and Direct3D 9 refuses a reset while such resources are still held.
  ASSERT_EQ(renderer->GetRenderTargetDepth(), 2u);
  rec().LoseUntilReset();
  ASSERT_TRUE(renderer->CheckDevice()) << "nothing of the released targets keeps the reset from working";
  // The bindings are dropped and not set up again after the reset, so drawing goes on in the main
  // view.
  EXPECT_EQ(renderer->GetRenderTargetDepth(), 0u);
}

// ---- window modes

// Full screen for real: the display mode of the full-screen parameters (size, 32 bits for X8R8G8B8,
// refresh rate), the window over the screen, the device's back buffer of that size; back: the window's
// styles, the desktop mode, its place, the remembered window in the foreground.
TEST_F(D3DRendererLoss, SwitchingToFullScreenAndBack) {
  layer.Name(&windowId, "main");
  layer.foreground = &windowId;
  renderer->SetViewParams(ViewParams(80, 60, 1, render::FormatX8R8G8B8, 0, 0, render::FormatD24S8, 75));
  renderer->ToggleWindowMode();
  EXPECT_FALSE(renderer->IsWindowed());
  EXPECT_TRUE(renderer->IsReady());
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"display mode 80x60 32 bits 75 Hz", "full screen styles main",
                                                   "place over the screen main", "show main", "foreground main",
                                                   "focus main"}));
  EXPECT_EQ(rec().Calls("Reset").back(), "Reset 80x60 22 1 1 0 1 75 75");
  EXPECT_FALSE(renderer->GetView(second)->IsReady()) << "swap chains stay released in full screen";
  ExpectOneLossAndRestore();
  // Both lists are compared whole, so they are emptied before the way back; an extra window call
  // would fail the test as well.
  log.clear();
  layer.calls.clear();
  renderer->ToggleWindowMode();
  EXPECT_TRUE(renderer->IsWindowed());
  EXPECT_TRUE(renderer->GetView(second)->IsReady());
  // The window's size, format and refresh rate of 0 come back unchanged, so the full-screen
  // parameters do not overwrite the windowed ones.
  EXPECT_EQ(rec().Calls("Reset").back(), "Reset 64x32 21 1 1 1 1 75 0");
  ExpectOneLossAndRestore();
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"windowed styles main", "desktop mode", "place main",
                                                   "foreground main"}));
}

TEST_F(D3DRendererTest, DestroyedInFullScreenItLeavesTheDesktopModeAndTheWindowAsTheyWere) {
  layer.Name(&windowId, "main");
  renderer->SetViewParams(ViewParams(80, 60, 1, render::FormatR5G6B5, 0, 0, render::FormatD24S8, 75));
  renderer->ToggleWindowMode();
  // R5G6B5 has 5 + 6 + 5 = 16 bits, and the display mode's depth follows from that format.
  EXPECT_EQ(layer.calls.front(), "display mode 80x60 16 bits 75 Hz");
  layer.calls.clear();
  // Destroyed in the body so that the window calls can be read. The renderer pointer must not be
  // used after this.
  render::DestroyRenderer();
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"windowed styles main", "desktop mode", "place main"}));
}

TEST_F(D3DRendererLoss, AFailedFullScreenSwitchGoesBackToTheWindow) {
  // The hooks change the reset result in the middle of the switch: resets fail once the window
  // goes full screen and work again once it is windowed, so the first reset fails and the one on
  // the way back succeeds.
  layer.onFullScreen = [this] { rec().resetResult = gfx::ResultInvalidCall; };
  layer.onWindowed = [this] { rec().resetResult = gfx::ResultOk; };
  renderer->SetViewParams(ViewParams(80, 60, 1, render::FormatX8R8G8B8, 0, 0, render::FormatD24S8, 75));
  renderer->ToggleWindowMode();
  EXPECT_TRUE(renderer->IsWindowed());
  EXPECT_TRUE(renderer->IsReady());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(L"Reset View Failed"), std::wstring::npos) << boxes[0].text;
  EXPECT_TRUE(renderer->GetView(second)->IsReady());
  // The resources stay released between the failed reset and the good one, so two tries still make
  // only one cycle in the log.
  ExpectOneLossAndRestore();
}

// ---- render targets, the shadow pass and the capture target

TEST_F(D3DRendererLoss, EachTargetBindingIsUndoneByOneRestore) {
  gfx::Surface* back = device().renderTarget();
  // Taken before any binding, so that the comparison at the end shows whether a restore kept a
  // reference to the back buffer.
  const std::uint32_t backRefs = back->RefCount();
  renderer->RestoreRenderTarget();  // an empty stack: nothing
  EXPECT_EQ(device().renderTarget(), back);

  renderer->SetRenderTarget(target, render::SurfaceSelector{});
  ASSERT_EQ(renderer->GetRenderTargetDepth(), 1u);
  EXPECT_NE(device().renderTarget(), back);
  // The viewport follows the bound target and is put back with it: 64, then 8 for the texture, 32
  // for the capture target, 8 again and finally 64.
  EXPECT_EQ(device().viewport.Width, 8u);
  renderer->BeginScreenShot(true);
  EXPECT_EQ(device().renderTarget(), renderer->GetScreenShotSurface());
  EXPECT_EQ(device().viewport.Width, 32u);
  renderer->EndScreenShot(true);
  EXPECT_EQ(device().viewport.Width, 8u);
  renderer->RestoreRenderTarget();
  EXPECT_EQ(device().renderTarget(), back);
  EXPECT_EQ(device().viewport.Width, 64u);
  EXPECT_EQ(back->RefCount(), backRefs) << "no reference left behind";

  // Not render targets, or no flag: nothing is pushed.
  render::TexturePtr plain(new render::Texture(render::TextureDesc(render::TexturePlain, render::UsageStatic, 4, 4, 1,
                                                                   1, render::FormatA8R8G8B8)));
  renderer->SetRenderTarget(plain, render::SurfaceSelector{});
  renderer->SetRenderTarget(render::TexturePtr(), render::SurfaceSelector{});
  // EndScreenShot takes the same flag, so a caller can pass one value to both and a capture that
  // was not begun does not undo an outer binding.
  renderer->BeginScreenShot(false);
  EXPECT_EQ(renderer->GetRenderTargetDepth(), 0u);
}

TEST_F(D3DRendererLoss, TheShadowPassDrawsIntoTheMapWithTheLightCamera) {
  // One object is both light and camera, so the view matrix set here is the one the device must
  // receive when the pass begins.
  struct LightCamera : render::Camera, render::Light {} light;
  light.view.m[3][2] = 7.0f;
  renderer->SetLightCamera(&light);
  renderer->DrawText(L"label", 0, 0, 0xFFFFFFFFu);
  rec().ClearLog();
  renderer->BeginShadowMap(render::SurfaceSelector{});
  EXPECT_TRUE(renderer->GetShadowMap().InPass);
  EXPECT_EQ(device().viewport.Width, 2048u);
  // The flags 3 clear colour and depth but not stencil. White makes the map read 1.0, the farthest
  // depth, wherever nothing is drawn.
  EXPECT_EQ(rec().Calls("Clear")[0], "Clear 0 3 0xFFFFFFFF 1 0");
  EXPECT_EQ(device().transforms[gfx::TransformView].m[3][2], 7.0f);
  renderer->EndShadowMap();
  EXPECT_FALSE(renderer->GetShadowMap().InPass);
  // The label was queued before the pass. EndShadowMap leaves the queue alone and the next
  // EndScene empties it.
  EXPECT_EQ(renderer->GetFontManager().QueuedCount(), 1u) << "no text in the shadow pass";
  EXPECT_EQ(device().viewport.Width, 64u);
  renderer->EndScene();
  EXPECT_EQ(renderer->GetFontManager().QueuedCount(), 0u);
}

TEST_F(D3DRendererLoss, CaptureTargetsOfNoSizeAreNoneAndFailuresNameTheFormats) {
  // A width of 0 is no error: the target made in SetUp is dropped and no new one takes its place,
  // so beginning a capture pushes nothing.
  renderer->CreateScreenShotTarget(ViewParams(0, 16, 1, render::FormatA8R8G8B8, 0, 1, render::FormatD24S8, 0));
  EXPECT_FALSE(renderer->HasScreenShotTarget());
  renderer->BeginScreenShot(true);
  EXPECT_EQ(renderer->GetRenderTargetDepth(), 0u);
  rec().createResult = gfx::ResultOutOfVideoMemory;
  try {
    renderer->CreateScreenShotTarget(ViewParams(32, 16, 1, render::FormatA8R8G8B8, 0, 1, render::FormatD24S8, 0));
    FAIL();
  } catch (const render::CreateCaptureTargetError& e) {
    EXPECT_NE(e.message().find(L"32 x 16 (A8R8G8B8 (32 bits))"), std::wstring::npos) << e.message();
  }
  // 8876017C is the out-of-video-memory result in hexadecimal. The device's code goes to the
  // debugger, while the exception names the size and the format.
  EXPECT_TRUE(Traced(L"Error Creating ScreenShotTarget (8876017C)"));
  rec().createResult = gfx::ResultOk;
  try {
    // The device accepts creations again, so this failure comes from the undefined depth format
    // alone, and the message names the depth part.
    renderer->CreateScreenShotTarget(ViewParams(32, 16, 1, render::FormatA8R8G8B8, 0, 1, render::FormatUndefined, 0));
    FAIL();
  } catch (const render::CreateCaptureTargetError& e) {
    EXPECT_NE(e.message().find(L"32 x 16 (Z=Undefined Format)"), std::wstring::npos) << e.message();
  }
  EXPECT_FALSE(renderer->HasScreenShotTarget());
}

// ---- streams, conversions

TEST_F(D3DRendererTest, InstanceStreamsAreLentAgainAndSurviveTheDevice) {
  render::InstanceStreamImpl* stream = renderer->CreateInstanceStream(10000);
  ASSERT_NE(stream, nullptr);
  ASSERT_NE(stream->GetWritePointer(), nullptr);
  // Advance returns the offset from before the move, so the first block starts at 0 and the second
  // at 84, and the write position is then 168.
  EXPECT_EQ(stream->Advance(84), 0);
  EXPECT_EQ(stream->Advance(84), 84);
  EXPECT_TRUE(stream->HasRoom(10000 - 169));
  // The room left is 10000 - 168 = 9832 bytes, and asking for exactly that much is refused; 9831
  // still fits, so the stream is never filled to its last byte.
  EXPECT_FALSE(stream->HasRoom(10000 - 168));
  renderer->SetInstanceStream(stream, 1, 84);
  // The 84 passed in is the byte offset, not the stride. With a stride of 0 every vertex reads the
  // same element, so one block of instance data serves the whole mesh.
  EXPECT_EQ(device().streamStride(1), 0u);
  EXPECT_EQ(device().streamOffset(1), 84u);
  // This call hands the stream back. The next request of that size gets it again, and the one
  // after gets another because the first is out on loan.
  renderer->GetInstanceStream(stream);
  EXPECT_EQ(renderer->CreateInstanceStream(10000), stream);
  EXPECT_NE(renderer->CreateInstanceStream(10000), stream);
  // The base fixture gives no window the focus, and without it the loss would not be looked for.
  layer.focus = &windowId;
  rec().LoseUntilReset();
  EXPECT_TRUE(renderer->CheckDevice()) << "the stream's buffer was let go of before the reset";
  EXPECT_NE(stream->GetWritePointer(), nullptr);
}

TEST(D3DConversions, PixelFormatsMapBothWays) {
  using namespace render::d3dRender;
  for (int id = 0; id <= render::FormatUndefined; ++id) {
    const gfx::Format f = ToD3DFormat(id);
    // These three ids have no device format. The others must survive the trip there and back,
    // which also proves that no two of them share a format.
    if (id == 20 || id == 44 || id == 51) {
      EXPECT_EQ(f, gfx::FormatUnknown) << id;
      continue;
    }
    EXPECT_NE(f, gfx::FormatUnknown) << id;
    EXPECT_EQ(FromD3DFormat(f), id) << id;
  }
  EXPECT_EQ(ToD3DFormat(21), gfx::FormatL8);
  EXPECT_EQ(ToD3DFormat(40), gfx::FormatD32FLockable);
  // A device format without an id of its own comes back as 51, which in turn maps to the unknown
  // format.
  EXPECT_EQ(FromD3DFormat(gfx::FormatD16Lockable), 51);
  EXPECT_EQ(ToD3DFormat(-1), gfx::FormatUnknown);
  EXPECT_EQ(GetD3DFormatName(gfx::FormatDXT5), L"DXT5 (Compressed)");
  // The parts come out in the function's own order, not in the order in which the flags are
  // written here.
  EXPECT_EQ(GetUsageText(gfx::UsageRenderTarget | gfx::UsageDepthStencil | gfx::UsageSoftwareProcessing), L"DS|RT|Soft");
  EXPECT_EQ(GetUsageText(0), L"");
  EXPECT_EQ(GetResourceTypeName(4), L"VolumeTexture");
  EXPECT_EQ(GetResourceTypeName(9), L"Unknown");
  // Ids 2 and 3 change places, since Direct3D counts line lists as 2 and line strips as 3; an id
  // outside the table gives 0.
  const std::pair<int, std::uint32_t> primitives[] = {{1, 1}, {2, 3}, {3, 2}, {4, 4}, {5, 0}};
  for (auto p : primitives) EXPECT_EQ(ToD3DPrimitiveType(p.first), p.second) << p.first;
  const std::pair<int, std::uint32_t> fogs[] = {{0, 3}, {1, 1}, {2, 2}, {3, 0}};
  for (auto f : fogs) EXPECT_EQ(ToD3DFogMode(f.first), f.second) << f.first;
  const std::pair<int, int> files[] = {{0, image::FileBmp}, {1, image::FileJpg}, {2, image::FilePng},
                                       {3, image::FileDds}, {4, image::FileDib}, {5, image::FileHdr},
                                       {6, image::FilePfm}, {9, image::FileJpg}};
  for (auto f : files) EXPECT_EQ(ToD3DXImageFormat(f.first), f.second) << f.first;
}

TEST_F(D3DRendererTest, TheColouringInstanceHasItsDefaultsAndGroups) {
  const render::ColoringEffectInstance plain;
  EXPECT_EQ(plain.Color, render::ColorValue(1, 1, 1, 1));
  EXPECT_EQ(plain.Params, render::ColorValue(3, 1, 1, 0));
  render::ColoringEffectInstance a(render::ColorValue(1, 0, 0, 1), math::mat4x4(), 2.0f, true, true, false);
  // The first component is the float argument; the other three hold the flags as ones and zeros,
  // not in the order of the arguments.
  EXPECT_EQ(a.Params, render::ColorValue(2, 1, 0, 1));
  math::mat4x4 moved;
  moved.m[3][0] = 4.0f;
  render::ColoringEffectInstance b(render::ColorValue(1, 0, 0, 1), moved, 2.0f, true, true, false);
  // The two differ only in their matrix, so the matrix does not keep instances out of one group. A
  // first argument of 1 does, and so do the other colour and parameters of the plain one.
  EXPECT_TRUE(a.IsCompatible(0, b));
  EXPECT_FALSE(a.IsCompatible(1, b));
  EXPECT_FALSE(a.IsCompatible(0, plain));
  EXPECT_EQ(&a.Coloring(), renderer->GetDefaultColoringEffect()) << "one shared effect";
  EXPECT_EQ(a.Coloring().GetPriority(), 1000);
}

}  // namespace
