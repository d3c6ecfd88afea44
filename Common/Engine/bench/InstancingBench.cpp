// Instanced drawing: 2,000 copies of one mesh, each with its own world matrix, through the instancing
// manager (records written, batches handed to the queue, drawn at the end of the scene) against 2,000
// DrawMesh calls whose instances pass the matrix as an effect parameter, under the same effect (the
// tests' "Effects/tinted", compiled on the device) (target on the recording device: the manager at most half the cost); and AddInstance alone per
// record (target: under 0.3 microseconds). On the recording device the figures are the renderer's CPU
// cost only; the log the device keeps is emptied between iterations, outside the timing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "Engine/d3dRenderer/d3dRenderer.h"
#include "Engine/bench/QuietWindowLayer.h"
#include "Engine/d3dView/d3dView.h"
#include "Engine/managers/InstancingManager.h"
#include "Engine/render/InstanceStream.h"
#include "Engine/render/Mesh.h"
#include "Engine/render/PixelFormat.h"
#include "Foundation/common/Exception.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Platform/Gfx/RecordingDevice.h"

namespace {

constexpr int kCopies = 2000;

// The effect in its instanced form binds the declaration of the mesh's positions and the record's
// rows, as instancing-capable effects do.
class InstancedBenchEffect final : public render::BasicEffect {
 public:
  explicit InstancedBenchEffect(render::EffectImplPtr impl) : BasicEffect(std::move(impl)) {
    declaration_.Elements = {{0, 0, 2, 0, 0},  {1, 0, 3, 7, 1},  {1, 16, 3, 7, 2}, {1, 32, 3, 7, 3},
                             {1, 48, 3, 7, 4}, {1, 64, 3, 7, 5}, {1, 80, 0, 7, 6}};
    render::GetRenderer()->CreateVertexDeclaration(declaration_);
  }
  ~InstancedBenchEffect() override {
    if (render::Renderer* renderer = render::GetRenderer()) renderer->ReleaseInstanceStream(declaration_.Holder);
  }
  int BeginInstanced() override {
    render::GetRenderer()->SetVertexDeclaration(declaration_.Holder);
    return BasicEffect::BeginInstanced();
  }

 private:
  render::VertexDeclarationDesc declaration_;
};

// The copy's world matrix as an effect parameter, or as its 84-byte record.
class CopyInstance final : public render::EffectInstance {
 public:
  CopyInstance(render::BasicEffectPtr effect, const math::mat4x4& world) : EffectInstance(std::move(effect)), world_(world) {
    InstancingEnabled = InstancingReady = true;
  }
  void Apply() override { Effect().Impl().SetMatrix(Effect().Impl().GetParameter("matWorldViewProj"), world_); }
  bool IsCompatible(int, const EffectInstance&) override { return true; }
  int GetBatchMode(int level) override { return CommonBatchMode(level); }
  int PreparePass(int level) override { return level == 0 ? 0 : (Apply(), 0); }
  bool Merge(EffectInstance&) override { return true; }
  int GetInstanceDataSize() const override { return 84; }
  int WriteInstanceData(render::InstanceStreamImpl& stream) override {
    std::uint8_t* at = stream.GetWritePointer();
    std::memcpy(at, &world_, sizeof world_);
    std::memset(at + sizeof world_, 0, 84 - sizeof world_);
    return stream.Advance(84);
  }

 private:
  math::mat4x4 world_;
};

struct RecordingRenderer {
  // The recording device, or (gl) the OpenGL device headless.
  explicit RecordingRenderer(bool gl = false) : gl_(gl) { Init(); }
  std::shared_ptr<gfx::RecordingScript> script = std::make_shared<gfx::RecordingScript>();
  render_bench::QuietWindowLayer layer;
  int windowId = 1;
  render::RenderWindow window{&windowId, true};
  render::d3dRender::d3dRenderer* renderer = nullptr;
  std::unique_ptr<render::Mesh> mesh;
  render::BasicEffectPtr effect;
  std::vector<std::unique_ptr<CopyInstance>> copies;

  bool gl_;
  bool ok = false;

