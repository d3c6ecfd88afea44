#pragma once
// The window record a renderer draws into: the native window, what the renderer saved of it to switch
// between windowed and full-screen styles and back, and, for the OpenGL back end, the window's device
// context and rendering context. The null back end needs no window, so a default-made record (no
// window) is enough for it; the OpenGL back end draws headless without one.
//
// The operations go through the installed window layer (WindowLayer.h), so tests see every step a
// renderer takes on its windows. The record does not own what it holds: the view that acquired a
// device context or made a context releases and deletes them, so each view has a record of its own.
#include <cstdint>

#include "Engine/render/RenderTypes.h"
#include "Platform/Window/Window.h"

namespace render {

// A native handle as the platform window layer gives it out; opaque to the renderer.
using WindowHandle = void*;

class RenderWindow {
 public:
  // No window; keeps its procedure, windowed styles.
  RenderWindow() = default;
  // Over a window: saves its style, procedure and rectangle; with keepProcedure the saved procedure is
  // also the one it keeps in full screen.
  RenderWindow(WindowHandle window, bool keepProcedure);

  // Reads style, procedure and rectangle again (and the full-screen procedure with the flag).
  void SaveWindowState();
  // Only while windowed, and only with a full-screen procedure: saves the state, takes the popup
  // style, installs the full-screen procedure, and takes the focus.
  void EnterFullScreenStyles();
  // Only while in full-screen styles: the saved style and procedure back.
  void RestoreWindowedStyles();
  // Windowed: at its saved rectangle, not above the others; in full-screen styles: over the whole
  // screen, above the others. Shown either way.
  void Place();
  void Show();
  void Hide();
  bool HasFocus() const;
  // The device context for the OpenGL context (headless without a window, of the size given).
  bool AcquireDeviceContext(int width, int height);
  void ReleaseDeviceContext();
  // The OpenGL context in the device context's pixel format; making it current; deleting it (unbound
  // first when current).
  bool MakeGLContext();
  bool MakeGLContextCurrent();
  void DeleteGLContext();
  // Destroys the native window and makes one like it (same handle here).
  bool Recreate();

  WindowHandle Window = nullptr;
  bool KeepProcedure = true;
  void* DeviceContext = nullptr;  // none until acquired
  void* GLContext = nullptr;      // none until made
  std::uint32_t SavedStyle = 0;
  std::uint32_t SavedExStyle = 0;
  platform::WindowProcedure SavedProcedure;
  void* SavedMenu = nullptr;                     // windows have no menus here
  platform::WindowProcedure FullScreenProcedure;  // none unless KeepProcedure
  bool WindowedStyles = true;
  Rect SavedRect;
};

}  // namespace render
