// The global renderer and the factory that makes it.
#include "Engine/console/ConsoleRenderer.h"
#include "Engine/d3dRenderer/d3dRenderer.h"
#include "Engine/render/Renderer.h"

#include <utility>

namespace render {

namespace {

Renderer* globalRenderer = nullptr;

}  // namespace

Renderer* GetRenderer() { return globalRenderer; }

Renderer* CreateRenderer(int kind) {
  switch (kind) {
    case Renderer::NullKind: globalRenderer = new ConsoleRenderer(); break;
    case Renderer::Direct3DKind: globalRenderer = new d3dRender::d3dRenderer(); break;
    // The OpenGL back end is not built yet: nothing is made.
    case Renderer::OpenGLKind: globalRenderer = nullptr; break;
    default: break;
  }
  return globalRenderer;
}

Renderer* SetRenderer(Renderer* renderer) { return std::exchange(globalRenderer, renderer); }

void DestroyRenderer() {
  Renderer* renderer = globalRenderer;
  globalRenderer = nullptr;
  delete renderer;
}

}  // namespace render
