// The effect framework: parsing and translating one effect (the device's own shader compile left out:
// the recording device takes the text as it is), finding it in the cache, and committing changed
// parameters before a draw.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "Platform/Fx/Effect.h"
#include "Platform/Fx/EffectCompiler.h"
#include "Platform/Fx/EffectStateManager.h"
#include "Platform/Gfx/RecordingDevice.h"

namespace {

// A file that cannot be opened gives an empty string rather than an error, and the include
// callback below relies on that to report failure.
std::string Read(const std::string& name) {
  std::ifstream in(std::string(FX_DATA_DIR) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const fx::IncludeCallback& Includes() {
  // Static, so the returned reference stays valid and a call inside a timed loop builds no new
  // std::function.
  static const fx::IncludeCallback include = [](const std::string& name, std::string& contents, std::string&) {
    contents = Read(name);
    // Empty contents count as not found, so an include file that exists but holds nothing is
    // refused as well. The third argument is left untouched.
    return !contents.empty();
  };
  return include;
}

void BM_CompileEffect(benchmark::State& state) {
  // The main text is read before timing starts; an include it names is read from disk by the
  // callback during a compile, so that reading is part of the measured time.
  const std::string source = Read("textured_tinted.fx");
  std::string messages;
  fx::CompileEffect(source, "textured_tinted.fx", Includes(), messages);  // the process's first compile
  for (auto _ : state) {
    // Without this each pass after the first could be answered from the cache. The clearing itself
    // is timed along with the compile.
    fx::ClearEffectCache();
    benchmark::DoNotOptimize(fx::CompileEffect(source, "textured_tinted.fx", Includes(), messages));
  }
}
BENCHMARK(BM_CompileEffect)->Unit(benchmark::kMillisecond);

void BM_CompileEffectCached(benchmark::State& state) {
  const std::string source = Read("textured_tinted.fx");
  std::string messages;
  // Fills the cache before timing, so that even the first timed pass can find the effect when this
  // benchmark is run alone.
  fx::CompileEffect(source, "textured_tinted.fx", Includes(), messages);
  for (auto _ : state) benchmark::DoNotOptimize(fx::CompileEffect(source, "textured_tinted.fx", Includes(), messages));
}
BENCHMARK(BM_CompileEffectCached)->Unit(benchmark::kMicrosecond);

// A state manager that only counts, as a cache that finds nothing to skip would cost at least.
class NullStates final : public fx::EffectStateManager {
 public:
  gfx::Result QueryInterface(const void*, void**) override { return gfx::ResultFail; }
  // No reference count is kept: the object is a local of the benchmark, so a release must not
  // delete it.
  std::uint32_t AddRef() override { return 0; }
  std::uint32_t Release() override { return 0; }
  // Here and in the setters below, the comma operator adds one to calls and then returns 0. The
  // arguments are ignored, so setting the same value twice counts twice.
  gfx::Result SetTransform(gfx::TransformState, const gfx::Matrix*) override { return ++calls, 0; }
  gfx::Result SetMaterial(const gfx::Material*) override { return ++calls, 0; }
  gfx::Result SetLight(std::uint32_t, const gfx::Light*) override { return ++calls, 0; }
  gfx::Result LightEnable(std::uint32_t, bool) override { return ++calls, 0; }
  gfx::Result SetRenderState(gfx::RenderState, std::uint32_t) override { return ++calls, 0; }
  gfx::Result SetTexture(std::uint32_t, gfx::BaseTexture*) override { return ++calls, 0; }
  gfx::Result SetTextureStageState(std::uint32_t, gfx::TextureStageState, std::uint32_t) override { return ++calls, 0; }
  gfx::Result SetSamplerState(std::uint32_t, gfx::SamplerState, std::uint32_t) override { return ++calls, 0; }
  gfx::Result SetNPatchMode(float) override { return ++calls, 0; }
  gfx::Result SetFVF(std::uint32_t) override { return ++calls, 0; }
  gfx::Result SetVertexShader(gfx::VertexShader*) override { return ++calls, 0; }
  gfx::Result SetVertexShaderConstantF(std::uint32_t, const float*, std::uint32_t) override { return ++calls, 0; }
  gfx::Result SetVertexShaderConstantI(std::uint32_t, const std::int32_t*, std::uint32_t) override { return ++calls, 0; }
  gfx::Result SetVertexShaderConstantB(std::uint32_t, const std::int32_t*, std::uint32_t) override { return ++calls, 0; }
  gfx::Result SetPixelShader(gfx::PixelShader*) override { return ++calls, 0; }
  gfx::Result SetPixelShaderConstantF(std::uint32_t, const float*, std::uint32_t) override { return ++calls, 0; }
  gfx::Result SetPixelShaderConstantI(std::uint32_t, const std::int32_t*, std::uint32_t) override { return ++calls, 0; }
  gfx::Result SetPixelShaderConstantB(std::uint32_t, const std::int32_t*, std::uint32_t) override { return ++calls, 0; }
  // Counts calls, not values: one shader constant call that sets several registers adds one.
  std::uint64_t calls = 0;
};

void BM_CommitFourParameters(benchmark::State& state) {
  gfx::Ptr<gfx::RecordingDirect3D> d3d = gfx::Ptr<gfx::RecordingDirect3D>::Adopt(new gfx::RecordingDirect3D());
  gfx::PresentParameters p;
  p.BackBufferWidth = p.BackBufferHeight = 8;
  p.Windowed = 1;
  gfx::Ptr<gfx::Device> device;
  d3d->CreateDevice(0, gfx::DeviceTypeHal, nullptr, 0x40, &p, device.out());
  const std::string source = Read("textured_tinted.fx");
  std::unique_ptr<fx::Effect> effect;
  fx::CreateEffect(device.get(), source.data(), source.size(), "textured_tinted.fx", Includes(), effect, nullptr);
  NullStates states;
  // Installed before Begin, so calls that arrive while the pass is being opened are counted too.
  effect->SetStateManager(&states);
  // The parameters are looked up by name once, outside the loop, which keeps the name search out
  // of the measured time.
  const int wvp = effect->GetParameterByName("WorldViewProj");
  const int tint = effect->GetParameterByName("Tint");
  const int glow = effect->GetParameterByName("Glow");
  const int texture = effect->GetParameterByName("DiffuseMap");
  std::uint32_t passes = 0;
  effect->Begin(&passes, 0);
  // Pass 0 stays open through all iterations, so the loop times parameter changes within a pass
  // and not the cost of entering one.
  effect->BeginPass(0);
  gfx::Matrix m;
  const float v[4] = {1, 0.5f, 1, 1};
  for (auto _ : state) {
    // Timed: the four setters and the commit, as a draw of a batch does them.
    effect->SetMatrix(wvp, m);
    effect->SetVector(tint, v);
    effect->SetVector(glow, v);
    // A null texture is enough to exercise the setter, and no texture has to be created on the
    // device.
    effect->SetTexture(texture, nullptr);
    effect->CommitChanges();
  }
  effect->EndPass();
  effect->End();
  // The total also holds calls made outside the loop, spread over the iterations: 10 such calls
  // and 3 in each of 1000 iterations would show as 3010 / 1000 = 3.01. Dividing as double keeps
  // that fraction.
  state.counters["calls/commit"] = benchmark::Counter(static_cast<double>(states.calls) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CommitFourParameters)->Unit(benchmark::kNanosecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
