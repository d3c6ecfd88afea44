#pragma once
// Stand-ins for the performance counter, timeGetTime and Sleep. Every reader of time goes through a
// ClockSource, so tests install a ManualClock and move time forward without waiting.
#include <cstdint>

namespace platform {

class ClockSource {
 public:
  virtual ~ClockSource() = default;
  // Counter value in units of 1 / Frequency() seconds, never decreasing.
  virtual std::int64_t Counter() const = 0;
  virtual std::int64_t Frequency() const = 0;
  // Waits until the clock has gone on by `counts` (at most), where it goes on by itself; a clock that
  // moves only when told does not wait: nothing would move it meanwhile.
  virtual void Wait(std::int64_t counts) const { static_cast<void>(counts); }
};

// CLOCK_MONOTONIC in nanoseconds: the time since the system started, not changed by clock settings.
class MonotonicClock final : public ClockSource {
 public:
  std::int64_t Counter() const override;
  std::int64_t Frequency() const override { return 1000000000; }
  void Wait(std::int64_t counts) const override;
};

// A clock that moves only when told to: for tests, replays and frame capture.
class ManualClock final : public ClockSource {
 public:
  explicit ManualClock(std::int64_t frequency = 1000000000, std::int64_t start = 0)
      : frequency_(frequency), counter_(start) {}

  std::int64_t Counter() const override { return counter_; }
  std::int64_t Frequency() const override { return frequency_; }

  void AdvanceCounter(std::int64_t counts) { counter_ += counts; }
  // For tests.
  void AdvanceSeconds(double seconds) { counter_ += static_cast<std::int64_t>(seconds * static_cast<double>(frequency_)); }

 private:
  std::int64_t frequency_;
  std::int64_t counter_;
};

// Another clock run `rate` times as fast from the moment this one is made: for runs that must go as
// they go in real time, only sooner (a test's real-time game, on a machine it shares).
class ScaledClock final : public ClockSource {
 public:
  ScaledClock(const ClockSource& base, std::int64_t rate) : base_(base), rate_(rate), start_(base.Counter()) {}

  std::int64_t Counter() const override { return start_ + (base_.Counter() - start_) * rate_; }
  std::int64_t Frequency() const override { return base_.Frequency(); }
  void Wait(std::int64_t counts) const override { base_.Wait(counts / rate_); }

 private:
  const ClockSource& base_;
  std::int64_t rate_;
  std::int64_t start_;
};

// The process clock that new timers and the log read. Installing nullptr restores the monotonic clock.
// Returns the clock that was installed; the caller keeps ownership of what it installs.
ClockSource& CurrentClock();
ClockSource* SetClock(ClockSource* clock);

// Installs a clock for its lifetime and puts back the one before.
class ScopedClock {
 public:
  explicit ScopedClock(ClockSource& clock) : previous_(SetClock(&clock)) {}
  ~ScopedClock() { SetClock(previous_); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  ClockSource* previous_;
};

// Milliseconds since the system started, read from the current clock; wraps after 49.7 days.
std::uint32_t MillisecondsSinceStart();
// The same reading of the given clock.
std::uint32_t MillisecondsOf(const ClockSource& clock);

}  // namespace platform
