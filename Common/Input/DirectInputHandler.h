#pragma once
// The input handler over the input devices: the keyboard, the mouse and the first joystick with the
// four stick axes X, Y, Z and Rz. A key pressed in a poll reports Pressed, and Held from the next poll
// on; a second click of the same button within the double-click time and under 4 counts of travel is
// a double click; the joystick's right stick also moves the cursor. The devices are made at the first
// poll and again by SetWindow.
//
// The keyboard's and the mouse's buffered events are taken in the order they happened and handed out
// one press or release a poll, with the keys and buttons held at that moment; the movement before it
// comes with it. So a key pressed and released between two reads, or a chord typed faster than the
// reads (Ctrl down, Q down and up, Ctrl up), reaches the bindings as the steps it was made of:
// HasPending says that more are waiting, and the next polls take them without reading the devices.
// The mouse's movement likewise: each of its reports (the axes of one report share a sequence
// number) is a poll of its own, however many reports one read found.
// Double clicks are judged by the events' own times and the movement between the two presses. Each
// step gives the pointer its last event left (PolledPointer), or none while the devices' events do not
// tell it (no event since the mouse was taken, or its events dropped).
#include <array>
#include <deque>
#include <memory>
#include <optional>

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
  // Only WM_CHAR: the typed characters come from the window messages, one a poll in their order.
  bool HandleMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam) override;
  // Nothing to forget: the devices say what is down.
  void Reset() override {}
  bool HasPending() const override { return !pending_.empty() || !characters_.empty(); }
  bool PolledPointer(platform::Point& pointer) const override;

 private:
  enum class Device : std::uint8_t { Keyboard, Mouse };
  struct Event {
    Device device;
    platform::DeviceObjectData data;
  };

  bool Create();
  void Release();
  // Appends the device's new events to the pending ones; false when it cannot be read now. A device
  // just acquired (or whose buffer ran over) starts again from its present state.
  bool ReadKeyboard();
  bool ReadMouse();
  void SortPending();
  bool NoteKeyboard(platform::HResult acquired);
  // The pending movement of one report of the mouse, up to the next press, and that press; or a
  // release; the key or button pressed (reported as Pressed, not yet Held), or -1.
  void TakeNextStep(InputCodes& codes, MouseAxes& mouse, int& pressedKey, int& pressedButton);
  bool EndsReport(const Event& taken) const;
  void MouseButton(const platform::DeviceObjectData& data, InputCodes& codes, int& pressedButton);
  void PollJoystick(InputCodes& codes, MouseAxes& mouse, JoystickAxes& joystick);

  bool created_ = false;
  std::deque<Event> pending_;
  std::array<std::uint8_t, 256> keys_{};   // as of the last event handed out
  std::array<std::uint8_t, 8> buttons_{};  // the same for the mouse buttons
  bool keyboardRead_ = false;              // the devices could be read at the last poll that read them
  bool mouseRead_ = false;
  bool holdsKeyboard_ = false;
  std::int32_t doubleClickButton_ = -1;  // the button of the last single click
  std::uint32_t clickTime_ = 0;          // its event's time, milliseconds
  std::int32_t travelX_ = 0;             // movement since that click
  std::int32_t travelY_ = 0;
  std::uint32_t doubleClickTime_;  // milliseconds
  std::int32_t previousHat_ = -1;
  std::int32_t wheelRemainder_ = 0;  // wheel movement short of a notch, in 1/120 notches
  std::optional<platform::Point> pointer_;  // where the last event handed out left the pointer
  std::deque<std::int16_t> characters_;
  std::unique_ptr<platform::DirectInput> directInput_;
  std::unique_ptr<platform::InputDevice> keyboard_;
  std::unique_ptr<platform::InputDevice> mouse_;
  std::unique_ptr<platform::InputDevice> joystick_;
};

}  // namespace input
