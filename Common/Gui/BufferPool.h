#pragma once
// The GUI's draw buffers and the effects they draw with. Every window draws its rectangles into the
// pool, which the window manager flushes once a frame after all windows. The application makes the
// effects once the renderer exists and releases everything at shut-down, before the renderer goes.
//
// For now only whether the effects exist is kept, and drawing requests are dropped.
#include <cstdint>

#include "Gui/GuiTypes.h"

namespace gui {

class BufferPool {
 public:
  void CreateEffects() { hasEffects_ = true; }
  void Release() { hasEffects_ = false; }
  bool HasEffects() const { return hasEffects_; }

  // A filled rectangle and a rectangle outline at the depth z, in an ARGB colour.
  void AddColorRect(const Rect&, float, std::uint32_t) {}
  void AddColorFrame(const Rect&, float, std::uint32_t) {}

 private:
  bool hasEffects_ = false;
};

}  // namespace gui
