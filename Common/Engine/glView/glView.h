#pragma once
// A view of the OpenGL renderer: one OpenGL rendering context on a window (headless on EGL for a record
// without a window), the parameters it keeps, and two viewport records: the requested one, the whole
// view, taken again each time the view is made current, and the current one, which SetViewport sets.
//
// The context is made in the steps of the system the renderer was written for: the pixel-format
// request from the parameters, the window's device context, the closest format, setting it, the
// context, the format read back. Failures raise CreateViewError, a failed reset ResetFailed. A window
// keeps the pixel format first set on it, so a reset to another colour or depth format makes the
// window again.
//
// The window record is not owned and must outlive the view. Main thread only; the context of the
// current view is bound to it.
#include "Engine/render/RenderTypes.h"
#include "Engine/render/WindowLayer.h"

namespace render {
namespace glRender {

class glView {
 public:
  // A view of the window without a context yet, with default parameters.
  explicit glView(RenderWindow& window);
  // The context unbound when current and deleted, the device context released.
  ~glView();
  glView(const glView&) = delete;
  glView& operator=(const glView&) = delete;

  // Makes the context for the parameters and keeps them.
  void Create(const ViewParams& params);
  // A new context for the parameters; the kept parameters change only while their colour format is
  // still undefined (51).
  void Reset(const ViewParams& params);
  // With a context: binds it, takes the requested viewport as the current one and applies it.
  void MakeCurrent();
  // With a context: binds it, nothing else.
  void Bind();
  // Full screen with the parameters, and back with the kept ones (WindowLayer.h), each ending in a
  // reset.
  void EnterFullScreen(const ViewParams& params);
  void LeaveFullScreen();
  // The size of the view: the kept parameters and both viewport records (screen-space parameters
  // included) take it; a headless view's buffers too.
  void Resize(int width, int height);
  // Stores the record as the current one and applies it (viewport and depth range).
  void SetViewport(const Viewport& viewport);
  void ApplyViewport() const;

  bool HasContext() const { return hasContext_; }
  const ViewportTL& GetViewport() const { return current_; }
  const ViewportTL& GetRequestedViewport() const { return requested_; }  // For tests.
  const ViewParams& GetParams() const { return params_; }
  // The pixel format the context draws in, as read back.
  const PixelFormatRequest& GetPixelFormat() const { return format_; }  // For tests.
  RenderWindow& GetWindow() const { return window_; }

 private:
  void MakeContext(const ViewParams& params);
  void ReleaseContext();

  RenderWindow& window_;
  bool hasContext_ = false;
  ViewportTL current_ = MakeViewportTL(0, 0, 0, 0, 0.0f, 1.0f);
  ViewportTL requested_ = MakeViewportTL(0, 0, 0, 0, 0.0f, 1.0f);
  ViewParams params_;
  // Whether the window has a pixel format set, and the formats of the parameters it was set for.
  bool formatSet_ = false;
  int madeColorFormat_ = 0;
  int madeDepthFormat_ = 0;
  PixelFormatRequest format_;
};

}  // namespace glRender
}  // namespace render
