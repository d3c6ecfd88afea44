#include "Foundation/common/Timer.h"

#include "Foundation/common/Exception.h"

namespace common {

Timer::Timer(bool start, const platform::ClockSource& clock) : clock_(&clock) {
  tickScale_ = static_cast<float>(clock_->Frequency()) * 32.0f;
  reciprocalScale_ = 1.0L / static_cast<long double>(tickScale_);
  lastCounter_ = clock_->Counter();
  if (start) Start();
}

float Timer::Seconds(std::int64_t ticks) const {
  return static_cast<float>(static_cast<long double>(ticks) * reciprocalScale_);
}

void Timer::Update() {
  if (holdCount_ != 0) return;
  const std::int64_t counter = clock_->Counter();
  const std::int64_t elapsed = counter - lastCounter_;
  lastCounter_ = counter;
  if (manual_) return;
  Advance(32 * elapsed, speed_ * elapsed);
}

void Timer::Advance(std::int64_t realDelta, std::int64_t gameDelta) {
  realTicks_ += realDelta;
  realSeconds_ = Seconds(realTicks_);
  if (state_ != Running && !manual_) {
    lastGameDelta_ = 0;
    deltaSeconds_ = 0.0f;
    if (state_ == Paused) pausedSeconds_ += Seconds(realDelta);
    return;
  }
  gameTicks_ += gameDelta;
  lastGameDelta_ = gameDelta;
  gameSeconds_ = Seconds(gameTicks_);
  deltaSeconds_ = Seconds(gameDelta);
}

void Timer::ZeroGameTime() {
  gameTicks_ = 0;
  lastGameDelta_ = 0;
  gameSeconds_ = 0.0f;
  deltaSeconds_ = 0.0f;
}

float Timer::Start() {
  if (state_ != Stopped) return realSeconds_;
  Update();
  ZeroGameTime();
  state_ = pauseCount_ != 0 ? Paused : Running;
  return realSeconds_;
}

float Timer::Stop() {
  if (state_ == Stopped) return 0.0f;
  // A stopped clock holds nothing: a hold still open (a game that ended while it waited) would keep
  // the next start's game time still, as no release reaches a clock that is not running.
  holdCount_ = 0;
  Update();
  ZeroGameTime();
  state_ = Stopped;
  return realSeconds_;
}

float Timer::Restart() {
  Update();
  state_ = Running;
  ZeroGameTime();
  pausedSeconds_ = 0.0f;
  pauseCount_ = 0;
  Update();
  return realSeconds_;
}

float Timer::Pause(bool pause) {
  if (state_ == Stopped) return 0.0f;
  if (pause) {
    if (pauseCount_++ == 0) pausedSeconds_ = 0.0f;
    state_ = Paused;
    return pausedSeconds_;
  }
  if (state_ != Paused) return pausedSeconds_;
  if (--pauseCount_ == 0) {
    // Take in the paused interval while still paused, so it counts as paused time.
    Update();
    state_ = Running;
  }
  return pausedSeconds_;
}

void Timer::Freeze(bool hold) {
  if (state_ != Running || manual_) return;
  if (hold) {
    if (holdCount_++ == 0) {
      savedGameTicks_ = gameTicks_;
      savedGameDelta_ = lastGameDelta_;
    }
    return;
  }
  // A release without a hold would put game time back to where some earlier hold began.
  if (holdCount_ == 0) return;
  if (--holdCount_ != 0) return;
  Update();
  gameTicks_ = savedGameTicks_;
  lastGameDelta_ = savedGameDelta_;
  gameSeconds_ = Seconds(gameTicks_);
  deltaSeconds_ = Seconds(lastGameDelta_);
}

void Timer::Step(float seconds) {
  if (!manual_ || state_ != Running) return;
  const auto gameDelta = static_cast<std::int64_t>(static_cast<long double>(seconds) * tickScale_);
  Advance(gameDelta / speed_ * 32, gameDelta);
}

float Timer::SetTime(float seconds) {
  gameTicks_ = static_cast<std::int64_t>(static_cast<long double>(seconds) * tickScale_);
  deltaSeconds_ = seconds - gameSeconds_;
  gameSeconds_ = seconds;
  return realSeconds_;
}

void Timer::SetSpeed(int speed) {
  if (speed <= 0) throw failure(COMMON_HERE, L"Timer speed must be positive (%d)") % speed;
  speed_ = speed;
}

}  // namespace common
