// One GUI frame on the null renderer: 2,000 colour rectangles, 500 outlines and 2,000 textured
// rectangles over 20 textures, then the flush. Beside it the floor
// it is measured against: the same vertices and indices appended to a preallocated array.
//
// Counters: "requests" per frame; "allocs" heap allocations per frame once the buffers and the kept
// instances exist (counted by the replaced operator new below); "draws" DrawMesh calls per frame and
// "buffers" the bound buffers before the flush (the two must be equal).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "Engine/console/ConsoleRenderer.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/RenderWindow.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Gui/BufferPool.h"
#include "Gui/GuiBuffer.h"

namespace {

std::atomic<std::uint64_t> allocations{0};

}  // namespace

// The replacements pair malloc with free; GCC sees the library's new inlined beside our free and
// takes them for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int ColorRects = 2000;
constexpr int Outlines = 500;
constexpr int TexturedRects = 2000;
constexpr int Textures = 20;
constexpr int Requests = ColorRects + Outlines + TexturedRects;

// The null renderer, counting the draws it is given.
class CountingRenderer : public render::ConsoleRenderer {
 public:
  void DrawMesh(render::MeshInterfacePtr, const geometry::DrawRange&, render::EffectInstance&) override { ++draws; }
  int draws = 0;
};

render::Renderer* MakeCountingRenderer(int) { return new CountingRenderer(); }

// The requests of one frame: 20 windows, each with a texture of its own, draw 100 backgrounds and
// 100 pictures each, with an outline round every fourth. Windows draw their own pictures one after
// another, so the texture changes once per window; with textureRuns false it changes on every
// request instead (the worst case: every textured request walks the effect set).
void DrawFrame(gui::BufferPool& pool, const std::vector<render::TexturePtr>& textures, bool textureRuns) {
  for (int i = 0; i < ColorRects; ++i) {
    const gui::Rect rect{i % 800, i % 600, i % 800 + 40, i % 600 + 20};
    const int texture = textureRuns ? i / (ColorRects / Textures) : i % Textures;
    pool.AddColorRect(rect, 0.05f, 0x80204060u);
    pool.AddTexturedRect(rect, 0.04f, textures[static_cast<std::size_t>(texture)], math::vec2(0.0f, 0.0f),
                         math::vec2(1.0f, 1.0f));
    if (i % 4 == 0) pool.AddColorFrame(rect, 0.03f, 0xFFFFFFFFu);
  }
}

void BM_GuiFrame(benchmark::State& state) {
  const bool textureRuns = state.range(0) != 0;
  render::SetRendererMaker(&MakeCountingRenderer);
  render::CreateRenderer(render::Renderer::NullKind);
  {
    render::RenderWindow window;
    render::GetRenderer()->InitRenderer(window, render::ViewParams(1024, 768, 2, 1, 1, 1, 42, 0));
    auto& renderer = static_cast<CountingRenderer&>(*render::GetRenderer());
    std::vector<render::TexturePtr> textures;
    for (int i = 0; i < Textures; ++i) {
      textures.emplace_back(new render::Texture(render::TextureDesc(render::TexturePlain, render::UsageStatic, 64,
                                                                    64, 1, 1, render::FormatA8R8G8B8)));
    }
    gui::BufferPool pool;
    pool.CreateEffects();
    // The first frame makes the buffers and the kept instances.
    DrawFrame(pool, textures, textureRuns);
    pool.Flush();

    std::uint64_t allocs = 0;
    for (auto _ : state) {
      renderer.draws = 0;
      const std::uint64_t before = allocations.load(std::memory_order_relaxed);
      DrawFrame(pool, textures, textureRuns);
      pool.Flush();
      allocs = allocations.load(std::memory_order_relaxed) - before;
    }
    const int draws = renderer.draws;
    // One more frame, untimed, to count the buffers it binds.
    DrawFrame(pool, textures, textureRuns);
    int buffers = 0;
    for (const auto* set : {&pool.GetColorSet(), &pool.GetEffectSet()}) {
      for (const auto& buffer : set->GetBuffers()) buffers += buffer->GetInstance() != nullptr;
    }
    pool.Flush();
    state.SetItemsProcessed(state.iterations() * Requests);
    state.counters["requests"] = Requests;
    state.counters["allocs"] = static_cast<double>(allocs);
    state.counters["draws"] = draws;
    state.counters["buffers"] = buffers;
    state.counters["kept"] = static_cast<double>(pool.GetKeptTextureInstances().size());
    pool.Release();
  }
  render::DestroyRenderer();
  render::SetRendererMaker(nullptr);
}
BENCHMARK(BM_GuiFrame)->ArgName("texture_runs")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The floor: the same vertices and indices written into arrays that are already large enough, with
// no batching decisions at all.
void BM_PlainAppend(benchmark::State& state) {
  std::vector<gui::ColorVertex> colors(static_cast<std::size_t>(ColorRects + Outlines) * 4);
  std::vector<gui::TextureVertex> texels(static_cast<std::size_t>(TexturedRects) * 4);
  std::vector<std::uint16_t> indices(static_cast<std::size_t>(ColorRects + TexturedRects) * 6 +
                                     static_cast<std::size_t>(Outlines) * 8);
  for (auto _ : state) {
    gui::ColorVertex* c = colors.data();
    gui::TextureVertex* t = texels.data();
    std::uint16_t* n = indices.data();
    const auto corners = [&c](float l, float tp, float r, float b, float z, std::uint32_t color) {
      *c++ = {l, tp, z, color};
      *c++ = {r, tp, z, color};
      *c++ = {r, b, z, color};
      *c++ = {l, b, z, color};
    };
    for (int i = 0; i < ColorRects; ++i) {
      const float l = static_cast<float>(i % 800), tp = static_cast<float>(i % 600);
      const float r = l + 40.0f, b = tp + 20.0f;
      const int base = static_cast<int>((c - colors.data()) & 0x3FF);
      corners(l, tp, r, b, 0.05f, 0x80204060u);
      for (int k : {0, 1, 2, 2, 3, 0}) *n++ = static_cast<std::uint16_t>(base + k);
      const int tbase = static_cast<int>((t - texels.data()) & 0x3FF);
      *t++ = {l, tp, 0.04f, 0.0f, 0.0f};
      *t++ = {r, tp, 0.04f, 1.0f, 0.0f};
      *t++ = {r, b, 0.04f, 1.0f, 1.0f};
      *t++ = {l, b, 0.04f, 0.0f, 1.0f};
      for (int k : {0, 1, 2, 2, 3, 0}) *n++ = static_cast<std::uint16_t>(tbase + k);
      if (i % 4 == 0) {
        const int fbase = static_cast<int>((c - colors.data()) & 0x3FF);
        corners(l, tp, r, b, 0.03f, 0xFFFFFFFFu);
        for (int k : {0, 1, 1, 2, 2, 3, 3, 0}) *n++ = static_cast<std::uint16_t>(fbase + k);
      }
    }
    benchmark::DoNotOptimize(colors.data());
    benchmark::DoNotOptimize(texels.data());
    benchmark::DoNotOptimize(indices.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * Requests);
  state.counters["requests"] = Requests;
}
BENCHMARK(BM_PlainAppend)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
