/*
 * Draws with fixed-function OpenGL into the context of the current view. CreateView makes views
 * and stores them by id; SetCurrentView binds one, and clears, matrices and primitives then go to
 * its context. Full screen rests on two ids, the main and the second main view, which are equal
 * when one window serves both modes. ToggleWindowMode keeps windowed_, the display and the current
 * view in step.
 */
#include "Engine/glRenderer/glRenderer.h"

#include <GL/gl.h>

#include "Engine/render/Camera.h"
#include "Engine/render/RenderError.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"

namespace render {
namespace {

enum class Offset { Line, Fill, None };

// One primitive drawn at once in the world matrix, on top of the camera's view.
void DrawNow(GLenum primitive, const math::vec3* points, int count, const ColorValue& color, const math::mat4x4& world,
             Offset offset) {
  // The world matrix multiplies into a copy of the view that SetCamera loaded, and the pop brings
  // that view back. Blend, depth test and offset states stay behind, so each call chooses them
  // anew.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixf(&world.m[0][0]);
  if (color.a < 1.0f) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  glEnable(GL_DEPTH_TEST);
  switch (offset) {
    case Offset::Line:
      glPolygonOffset(0.0f, -1.0f);
      glEnable(GL_POLYGON_OFFSET_LINE);
      glDisable(GL_POLYGON_OFFSET_FILL);
      break;
    case Offset::Fill:
      // The positive offset raises the triangle's depth, so a line drawn later in the same plane
      // can pass the depth test.
      glPolygonOffset(0.0f, 1.0f);
      glEnable(GL_POLYGON_OFFSET_FILL);
      glDisable(GL_POLYGON_OFFSET_LINE);
      break;
    case Offset::None:
      glDisable(GL_POLYGON_OFFSET_FILL);
      glDisable(GL_POLYGON_OFFSET_LINE);
      break;
  }
  glColor4f(color.r, color.g, color.b, color.a);
  glBegin(primitive);
  for (int i = 0; i < count; ++i) glVertex3f(points[i].x, points[i].y, points[i].z);
  glEnd();
  glPopMatrix();
}

}  // namespace

glRenderer::glRenderer() : Renderer(OpenGLKind) {}

glRenderer::~glRenderer() {
  // The display is the desktop's again and the window a window, whatever the program does next.
  if (!windowed_) {
    // This works on the window alone; the view's own LeaveFullScreen would make a context again
    // just before the views are destroyed.
    if (glRender::glView* view = views_.Find(secondMainView_)) LeaveFullScreen(view->GetWindow());
  }
  views_.Clear();
}

void glRenderer::InitRenderer(RenderWindow& window, const ViewParams& params) {
  const int id = CreateView(window, params);
  // Equal ids tell ToggleWindowMode that one view serves both modes.
  mainView_ = secondMainView_ = id;
  windowed_ = params.Windowed != 0;
  SetCurrentView(id, true);
}

void glRenderer::InitRendererShared(RenderWindow& window, const ViewParams& params, RenderWindow& second) {
  const int id = CreateView(window, params);
  windowed_ = params.Windowed != 0;
  mainView_ = currentView_ = id;
  SetCurrentView(id, true);
  // Added without Create: this view's first context is made by Reset when full screen is entered.
  secondMainView_ = views_.Add(std::make_unique<glRender::glView>(second));
}

int glRenderer::CreateView(RenderWindow& window, const ViewParams& params) {
  auto view = std::make_unique<glRender::glView>(window);
  // A throw here comes before the view is added, so a failed view gets no id. The Bind below,
  // unlike MakeCurrent, leaves the current view's viewport as it was.
  view->Create(params);
  const int id = views_.Add(std::move(view));
  // A context is current once made; drawing stays with the current view.
  if (glRender::glView* current = CurrentView(); current != nullptr && id != currentView_) current->Bind();
  return id;
}

int glRenderer::GetMainView() const { return windowed_ ? mainView_ : secondMainView_; }

void glRenderer::ToggleWindowMode() {
  // Without its views nothing can switch: the mode stays what it is.
  glRender::glView* main = views_.Find(mainView_);
  glRender::glView* second = views_.Find(secondMainView_);
  if (main == nullptr || second == nullptr) return;
  WindowLayer& layer = GetWindowLayer();
  // Read before any window is shown or hidden, since the way back gives this one the foreground
  // and focus again.
  if (windowed_) savedForeground_ = layer.GetForegroundWindow();
  windowed_ = !windowed_;
  const bool twoViews = main != second;
  const auto backToTheWindow = [&] {
    if (twoViews) {
      second->GetWindow().Hide();
      // Leaving full screen makes the second view's context anew and so current; SetCurrentView
      // has to follow to give drawing back to the main view.
      second->LeaveFullScreen();
      SetCurrentView(mainView_, true);
      layer.ShowWindow(savedForeground_, true);
      layer.SetForegroundWindow(savedForeground_);
      layer.SetFocus(savedForeground_);
    } else {
      main->LeaveFullScreen();
      SetCurrentView(mainView_, true);
    }
  };
  if (windowed_) {
    backToTheWindow();
    return;
  }
  if (twoViews) layer.ShowWindow(savedForeground_, false);
  try {
    second->EnterFullScreen(viewParams_);
  } catch (const ResetFailed&) {
    // The display and the windows go back as they were; the view is made again as it was.
    windowed_ = true;
    backToTheWindow();
    throw;
  }
  SetCurrentView(secondMainView_, true);
}

void glRenderer::ResizeView(int id, int width, int height) {
  glRender::glView* view = views_.Find(id);
  if (view == nullptr) return;
  view->Resize(width, height);
  // glViewport acts on the bound context, so another view's new size waits until MakeCurrent
  // applies it.
  if (id == currentView_) view->ApplyViewport();
}

int glRenderer::SetCurrentView(int id, bool force) {
  const int previous = currentView_;
  if (views_.Find(id) == nullptr) {
    debug::LogFormat(common::format(L"SetCurrentView: no view %d, view %d stays current") % id % currentView_);
    return previous;
  }
  if (force || id != currentView_) currentView_ = id;
  // This runs even when the id was already current, and then undoes an earlier SetViewport.
  CurrentView()->MakeCurrent();
  return previous;
}

void glRenderer::SetViewport(const Viewport& viewport) {
  if (glRender::glView* view = CurrentView()) view->SetViewport(viewport);
}

Viewport glRenderer::GetViewport() const {
  const glRender::glView* view = CurrentView();
  return view ? view->GetViewport().viewport : Viewport();
}

void glRenderer::Clear(int flags, const ColorValue& color, float depth, int stencil) {
  ClearDevice(flags, color, depth, stencil);
}

// glClear ignores the viewport, so the whole drawing area is cleared even after SetViewport chose
// a part. Flags 5, for example, clear colour and stencil and leave depth alone.
void glRenderer::ClearDevice(int flags, const ColorValue& color, float depth, int stencil) {
  GLbitfield buffers = 0;
  if (flags & ClearColor) {
    glClearColor(color.r, color.g, color.b, color.a);
    buffers |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & ClearDepth) {
    glClearDepth(depth);
    buffers |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & ClearStencil) {
    glClearStencil(stencil);
    buffers |= GL_STENCIL_BUFFER_BIT;
  }
  if (buffers != 0) glClear(buffers);
}

void glRenderer::Present() { glFlush(); }

// A Direct3D matrix, row vectors times matrices, is the OpenGL matrix of column vectors transposed:
// stored row by row, it is the column-major array OpenGL loads.
void glRenderer::SetCamera(Camera* camera) {
  // A null camera leaves the loaded matrices in place. Matrices belong to the context, so after a
  // change of view the camera has to be set again.
  if (camera == nullptr) return;
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(&camera->projection.m[0][0]);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(&camera->view.m[0][0]);
}

void glRenderer::DrawLine(const math::vec3& from, const math::vec3& to, const ColorValue& color,
                          const math::mat4x4& world) {
  const math::vec3 points[2] = {from, to};
  DrawNow(GL_LINES, points, 2, color, world, Offset::Line);
}

void glRenderer::DrawTriangle(const math::vec3& a, const math::vec3& b, const math::vec3& c, const ColorValue& color,
                              const math::mat4x4& world) {
  const math::vec3 points[3] = {a, b, c};
  DrawNow(GL_TRIANGLES, points, 3, color, world, Offset::Fill);
}

void glRenderer::DrawPoint(const math::vec3& point, const ColorValue& color, const math::mat4x4& world) {
  DrawNow(GL_POINTS, &point, 1, color, world, Offset::None);
}

}  // namespace render
