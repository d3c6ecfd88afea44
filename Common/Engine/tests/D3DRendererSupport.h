#pragma once
// Fixtures of the main renderer's tests on the recording device: the renderer made by the factory as
// the global one, initialised on a 64 x 32 window view whose graphics system is a recording one, a
// window layer that records what the views ask of windows, and captured debugger output and message
// boxes. Device resources that log their losses and restores into one list check the orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Engine/d3dEffect/d3dEffect.h"
#include "Engine/d3dRenderer/d3dRenderer.h"
#include "Engine/d3dView/d3dView.h"
#include "Engine/render/PixelFormat.h"
#include "EffectTestSupport.h"
#include "RecordingWindowLayer.h"
#include "Platform/Debug/Sinks.h"
#include "Platform/Gfx/RecordingDevice.h"

namespace render_test {

using render::d3dRender::d3dRenderer;

// A mesh, cursor or effect that writes its losses and restores into a shared list.
class LoggingMesh final : public render::d3dRender::d3dMeshResource {
 public:
  LoggingMesh(std::vector<std::string>& log, bool defaultPool) : log_(log), defaultPool_(defaultPool) {}
  bool IsDefaultPool() const override { return defaultPool_; }
  void ReleaseBuffers() override { log_.push_back("mesh release"); }
  void RecreateBuffers() override { log_.push_back("mesh restore"); }
  void DetachRenderer() override { log_.push_back("mesh detached"); }

 private:
  std::vector<std::string>& log_;
  bool defaultPool_;
};

class LoggingCursor final : public render::d3dRender::d3dBaseCursor {
 public:
  explicit LoggingCursor(std::vector<std::string>& log) : d3dBaseCursor(render::CursorDesc()), log_(log) {}
  void ReleaseSurfaces() override { log_.push_back("cursor release"); }
  void CreateSurfaces() override { log_.push_back("cursor restore"); }
  void Apply(float) override { log_.push_back("cursor apply"); }

 private:
  std::vector<std::string>& log_;
};

class LoggingEffect final : public render::d3dRender::d3dEffect {
 public:
  LoggingEffect(d3dRenderer* renderer, std::vector<std::string>& log) : d3dEffect(renderer), log_(log) {}
  void OnLostDevice() override { log_.push_back("effect lost"); }
  void OnResetDevice() override { log_.push_back("effect reset"); }

 private:
  std::vector<std::string>& log_;
};

class LoggingRestoreHandler final : public render::RestoreResourceHandler {
 public:
  explicit LoggingRestoreHandler(std::vector<std::string>& log) : log_(log) {}
  void Restore() override { log_.push_back("handler"); }

 private:
  std::vector<std::string>& log_;
};

class D3DRendererTest : public testing::Test {
 protected:
  void SetUp() override {
    previousLayer_ = render::SetWindowLayer(&layer);
    previousFactory_ = render::d3dRender::SetDirect3DFactory([this](int version) -> gfx::Direct3D* {
      versionAsked = version;
      return failCreation ? nullptr : new gfx::RecordingDirect3D(script);
    });
    previousTrace_ = platform::SetDebugOutputSink([this](const std::wstring& text) { traces.push_back(text); });
    previousBox_ = platform::SetMessageBoxSink([this](const platform::MessageBoxRequest& request) {
      boxes.push_back(request);
      return platform::IDOK;
    });
    MountTestEffects();
    if (initialise) Init();
  }
  void TearDown() override {
    render::DestroyRenderer();
    render::d3dRender::SetDirect3DFactory(previousFactory_);
    render::SetWindowLayer(previousLayer_);
    platform::SetDebugOutputSink(previousTrace_);
    platform::SetMessageBoxSink(previousBox_);
    EXPECT_EQ(script->liveObjects, 0) << "every device object released";
  }

  void Init(const render::ViewParams& params = WindowParams()) {
    renderer = static_cast<d3dRenderer*>(render::CreateRenderer(render::Renderer::Direct3DKind));
    renderer->InitRenderer(window, params);
  }
  static render::ViewParams WindowParams() {
    return render::ViewParams(64, 32, 1, render::FormatA8R8G8B8, 0, 1, render::FormatD24S8, 0);
  }
  gfx::RecordingDevice& device() { return static_cast<gfx::RecordingDevice&>(*renderer->GetDevice()); }
  gfx::RecordingScript& rec() { return *script; }
  // Whether a debugger line holds the text.
  bool Traced(const std::wstring& text) const {
    return std::any_of(traces.begin(), traces.end(),
                       [&](const std::wstring& t) { return t.find(text) != std::wstring::npos; });
  }
  int Count(const std::string& call) const { return script->Count(call); }

  bool initialise = true;
  bool failCreation = false;
  int versionAsked = 0;
  std::shared_ptr<gfx::RecordingScript> script = std::make_shared<gfx::RecordingScript>();
  RecordingWindowLayer layer;
  int windowId = 1;
  render::RenderWindow window{&windowId, true};
  d3dRenderer* renderer = nullptr;
  std::vector<std::wstring> traces;
  std::vector<platform::MessageBoxRequest> boxes;

 private:
  render::WindowLayer* previousLayer_ = nullptr;
  render::d3dRender::Direct3DFactory previousFactory_;
  platform::DebugOutputSink previousTrace_;
  platform::MessageBoxSink previousBox_;
};

}  // namespace render_test
