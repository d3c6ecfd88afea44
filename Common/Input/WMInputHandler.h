#pragma once
// The input handler over window messages: the application's window procedure forwards its key,
// character and mouse messages, and each poll reports what they changed since the previous one. A key
// reports Pressed in the poll that hands out its key-down and Held from the next one on. Each message
// that presses or releases keys is a step of its own, handed out one a poll in the order they came
// (HasPending says more are waiting), so a key pressed and released between two polls reports both;
// the movement and the typed characters come along, one character a poll. While the window has no
// focus nothing is reported and every key is forgotten.
#include <array>
#include <deque>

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
  bool HasPending() const override { return !steps_.empty() || !characters_.empty(); }

 private:
  // A press leaves the keys held, a release or a double click does not.
  enum class Change : std::uint8_t { Press, Release, Click };
  struct Step {
    std::array<std::uint16_t, 2> keys{};  // a modifier comes with its side's key
    int count = 0;
    Change change = Change::Press;
  };
  // Appends a step for the keys that are not 0.
  void Queue(std::uint16_t first, std::uint16_t second, Change change);
  // A step not yet handed out names the key.
  bool IsWaiting(std::uint16_t key) const;
  void KeyDown(platform::WParam virtualKey, platform::LParam lParam);
  void KeyUp(platform::WParam virtualKey, platform::LParam lParam);
  void ButtonDown(std::uint16_t key);
  void ReleaseCapture();
  void ReadCursor();

  std::deque<Step> steps_;             // not yet handed out, oldest first
  std::array<InputCode, 256> held_{};  // code | Held for every key down as of the last step handed out
  std::int32_t captureCount_ = 0;
  std::deque<std::int16_t> characters_;
  std::int32_t dx_ = 0;
  std::int32_t dy_ = 0;
  std::int32_t wheel_ = 0;           // notches
  std::array<bool, 3> moved_{};      // an axis was away from 0 since the last poll
  std::int32_t wheelRemainder_ = 0;  // wheel movement short of a notch, in 1/120 notches
  bool leftAltDown_ = false;
  bool rightAltDown_ = false;
  platform::Point last_;  // the cursor in client coordinates at the last mouse message
};

}  // namespace input
