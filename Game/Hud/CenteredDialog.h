#pragma once
// The placement the small modal screens share: centred on the screen whatever the resource says, and
// never above every other window when made a child.
#include <cstdint>

#include "Gui/Window.h"

inline void PlaceCentered(gui::CreateParams& params) {
  params.style = (params.style & ~static_cast<std::uint32_t>(gui::WindowStyle::PlacementMask)) |
                 gui::WindowStyle::PlacementCenter;
  if ((params.style & gui::WindowStyle::Child) != 0) params.style &= ~static_cast<std::uint32_t>(gui::WindowStyle::TopMost);
}
