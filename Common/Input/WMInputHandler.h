#pragma once
// The input handler over window messages: the application's window procedure forwards its key,
// character and mouse messages, and each poll reports what they changed since the previous one. A key
// reports Pressed in the first poll after its key-down and Held from the next one on; the last
// message about a key between two polls wins. While the window has no focus nothing is reported and
// every key is forgotten.
#include <array>

#include "Input/InputHandler.h"
#include "Platform/Window/Messages.h"

namespace input {

class WMInputHandler final : public InputHandler {
 public:
  explicit WMInputHandler(platform::WindowHandle window);

  bool Poll(InputCodes& codes, MouseAxes& mouse, JoystickAxes& joystick, std::int16_t& character,
            double seconds) override;
  bool SetWindow(platform::WindowHandle window) override;
  bool HandleMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam) override;
  void Reset() override;

 private:
  void Press(std::uint16_t key);
  void Release(std::uint16_t key);
  void Click(std::uint16_t key);
  void KeyDown(platform::WParam virtualKey, platform::LParam lParam);
  void KeyUp(platform::WParam virtualKey, platform::LParam lParam);
  void ButtonDown(std::uint16_t key);
  void ReleaseCapture();
  void ReadCursor();

  std::array<InputCode, 256> event_{};  // what the next poll reports, by key code
  std::array<InputCode, 256> held_{};   // code | Held for every key that is down
  std::int32_t captureCount_ = 0;
  std::int16_t character_ = 0;
  std::int32_t dx_ = 0;
  std::int32_t dy_ = 0;
  std::int32_t wheel_ = 0;           // notches
  std::int32_t wheelRemainder_ = 0;  // wheel movement short of a notch, in 1/120 notches
  bool leftAltDown_ = false;
  bool rightAltDown_ = false;
  platform::Point last_;  // the cursor in client coordinates at the last mouse message
};

}  // namespace input
