#pragma once
// What the particle library's benchmarks share: the main renderer over the recording device on a
// quiet window, with the sample effect files and the fonts mounted. Destroyed with the scene.
#include <memory>

#include "Engine/bench/QuietWindowLayer.h"
#include "Engine/d3dRenderer/d3dRenderer.h"
#include "Engine/d3dView/d3dView.h"
#include "Engine/render/PixelFormat.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Platform/Gfx/RecordingDevice.h"

namespace particles_bench {

struct RecordingRendererScene {
  std::shared_ptr<gfx::RecordingScript> script = std::make_shared<gfx::RecordingScript>();
  render_bench::QuietWindowLayer layer;
  int windowId = 1;
  render::RenderWindow window{&windowId, true};
  render::Renderer* renderer = nullptr;

  RecordingRendererScene() {
    const auto root = poly::CreateRootContext();
    root->Mount(L"Effects/", poly::PolyContext_Impl_CRT::Create(L"" PARTICLES_BENCH_EFFECTS));
    root->Mount(L"Fonts/", poly::PolyContext_Impl_CRT::Create(L"" PARTICLES_BENCH_FONTS));
    render::SetWindowLayer(&layer);
    render::d3dRender::SetDirect3DFactory([this](int) -> gfx::Direct3D* { return new gfx::RecordingDirect3D(script); });
    renderer = render::CreateRenderer(render::Renderer::Direct3DKind);
    renderer->InitRenderer(window, render::ViewParams(64, 32, 1, render::FormatA8R8G8B8, 0, 1, render::FormatD24S8, 0));
  }
  ~RecordingRendererScene() {
    render::DestroyRenderer();
    render::d3dRender::SetDirect3DFactory(nullptr);
    render::SetWindowLayer(nullptr);
  }
  RecordingRendererScene(const RecordingRendererScene&) = delete;
  RecordingRendererScene& operator=(const RecordingRendererScene&) = delete;
};

}  // namespace particles_bench
