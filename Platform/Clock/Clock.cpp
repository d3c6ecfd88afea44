/*
 * Time readings go through one atomically held pointer to the installed clock, where null stands
 * for the built-in monotonic clock. SetClock swaps the pointer and CurrentClock loads it anew on
 * each call, so a swap takes effect at the next reading. The pointer owns nothing: an installed
 * clock must outlive its use.
 */
#include "Platform/Clock/Clock.h"

#include <atomic>
#include <ctime>

namespace platform {
namespace {

MonotonicClock& SystemClock() {
  static MonotonicClock clock;
  return clock;
}

std::atomic<ClockSource*>& Installed() {
  static std::atomic<ClockSource*> clock{nullptr};
  return clock;
}

}  // namespace

std::int64_t MonotonicClock::Counter() const {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void MonotonicClock::Wait(std::int64_t counts) const {
  if (counts <= 0) return;
  // nanosleep rejects a nanosecond part of a full second or more, hence the split: 2500000000
  // becomes 2 s and 500000000 ns.
  const timespec span{static_cast<time_t>(counts / 1000000000), static_cast<long>(counts % 1000000000)};
  // A signal can end the sleep early; the rest is not slept.
  nanosleep(&span, nullptr);
}

ClockSource& CurrentClock() {
  ClockSource* clock = Installed().load(std::memory_order_acquire);
  return clock != nullptr ? *clock : SystemClock();
}

ClockSource* SetClock(ClockSource* clock) {
  ClockSource* previous = Installed().exchange(clock, std::memory_order_acq_rel);
  // Never null, so a caller can use the result directly or pass it back to SetClock.
  return previous != nullptr ? previous : &SystemClock();
}

std::uint32_t MillisecondsSinceStart() { return MillisecondsOf(CurrentClock()); }

std::uint32_t MillisecondsOf(const ClockSource& clock) {
  const std::int64_t counter = clock.Counter();
  // Must not be zero, since it divides below; 2500000000 counts at 1000000000 give 2 * 1000 + 500
  // = 2500 ms.
  const std::int64_t frequency = clock.Frequency();
  // Split the division so that a high counter cannot overflow the multiplication by 1000.
  const std::int64_t ms = counter / frequency * 1000 + counter % frequency * 1000 / frequency;
  return static_cast<std::uint32_t>(ms);
}

}  // namespace platform
