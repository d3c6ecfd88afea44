#pragma once
// The OpenGL 3.3 core implementation of the gfx device. Every colour surface (back buffers included) is
// a texture drawn through a framebuffer object with its rows stored top first, as the device's memory
// layout and texture coordinates have them; presenting copies a back buffer into its window turned the
// right way up. Locks work on copies in memory that go to OpenGL at the unlock. OpenGL never loses its
// device: TestCooperativeLevel always answers ResultOk.
//
// The context comes from a GLHost: the platform window layer's (a window given to CreateDevice), or the
// headless EGL host (no window: nothing is shown, back buffers are read back through
// GetRenderTargetData). The context must stay current on the calling thread while the device is used.
#include <cstdint>
#include <functional>
#include <memory>

#include "Platform/Gfx/Device.h"

namespace gfx {

class GLHost {
 public:
  virtual ~GLHost() = default;
  virtual void MakeCurrent() = 0;
  // Shows the image in framebuffer object `framebuffer` (width x height, rows top first) in a window:
  // `window`, or the device's window when none. A headless host shows nothing.
  virtual void Present(WindowHandle window, std::uint32_t framebuffer, std::uint32_t width, std::uint32_t height) = 0;
  // The hardware cursor: an ARGB image (rows top first) with its hot spot (none: the system's arrow),
  // shown or hidden, moved.
  virtual void SetCursorImage(const std::uint32_t* argb, std::uint32_t width, std::uint32_t height,
                              std::uint32_t hotX, std::uint32_t hotY) = 0;
  virtual void ShowCursor(bool show) = 0;
  virtual void MoveCursor(std::int32_t x, std::int32_t y) = 0;
};

// Makes the host of a device for its focus window; may answer none when no context can be made.
using GLHostFactory = std::function<std::unique_ptr<GLHost>(WindowHandle focusWindow)>;

// The headless host: an OpenGL 3.3 core context of a pbuffer-capable EGL configuration on Mesa's
// surfaceless platform. None when EGL or the context cannot be had.
std::unique_ptr<GLHost> CreateEglHost();

// The host on a window of the platform window layer (an SDL window): none when no context can be made
// on it.
std::unique_ptr<GLHost> CreateWindowHost(WindowHandle window);
// Windows get the window host, no window the headless one: what the application gives the renderer.
GLHostFactory WindowHostFactory();

// The graphics system over OpenGL, as the renderer makes it at start-up. The factory makes the context
// of each device (default: the headless host for every window). Never none.
Direct3D* CreateGLDirect3D(GLHostFactory factory = GLHostFactory());

}  // namespace gfx
