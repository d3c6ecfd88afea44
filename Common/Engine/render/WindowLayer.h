#pragma once
// What renderers ask of the window system, in one place for both back ends that draw into windows:
// the steps of a full-screen switch (display mode, styles, placement, showing, the foreground window
// and the focus), and for the OpenGL back end a window's device context, pixel format and rendering
// context. The default layer answers from the platform window layer and the shared OpenGL context
// code (headless on EGL for a record without a window); tests install one that records what it is
// asked and fails on command.
//
// RenderWindow's operations and the full-screen road below go through the installed layer. Main thread
// only.
#include "Engine/render/RenderTypes.h"
#include "Engine/render/RenderWindow.h"
#include "Platform/Gfx/GLContext.h"

namespace render {

// The pixel format a view asks for: colour, red, green, blue, alpha, depth and stencil bits, and the
// buffering (single: what is drawn shows when flushed).
using PixelFormatRequest = gfx::GLPixelFormat;

// The request for view parameters:
// colour format 1: 32 bits, 8-8-8-8; 3: 32, 8-8-8-0; 11: 16, 5-6-5-0; 12 and 13: 16, 5-5-5-0; other: 0.
// depth format 37: 16 bits; 39: 32; 42: 24 with 8 of stencil; 51 and other: none.
PixelFormatRequest MakePixelFormatRequest(const ViewParams& params);
// The display's bits per pixel for a colour format: 32 for 1 and 3, 16 for 11 to 13, 0 for any other.
int DisplayBitsPerPixel(int colorFormat);

class WindowLayer {
 public:
  virtual ~WindowLayer();

  // Windows.
  virtual bool HasFocus(WindowHandle window);
  virtual void SaveWindowState(RenderWindow& window);
  virtual void EnterFullScreenStyles(RenderWindow& window);
  virtual void RestoreWindowedStyles(RenderWindow& window);
  virtual void PlaceWindow(RenderWindow& window);
  virtual void HideWindow(RenderWindow& window);
  virtual bool RecreateWindow(RenderWindow& window);
  virtual WindowHandle GetForegroundWindow();
  virtual void SetForegroundWindow(WindowHandle window);
  virtual void ShowWindow(WindowHandle window, bool show);
  virtual void SetFocus(WindowHandle window);

  // The display: a full-screen change to a mode (false when the display has none that large), and the
  // desktop mode back.
  virtual bool ChangeDisplayMode(int width, int height, int bitsPerPixel, int refreshRate);
  virtual void RestoreDisplayMode();

  // The pause before resetting a device that still reports itself lost.
  virtual void Sleep(int milliseconds);

  // OpenGL. The device context of the window (headless, of the size given, without one; resized only
  // headless, as a window's follows the window); the closest
  // pixel format to a request (0: none), setting it, what it is; the context made in it, made current,
  // deleted. The handles are kept in the record.
  virtual bool AcquireDeviceContext(RenderWindow& window, int width, int height);
  virtual void ResizeDeviceContext(RenderWindow& window, int width, int height);
  virtual void ReleaseDeviceContext(RenderWindow& window);
  virtual int ChoosePixelFormat(RenderWindow& window, const PixelFormatRequest& request);
  virtual bool SetPixelFormat(RenderWindow& window, int format);
  virtual bool DescribePixelFormat(RenderWindow& window, int format, PixelFormatRequest& out);
  virtual bool CreateGLContext(RenderWindow& window);
  virtual bool MakeGLContextCurrent(RenderWindow& window);
  virtual void DeleteGLContext(RenderWindow& window);
};

WindowLayer& GetWindowLayer();
// Installs a layer (nullptr: the platform's); returns the one before. For tests and tools.
WindowLayer* SetWindowLayer(WindowLayer* layer);

// The full-screen road both back ends take with a window. Entering, with parameters that ask for full
// screen and give a refresh rate: the display mode changes to their size, the bits of their colour
// format and the rate (a mode the display has not got is logged and the desktop mode stays); then
// the window takes full-screen styles, covers the screen, shows, comes to the foreground and takes
// the focus. Leaving: the windowed styles back, the desktop mode back, the window at its saved
// rectangle. The view resets its buffers after either.
void EnterFullScreen(RenderWindow& window, const ViewParams& params);
void LeaveFullScreen(RenderWindow& window);

}  // namespace render
