#pragma once
// An input source turned into what one poll reports: the list of input codes (key code and state),
// the mouse movement, the joystick axes and a typed character. UserInput owns two of them (the
// device handler and the window-message handler), polls the active one from its input thread and
// calls everything under its input lock, so a handler needs no lock of its own.
#include <array>
#include <cstdint>

#include "Input/KeyCodes.h"
#include "Platform/Window/Messages.h"

namespace input {

using MouseAxes = std::array<std::int32_t, 3>;     // x, y, wheel notches
using JoystickAxes = std::array<std::int32_t, 4>;  // left x, left y, right x, right y

class InputHandler {
 public:
  explicit InputHandler(platform::WindowHandle window) : window_(window) {}
  virtual ~InputHandler() = default;
  InputHandler(const InputHandler&) = delete;
  InputHandler& operator=(const InputHandler&) = delete;

  // Fills the poll's codes, axes and character; seconds is the time since the previous poll. False
  // when the source cannot be read at all.
  virtual bool Poll(InputCodes& codes, MouseAxes& mouse, JoystickAxes& joystick, std::int16_t& character,
                    double seconds) = 0;
  virtual bool SetWindow(platform::WindowHandle window) = 0;
  // True when the message was consumed.
  virtual bool HandleMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam) = 0;
  // Forgets every key that is down.
  virtual void Reset() = 0;
  // More was read than one poll reports (each press or release has a poll of its own): the next polls
  // hand it out without waiting for new input.
  virtual bool HasPending() const { return false; }
  // Where the system's pointer stood (screen coordinates) once the input of the poll just made had
  // happened; false when the handler cannot tell, and the pointer the system shows now stands for it.
  // The system moves its pointer with each event before a handler reads the event, so the pointer it
  // shows may be ahead of the poll: a press followed at once by a move would be read where the move
  // ended.
  virtual bool PolledPointer(platform::Point&) const { return false; }

  platform::WindowHandle Window() const { return window_; }

 protected:
  platform::WindowHandle window_;
};

}  // namespace input
