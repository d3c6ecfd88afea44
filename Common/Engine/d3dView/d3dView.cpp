/*
 * Ties a window to Direct3D 9 output, either through the device's own back buffer (deviceView_) or
 * through an additional swap chain on a device made elsewhere. Both ways turn ViewParams into
 * present_, create the device object, fetch its surfaces, and end in Ready, which opens Select and
 * Clear. requested_ holds the parameters to return to, while current_ holds those in force, so a
 * full-screen reset can be undone. One of the create calls has to succeed before a reset or
 * restore, since these reuse the stored device and window.
 */
#include "Engine/d3dView/d3dView.h"

#include "Engine/d3dTexture/d3dTexture.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/RenderError.h"

namespace render {
namespace d3dRender {
namespace {

// Errors name this file and the lines the renderer's error table gives them.
common::SourceLocation AtView(int line) { return common::SourceLocation{L"Common/Engine/d3dView", line}; }

// Fixed numbers reported inside the errors. They are not tied to where the throw statements stand,
// so moving code here must not change them.
constexpr int LineCreateDevice = 65;
constexpr int LineCreateDeviceShared = 152;
constexpr int LineCreateSwapChain = 188;
constexpr int LineCreateOffscreenSwapChain = 208;
constexpr int LineResetSwapChain = 257;
constexpr int LineResetDevice = 270;
constexpr int LineRestore = 409;

std::uint32_t Code(gfx::Result r) { return static_cast<std::uint32_t>(r); }

}  // namespace

// Sizes below 1 become 1, so a 0 x 600 request gives a 1 x 600 back buffer. A colour format
// outside the list becomes FormatUnknown.
gfx::PresentParameters MakePresentParameters(const ViewParams& p) {
  gfx::PresentParameters pp;
  pp.BackBufferWidth = static_cast<std::uint32_t>(p.Width > 0 ? p.Width : 1);
  pp.BackBufferHeight = static_cast<std::uint32_t>(p.Height > 0 ? p.Height : 1);
  switch (p.ColorFormat) {
    case FormatA8R8G8B8: pp.BackBufferFormat = gfx::FormatA8R8G8B8; break;
    case FormatX8R8G8B8: pp.BackBufferFormat = gfx::FormatX8R8G8B8; break;
    case FormatR5G6B5: pp.BackBufferFormat = gfx::FormatR5G6B5; break;
    case FormatX1R5G5B5: pp.BackBufferFormat = gfx::FormatX1R5G5B5; break;
    case FormatA1R5G5B5: pp.BackBufferFormat = gfx::FormatA1R5G5B5; break;
    default: pp.BackBufferFormat = gfx::FormatUnknown; break;
  }
  pp.BackBufferCount = static_cast<std::uint32_t>(p.BackBufferCount);
  switch (p.SwapMode) {
    case 0: pp.SwapEffect = gfx::SwapDiscard; break;
    case 1: pp.SwapEffect = gfx::SwapFlip; break;
    case 2: pp.SwapEffect = gfx::SwapCopy; break;
    default: pp.SwapEffect = 0; break;
  }
  pp.Windowed = p.Windowed;
  // Only the three listed depth formats switch the automatic depth buffer on; otherwise the flag
  // keeps its constructed value. AcquireSurfaces reads that flag to decide whether to fetch or
  // make a depth surface.
  switch (p.DepthFormat) {
    case FormatD16: pp.EnableAutoDepthStencil = 1; pp.AutoDepthStencilFormat = gfx::FormatD16; break;
    case FormatD32: pp.EnableAutoDepthStencil = 1; pp.AutoDepthStencilFormat = gfx::FormatD32; break;
    case FormatD24S8: pp.EnableAutoDepthStencil = 1; pp.AutoDepthStencilFormat = gfx::FormatD24S8; break;
    case FormatUndefined: pp.AutoDepthStencilFormat = gfx::FormatD16; break;
    default: break;
  }
  // Direct3D demands a refresh rate of 0 for a windowed device.
  pp.FullScreenRefreshRate = p.Windowed ? 0u : static_cast<std::uint32_t>(p.RefreshRate);
  pp.PresentationInterval = gfx::PresentIntervalImmediate;
  return pp;
}

// The viewports stay empty, with depth range 0 to 1, until Ready gives them the back buffer's
// size.
d3dView::d3dView() {
  defaultViewport_ = currentViewport_ = ViewportTL{Viewport{0, 0, 0, 0, 0.0f, 1.0f}, TLParams()};
}

d3dView::~d3dView() { Release(); }

// With a second window, the main one receives the picture and the second becomes the focus window.
// The members naming the device and windows are set only after creation succeeds; present_ is
// overwritten even on failure.
gfx::Device* d3dView::MakeDevice(gfx::Direct3D& d3d, RenderWindow& window, const ViewParams& params,
                                 RenderWindow* second, int line) {
  present_ = MakePresentParameters(params);
  gfx::WindowHandle focus = window.Window;
  if (second) {
    present_.DeviceWindow = window.Window;
    focus = second->Window;
  }
  gfx::Device* device = nullptr;
  // CreateFpuPreserve keeps the calling thread's floating-point precision, which Direct3D 9 may
  // otherwise lower to single.
  const gfx::Result r =
      d3d.CreateDevice(gfx::DefaultAdapter, gfx::DeviceTypeHal, focus,
                       gfx::CreateHardwareVertexProcessing | gfx::CreateFpuPreserve, &present_, &device);
  if (gfx::Failed(r) || !device)
    throw InitRendererError(AtView(line), L"Create D3DDevice Failed (ErrorCode=%X)") % Code(r);
  deviceView_ = true;
  device_ = device;
  window_ = &window;
  second_ = second;
  AcquireSurfaces();
  Ready(params);
  requested_ = params;
  return device;
}

gfx::Device* d3dView::CreateDevice(gfx::Direct3D& d3d, RenderWindow& window, const ViewParams& params) {
  return MakeDevice(d3d, window, params, nullptr, LineCreateDevice);
}

gfx::Device* d3dView::CreateDeviceShared(gfx::Direct3D& d3d, RenderWindow& window, const ViewParams& params,
                                         RenderWindow& second) {
  return MakeDevice(d3d, window, params, &second, LineCreateDeviceShared);
}

// A null window makes an offscreen chain. offscreen_ must already be set, because AcquireSurfaces
// picks its error line by it.
void d3dView::MakeSwapChain(gfx::Device& device, RenderWindow* window, const ViewParams& params, int line) {
  device_ = &device;
  present_ = MakePresentParameters(params);
  present_.DeviceWindow = window ? window->Window : nullptr;
  const gfx::Result r = device.CreateAdditionalSwapChain(&present_, swapChain_.out());
  if (gfx::Failed(r) || !swapChain_)
    throw CreateViewError(AtView(line), L"Create Swap Chain Failed (ErrorCode=%X)") % Code(r);
  // A chain whose surfaces could not be fetched is dropped, so Present cannot find it through
  // swapChain_.
  try {
    AcquireSurfaces();
  } catch (...) {
    swapChain_.reset();
    throw;
  }
}

void d3dView::CreateSwapChain(gfx::Device& device, RenderWindow& window, const ViewParams& params) {
  window_ = &window;
  offscreen_ = false;
  MakeSwapChain(device, &window, params, LineCreateSwapChain);
  Ready(params);
  requested_ = params;
}

void d3dView::CreateOffscreenSwapChain(gfx::Device& device, RenderWindow& window, const ViewParams& params) {
  window_ = &window;
  offscreen_ = true;
  MakeSwapChain(device, nullptr, params, LineCreateOffscreenSwapChain);
  Ready(params);
  requested_ = params;
}

// The presence of swapChain_ selects the source, so it must be filled before this runs for a chain
// and be empty for a device view.
void d3dView::AcquireSurfaces() {
  if (swapChain_) {
    const gfx::Result r = swapChain_->GetBackBuffer(0, gfx::BackBufferMono, backBuffer_.out());
    if (gfx::Failed(r))
      throw CreateViewError(AtView(offscreen_ ? LineCreateOffscreenSwapChain : LineCreateSwapChain),
                            L"Create Swap Chain Failed (ErrorCode=%X)") % Code(r);
    if (present_.EnableAutoDepthStencil) {
      // A swap chain has no depth buffer of its own: the view makes one of the back buffer's size.
      const gfx::Result d = device_->CreateDepthStencilSurface(
          present_.BackBufferWidth, present_.BackBufferHeight, present_.AutoDepthStencilFormat, present_.MultiSample,
          present_.MultiSampleQuality, false, depthSurface_.out());
      if (gfx::Failed(d)) {
        // Keeps the pair whole: no back buffer is held without the depth surface asked for.
        backBuffer_.reset();
        throw CreateViewError(AtView(offscreen_ ? LineCreateOffscreenSwapChain : LineCreateSwapChain),
                              L"Create Swap Chain Failed (ErrorCode=%X)") % Code(d);
      }
    }
  } else {
    device_->GetBackBuffer(0, 0, gfx::BackBufferMono, backBuffer_.out());
    // Fetched right after creation or reset, when the device's bound depth surface is still the
    // automatic one.
    if (present_.EnableAutoDepthStencil) device_->GetDepthStencilSurface(depthSurface_.out());
  }
}

void d3dView::ReleaseSurfaces() {
  backBuffer_.reset();
  depthSurface_.reset();
}

// The size comes from present_ and not from params, so the viewport matches the back buffer after
// the minimum of 1 was applied. requested_ is left to the callers.
void d3dView::Ready(const ViewParams& params) {
  const int w = static_cast<int>(present_.BackBufferWidth), h = static_cast<int>(present_.BackBufferHeight);
  defaultViewport_ = currentViewport_ = MakeViewportTL(0, 0, w, h, 0.0f, 1.0f);
  current_ = params;
  ready_ = true;
}

// The viewport goes last because Direct3D 9 resets it to the whole target in SetRenderTarget. An
// empty depthSurface_ unbinds the depth buffer.
void d3dView::Select() {
  if (!ready_) return;
  device_->SetRenderTarget(0, backBuffer_.get());
  device_->SetDepthStencilSurface(depthSurface_.get());
  const Viewport& v = defaultViewport_.viewport;
  const gfx::Viewport dv{static_cast<std::uint32_t>(v.X), static_cast<std::uint32_t>(v.Y),
                         static_cast<std::uint32_t>(v.Width), static_cast<std::uint32_t>(v.Height), v.MinZ, v.MaxZ};
  device_->SetViewport(&dv);
}

void d3dView::SetViewport(const ViewportTL& viewport) {
  // Recorded even without a device; the values are passed on unclamped.
  currentViewport_ = viewport;
  if (!device_) return;
  const Viewport& v = viewport.viewport;
  const gfx::Viewport dv{static_cast<std::uint32_t>(v.X), static_cast<std::uint32_t>(v.Y),
                         static_cast<std::uint32_t>(v.Width), static_cast<std::uint32_t>(v.Height), v.MinZ, v.MaxZ};
  device_->SetViewport(&dv);
}

void d3dView::RestoreViewport() { SetViewport(defaultViewport_); }

void d3dView::Clear(int flags, const ColorValue& color, float z, int stencil) {
  if (!ready_) return;
  // The z and stencil bits go only where the depth surface can take them: a device refuses the whole
  // clear, colour included, when asked to clear a buffer the target has not got.
  const bool depth = IsDepthFormat(current_.DepthFormat) && depthSurface_;
  std::uint32_t bits = 0;
  // Flags are 1 for colour, 2 for depth and 4 for stencil. For example, 7 on a D16 view clears
  // colour and depth and drops the stencil bit.
  if (flags & 1) bits |= gfx::ClearTarget;
  if ((flags & 2) && depth) bits |= gfx::ClearZBuffer;
  if ((flags & 4) && depth && HasStencil(current_.DepthFormat)) bits |= gfx::ClearStencil;
  device_->Clear(0, nullptr, bits, color.ToARGB(), z, static_cast<std::uint32_t>(stencil));
}

// Asks about the window MakeDevice gave as focus window. Swap chain views answer false.
bool d3dView::HasFocus() const {
  if (!deviceView_) return false;
  const RenderWindow* w = second_ ? second_ : window_;
  return w && GetWindowLayer().HasFocus(w->Window);
}

gfx::Result d3dView::Present() {
  if (swapChain_) return swapChain_->Present();
  return device_ ? device_->Present() : gfx::ResultInvalidCall;
}

void d3dView::SaveSurface(const std::wstring& fileName, int fileFormat, const poly::PolyContext& context) {
  SaveSurfaceToFile(backBuffer_.get(), fileName, fileFormat, context);
}

// device_, the windows and requested_ survive, which lets Reset and Restore build the chain again.
void d3dView::Release() {
  ReleaseSurfaces();
  swapChain_.reset();
  ready_ = false;
}

// A swap chain is simply rebuilt, while a device view resets the whole device, so default-pool
// objects elsewhere must be released beforehand. If either fails, ResetFailed is thrown and ready_
// stays false, making Select and Clear do nothing. requested_ is not changed here.
void d3dView::Reset(const ViewParams& params, bool useMainWindow) {
  if (!deviceView_) {
    Release();
    try {
      MakeSwapChain(*device_, offscreen_ ? nullptr : window_, params, offscreen_ ? LineCreateOffscreenSwapChain
                                                                                 : LineCreateSwapChain);
    } catch (const CreateViewError&) {
      throw ResetFailed(AtView(LineResetSwapChain), L"Reset View Failed");
    }
    Ready(params);
    return;
  }
  // Direct3D 9 refuses a reset while references to the back buffer or other default-pool surfaces
  // are held.
  ReleaseSurfaces();
  ready_ = false;
  present_ = MakePresentParameters(params);
  present_.DeviceWindow = (useMainWindow || !second_) ? window_->Window : second_->Window;
  // A device still reported lost gets 100 ms before the one reset attempt; there is no retry loop.
  if (device_->TestCooperativeLevel() == gfx::ResultDeviceLost) GetWindowLayer().Sleep(100);
  const gfx::Result r = device_->Reset(&present_);
  if (gfx::Failed(r)) throw ResetFailed(AtView(LineResetDevice), L"Reset View Failed (D3DErrorCode=%X)") % Code(r);
  AcquireSurfaces();
  Ready(params);
}

void d3dView::ResetToRequested() { Reset(requested_, true); }

// The new size enters requested_ first, so later returns from full screen use it. On success Ready
// replaces the viewport set here with one at 0, 0 covering the back buffer.
void d3dView::Resize(int width, int height) {
  requested_.Width = width;
  requested_.Height = height;
  defaultViewport_ = MakeViewportTL(defaultViewport_.viewport.X, defaultViewport_.viewport.Y, width, height,
                                    defaultViewport_.viewport.MinZ, defaultViewport_.viewport.MaxZ);
  currentViewport_ = defaultViewport_;
  Reset(requested_, true);
}

// Rebuilds a chain from requested_; device views come back through Reset instead. The viewports
// and current_ keep their values, since Ready is not called.
void d3dView::Restore() {
  if (deviceView_) return;
  Release();
  try {
    MakeSwapChain(*device_, offscreen_ ? nullptr : window_, requested_,
                  offscreen_ ? LineCreateOffscreenSwapChain : LineCreateSwapChain);
  } catch (const CreateViewError&) {
    throw ResetFailed(AtView(LineRestore), L"Restore View Failed");
  }
  ready_ = true;
}

// The window changes before the device is reset onto it. Passing false presents to the second
// window when there is one, and requested_ keeps the earlier parameters for LeaveFullScreen.
void d3dView::EnterFullScreen(const ViewParams& params) {
  if (!deviceView_) return;
  render::EnterFullScreen(second_ ? *second_ : *window_, params);
  Reset(params, false);
}

void d3dView::LeaveFullScreen() {
  if (!deviceView_) return;
  render::LeaveFullScreen(second_ ? *second_ : *window_);
  if (second_) second_->Hide();
  // Passing true moves presentation back to the main window, with the parameters in force before
  // full screen.
  Reset(requested_, true);
}

}  // namespace d3dRender
}  // namespace render
