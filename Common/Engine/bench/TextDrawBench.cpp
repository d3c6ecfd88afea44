// Text on the main renderer over the recording device: 10,000 glyphs in 200 texts queued over three
// fonts and drawn at the end of the scene (the glyph quads written into the text drawer's buffer),
// against a plain loop that looks up the same glyphs and writes the same six vertices each into a
// preallocated array (target: at most 2x per glyph).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/d3dRenderer/d3dRenderer.h"
#include "Engine/render/FontManager.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/tests/FontTestSupport.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Platform/Gfx/RecordingDevice.h"

namespace {

constexpr int kTexts = 200;
constexpr int kGlyphsPerText = 50;
const wchar_t* const kFonts[] = {L"Default", L"Small", L"Big"};

struct GlyphVertex {
  float x, y, z;
  std::uint32_t color;
  float u, v;
};

// Fifty letters, digits and spaces, different per text.
std::wstring TextOf(int index) {
  std::wstring text;
  for (int k = 0; k < kGlyphsPerText; ++k) {
    const int c = (index * 7 + k * 13) % 37;
    text.push_back(c == 36 ? L' ' : c < 26 ? static_cast<wchar_t>(L'a' + c) : static_cast<wchar_t>(L'0' + c - 26));
  }
  return text;
}

// The main renderer on a recording device, with the three test fonts under "Fonts/".
struct TextRenderer {
  std::shared_ptr<gfx::RecordingScript> script = std::make_shared<gfx::RecordingScript>();
  TempFolder fonts;
  render::RenderWindow window;
  render::Renderer* renderer = nullptr;

  TextRenderer() {
    render::d3dRender::SetDirect3DFactory([this](int) -> gfx::Direct3D* { return new gfx::RecordingDirect3D(script); });
    for (const wchar_t* font : kFonts) render_test::WriteTestFont(fonts.Root(), font);
    const auto root = poly::CreateRootContext();
    root->Mount(L"Effects/", poly::PolyContext_Impl_CRT::Create(L"" ENGINE_BENCH_EFFECTS));
    root->Mount(L"Fonts/", poly::PolyContext_Impl_CRT::Create(fonts.Root()));
    renderer = render::CreateRenderer(render::Renderer::Direct3DKind);
    renderer->InitRenderer(window, render::ViewParams(1024, 768, 1, render::FormatA8R8G8B8, 0, 1, render::FormatD24S8, 0));
  }
  ~TextRenderer() {
    render::DestroyRenderer();
    render::d3dRender::SetDirect3DFactory(nullptr);
  }
};

void BM_TextDrawOnRecordingDevice(benchmark::State& state) {
  TextRenderer r;
  std::vector<std::wstring> texts;
  for (int i = 0; i < kTexts; ++i) texts.push_back(TextOf(i));
  for (auto _ : state) {
    r.renderer->BeginScene();
    for (int i = 0; i < kTexts; ++i) {
      r.renderer->DrawTextFont(texts[i], kFonts[i % 3], math::vec3(static_cast<float>(i % 4) * 250.0f,
                                                                    static_cast<float>(i / 4) * 15.0f, 0.0f),
                               0xFFFFFFFFu);
    }
    r.renderer->EndScene();
    r.script->ClearLog();
  }
  state.counters["per_glyph"] = benchmark::Counter(
      static_cast<double>(kTexts * kGlyphsPerText) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TextDrawOnRecordingDevice)->Unit(benchmark::kMicrosecond);

// The same glyphs measured and written by hand: the glyph lookup, the pen and the six vertices.
void BM_TextPlainVertexLoop(benchmark::State& state) {
  const render::FontResource fonts[3] = {render_test::MakeTestFont(), render_test::MakeTestFont(),
                                         render_test::MakeTestFont()};
  std::vector<std::wstring> texts;
  for (int i = 0; i < kTexts; ++i) texts.push_back(TextOf(i));
  std::vector<GlyphVertex> vertices(static_cast<std::size_t>(kTexts * kGlyphsPerText) * 6);
  for (auto _ : state) {
    GlyphVertex* out = vertices.data();
    for (int i = 0; i < kTexts; ++i) {
      const render::FontResource& font = fonts[i % 3];
      float x = static_cast<float>(i % 4) * 250.0f - 0.5f;
      const float top = static_cast<float>(i / 4) * 15.0f - 0.5f;
      const float bottom = top + font.LineHeight();
      for (const wchar_t c : texts[i]) {
        const math::vec4& g = font.Glyph(static_cast<std::uint32_t>(c));
        const float right = x + (g.z - g.x) * font.SizeFactor;
        out[0] = {x, bottom, 0.0f, 0xFFFFFFFFu, g.x, g.w};
        out[1] = {x, top, 0.0f, 0xFFFFFFFFu, g.x, g.y};
        out[2] = {right, bottom, 0.0f, 0xFFFFFFFFu, g.z, g.w};
        out[3] = {right, top, 0.0f, 0xFFFFFFFFu, g.z, g.y};
        out[4] = out[2];
        out[5] = out[1];
        out += 6;
        x = right;
      }
    }
    benchmark::DoNotOptimize(vertices.data());
    benchmark::ClobberMemory();
  }
  state.counters["per_glyph"] = benchmark::Counter(
      static_cast<double>(kTexts * kGlyphsPerText) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TextPlainVertexLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
