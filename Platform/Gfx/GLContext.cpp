/*
 * Compares pixel formats, picks one for a request, switches the current context to depths from 0
 * to 1 and guards context creation. ClosestPixelFormat works on a plain list and needs no context,
 * while UseZeroToOneDepth calls OpenGL and does. CreateContext refuses until a format is set, then
 * hands over to the drawable's own MakeContext.
 */
#define GL_GLEXT_PROTOTYPES
#include "Platform/Gfx/GLContext.h"

#include <GL/glcorearb.h>

#include <cstdio>
#include <cstring>

namespace gfx {

bool operator==(const GLPixelFormat& a, const GLPixelFormat& b) {
  return a.colorBits == b.colorBits && a.redBits == b.redBits && a.greenBits == b.greenBits &&
         a.blueBits == b.blueBits && a.alphaBits == b.alphaBits && a.depthBits == b.depthBits &&
         a.stencilBits == b.stencilBits && a.doubleBuffer == b.doubleBuffer;
}

int ClosestPixelFormat(const std::vector<GLPixelFormat>& formats, const GLPixelFormat& request) {
  const auto sizes = [](const GLPixelFormat& f) {
    return std::vector<int>{f.redBits, f.greenBits, f.blueBits, f.alphaBits, f.depthBits, f.stencilBits};
  };
  const std::vector<int> wanted = sizes(request);
  int best = -1;
  int bestBits = 0;
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const std::vector<int> has = sizes(formats[i]);
    if (has == wanted) return static_cast<int>(i);
    bool meets = true;
    int bits = 0;
    for (std::size_t k = 0; k < has.size(); ++k) {
      meets = meets && has[k] >= wanted[k];
      bits += has[k];
    }
    // The strict comparison keeps the first of equals. If formats of 72, 64 and 64 bits in all
    // meet a request without matching it exactly, the first of 64 wins.
    if (meets && (best < 0 || bits < bestBits)) {
      best = static_cast<int>(i);
      bestBits = bits;
    }
  }
  return best;
}

bool UseZeroToOneDepth() {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (version == nullptr) return false;
  int major = 0, minor = 0;
  std::sscanf(version, "%d.%d", &major, &minor);
  // A version of 4.6 passes here, while 3.3 goes on to the extension list, as does a string that
  // does not start with a number and so leaves 0.0.
  bool present = major > 4 || (major == 4 && minor >= 5);
  if (!present) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count && !present; ++i) {
      // Extensions are read by index because a core profile has no single extension string.
      const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
      present = name != nullptr && std::strcmp(name, "GL_ARB_clip_control") == 0;
    }
  }
  // GL_LOWER_LEFT is the default origin, so only the depth range changes.
  if (present) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  return present;
}

std::unique_ptr<GLContext> GLDrawable::CreateContext(GLProfile profile, std::string& error) {
  if (GetFormat() == 0) {
    error = "no pixel format set";
    return nullptr;
  }
  return MakeContext(profile, error);
}

}  // namespace gfx
