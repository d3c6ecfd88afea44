#include "Platform/Gfx/GLContext.h"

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
    if (meets && (best < 0 || bits < bestBits)) {
      best = static_cast<int>(i);
      bestBits = bits;
    }
  }
  return best;
}

std::unique_ptr<GLContext> GLDrawable::CreateContext(GLProfile profile, std::string& error) {
  if (GetFormat() == 0) {
    error = "no pixel format set";
    return nullptr;
  }
  return MakeContext(profile, error);
}

}  // namespace gfx
