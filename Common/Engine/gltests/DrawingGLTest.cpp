// The main renderer's drawing on the OpenGL device: auxiliary shapes and coloured meshes drawn at the
// end of the scene with the sample data's colouring effect, and the textured debug quad.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "Engine/d3dRenderer/d3dRenderer.h"
#include "Engine/render/Camera.h"
#include "Engine/render/ColoringEffect.h"
#include "Engine/render/Mesh.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/RenderError.h"
#include "FontTestSupport.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureImpl.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/geometry/Box.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "GLTestSupport.h"
#include "Platform/Image/ImageFile.h"
#include "Platform/Image/TextureFiles.h"
#include "Platform/Window/Window.h"

namespace {

using engine_gl_test::At;
using engine_gl_test::MatchesGolden;
using render::ColorValue;
using render::d3dRender::d3dRenderer;

constexpr int DrawSize = 64;

class DrawingGLTest : public testing::Test {
 protected:
  void SetUp() override {
    window_ = engine_gl_test::OpenTestWindow(L"drawing test", DrawSize, renderWindow_);
    if (HasFailure()) return;
    // The colouring effect of the sample data, as the game mounts it.
    poly::CreateRootContext()->Mount(L"Effects/",
                                     poly::PolyContext_Impl_CRT::Create(common::NarrowToWide(SAMPLE_EFFECTS_DIR)));
    render_test::MountTestFonts();
    renderer = static_cast<d3dRenderer*>(render::CreateRenderer(render::Renderer::Direct3DKind));
    try {
      renderer->InitRenderer(renderWindow_, render::ViewParams(DrawSize, DrawSize, 1, render::FormatA8R8G8B8, 0, 1,
                                                               render::FormatD24S8, 0));
    } catch (const render::InitRendererError& e) {
      GTEST_SKIP() << "no OpenGL device here: " << e.what();
    }
    renderer->SetCamera(&camera);
  }
  void TearDown() override {
    render::DestroyRenderer();
    if (window_) platform::DestroyWindow(window_);
  }

  // World x to the right, world z up, depth from world y (0.5 at y = 0): the view the game's z-up
  // world is seen in from the front.
  static render::Camera FrontCamera() {
    render::Camera c;
    c.view = math::mat4x4(1, 0, 0, 0,  //
                          0, 0, 0.25f, 0,  //
                          0, 1, 0, 0,  //
                          0, 0, 0.5f, 1);
    c.projection = math::mat4x4();
    c.viewProjection = c.view;
    return c;
  }

  image::Image Frame(const std::function<void()>& draw) { return engine_gl_test::DrawnFrame(*renderer, draw); }

  render::Camera camera = FrontCamera();
  d3dRenderer* renderer = nullptr;

 private:
  platform::WindowHandle window_ = nullptr;
  render::RenderWindow renderWindow_;
};

TEST_F(DrawingGLTest, AuxiliaryShapesDrawWithTheColouringEffect) {
  const math::mat4x4 identity;
  const image::Image frame = Frame([&] {
    renderer->DrawBox(math::box(math::vec3(-0.5f, 0.0f, 0.5f), math::vec3(0.3f, 0.3f, 0.3f)), ColorValue(1, 1, 0, 1),
                      identity);
    renderer->DrawCircleCentred(math::vec3(0.5f, 0.0f, 0.5f), math::vec3(0, 1, 0), 0.35f, 24, ColorValue(0, 1, 0, 1),
                                identity);
    renderer->DrawTriangle(math::vec3(-0.9f, -0.1f, -0.9f), math::vec3(-0.1f, -0.1f, -0.9f),
                           math::vec3(-0.5f, -0.1f, -0.1f), ColorValue(1, 0, 0, 0.5f), identity);
    renderer->DrawBoxSolid(math::box(math::vec3(-0.5f, 0.2f, -0.5f), math::vec3(0.2f, 0.2f, 0.2f)),
                           ColorValue(0, 0, 1, 1), identity);
    const math::vec3 pairs[5] = {math::vec3(0.1f, 0, -0.9f), math::vec3(0.9f, 0, -0.1f), math::vec3(0.1f, 0, -0.1f),
                                 math::vec3(0.9f, 0, -0.9f), math::vec3(0, 0, 0)};
    renderer->DrawLineList(pairs, 5, ColorValue(1, 1, 1, 1), identity);
  });
  EXPECT_EQ(At(frame, 0, 0), 0xFF000000u);
  EXPECT_TRUE(MatchesGolden(frame, "aux_shapes"));
}

TEST_F(DrawingGLTest, ColouredMeshesDrawAtTheEndOfTheSceneEachWithItsMatrix) {
  render::Mesh quad(0x002, geometry::TriangleList, 4, 6);
  const math::vec3 corners[4] = {math::vec3(-0.4f, 0, -0.4f), math::vec3(0.4f, 0, -0.4f), math::vec3(0.4f, 0, 0.4f),
                                 math::vec3(-0.4f, 0, 0.4f)};
  for (int i = 0; i < 4; ++i) quad.vertices.Element<math::vec3>(i, geometry::SlotPosition) = corners[i];
  quad.indices.SetTriangle(0, 0, 1, 2);
  quad.indices.SetTriangle(1, 0, 2, 3);
  quad.UpdateDrawRange();
  quad.RecreateRenderMesh();
  ASSERT_NE(quad.GetRenderMesh(), nullptr);
  math::mat4x4 left, right;
  left.m[3][0] = -0.45f;
  right.m[3][0] = 0.45f;
  right.m[3][1] = -0.2f;  // nearer: drawn over the left one where they meet
  render::ColoringEffectInstance blue(ColorValue(0, 0, 1, 1), left, 3.0f, false, true, true);
  render::ColoringEffectInstance translucent(ColorValue(0, 1, 0, 0.5f), right, 3.0f, true, true, true);
  const image::Image frame = Frame([&] {
    renderer->DrawMeshInstance(quad.GetRenderMesh(), blue);
    renderer->DrawMeshInstance(quad.GetRenderMesh(), translucent);
  });
  EXPECT_EQ(At(frame, 12, 32), 0xFF0000FFu);
  EXPECT_TRUE(MatchesGolden(frame, "coloured_meshes"));
}

TEST_F(DrawingGLTest, TheTexturedQuadDrawsAtOnceThroughTheFixedFunctionPath) {
  const render::TexturePtr texture(new render::Texture(
      render::TextureDesc(render::TexturePlain, render::UsageDynamic, 2, 2, 1, 1, render::FormatA8R8G8B8)));
  render::SurfaceData r;
  texture->GetImpl()->Lock(r, 2, render::SurfaceSelector{});
  const std::uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
  for (int y = 0; y < 2; ++y) std::memcpy(static_cast<std::uint8_t*>(r.Data) + y * r.Pitch, texels + y * 2, 8);
  r.Modified = 1;
  texture->GetImpl()->Unlock(r);
  // Its white outline goes to the auxiliary queue at the quad's own edges; on this device the outline
  // loses the depth test against the quad it lies on, so the picture shows the texture alone.
  const image::Image frame = Frame([&] {
    renderer->DrawTexturedQuad(math::vec3(0, 0, 0), 0.6f, 0.6f, math::vec3(0, 1, 0), texture);
  });
  EXPECT_EQ(At(frame, 20, 20), 0xFFFF0000u) << "texel (0, 0) at the first corner, up and left";
  EXPECT_TRUE(MatchesGolden(frame, "textured_quad"));
}

}  // namespace
