/*
 * Keeps one process-wide atomic pointer to the clock of all sound timing; null selects the process
 * clock, and the release store paired with the acquire load publishes the installed clock.
 */
#include "Engine/sound/SoundClock.h"

#include <atomic>

namespace sound {

namespace {

std::atomic<const platform::ClockSource*>& Installed() {
  static std::atomic<const platform::ClockSource*> clock{nullptr};
  return clock;
}

}  // namespace

std::uint32_t SoundMilliseconds() {
  const platform::ClockSource* clock = Installed().load(std::memory_order_acquire);
  return clock != nullptr ? platform::MillisecondsOf(*clock) : platform::MillisecondsSinceStart();
}

void SetSoundClock(const platform::ClockSource* clock) { Installed().store(clock, std::memory_order_release); }

}  // namespace sound