  void Init() {
    const auto root = poly::CreateRootContext();
    root->Mount(L"Effects/", poly::PolyContext_Impl_CRT::Create(L"" ENGINE_BENCH_EFFECTS));
    // The renderer loads the default font when it starts: the sample data's, beside the benchmark.
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    root->Mount(L"Fonts/", poly::PolyContext_Impl_CRT::Create(
                               (exe.parent_path() / "../../../SampleData/Media/Fonts/").wstring()));
    render::SetWindowLayer(&layer);
    // The OpenGL device draws headless without a window.
    if (gl_) window = render::RenderWindow();
    if (!gl_)
      render::d3dRender::SetDirect3DFactory([this](int) -> gfx::Direct3D* { return new gfx::RecordingDirect3D(script); });
    renderer = static_cast<render::d3dRender::d3dRenderer*>(render::CreateRenderer(render::Renderer::Direct3DKind));
    try {
      renderer->InitRenderer(window, render::ViewParams(gl_ ? 1024 : 64, gl_ ? 768 : 32, 1, render::FormatA8R8G8B8, 0,
                                                        1, render::FormatD24S8, 0));
    } catch (const common::failure& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return;
    }
    ok = true;
    // The tests' tinted effect, compiled on the device: a real parameter commit per direct draw.
    render::EffectImplPtr impl;
    renderer->LoadEffectImpl(impl, L"Effects/tinted");
    effect = new InstancedBenchEffect(impl);
    mesh = std::make_unique<render::Mesh>(0x002, geometry::TriangleList, 24, 36);
    for (int i = 0; i < 36; ++i) mesh->indices.indices[i] = static_cast<std::uint16_t>(i % 24);
    mesh->UpdateDrawRange();
    mesh->RecreateRenderMesh();
    for (int i = 0; i < kCopies; ++i)
      copies.push_back(std::make_unique<CopyInstance>(
          effect, math::mat4x4::Translation(math::vec3(static_cast<float>(i % 40), 0.0f, static_cast<float>(i / 40)))));
    script->ClearLog();
  }
  ~RecordingRenderer() {
    copies.clear();
    effect.reset();
    mesh.reset();
    render::DestroyRenderer();
    render::d3dRender::SetDirect3DFactory(nullptr);
    render::SetWindowLayer(nullptr);
  }
};

void BM_InstancedCopiesThroughTheManager(benchmark::State& state) {
  RecordingRenderer r(state.range(0) != 0);
  if (!r.ok) {
    state.SkipWithError("no device");
    return;
  }
  managers::InstancingManager manager;
  for (auto _ : state) {
    manager.Clear();
    for (auto& copy : r.copies) manager.AddInstance(r.mesh->GetRenderMesh(), r.mesh->drawRange, *copy);
    r.renderer->BeginScene();
    manager.Render();
    r.renderer->EndScene();
    if (r.gl_) r.renderer->Present();
    state.PauseTiming();
    r.script->ClearLog();
    state.ResumeTiming();
  }
  manager.Clear();
  state.SetItemsProcessed(state.iterations() * kCopies);
}
// Argument 0: the recording device; 1: OpenGL headless (frames presented).
BENCHMARK(BM_InstancedCopiesThroughTheManager)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CopiesAsSeparateMeshDraws(benchmark::State& state) {
  RecordingRenderer r(state.range(0) != 0);
  if (!r.ok) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) {
    r.renderer->BeginScene();
    for (auto& copy : r.copies) r.renderer->DrawMesh(r.mesh->GetRenderMesh(), r.mesh->drawRange, *copy);
    r.renderer->EndScene();
    if (r.gl_) r.renderer->Present();
    state.PauseTiming();
    r.script->ClearLog();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kCopies);
}
BENCHMARK(BM_CopiesAsSeparateMeshDraws)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_AddInstance(benchmark::State& state) {
  RecordingRenderer r;
  managers::InstancingManager manager;
  for (auto _ : state) {
    state.PauseTiming();
    manager.Clear();
    r.script->ClearLog();
    state.ResumeTiming();
    for (auto& copy : r.copies) manager.AddInstance(r.mesh->GetRenderMesh(), r.mesh->drawRange, *copy);
  }
  manager.Clear();
  state.SetItemsProcessed(state.iterations() * kCopies);
}
BENCHMARK(BM_AddInstance)->Unit(benchmark::kMicrosecond);


}  // namespace
