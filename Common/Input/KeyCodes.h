#pragma once
// Key codes and input codes. Every keyboard key, mouse button and axis, joystick button, stick and hat
// direction has a 16-bit key code (0 to 279) with a name that binding strings use. Keyboard keys keep
// the keyboard device's scan-code numbers; 128 to 130 are Shift, Ctrl and Alt of either side; 237 and
// up are the mouse and the joystick. An input code is a key code with the state it was seen in.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace input {

using InputCode = std::uint32_t;
using InputCodes = std::vector<InputCode>;

// Key states: went down or up since the previous poll, or is down.
constexpr std::uint8_t KeyPressed = 1;
constexpr std::uint8_t KeyReleased = 2;
constexpr std::uint8_t KeyHeld = 3;

constexpr InputCode MakeInputCode(std::uint16_t key, std::uint8_t state) {
  return static_cast<InputCode>(key) | static_cast<InputCode>(state) << 16;
}
constexpr std::uint16_t KeyOf(InputCode code) { return static_cast<std::uint16_t>(code & 0xFFFFu); }
constexpr std::uint8_t StateOf(InputCode code) { return static_cast<std::uint8_t>((code >> 16) & 0xFFu); }

// Keyboard scan codes the GUI's key masks and dialogs name.
constexpr std::uint16_t KeyEscape = 1;
constexpr std::uint16_t KeyBackspace = 14;
constexpr std::uint16_t KeyTab = 15;
constexpr std::uint16_t KeyEnter = 28;
constexpr std::uint16_t KeyCapsLock = 58;
constexpr std::uint16_t KeyF1 = 59;
constexpr std::uint16_t KeyF10 = 68;
constexpr std::uint16_t KeyNumLock = 69;
constexpr std::uint16_t KeyScrollLock = 70;
constexpr std::uint16_t KeyF11 = 87;
constexpr std::uint16_t KeyF12 = 88;
constexpr std::uint16_t KeyF13 = 100;
constexpr std::uint16_t KeyF15 = 102;
constexpr std::uint16_t KeyPrintScreen = 183;
constexpr std::uint16_t KeyPause = 197;
constexpr std::uint16_t KeyHome = 199;
constexpr std::uint16_t KeyUp = 200;
constexpr std::uint16_t KeyPageUp = 201;
constexpr std::uint16_t KeyLeft = 203;
constexpr std::uint16_t KeyRight = 205;
constexpr std::uint16_t KeyEnd = 207;
constexpr std::uint16_t KeyDown = 208;
constexpr std::uint16_t KeyPageDown = 209;
constexpr std::uint16_t KeyInsert = 210;
constexpr std::uint16_t KeyDelete = 211;
constexpr std::uint16_t KeyApps = 221;

// The key codes the handlers produce by name.
constexpr std::uint16_t KeyLCtrl = 29;
constexpr std::uint16_t KeyLShift = 42;
constexpr std::uint16_t KeyRShift = 54;
constexpr std::uint16_t KeyLAlt = 56;
constexpr std::uint16_t KeyShift = 128;
constexpr std::uint16_t KeyCtrl = 129;
constexpr std::uint16_t KeyAlt = 130;
constexpr std::uint16_t KeyRCtrl = 157;
constexpr std::uint16_t KeyRAlt = 184;
constexpr std::uint16_t KeyAxisX = 237;
constexpr std::uint16_t KeyAxisY = 238;
constexpr std::uint16_t KeyAxisZ = 239;
constexpr std::uint16_t KeyMouseButton0 = 240;  // to 247
constexpr std::uint16_t KeyDoubleClick0 = 248;  // to 255
constexpr std::uint16_t KeyJoyLX = 256;
constexpr std::uint16_t KeyJoyLY = 257;
constexpr std::uint16_t KeyJoyButton0 = 260;  // to 275
constexpr std::uint16_t KeyJoyPovUp = 276;    // then right, down, left

// The side-independent code of a side key (Shift, Ctrl, Alt of one side); 0 for other keys.
constexpr std::uint16_t SideIndependentKey(std::uint16_t key) {
  switch (key) {
    case KeyLShift:
    case KeyRShift:
      return KeyShift;
    case KeyLCtrl:
    case KeyRCtrl:
      return KeyCtrl;
    case KeyLAlt:
    case KeyRAlt:
      return KeyAlt;
    default:
      return 0;
  }
}

struct KeyName {
  const wchar_t* Name;
  std::uint16_t Code;
};

// Entry i names key code i; keys that do not exist are named "res".
constexpr std::size_t KeyCount = 280;
extern const std::array<KeyName, KeyCount> KeyNames;

}  // namespace input
