#pragma once
#include <cstdint>

#include "Platform/Clock/Clock.h"

namespace common {

// A clock that keeps real time, game time (real time scaled by the speed, stopped while paused or
// held) and the game time of the last update, in seconds. Counts are kept in 1/32 counter ticks so that
// speeds in 1/32 steps stay exact.
class Timer {
 public:
  enum State { Running = 0, Stopped = 1, Paused = 2 };

  // Reads the given clock; by default the process clock installed when the timer is built.
  explicit Timer(bool start = false, const platform::ClockSource& clock = platform::CurrentClock());
  virtual ~Timer() = default;

  // Takes in the time passed since the last update. Nothing while held; only reads the counter in
  // manual mode.
  virtual void Update();

  float Start();
  float Stop();
  float Restart();
  // Pauses nest: each Pause(true) needs a Pause(false).
  float Pause(bool pause);
  // Holds nest too. A hold removes the held interval from game time and keeps it in real time.
  void Freeze(bool hold);
  // Advances game time by the given game seconds; only in manual mode while running.
  void Step(float seconds);
  float SetTime(float seconds);
  void SetManualStep(bool manual) { manual_ = manual; }
  // Game-time rate in 1/32 steps: 32 real time, 16 half speed, 64 double. Must be positive.
  void SetSpeed(int speed);

  float RealSeconds() const { return realSeconds_; }
  float GameSeconds() const { return gameSeconds_; }
  float DeltaSeconds() const { return deltaSeconds_; }
  float PausedSeconds() const { return pausedSeconds_; }  // For tests.
  int Speed() const { return speed_; }
  State GetState() const { return state_; }
  bool IsManual() const { return manual_; }
  bool IsHeld() const { return holdCount_ != 0; }  // For tests.

 private:
  void Advance(std::int64_t realDelta, std::int64_t gameDelta);
  void ZeroGameTime();
  float Seconds(std::int64_t ticks) const;

  const platform::ClockSource* clock_;
  std::int64_t lastCounter_ = 0;
  std::int64_t realTicks_ = 0;
  std::int64_t gameTicks_ = 0;
  std::int64_t lastGameDelta_ = 0;
  float tickScale_ = 1.0f;
  long double reciprocalScale_ = 1.0L;
  State state_ = Stopped;
  int pauseCount_ = 0;
  float realSeconds_ = 0.0f;
  float gameSeconds_ = 0.0f;
  float deltaSeconds_ = 0.0f;
  float pausedSeconds_ = 0.0f;
  int speed_ = 32;
  int holdCount_ = 0;
  std::int64_t savedGameDelta_ = 0;
  std::int64_t savedGameTicks_ = 0;
  bool manual_ = false;
};

}  // namespace common
