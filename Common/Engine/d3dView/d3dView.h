#pragma once
// A view of the device renderer: what it draws into for one window, a back buffer, a depth-stencil
// surface and a viewport. The first view creates the gfx device and uses the device's own swap chain
// (the device view); every further view is an additional swap chain on that device. A view turns
// ViewParams into present parameters, resets the device or makes its swap chain again when the
// parameters change or the device was lost, and raises the renderer's error classes with the HRESULT
// in their text.
//
// The device's reference belongs to the renderer that asked for it; views only use it. Views live on
// the main thread, like the device, which is made without the multithreaded flag.
#include <cstdint>
#include <functional>
#include <string>

#include "Engine/render/RenderFwd.h"
#include "Engine/render/RenderTypes.h"
#include "Engine/render/RenderWindow.h"
#include "Engine/render/WindowLayer.h"
#include "Platform/Gfx/Device.h"

namespace render {
namespace d3dRender {

// The present parameters for view parameters.
gfx::PresentParameters MakePresentParameters(const ViewParams& params);

class d3dView {
 public:
  d3dView();
  ~d3dView();
  d3dView(const d3dView&) = delete;
  d3dView& operator=(const d3dView&) = delete;

  // Creation; each fills the present parameters, acquires the surfaces, stores the parameters as
  // requested and current, sets both viewports to the whole back buffer and becomes ready.
  gfx::Device* CreateDevice(gfx::Direct3D& d3d, RenderWindow& window, const ViewParams& params);
  gfx::Device* CreateDeviceShared(gfx::Direct3D& d3d, RenderWindow& window, const ViewParams& params,
                                  RenderWindow& second);
  void CreateSwapChain(gfx::Device& device, RenderWindow& window, const ViewParams& params);
  void CreateOffscreenSwapChain(gfx::Device& device, RenderWindow& window, const ViewParams& params);

  // Use.
  void Select();
  void SetViewport(const ViewportTL& viewport);
  void RestoreViewport();
  // ClearFlags bits of the renderer: 1 target, 2 z (only with a depth format), 4 stencil (only with one).
  void Clear(int flags, const ColorValue& color, float z, int stencil);
  bool HasFocus() const;
  // The device's own Present for the device view, the swap chain's otherwise.
  gfx::Result Present();
  // The back buffer as an image file of the program's kind, written through the context; failures
  // go to the debugger and the log.
  void SaveSurface(const std::wstring& fileName, int fileFormat, const poly::PolyContext& context);
  void Release();

  // Reset and restore.
  void Reset(const ViewParams& params, bool useMainWindow);
  void ResetToRequested();
  void Resize(int width, int height);
  void Restore();
  void EnterFullScreen(const ViewParams& params);
  void LeaveFullScreen();

  bool IsDeviceView() const { return deviceView_; }
  bool IsReady() const { return ready_; }
  gfx::Device* GetDevice() const { return device_; }
  gfx::Surface* GetBackBuffer() const { return backBuffer_.get(); }
  gfx::Surface* GetDepthSurface() const { return depthSurface_.get(); }
  const ViewportTL& GetDefaultViewport() const { return defaultViewport_; }  // For tests.
  const ViewportTL& GetCurrentViewport() const { return currentViewport_; }
  const ViewParams& GetRequestedParams() const { return requested_; }  // For tests.
  const ViewParams& GetCurrentParams() const { return current_; }  // For tests.
  RenderWindow* GetWindow() const { return window_; }
  RenderWindow* GetSecondWindow() const { return second_; }

 private:
  gfx::Device* MakeDevice(gfx::Direct3D& d3d, RenderWindow& window, const ViewParams& params, RenderWindow* second,
                          int line);
  void MakeSwapChain(gfx::Device& device, RenderWindow* window, const ViewParams& params, int line);
  void AcquireSurfaces();
  void ReleaseSurfaces();
  void Ready(const ViewParams& params);

  bool deviceView_ = false;
  bool ready_ = false;
  bool offscreen_ = false;
  gfx::Device* device_ = nullptr;
  gfx::Ptr<gfx::SwapChain> swapChain_;
  gfx::Ptr<gfx::Surface> backBuffer_, depthSurface_;
  gfx::PresentParameters present_;
  ViewportTL defaultViewport_, currentViewport_;
  RenderWindow* window_ = nullptr;
  RenderWindow* second_ = nullptr;
  ViewParams requested_, current_;
};

}  // namespace d3dRender
}  // namespace render
