// The OpenGL renderer (kind 2) drawing for real, headless on EGL (or, with ENGINE_WINDOW_TESTS set, on
// a window under an X display): the buffer its context draws to read back and compared with the PNG
// images in data/, one image for both.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "Engine/glRenderer/glRenderer.h"
#include "Engine/render/Camera.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/RenderError.h"
#include "Foundation/math/Vector.h"
#include "GLTestSupport.h"

namespace {

using engine_gl_test::At;
using engine_gl_test::MatchesGolden;
using render::ColorValue;
using render::ViewParams;

constexpr int Size = 64;

const math::mat4x4 Identity;
const ColorValue Red(1, 0, 0, 1), Green(0, 1, 0, 1), Blue(0, 0, 1, 1), White(1, 1, 1, 1);

class GLRendererGLTest : public testing::Test {
 protected:
  void SetUp() override {
    engine_gl_test::OpenTestWindow(L"gl renderer test", Size, window);
    renderer = static_cast<render::glRenderer*>(render::CreateRenderer(render::Renderer::OpenGLKind));
    try {
      renderer->InitRenderer(window, ViewParams(Size, Size, 1, render::FormatA8R8G8B8, 0, 1, render::FormatD24S8, 0));
    } catch (const render::CreateViewError& error) {
      GTEST_SKIP() << "no OpenGL context here: " << error.what();
    }
    renderer->ClearDevice(7, ColorValue(0, 0, 0, 1), 1.0f, 0);
  }
  void TearDown() override {
    render::DestroyRenderer();
    if (window.Window) platform::DestroyWindow(window.Window);
  }

