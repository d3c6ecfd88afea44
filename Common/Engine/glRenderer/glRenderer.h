#pragma once
// The OpenGL renderer (kind 2): the small fixed-function back end for debugging and editors. The game
// never selects it. It covers the window side of a renderer and a handful of drawing operations: views
// with their own OpenGL contexts (compatibility profile), full screen and back with display-mode
// changes, clearing, viewports, the camera's matrices, and lines, triangles and points drawn at once.
// Every other operation keeps the base behaviour, so meshes, textures, effects, text and cursors are
// not available here (the base throws where the interface says so).
//
// InitRenderer never sets the ready flag: what tests it treats this renderer as not ready. Views live
// until the renderer is destroyed; a renderer destroyed in full screen gives the display its desktop
// mode back. Main thread only: the current view's context is bound to it.
#include "Engine/glView/glView.h"
#include "Engine/render/Renderer.h"
#include "Engine/render/ViewsContainer.h"

namespace render {

class glRenderer : public Renderer {
 public:
  glRenderer();
  ~glRenderer() override;

  // Makes the view of the window; it is main and second main view, and current. The windowed flag
  // takes the parameters'.
  void InitRenderer(RenderWindow& window, const ViewParams& params) override;
  // The same for the first window; the second gets a view without a context, the second main view,
  // which full screen uses.
  void InitRendererShared(RenderWindow& window, const ViewParams& params, RenderWindow& second) override;
  // Windowed to full screen and back. One view goes full screen itself; with two, the second view goes
  // full screen and the window that had the foreground is hidden meanwhile. A failed switch to full
  // screen takes the way back before its ResetFailed goes on to the caller.
  void ToggleWindowMode() override;
  // The main view while windowed, the second main view in full screen.
  int GetMainView() const override;
  // A view with its context (CreateViewError when it cannot be made); its id.
  int CreateView(RenderWindow& window, const ViewParams& params) override;
  void ResizeView(int view, int width, int height) override;
  void Clear(int flags, const ColorValue& color, float depth, int stencil) override;
  // An id that names no view keeps the current view: the call is logged and returns the current id.
  int SetCurrentView(int view, bool force) override;
  void SetViewport(const Viewport& viewport) override;
  Viewport GetViewport() const override;
  // Colour (1), depth (2) and stencil (4) by their bits, in one clear; flags 0 clear nothing.
  void ClearDevice(int flags, const ColorValue& color, float depth, int stencil) override;
  // Flushes what was drawn; nothing is swapped (views draw single buffered).
  void Present() override;
  // Loads the camera's projection and view; the camera is not kept.
  void SetCamera(Camera* camera) override;
  // Drawn at once, inside or outside a scene, depth tested, blended below full alpha: lines pulled
  // forward and filled triangles pushed back by one depth unit of polygon offset, points as they are.
  void DrawLine(const math::vec3& from, const math::vec3& to, const ColorValue& color,
                const math::mat4x4& world) override;
  void DrawTriangle(const math::vec3& a, const math::vec3& b, const math::vec3& c, const ColorValue& color,
                    const math::mat4x4& world) override;
  void DrawPoint(const math::vec3& point, const ColorValue& color, const math::mat4x4& world) override;

  glRender::glView* GetView(int id) const { return views_.Find(id); }
  glRender::glView* CurrentView() const { return views_.Find(currentView_); }

 private:
  ViewsContainer<glRender::glView> views_;
  // The window that had the foreground when the renderer last left windowed mode.
  WindowHandle savedForeground_ = nullptr;
};

}  // namespace render
