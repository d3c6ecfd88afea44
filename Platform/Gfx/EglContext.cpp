// Headless drawables and their contexts: EGL on Mesa's surfaceless platform, a pbuffer of the chosen
// configuration to draw into. Tests read back the pbuffer, the buffer the context draws to.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstring>

#include "Platform/Gfx/GLContext.h"

namespace gfx {
namespace {

// The first call finds and initializes the display, and the static keeps the outcome, a failure
// included, for the life of the process. Drawables share it, so none of them terminates it.
EGLDisplay SurfacelessDisplay() {
  static EGLDisplay display = [] {
    // Asked without a display, this query gives the client extensions; it is null on an EGL that
    // cannot answer it, so the pointer is tested before the search.
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    EGLDisplay d = EGL_NO_DISPLAY;
    if (extensions && std::strstr(extensions, "EGL_MESA_platform_surfaceless"))
      d = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    // Without the surfaceless platform, or when that gives no display, the default display is
    // tried; eglInitialize then decides whether it can be used.
    if (d == EGL_NO_DISPLAY) d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (d != EGL_NO_DISPLAY && !eglInitialize(d, &major, &minor)) d = EGL_NO_DISPLAY;
    return d;
  }();
  return display;
}

class EglDrawable;

class EglContext final : public GLContext {
 public:
  EglContext(EGLDisplay display, EGLContext context, const EglDrawable& drawable, GLProfile profile)
      : display_(display), context_(context), drawable_(drawable), profile_(profile) {}
  ~EglContext() override {
    // EGL puts off destroying a context that is current, so it is unbound first.
    if (eglGetCurrentContext() == context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
  }
  bool MakeCurrent(WindowHandle) override;
  bool IsCurrent() const override { return eglGetCurrentContext() == context_; }
  void Swap(WindowHandle) override {}
  GLProfile Profile() const override { return profile_; }

 private:
  EGLDisplay display_;
  EGLContext context_;
  // Held by reference and asked for its surface at bind time, since Resize replaces that surface.
  const EglDrawable& drawable_;
  GLProfile profile_;
};

class EglDrawable final : public GLDrawable {
 public:
  EglDrawable(EGLDisplay display, int width, int height)
      : display_(display), width_(std::max(width, 1)), height_(std::max(height, 1)) {
    ListConfigs();
  }
  ~EglDrawable() override {
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
  }

  int ChooseFormat(const GLPixelFormat& request) override {
    // A miss of -1 becomes 0, the number for no format; index 0 becomes format 1.
    return ClosestPixelFormat(formats_, request) + 1;
  }
  bool DescribeFormat(int format, GLPixelFormat& out) const override {
    if (format < 1 || format > static_cast<int>(formats_.size())) return false;
    out = formats_[static_cast<std::size_t>(format - 1)];
    return true;
  }
  bool SetFormat(int format) override {
    if (format < 1 || format > static_cast<int>(configs_.size())) return false;
    // The format is fixed once set: with format 3 set, asking for 3 again succeeds and 5 is
    // refused, and the surface stays untouched.
    if (format_ != 0) return format == format_;
    surface_ = MakeSurface(configs_[static_cast<std::size_t>(format - 1)]);
    // format_ is written only after the surface exists, so a failed attempt leaves the drawable
    // free to try again.
    if (surface_ == EGL_NO_SURFACE) return false;
    format_ = format;
    return true;
  }
  int GetFormat() const override { return format_; }

  void Resize(int width, int height) override {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    if (format_ == 0) return;
    const EGLSurface old = surface_;
    // The new pbuffer is made before the old one goes, so that a failure can keep the old one in
    // use.
    surface_ = MakeSurface(configs_[static_cast<std::size_t>(format_ - 1)]);
    if (surface_ == EGL_NO_SURFACE) {
      surface_ = old;
      return;
    }
    // A current context would go on drawing to the old pbuffer until bound again. Contexts that
    // are not current pick up the new one in EglContext::MakeCurrent.
    if (eglGetCurrentSurface(EGL_DRAW) == old) eglMakeCurrent(display_, surface_, surface_, eglGetCurrentContext());
    eglDestroySurface(display_, old);
  }
  EGLSurface Surface() const { return surface_; }
  bool IsHeadless() const override { return true; }

