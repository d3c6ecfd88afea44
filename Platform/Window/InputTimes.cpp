#include "Platform/Window/InputTimes.h"

#include <cstdlib>

#include "Platform/Clock/Clock.h"
#include "Platform/Window/Window.h"

namespace platform {

using Kind = SystemEvent::Kind;

void InputTimes::Note(Kind kind, std::uint32_t systemTime) { noted_ = Noted{kind, systemTime}; }

// The two clocks tick alike but start apart; the gap is taken once, from the first raw event, and
// kept. A gap taken again from an event read sooner than the ones before would draw the times of
// the events on either side of it closer than they happened: on a busy machine two clicks a second
// apart, the first read late, the second at once, looked like a double click, and a button that
// came up under the pointer after the first lost the second. Only the events' distances from each
// other matter to whoever reads the times, never how far they are from now, so a first event read
// late leaves every time a little late, and no distance wrong.
std::uint32_t InputTimes::ToProcessClock(std::uint32_t systemTime) {
  if (!offset_) offset_ = MillisecondsSinceStart() - systemTime;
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
