/*
 * Keeps one window's OpenGL context and the viewport used with it. Create and Reset both go
 * through MakeContext, and Reset, which also serves full screen and back, releases the old context
 * first. params_ holds what the view returns to, requested_ the full viewport and current_ the one
 * in effect. Without a context, binding and viewport calls leave OpenGL alone.
 */
#include "Engine/glView/glView.h"

#include <GL/gl.h>

#include "Engine/render/PixelFormat.h"
#include "Engine/render/RenderError.h"

namespace render {
namespace glRender {

glView::glView(RenderWindow& window) : window_(window) {}

glView::~glView() { ReleaseContext(); }

void glView::ReleaseContext() {
  window_.DeleteGLContext();
  window_.ReleaseDeviceContext();
  hasContext_ = false;
}

void glView::Create(const ViewParams& params) {
  MakeContext(params);
  params_ = params;
}

void glView::MakeContext(const ViewParams& params) {
  const int width = params.Width > 0 ? params.Width : 1;
  const int height = params.Height > 0 ? params.Height : 1;
  const PixelFormatRequest request = MakePixelFormatRequest(params);
  WindowLayer& layer = GetWindowLayer();
  if (!window_.AcquireDeviceContext(width, height)) throw CreateViewError(COMMON_HERE, L"Create View failed");
  const int format = layer.ChoosePixelFormat(window_, request);
  if (format == 0) {
    window_.ReleaseDeviceContext();
    throw CreateViewError(COMMON_HERE, L"Invalid format requested %s,%s") % GetPixelFormatName(params.DepthFormat) %
        GetPixelFormatName(params.ColorFormat);
  }
  if (!layer.SetPixelFormat(window_, format)) {
    window_.ReleaseDeviceContext();
    throw CreateViewError(COMMON_HERE, L"Can't Set selected pixel format");
  }
  // Recorded as soon as the format is set, so Reset knows of it even if making the context fails.
  formatSet_ = true;
  madeColorFormat_ = params.ColorFormat;
  madeDepthFormat_ = params.DepthFormat;
  if (!window_.MakeGLContext()) {
    window_.ReleaseDeviceContext();
    throw CreateViewError(COMMON_HERE, L"Create View failed");
  }
  format_ = request;
  layer.DescribePixelFormat(window_, format, format_);
  hasContext_ = true;
  // The camera's projections give depths from 0 to 1, as the main renderer takes them: so one camera
  // gives the same depths on both renderers.
  gfx::UseZeroToOneDepth();
  current_ = requested_ = MakeViewportTL(0, 0, width, height, 0.0f, 1.0f);
}

void glView::Reset(const ViewParams& params) {
  ReleaseContext();
  // Other parameters are stored only if the view has none yet, so LeaveFullScreen can reset to the
  // windowed ones.
  if (params_.ColorFormat == FormatUndefined) params_ = params;
  // The window keeps the pixel format set on it: another one needs a new window.
  if (formatSet_ && (params.ColorFormat != madeColorFormat_ || params.DepthFormat != madeDepthFormat_)) {
    window_.Recreate();
    formatSet_ = false;
  }
  try {
    MakeContext(params);
  } catch (const CreateViewError&) {
    // ToggleWindowMode catches this type to go back to the window; the view has no context until a
    // later reset succeeds.
    throw ResetFailed(COMMON_HERE, L"Reset View Failed");
  }
}

void glView::MakeCurrent() {
  if (!hasContext_) return;
  window_.MakeGLContextCurrent();
  current_ = requested_;
  ApplyViewport();
}

void glView::Bind() {
  if (hasContext_) window_.MakeGLContextCurrent();
}

void glView::EnterFullScreen(const ViewParams& params) {
  // The window changes before its context is made. If Reset throws, the window is still in full
  // screen and the caller has to switch it back.
  render::EnterFullScreen(window_, params);
  Reset(params);
}

void glView::LeaveFullScreen() {
  render::LeaveFullScreen(window_);
  Reset(params_);
}

void glView::Resize(int width, int height) {
  // Kept in params_ so that a later LeaveFullScreen makes the context at this size.
  params_.Width = width;
  params_.Height = height;
  const Viewport& r = requested_.viewport;
  requested_ = MakeViewportTL(r.X, r.Y, width, height, r.MinZ, r.MaxZ);
  const Viewport& c = current_.viewport;
  current_ = MakeViewportTL(c.X, c.Y, width, height, c.MinZ, c.MaxZ);
  if (window_.Window == nullptr && window_.DeviceContext != nullptr)
    GetWindowLayer().ResizeDeviceContext(window_, width > 0 ? width : 1, height > 0 ? height : 1);
}

void glView::SetViewport(const Viewport& v) {
  current_ = MakeViewportTL(v.X, v.Y, v.Width, v.Height, v.MinZ, v.MaxZ);
  ApplyViewport();
}

// The records count rows from the top, as the main renderer's viewports do; OpenGL counts them from
// the bottom of what the view draws into.
void glView::ApplyViewport() const {
  if (!hasContext_) return;
  const Viewport& v = current_.viewport;
  // In a view 600 high, a viewport at Y 100 and 200 high starts 600 - 100 - 200 = 300 rows from
  // the bottom. The height is requested_'s because current_ may cover just a part.
  glViewport(v.X, requested_.viewport.Height - v.Y - v.Height, v.Width, v.Height);
  glDepthRange(v.MinZ, v.MaxZ);
}

}  // namespace glRender
}  // namespace render