 protected:
  std::unique_ptr<GLContext> MakeContext(GLProfile profile, std::string& error) override {
    // A thread starts with OpenGL ES as its EGL API, and eglCreateContext makes a context of the
    // bound API, so this has to come first.
    if (!eglBindAPI(EGL_OPENGL_API)) {
      error = "EGL has no OpenGL";
      return nullptr;
    }
    const EGLint core[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                           EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    const EGLint compatibility[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                    EGL_NONE};
    const EGLContext context = eglCreateContext(display_, configs_[static_cast<std::size_t>(format_ - 1)],
                                                EGL_NO_CONTEXT, profile == GLProfile::Core33 ? core : compatibility);
    if (context == EGL_NO_CONTEXT) {
      error = "EGL could not make the context";
      return nullptr;
    }
    auto made = std::make_unique<EglContext>(display_, context, *this, profile);
    // On failure, made destroys the context as it goes out of scope.
    if (!made->MakeCurrent(nullptr)) {
      error = "EGL could not make the context current";
      return nullptr;
    }
    return made;
  }

 private:
  // Every pbuffer configuration with OpenGL, in EGL's order.
  void ListConfigs() {
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER, EGL_NONE};
    EGLint count = 0;
    // The first call, with a null array, only counts; the second fills the array, and the last
    // resize keeps as many as it wrote.
    if (!eglChooseConfig(display_, wanted, nullptr, 0, &count) || count <= 0) return;
    configs_.resize(static_cast<std::size_t>(count));
    if (!eglChooseConfig(display_, wanted, configs_.data(), count, &count)) count = 0;
    configs_.resize(static_cast<std::size_t>(count));
    for (EGLConfig config : configs_) {
      const auto get = [&](EGLint attribute) {
        EGLint value = 0;
        eglGetConfigAttrib(display_, config, attribute, &value);
        return static_cast<int>(value);
      };
      GLPixelFormat f;
      f.colorBits = get(EGL_BUFFER_SIZE);
      f.redBits = get(EGL_RED_SIZE);
      f.greenBits = get(EGL_GREEN_SIZE);
      f.blueBits = get(EGL_BLUE_SIZE);
      f.alphaBits = get(EGL_ALPHA_SIZE);
      f.depthBits = get(EGL_DEPTH_SIZE);
      f.stencilBits = get(EGL_STENCIL_SIZE);
      // formats_ grows in step with configs_, so format n describes configs_[n - 1]; ChooseFormat
      // searches the one and SetFormat indexes the other.
      formats_.push_back(f);
    }
  }

  EGLSurface MakeSurface(EGLConfig config) const {
    const EGLint size[] = {EGL_WIDTH, width_, EGL_HEIGHT, height_, EGL_NONE};
    return eglCreatePbufferSurface(display_, config, size);
  }

  EGLDisplay display_;
  int width_;
  int height_;
  std::vector<EGLConfig> configs_;
  std::vector<GLPixelFormat> formats_;
  int format_ = 0;
  EGLSurface surface_ = EGL_NO_SURFACE;
};

bool EglContext::MakeCurrent(WindowHandle) {
  const EGLSurface surface = drawable_.Surface();
  // The surface is compared as well as the context, because the context can be current on another
  // pbuffer than the one the drawable has now.
  if (eglGetCurrentContext() == context_ && eglGetCurrentSurface(EGL_DRAW) == surface) return true;
  return eglMakeCurrent(display_, surface, surface, context_) == EGL_TRUE;
}

}  // namespace

std::unique_ptr<GLDrawable> GLDrawable::Headless(int width, int height) {
  const EGLDisplay display = SurfacelessDisplay();
  if (display == EGL_NO_DISPLAY) return nullptr;
  return std::make_unique<EglDrawable>(display, width, height);
}

}  // namespace gfx
