// The headless context host of the GL device: EGL on Mesa's surfaceless platform, a pbuffer-capable
// configuration and a small pbuffer to be current on. All drawing goes to framebuffer objects, so the
// pbuffer is never drawn into.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

#include "Platform/Gfx/GLDevice.h"

namespace gfx {
namespace {

// The first call settles the display, or the failure to get one, for the rest of the process.
// Initializing a display that is already initialized has no effect, so another user of the same
// display is not disturbed.
EGLDisplay SurfacelessDisplay() {
  static EGLDisplay display = [] {
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    EGLDisplay d = EGL_NO_DISPLAY;
    if (extensions && std::strstr(extensions, "EGL_MESA_platform_surfaceless"))
      d = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d == EGL_NO_DISPLAY) d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (d != EGL_NO_DISPLAY && !eglInitialize(d, &major, &minor)) d = EGL_NO_DISPLAY;
    return d;
  }();
  return display;
}

class EglHost final : public GLHost {
 public:
  // Members are filled in as the objects are made, and a failure returns at once, so the
  // destructor can release what exists by then.
  bool Open() {
    display_ = SurfacelessDisplay();
    // The API is bound before the context is made, because EGL would otherwise make an OpenGL ES
    // context.
    if (display_ == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API)) return false;
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The sizes asked for are minimums, so the one configuration taken has at least 8 bits a
    // colour channel and may have more.
    if (!eglChooseConfig(display_, configAttributes, &config, 1, &count) || count < 1) return false;
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttributes);
    if (context_ == EGL_NO_CONTEXT) return false;
    const EGLint pbufferAttributes[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    surface_ = eglCreatePbufferSurface(display_, config, pbufferAttributes);
    if (surface_ == EGL_NO_SURFACE) return false;
    return eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
  }

  ~EglHost() override {
    // Without a display, Open made nothing. Past this point, handles still at their empty values
    // are skipped, which covers an Open that stopped halfway.
    if (display_ == EGL_NO_DISPLAY) return;
    if (eglGetCurrentContext() == context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
  }

  void MakeCurrent() override {
    // The test spares a needless eglMakeCurrent, which would flush the context each time.
    if (eglGetCurrentContext() != context_) eglMakeCurrent(display_, surface_, surface_, context_);
  }
  void Present(WindowHandle, std::uint32_t, std::uint32_t, std::uint32_t) override {}
  void SetCursorImage(const std::uint32_t*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {}
  void ShowCursor(bool) override {}
  void MoveCursor(std::int32_t, std::int32_t) override {}

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  EGLSurface surface_ = EGL_NO_SURFACE;
};

}  // namespace

std::unique_ptr<GLHost> CreateEglHost() {
  auto host = std::make_unique<EglHost>();
  // On failure the host goes out of scope here, and its destructor frees whatever Open had made.
  if (!host->Open()) return nullptr;
  return host;
}

}  // namespace gfx
