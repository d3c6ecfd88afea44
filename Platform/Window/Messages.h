#pragma once
// Window messages as the game's window procedure and input handlers expect them: the Windows message
// numbers, parameter layouts and key codes, so that code written against window messages keeps its
// shape. Only what our code handles is named here.
#include <cstdint>

namespace platform {

// Identifies a window of the window system. It is never an address: a destroyed window's handle stays
// invalid for good, so a late call with it finds nothing instead of a freed object.
using WindowHandle = void*;

using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

struct Message {
  WindowHandle window = nullptr;  // nullptr for thread messages such as WM_QUIT
  std::uint32_t id = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  std::uint32_t time = 0;  // milliseconds since start when it was posted
};

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// Message numbers.
constexpr std::uint32_t WM_NULL = 0x0000;
constexpr std::uint32_t WM_CREATE = 0x0001;
constexpr std::uint32_t WM_DESTROY = 0x0002;
constexpr std::uint32_t WM_MOVE = 0x0003;
constexpr std::uint32_t WM_SIZE = 0x0005;
constexpr std::uint32_t WM_ACTIVATE = 0x0006;
constexpr std::uint32_t WM_SETFOCUS = 0x0007;
constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
constexpr std::uint32_t WM_PAINT = 0x000F;
constexpr std::uint32_t WM_CLOSE = 0x0010;
constexpr std::uint32_t WM_QUIT = 0x0012;
constexpr std::uint32_t WM_SHOWWINDOW = 0x0018;
constexpr std::uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr std::uint32_t WM_SETCURSOR = 0x0020;
constexpr std::uint32_t WM_NCLBUTTONDOWN = 0x00A1;
constexpr std::uint32_t WM_KEYDOWN = 0x0100;
constexpr std::uint32_t WM_KEYUP = 0x0101;
constexpr std::uint32_t WM_CHAR = 0x0102;
constexpr std::uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr std::uint32_t WM_SYSKEYUP = 0x0105;
constexpr std::uint32_t WM_COMMAND = 0x0111;
constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;
constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
constexpr std::uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr std::uint32_t WM_MBUTTONUP = 0x0208;
constexpr std::uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr std::uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr std::uint32_t WM_ENTERMENULOOP = 0x0211;
constexpr std::uint32_t WM_EXITMENULOOP = 0x0212;
constexpr std::uint32_t WM_ENTERSIZEMOVE = 0x0231;
constexpr std::uint32_t WM_EXITSIZEMOVE = 0x0232;
constexpr std::uint32_t WM_MOUSELEAVE = 0x02A3;
constexpr std::uint32_t WM_USER = 0x0400;

// WM_SIZE wParam.
constexpr WParam SIZE_RESTORED = 0;
constexpr WParam SIZE_MINIMIZED = 1;
constexpr WParam SIZE_MAXIMIZED = 2;

// WM_ACTIVATE low word of wParam; the high word is nonzero while the window is minimised.
constexpr WParam WA_INACTIVE = 0;
constexpr WParam WA_ACTIVE = 1;

// Mouse-message wParam bits: the buttons and modifier keys down when the message was made.
constexpr WParam MK_LBUTTON = 0x0001;
constexpr WParam MK_RBUTTON = 0x0002;
constexpr WParam MK_SHIFT = 0x0004;
constexpr WParam MK_CONTROL = 0x0008;
constexpr WParam MK_MBUTTON = 0x0010;

// One notch of the mouse wheel.
constexpr int WHEEL_DELTA = 120;

// Key-message lParam: repeat count in bits 0-15, scan code in bits 16-23 and these flags.
constexpr LParam KF_EXTENDED_BIT = LParam{1} << 24;
constexpr LParam KF_ALTDOWN_BIT = LParam{1} << 29;
constexpr LParam KF_REPEAT_BIT = LParam{1} << 30;  // the key was already down (auto-repeat)
constexpr LParam KF_UP_BIT = LParam{1} << 31;

// PeekMessage removal.
constexpr std::uint32_t PM_NOREMOVE = 0;
constexpr std::uint32_t PM_REMOVE = 1;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// Window class styles. CS_DBLCLKS: a second click within the double-click time becomes a
// ...BUTTONDBLCLK message. The redraw styles are kept and have no effect here.
constexpr std::uint32_t CS_VREDRAW = 0x0001;
constexpr std::uint32_t CS_HREDRAW = 0x0002;
constexpr std::uint32_t CS_DBLCLKS = 0x0008;

// WM_SYSCOMMAND wParam (the low four bits are the system's own).
constexpr WParam SC_CLOSE = 0xF060;
constexpr WParam SC_MOUSEMENU = 0xF090;
constexpr WParam SC_KEYMENU = 0xF100;

// WM_SETCURSOR lParam low word: where the pointer is.
constexpr int HTCLIENT = 1;

// MapVirtualKey translations.
constexpr std::uint32_t MAPVK_VSC_TO_VK = 1;
constexpr std::uint32_t MAPVK_VSC_TO_VK_EX = 3;

// Virtual keys. Letters and digits are their upper-case ASCII codes.
constexpr std::uint8_t VK_LBUTTON = 0x01;
constexpr std::uint8_t VK_RBUTTON = 0x02;
constexpr std::uint8_t VK_MBUTTON = 0x04;
constexpr std::uint8_t VK_BACK = 0x08;
constexpr std::uint8_t VK_TAB = 0x09;
constexpr std::uint8_t VK_RETURN = 0x0D;
constexpr std::uint8_t VK_SHIFT = 0x10;
constexpr std::uint8_t VK_CONTROL = 0x11;
constexpr std::uint8_t VK_MENU = 0x12;
constexpr std::uint8_t VK_PAUSE = 0x13;
constexpr std::uint8_t VK_CAPITAL = 0x14;
constexpr std::uint8_t VK_ESCAPE = 0x1B;
constexpr std::uint8_t VK_SPACE = 0x20;
constexpr std::uint8_t VK_PRIOR = 0x21;
constexpr std::uint8_t VK_NEXT = 0x22;
constexpr std::uint8_t VK_END = 0x23;
constexpr std::uint8_t VK_HOME = 0x24;
constexpr std::uint8_t VK_LEFT = 0x25;
constexpr std::uint8_t VK_UP = 0x26;
constexpr std::uint8_t VK_RIGHT = 0x27;
constexpr std::uint8_t VK_DOWN = 0x28;
constexpr std::uint8_t VK_SNAPSHOT = 0x2C;
constexpr std::uint8_t VK_INSERT = 0x2D;
constexpr std::uint8_t VK_DELETE = 0x2E;
constexpr std::uint8_t VK_LWIN = 0x5B;
constexpr std::uint8_t VK_RWIN = 0x5C;
constexpr std::uint8_t VK_APPS = 0x5D;
constexpr std::uint8_t VK_NUMPAD0 = 0x60;
constexpr std::uint8_t VK_MULTIPLY = 0x6A;
constexpr std::uint8_t VK_ADD = 0x6B;
constexpr std::uint8_t VK_SEPARATOR = 0x6C;
constexpr std::uint8_t VK_SUBTRACT = 0x6D;
constexpr std::uint8_t VK_DECIMAL = 0x6E;
constexpr std::uint8_t VK_DIVIDE = 0x6F;
constexpr std::uint8_t VK_F1 = 0x70;  // F1 to F24 follow in order
constexpr std::uint8_t VK_F4 = 0x73;
constexpr std::uint8_t VK_F10 = 0x79;
constexpr std::uint8_t VK_NUMLOCK = 0x90;
constexpr std::uint8_t VK_SCROLL = 0x91;
constexpr std::uint8_t VK_LSHIFT = 0xA0;
constexpr std::uint8_t VK_RSHIFT = 0xA1;
constexpr std::uint8_t VK_LCONTROL = 0xA2;
constexpr std::uint8_t VK_RCONTROL = 0xA3;
constexpr std::uint8_t VK_LMENU = 0xA4;
constexpr std::uint8_t VK_RMENU = 0xA5;
constexpr std::uint8_t VK_VOLUME_MUTE = 0xAD;
constexpr std::uint8_t VK_OEM_1 = 0xBA;       // ;:
constexpr std::uint8_t VK_OEM_PLUS = 0xBB;    // =+
constexpr std::uint8_t VK_OEM_COMMA = 0xBC;
constexpr std::uint8_t VK_OEM_MINUS = 0xBD;
constexpr std::uint8_t VK_OEM_PERIOD = 0xBE;
constexpr std::uint8_t VK_OEM_2 = 0xBF;       // /?
constexpr std::uint8_t VK_OEM_3 = 0xC0;       // `~
constexpr std::uint8_t VK_OEM_4 = 0xDB;       // [{
constexpr std::uint8_t VK_OEM_5 = 0xDC;       // backslash
constexpr std::uint8_t VK_OEM_6 = 0xDD;       // ]}
constexpr std::uint8_t VK_OEM_7 = 0xDE;       // '"
constexpr std::uint8_t VK_OEM_102 = 0xE2;     // the extra key of 102-key keyboards

// Parameter packing, as the message crackers do it.
constexpr LParam MakeLParam(int low, int high) {
  return static_cast<LParam>((static_cast<std::uint32_t>(high) & 0xFFFFu) << 16 |
                             (static_cast<std::uint32_t>(low) & 0xFFFFu));
}
constexpr std::uint16_t LowWord(std::uintptr_t value) { return static_cast<std::uint16_t>(value & 0xFFFFu); }
constexpr std::uint16_t HighWord(std::uintptr_t value) { return static_cast<std::uint16_t>((value >> 16) & 0xFFFFu); }
// Signed coordinates of mouse messages (negative outside the client area while the mouse is captured).
constexpr int XFromLParam(LParam lParam) { return static_cast<std::int16_t>(LowWord(static_cast<std::uintptr_t>(lParam))); }
constexpr int YFromLParam(LParam lParam) { return static_cast<std::int16_t>(HighWord(static_cast<std::uintptr_t>(lParam))); }
constexpr int WheelDeltaFromWParam(WParam wParam) { return static_cast<std::int16_t>(HighWord(wParam)); }

}  // namespace platform
