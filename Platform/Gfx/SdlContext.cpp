// Window drawables and their contexts: SDL's OpenGL contexts on the SDL windows of the platform window
// layer. The requested format becomes SDL's attributes, set in full before each context is made (SDL
// keeps one set for the whole process), and is read back from the context once made.
#include <SDL.h>

#include <map>
#include <optional>

#include "Platform/Gfx/GLContext.h"
#include "Platform/Window/Window.h"

namespace gfx {
namespace {

SDL_Window* NativeOf(WindowHandle window) { return static_cast<SDL_Window*>(platform::GetNativeWindow(window)); }

// The format set on each SDL window, which it keeps for life (SDL never gives an id twice).
std::map<Uint32, GLPixelFormat>& WindowFormats() {
  static std::map<Uint32, GLPixelFormat> formats;
  return formats;
}

class SdlContext final : public GLContext {
 public:
  SdlContext(SDL_Window* window, SDL_GLContext context, GLProfile profile, bool doubleBuffer)
      : window_(window), context_(context), profile_(profile), doubleBuffer_(doubleBuffer) {}
  ~SdlContext() override {
    if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(context_);
  }
  bool MakeCurrent(WindowHandle window) override {
    SDL_Window* target = window ? NativeOf(window) : window_;
    if (target == nullptr) return false;
    if (SDL_GL_GetCurrentContext() == context_ && SDL_GL_GetCurrentWindow() == target) return true;
    return SDL_GL_MakeCurrent(target, context_) == 0;
  }
  bool IsCurrent() const override { return SDL_GL_GetCurrentContext() == context_; }
  void Swap(WindowHandle window) override {
    SDL_Window* target = window ? NativeOf(window) : window_;
    if (target != nullptr && doubleBuffer_) SDL_GL_SwapWindow(target);
  }
  GLProfile Profile() const override { return profile_; }

 private:
  SDL_Window* window_;
  SDL_GLContext context_;
  GLProfile profile_;
  bool doubleBuffer_;
};

class SdlDrawable final : public GLDrawable {
 public:
  explicit SdlDrawable(SDL_Window* window) : window_(window) {}

  // SDL offers no list of formats: the request itself is the one format, from which the system picks.
  int ChooseFormat(const GLPixelFormat& request) override {
    request_ = request;
    chosen_ = true;
    return 1;
  }
  bool DescribeFormat(int format, GLPixelFormat& out) const override {
    if (format != 1 || !chosen_) return false;
    out = readBack_ ? *readBack_ : request_;
    return true;
  }
  bool SetFormat(int format) override {
    if (format != 1 || !chosen_) return false;
    const auto [entry, added] = WindowFormats().emplace(SDL_GetWindowID(window_), request_);
    if (!added && entry->second != request_) return false;
    format_ = 1;
    return true;
  }
  int GetFormat() const override { return format_; }

  bool IsHeadless() const override { return false; }

 protected:
  std::unique_ptr<GLContext> MakeContext(GLProfile profile, std::string& error) override {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, request_.redBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, request_.greenBits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, request_.blueBits);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, request_.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, request_.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, request_.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, request_.doubleBuffer ? 1 : 0);
    if (profile == GLProfile::Core33) {
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    } else {
      // Asked for by profile, the context comes from a configuration of the attributes above rather
      // than from the window's visual.
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    }
    const SDL_GLContext context = SDL_GL_CreateContext(window_);
    if (context == nullptr) {
      error = std::string("SDL could not make the OpenGL context: ") + SDL_GetError();
      return nullptr;
    }
    GLPixelFormat got;
    const auto get = [](SDL_GLattr attribute) {
      int value = 0;
      SDL_GL_GetAttribute(attribute, &value);
      return value;
    };
    got.redBits = get(SDL_GL_RED_SIZE);
    got.greenBits = get(SDL_GL_GREEN_SIZE);
    got.blueBits = get(SDL_GL_BLUE_SIZE);
    got.alphaBits = get(SDL_GL_ALPHA_SIZE);
    got.colorBits = got.redBits + got.greenBits + got.blueBits + got.alphaBits;
    got.depthBits = get(SDL_GL_DEPTH_SIZE);
    got.stencilBits = get(SDL_GL_STENCIL_SIZE);
    got.doubleBuffer = get(SDL_GL_DOUBLEBUFFER) != 0;
    readBack_ = got;
    return std::make_unique<SdlContext>(window_, context, profile, got.doubleBuffer);
  }
 private:
  SDL_Window* window_;
  GLPixelFormat request_;
  bool chosen_ = false;
  int format_ = 0;
  std::optional<GLPixelFormat> readBack_;
};

}  // namespace

std::unique_ptr<GLDrawable> GLDrawable::OfWindow(WindowHandle window) {
  SDL_Window* native = NativeOf(window);
  if (native == nullptr) return nullptr;
  return std::make_unique<SdlDrawable>(native);
}

}  // namespace gfx
