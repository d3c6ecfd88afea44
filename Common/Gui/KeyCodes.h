// Keyboard scan codes the GUI's key masks and dialogs name: the codes the input devices report.
#pragma once

#include <cstdint>

namespace gui {

enum : std::int32_t {
  KeyEscape = 1,
  KeyBackspace = 14,
  KeyTab = 15,
  KeyEnter = 28,
  KeyCapsLock = 58,
  KeyF1 = 59,
  KeyF10 = 68,
  KeyNumLock = 69,
  KeyScrollLock = 70,
  KeyF11 = 87,
  KeyF12 = 88,
  KeyF13 = 100,
  KeyF15 = 102,
  KeyShift = 128,
  KeyCtrl = 129,
  KeyAlt = 130,
  KeyPrintScreen = 183,
  KeyPause = 197,
  KeyHome = 199,
  KeyUp = 200,
  KeyPageUp = 201,
  KeyLeft = 203,
  KeyRight = 205,
  KeyEnd = 207,
  KeyDown = 208,
  KeyPageDown = 209,
  KeyInsert = 210,
  KeyDelete = 211,
  KeyApps = 221,
};

}  // namespace gui
