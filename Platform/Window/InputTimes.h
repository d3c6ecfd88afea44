#pragma once
// When input happened, as the window system tells it, and the click series judged by those times.
// The window system stamps each raw event with its own clock as it happens; the program may read the
// events much later (a slow frame, a busy machine). Judging a double click by the time an event is
// read loses a player's double click split across one slow frame, so times come from the raw events
// wherever the system gives them, and from the moment of reading only where it gives none.
#include <cstdint>
#include <optional>

#include "Platform/Window/SystemEvent.h"

namespace platform {

// Within this distance in pixels (each way) of the first press, a second press is a double click.
constexpr std::int32_t kDoubleClickDistance = 2;

class InputTimes {
 public:
  // The window system's own time (its milliseconds, wrapping) of the raw event that the next events
  // of this kind are made from; Forget when a raw event carries none.
  void Note(SystemEvent::Kind kind, std::uint32_t systemTime);
  void Forget() { noted_.reset(); }

  // Gives an event its time: the noted raw event's, on the process clock, when the event is made from
  // it; else `readTime`, the process-clock time it was read at. A press gets its place in its series
  // of clicks.
  void Stamp(SystemEvent& event, std::uint32_t readTime);

 private:
  struct Noted {
    SystemEvent::Kind kind;
    std::uint32_t time;
  };
  std::uint32_t ToProcessClock(std::uint32_t systemTime);
  int Press(const SystemEvent& event, std::optional<std::uint32_t> system);

  std::optional<Noted> noted_;
  // Process clock minus system clock, as the first raw event read tells it: the times keep the
  // system's distances, each from every other.
  std::optional<std::uint32_t> offset_;
  // The last press: its window, button, place and time, and its place in its series.
  NativeWindowId window_ = 0;
  std::int32_t button_ = -1;
  std::int32_t x_ = 0;
  std::int32_t y_ = 0;
  std::uint32_t time_ = 0;
  std::optional<std::uint32_t> pressSystemTime_;
  int clicks_ = 0;
};

}  // namespace platform
