#pragma once
// OpenGL contexts and what they draw into, for both OpenGL users of the program: the device layer
// (GLDevice, OpenGL 3.3 core) and the fixed-function renderer (a compatibility profile).
//
// A GLDrawable is what a context draws into: a window of the platform window layer (its SDL window),
// or, headless, an EGL pbuffer of a size on Mesa's surfaceless platform. As with a window's device
// context on the system the game was written for, its pixel format is chosen from a request, set once
// and described, and contexts are made on it in that format:
// - headless, the choice is ours: ClosestPixelFormat over the pbuffer configurations. EGL's own order
//   puts 10-bit colour first, which would make an 8-bit request draw other bytes than a window does;
// - on a window, the request becomes SDL's OpenGL attributes (minimum sizes) and the system picks
//   among the configurations that meet them when the context is made; the format is then read back
//   from the context.
//
// Lifetimes: a drawable must outlive the contexts made on it. Threads: a context is used on the thread
// it is current on; drawables and contexts are made and deleted on the main thread.
#include <memory>
#include <string>
#include <vector>

#include "Platform/Gfx/GfxTypes.h"

namespace gfx {

enum class GLProfile {
  Core33,         // OpenGL 3.3, core profile
  Compatibility,  // the highest version with the fixed-function calls (4.5 on llvmpipe)
};

// Sizes in bits of a pixel format's buffers.
struct GLPixelFormat {
  int colorBits = 0;  // the colour buffer, as the request gives it (channels in their storage)
  int redBits = 0;
  int greenBits = 0;
  int blueBits = 0;
  int alphaBits = 0;
  int depthBits = 0;
  int stencilBits = 0;
  bool doubleBuffer = false;
};
bool operator==(const GLPixelFormat& a, const GLPixelFormat& b);
inline bool operator!=(const GLPixelFormat& a, const GLPixelFormat& b) { return !(a == b); }

// The closest of the formats to a request: the first with exactly the requested channel, depth and
// stencil sizes where there is one, else the first of those with the fewest bits in all among the ones
// with at least every requested size; -1 when none has them all. Colour bits and buffering take no
// part: the channels make the colour, and a pbuffer or a window decides the buffering.
int ClosestPixelFormat(const std::vector<GLPixelFormat>& formats, const GLPixelFormat& request);

// Clip-space depth from 0 to 1, as Direct3D's projections give it, on the current context where it can
// take it (OpenGL 4.5, or the clip-control extension); false where it cannot, or without a context: the
// depths then map from -1 to 1.
bool UseZeroToOneDepth();

class GLContext {
 public:
  GLContext() = default;
  GLContext(const GLContext&) = delete;
  GLContext& operator=(const GLContext&) = delete;
  // Unbound first when it is current.
  virtual ~GLContext() = default;

  // Binds the context to the calling thread and its drawable; a window's context may be bound to
  // another window instead (to present into it), none meaning its own.
  virtual bool MakeCurrent(WindowHandle window = nullptr) = 0;
  virtual bool IsCurrent() const = 0;
  // Shows what was drawn: a double-buffered window context swaps (into the window given, or its own);
  // single-buffered and headless ones show what they drew without it.
  virtual void Swap(WindowHandle window = nullptr) = 0;
  virtual GLProfile Profile() const = 0;
};

class GLDrawable {
 public:
  // The drawable of a window of the platform window layer; none when it has no SDL window.
  static std::unique_ptr<GLDrawable> OfWindow(WindowHandle window);
  // A headless one of the size (0 taken as 1); none when EGL cannot be had.
  static std::unique_ptr<GLDrawable> Headless(int width, int height);

  GLDrawable() = default;
  GLDrawable(const GLDrawable&) = delete;
  GLDrawable& operator=(const GLDrawable&) = delete;
  virtual ~GLDrawable() = default;

  // Formats are numbered from 1: the closest to the request, 0 when there is none.
  virtual int ChooseFormat(const GLPixelFormat& request) = 0;
  // What a format is; false for a number that names none. On a window, once a context was made, the
  // format read back from it.
  virtual bool DescribeFormat(int format, GLPixelFormat& out) const = 0;
  // A drawable keeps the first format set for life (a window keeps it until it is made again): false
  // for a number that names none and for another format than the one set.
  virtual bool SetFormat(int format) = 0;
  virtual int GetFormat() const = 0;
  // A context of the profile in the set format, current once made; none, with the reason in error,
  // when it cannot be made (no format set among the reasons).
  std::unique_ptr<GLContext> CreateContext(GLProfile profile, std::string& error);
  // Headless: what is drawn into takes the size (its contents are lost). A window follows its window.
  virtual void Resize(int, int) {}
  virtual bool IsHeadless() const = 0;

 protected:
  // CreateContext once a format is set.
  virtual std::unique_ptr<GLContext> MakeContext(GLProfile profile, std::string& error) = 0;
};

}  // namespace gfx
