#pragma once
// The window manager's timers and their clock. The application fires them once per frame, or, while
// frames are captured at a fixed rate, moves their clock on by the frame's step first.
//
// For now there are no timers to fire: the clock and the current time are kept.
#include "Foundation/common/Timer.h"

namespace gui {

class WindowTimers {
 public:
  WindowTimers();

  // Brings the clock up to date and takes its elapsed time as the current time.
  void Fire();
  // Moves the clock on by the seconds (it must be in manual stepping), then Fire.
  void Update(float seconds);

  common::Timer& GetClock() { return clock_; }
  float GetCurrentTime() const { return currentTime_; }

 private:
  common::Timer clock_;
  float currentTime_ = 0.0f;
};

}  // namespace gui
