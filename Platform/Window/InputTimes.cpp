#include "Platform/Window/InputTimes.h"

#include <cstdlib>

#include "Platform/Clock/Clock.h"
#include "Platform/Window/Window.h"

namespace platform {

using Kind = SystemEvent::Kind;

void InputTimes::Note(Kind kind, std::uint32_t systemTime) { noted_ = Noted{kind, systemTime}; }

// The two clocks tick alike but start apart. An event read late makes the gap look larger than it
// is, so the smallest gap seen is the truest; times only keep their distances from each other.
std::uint32_t InputTimes::ToProcessClock(std::uint32_t systemTime) {
  const std::uint32_t gap = MillisecondsSinceStart() - systemTime;
  if (!offset_ || static_cast<std::int32_t>(gap - *offset_) < 0) offset_ = gap;
  return systemTime + *offset_;
}

void InputTimes::Stamp(SystemEvent& event, std::uint32_t readTime) {
  // A key press makes its character too; a wheel turn is a button press on some systems.
  const bool fromNoted = noted_ && (noted_->kind == event.kind ||
                                    (noted_->kind == Kind::KeyDown && event.kind == Kind::Text) ||
                                    (noted_->kind == Kind::MouseButtonDown && event.kind == Kind::MouseWheel));
  std::optional<std::uint32_t> system;
  if (fromNoted) {
    system = noted_->time;
    event.time = ToProcessClock(noted_->time);
    if (event.kind == Kind::KeyDown) {
      noted_->kind = Kind::Text;
    } else {
      noted_.reset();
    }
  } else {
    event.time = readTime;
  }
  if (event.time == 0) event.time = 1;  // 0 says "no time"
  if (event.kind == Kind::MouseButtonDown) event.clicks = Press(event, system);
}

// Two presses the system stamped both are judged by its own times, exact whatever the clocks' gap
// looked like when each was read.
int InputTimes::Press(const SystemEvent& event, std::optional<std::uint32_t> system) {
  const std::uint32_t since = system && pressSystemTime_ ? *system - *pressSystemTime_ : event.time - time_;
  const bool again = event.window == window_ && event.button == button_ && since <= GetDoubleClickTime() &&
                     std::abs(event.x - x_) <= kDoubleClickDistance && std::abs(event.y - y_) <= kDoubleClickDistance;
  clicks_ = again ? clicks_ + 1 : 1;
  window_ = event.window;
  button_ = event.button;
  x_ = event.x;
  y_ = event.y;
  time_ = event.time;
  pressSystemTime_ = system;
  return clicks_;
}

}  // namespace platform
