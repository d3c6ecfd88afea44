#pragma once
// What an event source reports: the keyboard, mouse, joystick and window events of the system, before
// they become window messages and device data. The SDL source and the scripted source of tests both
// speak it, so both drive the same translation into messages, key states and device buffers.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Identifies a native window of an event source; 0 stands for none.
using NativeWindowId = std::uint32_t;

// What an axis of a joystick measures, as device objects are typed.
enum class JoystickAxisType : std::uint8_t { X, Y, Z, Rx, Ry, Rz, Slider };

struct JoystickInfo {
  std::uint32_t instance = 0;  // unique while the source lives; never reused for another device
  std::wstring name;
  std::vector<JoystickAxisType> axes;  // by axis index
  int buttons = 0;
  int hats = 0;
};

struct SystemEvent {
  enum class Kind : std::uint8_t {
    KeyDown,            // scanCode, virtualKey, window
    KeyUp,              // scanCode, virtualKey, window
    Text,               // character, window
    MouseMotion,        // x, y (client), dx, dy (device movement), window
    MouseButtonDown,    // button, clicks, x, y, window
    MouseButtonUp,      // button, x, y, window
    MouseWheel,         // wheel in 1/120 notches (positive away from the user), window
    WindowMoved,        // x, y: screen position of the client area
    WindowResized,      // width, height of the client area
    WindowMinimized,
    WindowMaximized,
    WindowRestored,
    FocusGained,
    FocusLost,
    WindowClose,        // the user asked to close the window
    WindowExposed,      // the window's contents must be drawn again
    MouseLeft,          // the pointer left the window
    Quit,               // the system asked the program to end
    JoystickAdded,      // joystick (instance and description)
    JoystickRemoved,    // joystick.instance
    JoystickAxis,       // joystick.instance, index, value (-32768 to 32767)
    JoystickHat,        // joystick.instance, index, value (hundredths of degrees clockwise from up, -1 centred)
    JoystickButtonDown, // joystick.instance, index
    JoystickButtonUp,   // joystick.instance, index
  };

  Kind kind = Kind::KeyDown;
  NativeWindowId window = 0;
  // When it happened, in milliseconds of the process clock (MillisecondsSinceStart): the window
  // system's own time of the event where it gives one, else the time it was read; 0 when the source
  // does not say, and then the time it is handled.
  std::uint32_t time = 0;

  // Keys: the scan code in the keyboard-device numbering (bit 7 set for extended keys) and the virtual
  // key the layout gives it.
  std::uint8_t scanCode = 0;
  std::uint8_t virtualKey = 0;
  char32_t character = 0;

  // Mouse: button 0 left, 1 right, 2 middle, 3 and 4 the side buttons; clicks counts the clicks of a
  // series (2 for the second click within the double-click time and distance).
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  std::int32_t button = 0;
  std::int32_t clicks = 1;
  std::int32_t wheel = 0;

  std::int32_t width = 0;
  std::int32_t height = 0;

  JoystickInfo joystick;
  std::int32_t index = 0;
  std::int32_t value = 0;
};

// An event of that kind for that window (0: none), every other field at its default.
inline SystemEvent MakeEvent(SystemEvent::Kind kind, NativeWindowId window) {
  SystemEvent event;
  event.kind = kind;
  event.window = window;
  return event;
}

// A joystick's event of no window: the axis, hat or button in index, and its value.
inline SystemEvent JoystickEvent(SystemEvent::Kind kind, std::uint32_t instance, int index, std::int32_t value) {
  SystemEvent event = MakeEvent(kind, 0);
  event.joystick.instance = instance;
  event.index = index;
  event.value = value;
  return event;
}

}  // namespace platform
