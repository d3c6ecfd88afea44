#pragma once
// The input handler over the input devices: the keyboard, the mouse and the first joystick with the
// four stick axes X, Y, Z and Rz, read at every poll from their buffered events and present state.
// A key pressed in a poll reports Pressed, and Held from the next poll on; a second click of the same
// button within the double-click time and under 4 counts of travel is a double click; the joystick's
// right stick also moves the cursor. The devices are made at the first poll and again by SetWindow.
#include <memory>

#include "Input/InputHandler.h"
#include "Platform/Input/DirectInput.h"

namespace input {

class DirectInputHandler final : public InputHandler {
 public:
  explicit DirectInputHandler(platform::WindowHandle window);
  ~DirectInputHandler() override;

  bool Poll(InputCodes& codes, MouseAxes& mouse, JoystickAxes& joystick, std::int16_t& character,
            double seconds) override;
  bool SetWindow(platform::WindowHandle window) override;
  // Only WM_CHAR: the typed character comes from the window messages.
  bool HandleMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam) override;
  // Nothing to forget: the devices report what is down at every poll.
  void Reset() override {}

 private:
  bool Create();
  void Release();
  void NoteKeyboard(platform::HResult acquired);
  void PollKeyboard(InputCodes& codes);
  void PollMouse(InputCodes& codes, MouseAxes& mouse, double seconds);
  void PollJoystick(InputCodes& codes, MouseAxes& mouse, JoystickAxes& joystick);

  bool created_ = false;
  bool holdsKeyboard_ = false;
  std::int32_t doubleClickButton_ = -1;  // the button of the last single click
  double clickTime_ = 0.0;               // seconds since that click
  std::int32_t travelX_ = 0;             // movement since that click
  std::int32_t travelY_ = 0;
  double doubleClickTime_;
  std::int32_t previousHat_ = -1;
  std::int32_t wheelRemainder_ = 0;  // wheel movement short of a notch, in 1/120 notches
  std::int16_t character_ = 0;
  std::unique_ptr<platform::DirectInput> directInput_;
  std::unique_ptr<platform::InputDevice> keyboard_;
  std::unique_ptr<platform::InputDevice> mouse_;
  std::unique_ptr<platform::InputDevice> joystick_;
};

}  // namespace input