  // The buffer the current view's context draws to, rows top first.
  static image::Image Picture() {
    GLint drawBuffer = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    glReadBuffer(static_cast<GLenum>(drawBuffer));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(Size) * Size * 4);
    glReadPixels(0, 0, Size, Size, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    image::Image i;
    i.format = gfx::FormatA8R8G8B8;
    i.width = i.height = Size;
    i.Allocate();
    for (int y = 0; y < Size; ++y)
      std::memcpy(i.At(0, 0).data() + static_cast<std::size_t>(y) * Size * 4,
                  rows.data() + static_cast<std::size_t>(Size - 1 - y) * Size * 4, Size * 4);
    return i;
  }
  // Depth and stencil at a pixel counted from the top.
  static float DepthAt(int x, int y) {
    float depth = -1.0f;
    glReadPixels(x, Size - 1 - y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
  }
  static int StencilAt(int x, int y) {
    GLubyte stencil = 0;
    glReadPixels(x, Size - 1 - y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    return stencil;
  }
  // A triangle over the whole view at a clip-space depth, with no camera loaded.
  void Cover(float z, const ColorValue& color) {
    renderer->DrawTriangle(math::vec3(-1, -1, z), math::vec3(3, -1, z), math::vec3(-1, 3, z), color, Identity);
  }

  render::RenderWindow window;
  std::deque<render::RenderWindow> records;  // of further views, which live as long as the renderer
  render::glRenderer* renderer = nullptr;
};

TEST_F(GLRendererGLTest, TheContextIsACompatibilityContextInTheFormatAskedFor) {
  GLint mask = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  EXPECT_NE(mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT, 0);
  const render::PixelFormatRequest& f = renderer->GetView(0)->GetPixelFormat();
  EXPECT_EQ((std::vector<int>{f.redBits, f.greenBits, f.blueBits, f.alphaBits, f.depthBits, f.stencilBits}),
            (std::vector<int>{8, 8, 8, 8, 24, 8}));
}

// Headless, the closest configuration: 5-6-5 for both 16-bit formats, never EGL's 10-bit first.
TEST_F(GLRendererGLTest, HeadlessViewsReadBackTheClosestFormat) {
  if (window.Window) GTEST_SKIP() << "the configurations of a window are the X server's";
  struct Case {
    int color;
    std::vector<int> rgba;
  };
  const Case cases[] = {{render::FormatA8R8G8B8, {8, 8, 8, 8}},
                        {render::FormatX8R8G8B8, {8, 8, 8, 0}},
                        {render::FormatR5G6B5, {5, 6, 5, 0}},
                        {render::FormatX1R5G5B5, {5, 6, 5, 0}}};
  for (const Case& c : cases) {
    const int id = renderer->CreateView(records.emplace_back(), ViewParams(8, 8, 1, c.color, 0, 1, render::FormatD16, 0));
    const render::PixelFormatRequest& f = renderer->GetView(id)->GetPixelFormat();
    EXPECT_EQ((std::vector<int>{f.redBits, f.greenBits, f.blueBits, f.alphaBits}), c.rgba) << c.color;
    EXPECT_EQ(f.depthBits, 16) << c.color;
  }
}

// Each flag clears its buffer to its value; no flag clears nothing.
TEST_F(GLRendererGLTest, ClearDeviceClearsTheBuffersOfItsFlags) {
  renderer->ClearDevice(7, ColorValue(0, 0, 1, 1), 0.5f, 3);
  struct Case {
    int flags;
    std::uint32_t colour;
    float depth;
    int stencil;
  };
  const Case cases[] = {
      {0, 0xFF0000FFu, 0.5f, 3},
      {1, 0xFFFF0000u, 0.5f, 3},
      {2, 0xFFFF0000u, 0.25f, 3},
      {4, 0xFFFF0000u, 0.25f, 9},
      {3, 0xFF00FF00u, 1.0f, 9},
  };
  for (const Case& c : cases) {
    const ColorValue colour = c.flags == 3 ? Green : Red;
    renderer->ClearDevice(c.flags, colour, c.flags == 3 ? 1.0f : 0.25f, 9);
    EXPECT_EQ(At(Picture(), 10, 50), c.colour) << "flags " << c.flags;
    EXPECT_NEAR(DepthAt(10, 50), c.depth, 1e-6f) << "flags " << c.flags;
    EXPECT_EQ(StencilAt(10, 50), c.stencil) << "flags " << c.flags;
  }
  renderer->Clear(1, White, 1.0f, 0);
  EXPECT_EQ(At(Picture(), 0, 0), 0xFFFFFFFFu) << "Clear is ClearDevice on the current view";
}

// A viewport counts rows from the top and maps depths into its range.
TEST_F(GLRendererGLTest, AViewportWithADepthRange) {
  renderer->SetViewport(render::Viewport{8, 4, 40, 24, 0.5f, 0.75f});
  Cover(0.0f, Red);
  Cover(1.0f, Green);  // behind the red one
  const image::Image picture = Picture();
  EXPECT_EQ(At(picture, 8, 4), 0xFFFF0000u);
  EXPECT_EQ(At(picture, 7, 4), 0xFF000000u);
  EXPECT_EQ(At(picture, 47, 27), 0xFFFF0000u);
  EXPECT_EQ(At(picture, 48, 28), 0xFF000000u);
  EXPECT_NEAR(DepthAt(20, 10), 0.5f, 1e-6f) << "clip depth 0 at the near end of the range";
  EXPECT_TRUE(MatchesGolden(picture, "gl_viewport_depth_range"));
}

// The camera's matrices as the main renderer takes them: the same depths from one camera.
TEST_F(GLRendererGLTest, ATrianglePlacedByTheCamera) {
  render::Camera camera;
  camera.SetView(math::vec3(1, 0, 4), math::vec3(0, 0, -1), math::vec3(0, 1, 0));
  camera.SetPerspective(0.8f, 1.0f, 16.0f);
  renderer->SetCamera(&camera);
  EXPECT_EQ(renderer->GetCamera(), nullptr) << "the camera is not kept";
  math::mat4x4 world;
  world.m[3][0] = 1.0f;  // one unit to the right, as a row-vector translation
  renderer->DrawTriangle(math::vec3(-1, -1, 0), math::vec3(1, -1, 0), math::vec3(0, 1, 0), Blue, world);
  const image::Image picture = Picture();
  EXPECT_EQ(At(picture, 32, 32), 0xFF0000FFu) << "the view's axis goes through it";
  EXPECT_TRUE(MatchesGolden(picture, "gl_camera_triangle"));
  // The point of the triangle on the view's axis, projected by the camera as the main renderer does.
  const math::vec3 p(1, 0, 0);
  const math::mat4x4& m = camera.viewProjection;
  const float z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
  const float w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
  EXPECT_NEAR(DepthAt(32, 32), z / w, 1e-5f);
}

// The filled triangle's offset pushes it back and the line's pulls it forward: the line shows whole.
TEST_F(GLRendererGLTest, ALineOverACoplanarFilledTriangle) {
  Cover(0.5f, Blue);
  renderer->DrawLine(math::vec3(-0.7f, -0.5f, 0.5f), math::vec3(0.7f, 0.1f, 0.5f), White, Identity);
  const image::Image picture = Picture();
  for (int x = 12; x < 52; x += 4) {
    int white = 0;
    for (int y = 0; y < Size; ++y) white += At(picture, x, y) == 0xFFFFFFFFu;
    EXPECT_EQ(white, 1) << "one line pixel in column " << x;
  }
  EXPECT_TRUE(MatchesGolden(picture, "gl_line_over_triangle"));
}

// Alpha below 1 blends over what is there; alpha 1 covers it.
TEST_F(GLRendererGLTest, HalfAlphaBlendsAndFullAlphaCovers) {
  Cover(0.9f, Red);
  renderer->DrawTriangle(math::vec3(-1, -1, 0.5f), math::vec3(0, -1, 0.5f), math::vec3(-1, 1, 0.5f),
                         ColorValue(0, 1, 0, 0.5f), Identity);
  renderer->DrawTriangle(math::vec3(0, -1, 0.5f), math::vec3(1, -1, 0.5f), math::vec3(1, 1, 0.5f), Green, Identity);
  const image::Image picture = Picture();
  const std::uint32_t half = At(picture, 4, 60);
  for (const int shift : {16, 8}) {
    const std::uint32_t channel = (half >> shift) & 0xFF;
    EXPECT_TRUE(channel == 0x7F || channel == 0x80) << std::hex << half << ": half red, half green";
  }
  EXPECT_EQ(half & 0xFF, 0u);
  EXPECT_EQ(At(picture, 60, 60), 0xFF00FF00u);
  EXPECT_TRUE(MatchesGolden(picture, "gl_blend"));
}

// Nothing is queued: a point shows before any scene is begun, and Present only flushes.
TEST_F(GLRendererGLTest, APointDrawsAtOnceOutsideAScene) {
  const float centre = (32.5f / Size) * 2.0f - 1.0f;
  renderer->DrawPoint(math::vec3(centre, -centre, 0.5f), White, Identity);
  const image::Image picture = Picture();
  int lit = 0;
  for (int y = 0; y < Size; ++y)
    for (int x = 0; x < Size; ++x) lit += At(picture, x, y) != 0xFF000000u;
  EXPECT_EQ(lit, 1);
  EXPECT_EQ(At(picture, 32, 32), 0xFFFFFFFFu);
  renderer->Present();
  EXPECT_TRUE(MatchesGolden(Picture(), "gl_point"));
}

// Full screen and back on the view's own window: drawn into at the full-screen size, then at its own.
TEST_F(GLRendererGLTest, FullScreenAndBackKeepDrawing) {
  renderer->SetViewParams(ViewParams(Size * 2, Size * 2, 1, render::FormatA8R8G8B8, 0, 0, render::FormatD24S8, 60));
  renderer->ToggleWindowMode();
  ASSERT_FALSE(renderer->IsWindowed());
  EXPECT_EQ(renderer->GetViewport().Width, Size * 2);
  renderer->ClearDevice(1, Green, 1.0f, 0);
  renderer->ToggleWindowMode();
  ASSERT_TRUE(renderer->IsWindowed());
  EXPECT_EQ(renderer->GetViewport().Width, Size);
  renderer->ClearDevice(1, Red, 1.0f, 0);
  EXPECT_EQ(At(Picture(), 5, 5), 0xFFFF0000u);
  platform::DisplayMode changed;
  EXPECT_FALSE(platform::GetChangedDisplayMode(changed)) << "the desktop mode is back";
}

}  // namespace
