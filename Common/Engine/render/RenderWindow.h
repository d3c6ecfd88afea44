#pragma once
// The window record a renderer draws into: the native window and what the renderer saved of it to
// switch between windowed and full-screen styles and back. The null back end needs no window, so a
// default-made record (no window) is enough for it.
#include <cstdint>

#include "Engine/render/RenderTypes.h"

namespace render {

// A native handle as the platform window layer gives it out; opaque to the renderer.
using WindowHandle = void*;

class RenderWindow {
 public:
  // No window; keeps its procedure, windowed styles.
  RenderWindow() = default;
  // Over a window. The style, procedure, menu and rectangle are saved by the platform window layer when
  // the back end that switches styles takes the record over.
  RenderWindow(WindowHandle window, bool keepProcedure)
      : Window(window), KeepProcedure(keepProcedure) {}

  WindowHandle Window = nullptr;
  bool KeepProcedure = true;
  void* DeviceContext = nullptr;   // none until acquired
  void* GLContext = nullptr;       // none until made
  std::int32_t SavedStyle = 0;
  std::int32_t SavedExStyle = 0;
  void* SavedProcedure = nullptr;
  void* SavedMenu = nullptr;
  void* FullScreenProcedure = nullptr;  // none unless KeepProcedure
  bool WindowedStyles = true;
  Rect SavedRect;
};

}  // namespace render
