/*
 * Checks the renderer from its factory to its text output: which kinds can be made, what the base
 * class refuses to do, the order of calls in a mesh draw, projection, the shadow pass and the
 * on-screen log. The factory tests share one global renderer pointer, so each must leave it null
 * for the next. The draw tests use a local renderer instead and compare the recorded call log as a
 * whole, which makes the order of calls part of what is tested. The log test and the clock test
 * also replace process-wide state, and give it back before they end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

#include "Engine/glRenderer/glRenderer.h"
#include "Engine/render/AuxDrawQueue.h"
#include "Engine/render/Camera.h"
#include "Engine/render/DrawBatchQueue.h"
#include "Engine/render/FontManager.h"
#include "Engine/render/InstanceStream.h"
#include "Engine/render/RenderError.h"
#include "Engine/render/ScreenLog.h"
#include "Engine/render/ShadowMapRef.h"
#include "Engine/render/SystemCursors.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureImpl.h"
#include "Foundation/common/Log.h"
#include "Foundation/geometry/Box.h"
#include "Foundation/poly/PolyContext.h"
#include "Platform/Clock/Clock.h"
#include "RenderTestSupport.h"

namespace {

using render_test::CallLog;
using render_test::NullRendererTest;
using render_test::RecordingEffectImpl;
using render_test::TestEffect;
using render_test::TestInstance;
using render_test::TestMesh;

// A handler for common::exception does not catch ApiDependentError, so code that calls an optional
// operation has to name this type in its own catch clause.
static_assert(!std::is_base_of_v<common::exception, render::ApiDependentError>,
              "operations a back end lacks stay apart from the program's exceptions");

TEST(RendererFactory, KindZeroMakesTheNullRendererAndUnknownKindsMakeNothing) {
  // With no renderer in place an unknown kind gives null. This must run before anything is
  // created, because the answer changes once a renderer exists.
  EXPECT_EQ(render::CreateRenderer(3), nullptr);
  EXPECT_EQ(render::GetRenderer(), nullptr);

  render::Renderer* made = render::CreateRenderer(render::Renderer::NullKind);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(render::GetRenderer(), made);
  EXPECT_EQ(made->GetKind(), 0);
  EXPECT_NE(dynamic_cast<render::ConsoleRenderer*>(made), nullptr);
  // An unknown kind now returns the renderer already in place, so a result other than null does
  // not prove that a new one was made.
  EXPECT_EQ(render::CreateRenderer(3), made);
  EXPECT_EQ(render::CreateRenderer(-1), made);

  render::DestroyRenderer();
  EXPECT_EQ(render::GetRenderer(), nullptr);
}

TEST(RendererFactory, KindTwoMakesTheOpenGLRendererAndLeavesTheOldRendererToItsOwner) {
  // Creating a second renderer moves the global pointer without deleting the first, so someone has
  // to own the first. DestroyRenderer deletes just the current one, and the unique_ptr frees the
  // earlier one at the end of the test.
  std::unique_ptr<render::Renderer> earlier(render::CreateRenderer(render::Renderer::NullKind));
  render::Renderer* made = render::CreateRenderer(render::Renderer::OpenGLKind);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(render::GetRenderer(), made);
  EXPECT_EQ(made->GetKind(), 2);
  EXPECT_NE(dynamic_cast<render::glRenderer*>(made), nullptr);
  EXPECT_FALSE(made->IsReady());
  render::DestroyRenderer();
  EXPECT_EQ(earlier->GetKind(), 0) << "the earlier renderer lives on with its owner";
}

TEST(RendererFactory, AnInstalledMakerReplacesTheBackEndsUntilRemoved) {
  // Being static, the variable can be written from the lambda without a capture. A lambda without
  // captures converts to a plain function pointer, and such pointers can be compared, as is done
  // when the maker is removed.
  static int askedKind = -1;
  const render::RendererMaker maker = [](int kind) -> render::Renderer* {
    askedKind = kind;
    return new render::ConsoleRenderer();
  };
  EXPECT_EQ(render::SetRendererMaker(maker), nullptr);
  for (int kind : {render::Renderer::NullKind, render::Renderer::Direct3DKind, render::Renderer::OpenGLKind}) {
    // The unique_ptr frees each renderer at the end of its round, so DestroyRenderer must not be
    // called for these as well.
    std::unique_ptr<render::Renderer> made(render::CreateRenderer(kind));
    EXPECT_NE(made, nullptr) << kind;
    EXPECT_EQ(askedKind, kind);
    EXPECT_EQ(render::GetRenderer(), made.get());
  }
  // Other kinds still make nothing.
  EXPECT_EQ(render::CreateRenderer(3), render::GetRenderer());
  // Setting a maker returns the one before it, and null brings the built-in back ends back. The
  // maker is process-wide, so leaving it installed would change what later tests create.
  EXPECT_EQ(render::SetRendererMaker(nullptr), maker);
  EXPECT_NE(dynamic_cast<render::glRenderer*>(render::CreateRenderer(render::Renderer::OpenGLKind)), nullptr);
  render::DestroyRenderer();
}

// A back end that provides only what every back end must.
class BareRenderer : public render::Renderer {
 public:
  BareRenderer() : Renderer(7) {}
  void Clear(int, const render::ColorValue&, float, int) override {}
  render::Viewport GetViewport() const override { return viewport; }
  render::Viewport viewport{0, 0, 1024, 768, 0.0f, 1.0f};
};

// Each case pairs a call with the exact text it must raise. The texts differ in their prefix and
// even in the case of "dependent", and the comparison is exact, so tidying up a message breaks
// this test.
TEST(RendererBase, OperationsABackEndLacksRaiseTheirText) {
  BareRenderer r;
  render::TextureImplPtr impl;
  render::RenderMeshPtr mesh;
  render::EffectImplPtr effect;
  render::SurfaceData data;
  render::RenderWindow window;
  const std::pair<const wchar_t*, std::function<void()>> cases[] = {
      {L"Realized in API dependent", [&] { r.CreateRenderMesh(mesh, nullptr); }},
      {L"Realized in API Dependent", [&] { r.CreateTextureImpl(impl, render::TextureDesc(), nullptr); }},
      {L"Realized in API Dependent", [&] { r.CreateTextureImplShared(impl, L"a.dds", nullptr); }},
      {L"Realized in API Dependent", [&] { r.ReservedQueryC(1); }},
      {L"Realized in API Dependent", [&] { r.IsTextureFormatSupported(1); }},
      {L"Realized in API Dependent", [&] { r.DumpTexture(nullptr); }},
      {L"Realized in API dependent",
       [&] { r.GetTextureSurfaceData(data, nullptr, nullptr, -1, -1, 2, render::SurfaceSelector()); }},
      {L"Begin ShadowMap : Realized in API Dependent", [&] { r.BeginShadowMap(render::SurfaceSelector()); }},
      {L"End ShadowMap : Realized in API Dependent", [&] { r.EndShadowMap(); }},
      {L"SetRenderTarget : Realized in API Dependent", [&] { r.SetRenderTarget(nullptr, render::SurfaceSelector()); }},
      {L"RestoreRenderTarget : Realized in API Dependent", [&] { r.RestoreRenderTarget(); }},
      {L"CreateScreenShotView : Realized in API Dependent",
       [&] { r.CreateScreenShotView(window, render::ViewParams()); }},
      {L"AuxDrawMesh : Realized in API Dependent", [&] { r.AuxDrawMesh(render::AuxSubBatch(geometry::LineList)); }},
      {L"GetRenderTargetData : Realized in API dependent", [&] { r.GetRenderTargetData(data, nullptr); }},
      {L"GetTLParams: Realized in API Dependent", [&] { r.GetTLParams(); }},
      {L"LoadEffectImpl: Calling a function of Basic Renderer", [&] { r.LoadEffectImpl(effect, L"Effects/x"); }},
  };
  for (const auto& c : cases) {
    try {
      c.second();
      // Reached when the call returns normally. The failure is not fatal, so the remaining cases
      // still run, whereas an exception of another type is not caught here and ends the test.
      ADD_FAILURE() << "nothing raised for " << common::WideToNarrow(c.first);
    } catch (const render::ApiDependentError& e) {
      EXPECT_EQ(e.text(), c.first);
    }
  }
}

// Reads the state right after construction, before any InitRenderer call, so the view parameters
// are the built-in defaults.
TEST(RendererBase, StartsWithTheDocumentedState) {
  BareRenderer r;
  render::ViewParams params;
  r.GetViewParams(params);
  EXPECT_EQ(params.ColorFormat, 51);
  EXPECT_EQ(params.RefreshRate, 60);
  // DeferredQueuesUntilTheQueueDraws depends on this default, as it never calls SetDeferred
  // itself.
  EXPECT_TRUE(r.IsDeferred());
  EXPECT_FALSE(r.IsReady());
  EXPECT_FALSE(r.IsWindowed());
  EXPECT_EQ(r.GetModeHint(), 2);
  EXPECT_EQ(r.GetMaxTextureWidth(), 4096);
  EXPECT_FALSE(r.IsScreenLogVisible());
  EXPECT_EQ(r.GetSystemCursors().GetCurrent(), -1);
  EXPECT_TRUE(r.GetSystemCursors().IsShown());
  EXPECT_FALSE(r.GetShadowMap().InPass);
  r.SetCamera(nullptr);  // the base does not store the camera
  EXPECT_EQ(r.GetCamera(), nullptr);
}

// The null renderer with the base's mesh drawing and a batch queue, to watch the draw protocol.
class DrawingRenderer : public render::ConsoleRenderer {
 public:
  // The null renderer comes without a batch queue, so deferred drawing needs one put in here.
  DrawingRenderer() { SetBatchQueue(std::make_unique<render::DrawBatchQueue>()); }
  // The qualified call skips the null renderer's own version, which neither draws nor queues, and
  // runs the drawing code of the base class.
  void DrawMeshInstance(render::MeshInterfacePtr mesh, render::EffectInstance& instance) override {
    Renderer::DrawMeshInstance(std::move(mesh), instance);
  }
  void DrawMesh(render::MeshInterfacePtr mesh, const geometry::DrawRange& range,
                render::EffectInstance& instance) override {
    Renderer::DrawMesh(std::move(mesh), range, instance);
  }
  using Renderer::SetDeferred;
};

// The order of the members matters, as they are built from top to bottom: the effect
// implementation needs the log, the effect needs the implementation, and the instance needs the
// effect. The log comes first so that it is also destroyed last, after the doubles that refer to
// it.
struct DrawSetup {
  CallLog log;
  DrawingRenderer renderer;
  boost::intrusive_ptr<RecordingEffectImpl> impl;
  render::BasicEffectPtr effect;
  TestInstance instance;

  explicit DrawSetup(int passes, int priority = 0)
      : impl(new RecordingEffectImpl(log, passes)),
        effect(new TestEffect(impl, priority)),
        instance(effect, log, "i") {}
};

// Sets the primitive count and leaves the other fields at their defaults. The count is the number
// that TestMesh::Draw writes into the log.
geometry::DrawRange Range(int primitives) {
  geometry::DrawRange range;
  range.primitiveCount = primitives;
  return range;
}

// In immediate mode the mesh is bound once before the effect begins, and the instance is applied
// once before the first pass. With two passes only BeginPass, the draw and EndPass are repeated.
TEST(DrawMesh, ImmediateBindsBeginsAppliesAndDrawsEachPass) {
  DrawSetup s(2);
  s.renderer.SetDeferred(false);
  s.renderer.DrawMesh(new TestMesh(s.log, "m", 3, 1), Range(1), s.instance);
  EXPECT_EQ(s.log, (CallLog{"bind m", "impl.Begin", "apply i", "impl.BeginPass 0", "draw m 1", "impl.EndPass",
                            "impl.BeginPass 1", "draw m 1", "impl.EndPass", "impl.End"}));
}

// Begin reports 0 passes, so there is no draw, yet End must still follow Begin to keep the pair
// balanced.
TEST(DrawMesh, ImmediateWithoutPassesStillBeginsAppliesAndEnds) {
  DrawSetup s(0);
  s.renderer.SetDeferred(false);
  s.renderer.DrawMesh(new TestMesh(s.log, "m", 3, 1), Range(1), s.instance);
  EXPECT_EQ(s.log, (CallLog{"bind m", "impl.Begin", "apply i", "impl.End"}));
}

// Runs the same four refusals in both modes: a null mesh, a mesh with 0 vertices, and ranges of 0
// and of -1 primitives. The set-up is rebuilt for each mode, so nothing carries over.
TEST(DrawMesh, NothingForNoMeshNoVerticesOrNoPrimitives) {
  for (bool deferred : {false, true}) {
    DrawSetup s(1);
    s.renderer.SetDeferred(deferred);
    s.renderer.DrawMesh(nullptr, Range(1), s.instance);
    s.renderer.DrawMesh(new TestMesh(s.log, "empty", 0, 1), Range(1), s.instance);
    s.renderer.DrawMesh(new TestMesh(s.log, "m", 3, 1), Range(0), s.instance);
    s.renderer.DrawMesh(new TestMesh(s.log, "m", 3, 1), Range(-1), s.instance);
    EXPECT_TRUE(s.log.empty());
    // In deferred mode an empty log proves little, since queuing writes nothing to it. The count
    // shows that the refused meshes were not queued either.
    EXPECT_EQ(s.renderer.GetBatchQueue()->Count(), 0u);
  }
}

// DrawMeshInstance takes the mesh's own range, hence the 5 in "draw m 5". The order differs from
// immediate mode: apply and bind come inside the pass, after BeginPass, because the queue sets up
// its batches within each pass.
TEST(DrawMesh, DeferredQueuesUntilTheQueueDraws) {
  DrawSetup s(1);
  s.renderer.DrawMeshInstance(new TestMesh(s.log, "m", 3, 5), s.instance);
  EXPECT_TRUE(s.log.empty());
  ASSERT_EQ(s.renderer.GetBatchQueue()->Count(), 1u);
  s.renderer.GetBatchQueue()->Draw();
  EXPECT_EQ(s.log, (CallLog{"impl.Begin", "impl.BeginPass 0", "apply i", "bind m", "draw m 5", "impl.EndPass",
                            "impl.End"}));
  // The end of the scene empties the queue, so a batch does not reach the next frame.
  s.renderer.EndScene();
  EXPECT_EQ(s.renderer.GetBatchQueue()->Count(), 0u);
}

// Mesh b is queued second but drawn first, as its effect has priority 5 against 1000. The two
// effects of equal priority keep the order in which they were first queued. Mesh d is queued after
// c yet drawn before it, because it shares its instance with a and joins that group. Within a
// group each pass draws all the group's meshes before the next pass begins.
TEST(DrawBatchQueueOrder, EffectsInAscendingPriorityThenFirstQueued) {
  CallLog log;
  render::DrawBatchQueue queue;
  auto effect = [&](int priority) {
    return render::BasicEffectPtr(new TestEffect(new RecordingEffectImpl(log, 2), priority));
  };
  TestInstance first(effect(1000), log, "first"), low(effect(5), log, "low"), second(effect(1000), log, "second");
  queue.Add(new TestMesh(log, "a", 3, 1), Range(1), first);
  queue.Add(new TestMesh(log, "b", 3, 1), Range(1), low);
  queue.Add(new TestMesh(log, "c", 3, 1), Range(1), second);
  queue.Add(new TestMesh(log, "d", 3, 1), Range(1), first);
  queue.Draw();
  CallLog draws;
  for (const std::string& call : log) {
    // rfind with position 0 can match at the start of the string only, so this keeps the lines
    // with either prefix and drops bind, apply and the rest.
    if (call.rfind("draw", 0) == 0 || call.rfind("impl.BeginPass", 0) == 0) draws.push_back(call);
  }
  EXPECT_EQ(draws, (CallLog{"impl.BeginPass 0", "draw b 1", "impl.BeginPass 1", "draw b 1",  //
                            "impl.BeginPass 0", "draw a 1", "draw d 1", "impl.BeginPass 1", "draw a 1", "draw d 1",
                            "impl.BeginPass 0", "draw c 1", "impl.BeginPass 1", "draw c 1"}));
}

// The empty log covers the effect as well as the mesh: the null renderer does not even begin the
// effect. It has no queue, so GetBatchQueue gives null here.
TEST_F(NullRendererTest, DrawMeshQueuesAndDrawsNothing) {
  CallLog log;
  TestInstance instance(new TestEffect(new RecordingEffectImpl(log), 0), log, "i");
  Renderer().DrawMeshInstance(new TestMesh(log, "m", 3, 1), instance);
  Renderer().DrawMesh(new TestMesh(log, "m", 3, 1), Range(1), instance);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Renderer().GetBatchQueue(), nullptr);
}

TEST_F(NullRendererTest, ProjectsTheLookAtCentreToTheViewportCentre) {
  render::Camera camera;
  camera.SetAspect(1024.0f / 768.0f);
  // The camera stands at (3, 4, -20) and looks along (-3, -4, 20), which leads straight to the
  // origin. The origin must therefore land in the middle of the 1024 x 768 view, at (512, 384).
  camera.SetView(math::vec3(3, 4, -20), math::Normalize(math::vec3(-3, -4, 20)), math::vec3(0, 1, 0));
  Renderer().SetCamera(&camera);
  math::vec3 point(0, 0, 0);
  Renderer().ProjectToScreen(point);
  EXPECT_NEAR(point.x, 512.0f, 1e-3f);
  EXPECT_NEAR(point.y, 384.0f, 1e-3f);
  // ProjectToScreen overwrites the point in place and leaves the depth in z. A value strictly
  // between 0 and 1 places the point between the near and the far plane.
  EXPECT_GT(point.z, 0.0f);
  EXPECT_LT(point.z, 1.0f);

  // A point ten units ahead of the eye and one unit above the line of sight.
  math::vec3 above = camera.eye + camera.dir * 10.0f + camera.up * 1.0f;
  Renderer().ProjectToScreen(above);
  EXPECT_LT(above.y, 384.0f);  // screen y grows downwards
}

// The shadow-casting light: a light that is also the light's camera.
struct TestLight : render::Light, render::Camera {};

// Outside the pass the shadow texture can be read but is not offered as a target; inside the pass
// it is the other way round. So the two getters never both return it, and a texture is not sampled
// while it is drawn into.
TEST_F(NullRendererTest, ShadowPassUsesTheLightsCameraAndHandsTheTargetOutOnlyInside) {
  render::Camera scene;
  TestLight light;
  render::ShadowMapRef& shadow = Renderer().GetShadowMap();
  shadow.Texture = new render::Texture();
  Renderer().SetCamera(&scene);
  Renderer().SetLightCamera(&light);
  EXPECT_EQ(Renderer().GetLightCamera(), &light);

  EXPECT_EQ(shadow.GetTexture(), shadow.Texture);
  EXPECT_EQ(shadow.GetTarget(), nullptr);
  Renderer().BeginShadowMap(render::SurfaceSelector());
  EXPECT_TRUE(shadow.InPass);
  // The cast selects the camera part of the light. With two base classes, the address of that part
  // may differ from the address of the light itself.
  EXPECT_EQ(Renderer().GetCamera(), static_cast<render::Camera*>(&light));
  EXPECT_EQ(shadow.GetTexture(), nullptr);
  EXPECT_EQ(shadow.GetTarget(), shadow.Texture);
  Renderer().EndShadowMap();
  EXPECT_FALSE(shadow.InPass);

  // Without a light camera the pass sets the current camera to null; it does not fall back to the
  // one that was set before.
  Renderer().SetLightCamera(nullptr);
  Renderer().BeginShadowMap(render::SurfaceSelector());
  EXPECT_EQ(Renderer().GetCamera(), nullptr);
  Renderer().EndShadowMap();
}

TEST(ShadowMapRef, SetsTheLightMatricesFromViewAndProjection) {
  render::ShadowMapRef shadow;
  shadow.TextureAdjustment = math::mat4x4::Translation(math::vec3(0.5f, 0.5f, 0));
  const math::mat4x4 view = math::mat4x4::Translation(math::vec3(1, 2, 3));
  math::mat4x4 projection;
  projection.OrthoLH(10, 10, 1, 100);
  shadow.Set(view, projection, 0.25f);
  // The factors stand in the order view, projection, adjustment, and swapping them gives another
  // matrix. The view's x offset of 1 comes out as 0.2 or as 1, depending on whether the 10 unit
  // wide projection scales it.
  EXPECT_TRUE(shadow.LightViewProjection.Equals(view * projection));
  EXPECT_TRUE(shadow.ShadowTextureProjection.Equals(view * projection * shadow.TextureAdjustment));
  EXPECT_EQ(shadow.DepthBias, 0.25f);
}

// Three texts are queued in each frame, and the count covers them whatever font they name. If
// frames did not drop their text, the second round would already find more than 3.
TEST_F(NullRendererTest, FramesDropTheirQueuedText) {
  for (int frame = 0; frame < 100; ++frame) {
    Renderer().Clear(7, render::ColorValue(), 1.0f, 0);
    Renderer().BeginScene();
    Renderer().DrawText(L"fps", 10, 10, 0xFFFFFFFF);
    Renderer().DrawTextFont(L"label", L"Small", math::vec3(1, 2, 0), 0xFF00FF00);
    Renderer().DrawTextClipped(L"clipped", L"Small", math::vec3(), render::TextClipRect{0, 0, 5, 5}, 0);
    EXPECT_EQ(Renderer().GetFontManager().QueuedCount(), 3u);
    Renderer().EndScene();
    Renderer().Present();
    EXPECT_EQ(Renderer().GetFontManager().QueuedCount(), 0u);
  }
}

TEST(ScreenLogLines, KeepColoursAndCopyToTheLogWithTheirPrefix) {
  render_test::TempFolder folder;
  const std::wstring logName = folder.Root() + L"screen.log";
  debug::LogFile::Instance().Open(logName);
  {
    BareRenderer r;
    r.ScreenLog(L"plain");
    r.ScreenWarning(L"careful");
    r.ScreenError(L"broken");
    r.ScreenLogUser(L"mine", 2);
    // Colours run from 0 to 5. A line with colour 6 or -1 is dropped whole: it reaches neither the
    // list of lines nor the log file, as the checks at the end confirm.
    r.ScreenLogUser(L"ignored", 6);
    r.ScreenLogUser(L"refused", -1);
    std::vector<std::pair<std::wstring, int>> lines;
    for (const auto& line : r.GetScreenLog().Lines()) lines.emplace_back(line.Text, line.Color);
    // Plain lines get colour 0, warnings 4 and errors 5, while a user line keeps the colour it was
    // given.
    EXPECT_EQ(lines, (std::vector<std::pair<std::wstring, int>>{
                         {L"plain", 0}, {L"careful", 4}, {L"broken", 5}, {L"mine", 2}}));
    EXPECT_EQ(r.SetScreenLogColor(3, 0xFF112233), 3);
    EXPECT_EQ(r.GetScreenLog().GetColor(3), 0xFF112233u);
    // Indices outside the table must simply be ignored; the calls are made to show that they
    // return.
    r.SetScreenLogColor(6, 0);
    r.SetScreenLogColor(-1, 0);
  }
  // The process-wide log lets go of the file before the test reads it back.
  debug::LogFile::Instance().Reset();
  std::ifstream in(common::WideToNarrow(logName));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The prefix tells the kind of line, and a user line carries its colour number, so colour 2
  // gives "SL_User2:". The newline in each expected string shows that nothing follows the text.
  for (const char* expected : {"SL:plain\n", "SL_Warn:careful\n", "SL_Err:broken\n", "SL_User2:mine\n"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
  EXPECT_EQ(text.find("ignored"), std::string::npos);
  EXPECT_EQ(text.find("refused"), std::string::npos);
}

// A manual clock replaces the real one until the test ends, so the age of a line is exact. The
// first line is 2 seconds old at the first Draw and still shown; at the second it is 3.5 seconds
// old and is removed.
TEST(ScreenLogLines, DrawQueuesLivingLinesFromTheBottomAndDropsExpiredOnes) {
  platform::ManualClock clock;
  platform::ScopedClock scoped(clock);
  render::ConsoleRenderer r;
  render::RenderWindow window;
  r.InitRenderer(window, render::ViewParams(1024, 768, 1, 1, 0, 1, 51, 60));
  r.ScreenLog(L"old");
  clock.AdvanceSeconds(2.0);
  // Draw is called directly, outside a frame, so that the text it queues is still there to look
  // at.
  r.GetScreenLog().Draw(r);
  ASSERT_EQ(r.GetFontManager().GetFont(L"Default").Queue.size(), 1u);
  const render::TextItem& item = r.GetFontManager().GetFont(L"Default").Queue.front();
  EXPECT_EQ(item.Text, L"old");
  EXPECT_EQ(item.Position.x, 10.0f);
  // 748 is 20 above the lower edge of the 768 high view, the place of the lowest line.
  EXPECT_EQ(item.Position.y, 748.0f);

  clock.AdvanceSeconds(1.5);  // past the three seconds of life
  r.ScreenLog(L"new");
  r.GetScreenLog().Draw(r);
  ASSERT_EQ(r.GetScreenLog().Lines().size(), 1u);
  EXPECT_EQ(r.GetScreenLog().Lines().front().Text, L"new");
}

}  // namespace
