// The global renderer and the factory that makes it.
#include "Engine/console/ConsoleRenderer.h"
#include "Engine/d3dRenderer/d3dRenderer.h"
#include "Engine/glRenderer/glRenderer.h"
#include "Engine/render/Renderer.h"

namespace render {

namespace {

// Null until CreateRenderer stores one, and null again after DestroyRenderer, which deletes it.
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
  // An installed maker replaces the built-in choice for the known kinds, and its result is stored
  // even when null. Any other kind falls through to the switch, whose default keeps the present
  // renderer.
  if (maker != nullptr && kind >= Renderer::NullKind && kind <= Renderer::OpenGLKind) {
    globalRenderer = maker(kind);
    return globalRenderer;
  }
  switch (kind) {
    case Renderer::NullKind: globalRenderer = new ConsoleRenderer(); break;
    case Renderer::Direct3DKind: globalRenderer = new d3dRender::d3dRenderer(); break;
    case Renderer::OpenGLKind: globalRenderer = new glRenderer(); break;
    default: break;
  }
  return globalRenderer;
}

void DestroyRenderer() {
  Renderer* renderer = globalRenderer;
  // Cleared before the delete, so GetRenderer returns null to code running during destruction.
  globalRenderer = nullptr;
  delete renderer;
}

}  // namespace render
