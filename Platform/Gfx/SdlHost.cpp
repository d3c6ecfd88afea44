// The context host of the GL device on a window of the platform window layer: an OpenGL 3.3 core
// context of SDL on the window's SDL window. Presenting copies a back buffer into the window's own
// framebuffer, turned the right way up, and swaps; the hardware cursor is SDL's colour cursor.
#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <SDL.h>

#include "Platform/Gfx/GLDevice.h"
#include "Platform/Window/Window.h"

namespace gfx {
namespace {

SDL_Window* NativeOf(WindowHandle window) { return static_cast<SDL_Window*>(platform::GetNativeWindow(window)); }

class SdlHost final : public GLHost {
 public:
  // Has to succeed before MakeCurrent or Present is called, since both need context_. After a
  // failure the destructor frees just what was made, going by which members are set.
  bool Open(WindowHandle window) {
    window_ = NativeOf(window);
    if (!window_) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) return false;
    SDL_GL_SetSwapInterval(0);  // presenting never waits for the retrace
    return true;
  }
  ~SdlHost() override {
    if (cursor_) SDL_FreeCursor(cursor_);
    if (context_) SDL_GL_DeleteContext(context_);
  }

  void MakeCurrent() override {
    // Both are compared because Present can leave this same context current on another window,
    // where drawing would otherwise go on.
    if (SDL_GL_GetCurrentContext() != context_ || SDL_GL_GetCurrentWindow() != window_)
      SDL_GL_MakeCurrent(window_, context_);
  }

  void Present(WindowHandle window, std::uint32_t framebuffer, std::uint32_t width, std::uint32_t height) override {
    SDL_Window* target = window ? NativeOf(window) : window_;
    if (!target) return;
    SDL_GL_MakeCurrent(target, context_);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(target, &w, &h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The scissor test also clips blits, so a rectangle left over from drawing would cut the
    // picture. It stays off afterwards.
    glDisable(GL_SCISSOR_TEST);
    // The target's y runs from h down to 0, which turns the picture over: with height and h both
    // 64, source row 0 lands in row 63, the top row of the window in OpenGL. Where the sizes
    // differ, the copy is stretched to fill the window.
    glBlitFramebuffer(0, 0, static_cast<GLint>(width), static_cast<GLint>(height), 0, h, w, 0, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    SDL_GL_SwapWindow(target);
  }

  void SetCursorImage(const std::uint32_t* argb, std::uint32_t width, std::uint32_t height, std::uint32_t hotX,
                      std::uint32_t hotY) override {
    if (argb == nullptr) {
      SDL_SetCursor(SDL_GetDefaultCursor());
      if (cursor_) SDL_FreeCursor(cursor_);
      cursor_ = nullptr;
      return;
    }
    // The surface borrows argb, whose rows must be packed at 4 bytes a pixel, and the cursor made
    // from it keeps its own copy, so the surface can be freed at once.
    SDL_Surface* image = SDL_CreateRGBSurfaceFrom(const_cast<std::uint32_t*>(argb), static_cast<int>(width),
                                                  static_cast<int>(height), 32, static_cast<int>(width * 4),
                                                  0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u);
    if (!image) return;
    SDL_Cursor* cursor = SDL_CreateColorCursor(image, static_cast<int>(hotX), static_cast<int>(hotY));
    SDL_FreeSurface(image);
    if (!cursor) return;
    // The new cursor is in use before the old one is freed. Had a step above failed, the old one
    // would have stayed.
    SDL_SetCursor(cursor);
    if (cursor_) SDL_FreeCursor(cursor_);
    cursor_ = cursor;
  }
  void ShowCursor(bool show) override { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }
  void MoveCursor(std::int32_t x, std::int32_t y) override { SDL_WarpMouseInWindow(window_, x, y); }

 private:
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  SDL_Cursor* cursor_ = nullptr;
};

}  // namespace

std::unique_ptr<GLHost> CreateWindowHost(WindowHandle window) {
  auto host = std::make_unique<SdlHost>();
  if (!host->Open(window)) return nullptr;
  return host;
}

GLHostFactory WindowHostFactory() {
  // A null window picks the EGL host, which needs no window.
  return [](WindowHandle window) { return window ? CreateWindowHost(window) : CreateEglHost(); };
}

}  // namespace gfx
