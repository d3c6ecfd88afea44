// The OpenGL renderer (kind 2) headless on EGL, on a 1024 x 768 view: a frame of 10,000 DrawLine calls
// against the same OpenGL calls written directly (target: within 1.2x), and an empty frame (clear,
// present). Every frame ends in glFinish, so the drawing is in the time and not only its queueing. On a
// busy machine compare them with repetitions in random order (--benchmark_repetitions=10
// --benchmark_enable_random_interleaving=true), and LP_NUM_THREADS=0 keeps llvmpipe to this thread.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "Engine/glRenderer/glRenderer.h"
#include "Engine/render/Camera.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/RenderError.h"

namespace {

constexpr int kRendererLines = 10000;

// The renderer made by the factory on a headless view, its camera loaded, and the lines of a frame:
// short segments over the view, every other one half transparent.
struct LineScene {
  render::RenderWindow window;
  render::glRenderer* renderer = nullptr;
  render::Camera camera;
  std::vector<math::vec3> from, to;
  const render::ColorValue colours[2] = {render::ColorValue(1, 1, 0, 1), render::ColorValue(0, 1, 1, 0.5f)};
  const math::mat4x4 world;

  LineScene() {
    renderer = static_cast<render::glRenderer*>(render::CreateRenderer(render::Renderer::OpenGLKind));
    try {
      renderer->InitRenderer(window, render::ViewParams(1024, 768, 1, render::FormatA8R8G8B8, 0, 1,
                                                        render::FormatD24S8, 0));
    } catch (const render::CreateViewError&) {
      render::DestroyRenderer();
      renderer = nullptr;
      return;
    }
    camera.SetView(math::vec3(0, 0, 4), math::vec3(0, 0, -1), math::vec3(0, 1, 0));
    camera.SetAspect(1024.0f / 768.0f);
    renderer->SetCamera(&camera);
    for (int i = 0; i < kRendererLines; ++i) {
      const float x = static_cast<float>(i % 100) / 50.0f - 1.0f;
      const float y = static_cast<float>(i / 100) / 50.0f - 1.0f;
      from.emplace_back(x, y, 0.0f);
      to.emplace_back(x + 0.03f, y + 0.01f, 0.1f);
    }
  }
  ~LineScene() {
    if (renderer) render::DestroyRenderer();
  }
  LineScene(const LineScene&) = delete;
  LineScene& operator=(const LineScene&) = delete;
};

void BM_GLRendererLines(benchmark::State& state) {
  LineScene scene;
  if (!scene.renderer) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  for (auto _ : state) {
    scene.renderer->ClearDevice(7, render::ColorValue(0, 0, 0, 1), 1.0f, 0);
    for (int i = 0; i < kRendererLines; ++i) scene.renderer->DrawLine(scene.from[i], scene.to[i], scene.colours[i % 2], scene.world);
    scene.renderer->Present();
    glFinish();
  }
  state.counters["lines"] = kRendererLines;
}
BENCHMARK(BM_GLRendererLines)->Unit(benchmark::kMillisecond)->UseRealTime();

// The calls one DrawLine makes, written out.
void BM_DirectGLLines(benchmark::State& state) {
  LineScene scene;
  if (!scene.renderer) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  for (auto _ : state) {
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    for (int i = 0; i < kRendererLines; ++i) {
      const render::ColorValue& c = scene.colours[i % 2];
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glMultMatrixf(&scene.world.m[0][0]);
      if (c.a < 1.0f) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      } else {
        glDisable(GL_BLEND);
      }
      glEnable(GL_DEPTH_TEST);
      glPolygonOffset(0.0f, -1.0f);
      glEnable(GL_POLYGON_OFFSET_LINE);
      glDisable(GL_POLYGON_OFFSET_FILL);
      glColor4f(c.r, c.g, c.b, c.a);
      glBegin(GL_LINES);
      glVertex3f(scene.from[i].x, scene.from[i].y, scene.from[i].z);
      glVertex3f(scene.to[i].x, scene.to[i].y, scene.to[i].z);
      glEnd();
      glPopMatrix();
    }
    glFlush();
    glFinish();
  }
  state.counters["lines"] = kRendererLines;
}
BENCHMARK(BM_DirectGLLines)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GLRendererEmptyFrame(benchmark::State& state) {
  LineScene scene;
  if (!scene.renderer) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  for (auto _ : state) {
    scene.renderer->Clear(7, render::ColorValue(0, 0, 0, 1), 1.0f, 0);
    scene.renderer->Present();
    glFinish();
  }
}
BENCHMARK(BM_GLRendererEmptyFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
