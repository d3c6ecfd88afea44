// The global renderer and the factory that makes it.
#include "Engine/console/ConsoleRenderer.h"
#include "Engine/d3dRenderer/d3dRenderer.h"
#include "Engine/render/Renderer.h"

namespace render {

namespace {

Renderer* globalRenderer = nullptr;
RendererMaker maker = nullptr;

}  // namespace

Renderer* GetRenderer() { return globalRenderer; }

RendererMaker SetRendererMaker(RendererMaker newMaker) {
  const RendererMaker before = maker;
  maker = newMaker;
  return before;
}

Renderer* CreateRenderer(int kind) {
  if (maker != nullptr && kind >= Renderer::NullKind && kind <= Renderer::OpenGLKind) {
    globalRenderer = maker(kind);
    return globalRenderer;
  }
  switch (kind) {
    case Renderer::NullKind: globalRenderer = new ConsoleRenderer(); break;
    case Renderer::Direct3DKind: globalRenderer = new d3dRender::d3dRenderer(); break;
    // The OpenGL back end is not built yet: nothing is made.
    case Renderer::OpenGLKind: globalRenderer = nullptr; break;
    default: break;
  }
  return globalRenderer;
}

void DestroyRenderer() {
  Renderer* renderer = globalRenderer;
  globalRenderer = nullptr;
  delete renderer;
}

}  // namespace render
