// The main renderer on the OpenGL device, headless: an empty frame (check, clear, begin, end, present)
// against the OpenGL calls that do the same to a frame buffer of the same size (target: under 0.1 ms
// added per frame), and a 1024 x 1024 DXT5 DDS file with its mip chain loaded as a texture through
// the file system (reported); four changed parameters of an effect committed before a draw (target:
// under 1 microsecond).
#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>

#include <memory>

#include "Engine/d3dRenderer/d3dRenderer.h"
#include "Engine/render/Effect.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/RenderError.h"
#include "Engine/render/Texture.h"
#include "Engine/tests/FontTestSupport.h"
#include "Foundation/math/Vector.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "Platform/Gfx/GLDevice.h"
#include "Platform/Image/ImageFile.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// The renderer as the game makes it, without a window.
struct Renderer {
  render::Renderer* renderer = render::CreateRenderer(render::Renderer::Direct3DKind);
  render::RenderWindow window;
  bool ok = false;

  Renderer() {
    poly::CreateRootContext()->Mount(L"Effects/", poly::PolyContext_Impl_CRT::Create(L"" ENGINE_BENCH_EFFECTS));
    // The renderer loads the default font when it starts.
    render_test::MountTestFonts();
    try {
      renderer->InitRenderer(window, render::ViewParams(kWidth, kHeight, 1, render::FormatA8R8G8B8, 0, 1,
                                                        render::FormatD24S8, 0));
      ok = true;
    } catch (const render::InitRendererError&) {
    }
  }
  ~Renderer() { render::DestroyRenderer(); }
};

void BM_RendererEmptyFrame(benchmark::State& state) {
  Renderer r;
  if (!r.ok) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  const render::ColorValue black(0.0f, 0.0f, 0.0f, 1.0f);
  for (auto _ : state) {
    if (r.renderer->CheckDevice()) {
      r.renderer->Clear(7, black, 1.0f, 0);
      r.renderer->BeginScene();
      r.renderer->EndScene();
      r.renderer->Present();
    }
    glFinish();
  }
}
BENCHMARK(BM_RendererEmptyFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_EffectCommitFourParameters(benchmark::State& state) {
  Renderer r;
  if (!r.ok) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  render::EffectImplPtr impl;
  r.renderer->LoadEffectImpl(impl, L"Effects/tinted");
  render::EffectImpl& effect = *impl;
  const int matrix = effect.GetParameter("matWorldViewProj");
  const int tint = effect.GetParameter("Tint");
  const int glow = effect.GetParameter("Glow");
  const int texture = effect.GetParameter("DiffuseMap");
  const math::mat4x4 identity;
  const math::vec4 value(1.0f, 0.5f, 1.0f, 1.0f);
  auto* renderer = static_cast<render::d3dRender::d3dRenderer*>(r.renderer);
  effect.Begin();
  effect.BeginPass(0);
  for (auto _ : state) {
    // Timed: the four setters and the commit, as a draw of a batch does them.
    effect.SetMatrix(matrix, identity);
    effect.SetVector(tint, value);
    effect.SetVector(glow, value);
    effect.SetTexture(texture, nullptr);
    renderer->CommitStates();
  }
  effect.EndPass();
  effect.End();
}
BENCHMARK(BM_EffectCommitFourParameters)->Unit(benchmark::kNanosecond);

// The same frame written directly: clear the three buffers of a frame buffer object.
void BM_RawGLEmptyFrame(benchmark::State& state) {
  std::unique_ptr<gfx::GLHost> host = gfx::CreateEglHost();
  if (!host) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  GLuint colour = 0, depth = 0, fbo = 0;
  glGenTextures(1, &colour);
  glBindTexture(GL_TEXTURE_2D, colour);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glGenTextures(1, &depth);
  glBindTexture(GL_TEXTURE_2D, depth);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, kWidth, kHeight, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
               nullptr);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
  for (auto _ : state) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glFinish();
  }
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &colour);
  glDeleteTextures(1, &depth);
}
BENCHMARK(BM_RawGLEmptyFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LoadDxt5Dds1024WithMips(benchmark::State& state) {
  Renderer r;
  if (!r.ok) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  image::Image dxt;
  dxt.format = gfx::FormatDXT5;
  dxt.width = dxt.height = 1024;
  dxt.levels = image::FullChainLength(1024, 1024);
  dxt.Allocate();
  std::uint32_t n = 1;
  for (auto& surface : dxt.surfaces)
    for (auto& b : surface) b = static_cast<std::uint8_t>((n = n * 1103515245u + 12345u) >> 24);
  std::vector<std::uint8_t> file;
  image::WriteImageFile(dxt, image::FileDds, file);
  testing_support::TempFolder folder;
  folder.Write("big.dds", std::string(file.begin(), file.end()));
  poly::CreateRootContext()->Mount(L"Media/", poly::PolyContext_Impl_CRT::Create(folder.Root()));
  for (auto _ : state) {
    // The last holder lets go each time, so each load reads the file again.
    const render::Texture texture(L"Media/big.dds");
    if (!texture.GetImpl()) state.SkipWithError("not loaded");
    glFinish();
  }
  state.counters["bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_LoadDxt5Dds1024WithMips)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
