// The context hosts of the GL device: an OpenGL 3.3 core context on a drawable, a window's (SDL) or a
// headless one (EGL). The device draws into framebuffer objects only: presenting copies a back buffer
// into a window's own framebuffer, turned the right way up, and swaps; headless, nothing is shown. The
// hardware cursor is SDL's colour cursor.
#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <SDL.h>

#include "Platform/Gfx/GLContext.h"
#include "Platform/Gfx/GLDevice.h"
#include "Platform/Window/Window.h"

namespace gfx {
namespace {

class ContextHost final : public GLHost {
 public:
  // The device's own buffers are framebuffer objects: the drawable needs colour to show them, and
  // neither depth nor stencil. A window swaps; a headless drawable is a small pbuffer to be current on.
  bool Open(std::unique_ptr<GLDrawable> drawable) {
    drawable_ = std::move(drawable);
    if (!drawable_) return false;
    GLPixelFormat request;
    request.colorBits = 24;
    request.redBits = request.greenBits = request.blueBits = 8;
    request.doubleBuffer = !drawable_->IsHeadless();
    const int format = drawable_->ChooseFormat(request);
    if (format == 0 || !drawable_->SetFormat(format)) return false;
    std::string error;
    context_ = drawable_->CreateContext(GLProfile::Core33, error);
    if (!context_) return false;
    if (!drawable_->IsHeadless()) SDL_GL_SetSwapInterval(0);  // presenting never waits for the retrace
    return true;
  }
  ~ContextHost() override {
    if (cursor_) SDL_FreeCursor(cursor_);
    context_.reset();
  }

  void MakeCurrent() override { context_->MakeCurrent(); }

  void Present(WindowHandle window, std::uint32_t framebuffer, std::uint32_t width, std::uint32_t height) override {
    SDL_Window* target = window ? static_cast<SDL_Window*>(platform::GetNativeWindow(window)) : window_;
    if (drawable_->IsHeadless() || target == nullptr || !context_->MakeCurrent(window)) return;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(target, &w, &h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, static_cast<GLint>(width), static_cast<GLint>(height), 0, h, w, 0, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    context_->Swap(window);
  }

  void SetCursorImage(const std::uint32_t* argb, std::uint32_t width, std::uint32_t height, std::uint32_t hotX,
                      std::uint32_t hotY) override {
    if (drawable_->IsHeadless()) return;
    if (argb == nullptr) {
      SDL_SetCursor(SDL_GetDefaultCursor());
      if (cursor_) SDL_FreeCursor(cursor_);
      cursor_ = nullptr;
      return;
    }
    SDL_Surface* image = SDL_CreateRGBSurfaceFrom(const_cast<std::uint32_t*>(argb), static_cast<int>(width),
                                                  static_cast<int>(height), 32, static_cast<int>(width * 4),
                                                  0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u);
    if (!image) return;
    SDL_Cursor* cursor = SDL_CreateColorCursor(image, static_cast<int>(hotX), static_cast<int>(hotY));
    SDL_FreeSurface(image);
    if (!cursor) return;
    SDL_SetCursor(cursor);
    if (cursor_) SDL_FreeCursor(cursor_);
    cursor_ = cursor;
  }
  void ShowCursor(bool show) override {
    if (!drawable_->IsHeadless()) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
  }
  void MoveCursor(std::int32_t x, std::int32_t y) override {
    if (window_) SDL_WarpMouseInWindow(window_, x, y);
  }

  void SetWindow(WindowHandle window) { window_ = static_cast<SDL_Window*>(platform::GetNativeWindow(window)); }

 private:
  std::unique_ptr<GLDrawable> drawable_;
  std::unique_ptr<GLContext> context_;
  SDL_Window* window_ = nullptr;
  SDL_Cursor* cursor_ = nullptr;
};

}  // namespace

std::unique_ptr<GLHost> CreateEglHost() {
  auto host = std::make_unique<ContextHost>();
  if (!host->Open(GLDrawable::Headless(16, 16))) return nullptr;
  return host;
}

std::unique_ptr<GLHost> CreateWindowHost(WindowHandle window) {
  auto host = std::make_unique<ContextHost>();
  host->SetWindow(window);
  if (!host->Open(GLDrawable::OfWindow(window))) return nullptr;
  return host;
}

GLHostFactory WindowHostFactory() {
  return [](WindowHandle window) { return window ? CreateWindowHost(window) : CreateEglHost(); };
}

}  // namespace gfx
