#pragma once
// The window manager's timers and their clock. The application fires them once per frame, or, while
// frames are captured at a fixed rate, moves their clock on by the frame's step first. A due timer
// posts one Timer message per firing, whatever number of its periods went by: a slow frame never
// makes a window catch up a burst of ticks.
//
// Windows set and kill their timers through Window (SetTimer, KillTimer); the table names the window,
// and a window's Destroy kills all of its timers, so the table never names a window that is gone.
#include <cstdint>
#include <map>
#include <vector>

#include "Foundation/common/Timer.h"

namespace gui {

class Window;

class WindowTimers {
 public:
  struct Entry {
    Window* window = nullptr;
    float due = 0.0f;       // seconds on the clock
    float interval = 0.0f;  // seconds
  };

  WindowTimers();

  // Brings the clock up to date and takes its elapsed time as the current time; then every timer due
  // by now, in increasing id order, posts Timer {window, id} to the manager's queue and is next due
  // one interval from now.
  void Fire();
  // Moves the clock on by the seconds (it must be in manual stepping), then Fire.
  void Update(float seconds);

  // A new timer of the window: the most recently freed id, else the next one (the first is 2).
  std::int32_t Add(Window* window, float interval);
  // Erases the timer; its id becomes free when there was one. True when one was erased.
  bool Remove(std::int32_t id);
  // A new interval, due one interval from now; false for an unknown id.
  bool SetInterval(std::int32_t id, float interval);
  // Timers of the old window now belong to the new one (a typed control taking a window's place).
  void Retarget(const Window* oldWindow, Window* newWindow);

  const std::map<std::int32_t, Entry>& GetTimers() const { return timers_; }
  common::Timer& GetClock() { return clock_; }
  float GetCurrentTime() const { return currentTime_; }

 private:
  common::Timer clock_;
  float currentTime_ = 0.0f;
  std::vector<std::int32_t> freeIds_;
  std::int32_t nextId_ = 1;
  std::map<std::int32_t, Entry> timers_;
};

}  // namespace gui
