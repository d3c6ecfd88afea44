/*
 * Carries out the steps of a full-screen switch and of setting up OpenGL in a window. The layer
 * keeps no state itself: saved styles, rectangle and handles live in the RenderWindow record
 * passed in, where one step reads what an earlier one left. The free functions at the end put the
 * window steps in order and reach the layer through GetWindowLayer, so an installed layer takes
 * the place of the platform one. For OpenGL the device context comes first, since choosing,
 * setting or describing a format and creating a context give 0 or false without it.
 */
#include "Engine/render/WindowLayer.h"

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include "Engine/render/PixelFormat.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"

namespace render {
namespace {

// The record owns both objects through plain pointers: AcquireDeviceContext and CreateGLContext
// release them into it, and ReleaseDeviceContext and DeleteGLContext delete them through these
// casts.
gfx::GLDrawable* Drawable(const RenderWindow& window) { return static_cast<gfx::GLDrawable*>(window.DeviceContext); }
gfx::GLContext* Context(const RenderWindow& window) { return static_cast<gfx::GLContext*>(window.GLContext); }

WindowLayer platformLayer;
// Borrowed, not owned: whoever installs a layer keeps it alive until it is replaced. Null selects
// platformLayer.
WindowLayer* installedLayer = nullptr;

}  // namespace

// Fields a format does not set keep the defaults of PixelFormatRequest. For example, FormatR5G6B5
// with FormatD24S8 gives 16 colour bits split 5, 6 and 5, then 24 bits of depth and 8 of stencil.
PixelFormatRequest MakePixelFormatRequest(const ViewParams& params) {
  PixelFormatRequest r;
  switch (params.ColorFormat) {
    case FormatA8R8G8B8: r.colorBits = 32, r.redBits = r.greenBits = r.blueBits = r.alphaBits = 8; break;
    case FormatX8R8G8B8: r.colorBits = 32, r.redBits = r.greenBits = r.blueBits = 8; break;
    case FormatR5G6B5: r.colorBits = 16, r.redBits = 5, r.greenBits = 6, r.blueBits = 5; break;
    case FormatX1R5G5B5:
    // The single alpha bit of FormatA1R5G5B5 is not asked for, so both formats lead to the same
    // request.
    case FormatA1R5G5B5: r.colorBits = 16, r.redBits = r.greenBits = r.blueBits = 5; break;
    default: break;
  }
  switch (params.DepthFormat) {
    case FormatD16: r.depthBits = 16; break;
    case FormatD32: r.depthBits = 32; break;
    case FormatD24S8: r.depthBits = 24, r.stencilBits = 8; break;
    default: break;
  }
  return r;
}

int DisplayBitsPerPixel(int colorFormat) {
  if (colorFormat == FormatA8R8G8B8 || colorFormat == FormatX8R8G8B8) return 32;
  // Relies on the 16-bit formats having consecutive values.
  if (colorFormat >= FormatR5G6B5 && colorFormat <= FormatA1R5G5B5) return 16;
  return 0;
}

WindowLayer::~WindowLayer() = default;

bool WindowLayer::HasFocus(WindowHandle window) { return window != nullptr && platform::GetFocus() == window; }

void WindowLayer::SaveWindowState(RenderWindow& w) {
  if (w.Window == nullptr) return;
  w.SavedStyle = platform::GetWindowStyle(w.Window);
  w.SavedExStyle = 0;
  w.SavedProcedure = platform::GetWindowProcedure(w.Window);
  w.SavedMenu = nullptr;
  platform::Rect rect;
  // When the rectangle cannot be read, the one saved before stays.
  if (platform::GetWindowRect(w.Window, rect)) w.SavedRect = Rect{rect.left, rect.top, rect.right, rect.bottom};
  // With KeepProcedure the switch installs the window's own procedure again, so its messages go on
  // to the same place.
  if (w.KeepProcedure) w.FullScreenProcedure = w.SavedProcedure;
}

void WindowLayer::EnterFullScreenStyles(RenderWindow& w) {
  // A second entry must stop here: saving again would overwrite the windowed style and rectangle
  // with the full-screen ones.
  if (!w.WindowedStyles || !w.FullScreenProcedure) return;
  SaveWindowState(w);
  platform::SetWindowStyle(w.Window, platform::WS_POPUP | platform::WS_VISIBLE | platform::WS_SYSMENU);
  platform::SetWindowProcedure(w.Window, w.FullScreenProcedure);
  w.WindowedStyles = false;
  platform::SetFocus(w.Window);
}

// Changes style and procedure only; the window keeps its full-screen rectangle until PlaceWindow
// runs.
void WindowLayer::RestoreWindowedStyles(RenderWindow& w) {
  if (w.WindowedStyles) return;
  platform::SetWindowStyle(w.Window, w.SavedStyle);
  if (w.SavedProcedure) platform::SetWindowProcedure(w.Window, w.SavedProcedure);
  w.WindowedStyles = true;
}

// The rectangle depends on WindowedStyles, so the styles have to be switched before this call: the
// saved rectangle for a windowed record, the screen's otherwise.
void WindowLayer::PlaceWindow(RenderWindow& w) {
  if (w.Window == nullptr) return;
  platform::Rect rect{w.SavedRect.Left, w.SavedRect.Top, w.SavedRect.Right, w.SavedRect.Bottom};
  if (!w.WindowedStyles) platform::GetScreenRect(rect);
  platform::SetWindowPos(w.Window, rect, !w.WindowedStyles);
  platform::ShowWindow(w.Window, platform::SW_SHOW);
}

void WindowLayer::HideWindow(RenderWindow& w) {
  if (w.Window) platform::ShowWindow(w.Window, platform::SW_HIDE);
}

bool WindowLayer::RecreateWindow(RenderWindow& w) { return w.Window != nullptr && platform::RecreateWindow(w.Window); }

WindowHandle WindowLayer::GetForegroundWindow() { return platform::GetForegroundWindow(); }

void WindowLayer::SetForegroundWindow(WindowHandle window) {
  if (window) platform::SetForegroundWindow(window);
}

void WindowLayer::ShowWindow(WindowHandle window, bool show) {
  if (window) platform::ShowWindow(window, show ? platform::SW_SHOW : platform::SW_HIDE);
}

void WindowLayer::SetFocus(WindowHandle window) {
  if (window) platform::SetFocus(window);
}

bool WindowLayer::ChangeDisplayMode(int width, int height, int bitsPerPixel, int refreshRate) {
  return platform::ChangeDisplayMode(platform::DisplayMode{width, height, bitsPerPixel, refreshRate});
}

void WindowLayer::RestoreDisplayMode() { platform::RestoreDisplayMode(); }

void WindowLayer::Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

bool WindowLayer::AcquireDeviceContext(RenderWindow& w, int width, int height) {
  // A context already held is kept as it is, and the size is ignored.
  if (w.DeviceContext != nullptr) return true;
  std::unique_ptr<gfx::GLDrawable> drawable =
      w.Window ? gfx::GLDrawable::OfWindow(w.Window) : gfx::GLDrawable::Headless(width, height);
  w.DeviceContext = drawable.release();
  return w.DeviceContext != nullptr;
}

void WindowLayer::ResizeDeviceContext(RenderWindow& w, int width, int height) {
  if (Drawable(w)) Drawable(w)->Resize(width, height);
}

void WindowLayer::ReleaseDeviceContext(RenderWindow& w) {
  delete Drawable(w);
  w.DeviceContext = nullptr;
}

int WindowLayer::ChoosePixelFormat(RenderWindow& w, const PixelFormatRequest& request) {
  return Drawable(w) ? Drawable(w)->ChooseFormat(request) : 0;
}

bool WindowLayer::SetPixelFormat(RenderWindow& w, int format) { return Drawable(w) && Drawable(w)->SetFormat(format); }

bool WindowLayer::DescribePixelFormat(RenderWindow& w, int format, PixelFormatRequest& out) {
  return Drawable(w) && Drawable(w)->DescribeFormat(format, out);
}

bool WindowLayer::CreateGLContext(RenderWindow& w) {
  // An existing context is refused rather than replaced, because overwriting the pointer would
  // lose the only reference to it.
  if (Drawable(w) == nullptr || w.GLContext != nullptr) return false;
  std::string error;
  std::unique_ptr<gfx::GLContext> context = Drawable(w)->CreateContext(gfx::GLProfile::Compatibility, error);
  if (!context) debug::LogLine(L"OpenGL context: " + std::wstring(error.begin(), error.end()));
  // After a failure this stores null, as the pointer released is empty.
  w.GLContext = context.release();
  return w.GLContext != nullptr;
}

bool WindowLayer::MakeGLContextCurrent(RenderWindow& w) { return Context(w) && Context(w)->MakeCurrent(); }

void WindowLayer::DeleteGLContext(RenderWindow& w) {
  delete Context(w);
  w.GLContext = nullptr;
}

WindowLayer& GetWindowLayer() { return installedLayer ? *installedLayer : platformLayer; }

WindowLayer* SetWindowLayer(WindowLayer* layer) { return std::exchange(installedLayer, layer); }

void EnterFullScreen(RenderWindow& window, const ViewParams& params) {
  WindowLayer& layer = GetWindowLayer();
  // Only the mode change depends on these parameters; the window steps below run in either case.
  if (!params.Windowed && params.RefreshRate != 0) {
    const int bits = DisplayBitsPerPixel(params.ColorFormat);
    if (!layer.ChangeDisplayMode(params.Width, params.Height, bits, params.RefreshRate)) {
      debug::LogFormat(common::format(L"Display mode %dx%d, %d bits, %d Hz not available: the desktop mode stays") %
                       params.Width % params.Height % bits % params.RefreshRate);
    }
  }
  window.EnterFullScreenStyles();
  window.Place();
  window.Show();
  layer.SetForegroundWindow(window.Window);
  layer.SetFocus(window.Window);
}

void LeaveFullScreen(RenderWindow& window) {
  // Styles come back first, because Place chooses the saved rectangle only once WindowedStyles is
  // true again.
  window.RestoreWindowedStyles();
  GetWindowLayer().RestoreDisplayMode();
  window.Place();
}

}  // namespace render
