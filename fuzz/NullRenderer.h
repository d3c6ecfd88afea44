#pragma once
// The null renderer as the global one, as the game makes its renderer once at start-up: readers of
// textures and drawable meshes realise what they read on it.
#include "Engine/render/Renderer.h"
#include "Engine/render/RenderWindow.h"

namespace fuzz {

inline void MakeNullRenderer() {
  render::CreateRenderer(render::Renderer::NullKind);
  render::RenderWindow window;
  render::GetRenderer()->InitRenderer(window, render::ViewParams(1024, 768, 2, 1, 1, 1, 42, 0));
}

}  // namespace fuzz
