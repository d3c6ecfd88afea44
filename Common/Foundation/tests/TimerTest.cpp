#include <gtest/gtest.h>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Timer.h"
#include "Platform/Clock/Clock.h"

namespace {

using common::Timer;

class TimerTest : public ::testing::Test {
 protected:
  // Moves real time on and lets the timer take it in.
  void Pass(Timer& timer, double seconds) {
    clock_.AdvanceSeconds(seconds);
    timer.Update();
  }

  platform::ManualClock clock_;
};

TEST_F(TimerTest, GameTimeRunsFromStart) {
  Timer timer(false, clock_);
  clock_.AdvanceSeconds(3.0);  // before the start: not game time
  timer.Update();
  EXPECT_EQ(timer.GameSeconds(), 0.0f);
  EXPECT_EQ(timer.GetState(), Timer::Stopped);

  timer.Start();
  for (int i = 0; i < 5; ++i) Pass(timer, 0.1);
  EXPECT_NEAR(timer.GameSeconds(), 0.5f, 1e-6);
  EXPECT_NEAR(timer.DeltaSeconds(), 0.1f, 1e-6);
  EXPECT_NEAR(timer.RealSeconds(), 3.5f, 1e-6);

  Timer started(true, clock_);
  EXPECT_EQ(started.GetState(), Timer::Running);
  Pass(started, 0.25);
  EXPECT_NEAR(started.GameSeconds(), 0.25f, 1e-6);
}

TEST_F(TimerTest, StopAndRestart) {
  Timer timer(false, clock_);
  EXPECT_EQ(timer.Stop(), 0.0f);  // already stopped
  timer.Start();
  Pass(timer, 1.0);
  EXPECT_NEAR(timer.Stop(), 1.0f, 1e-6);
  EXPECT_EQ(timer.GameSeconds(), 0.0f);
  EXPECT_EQ(timer.Start(), timer.RealSeconds());
  timer.Pause(true);
  Pass(timer, 1.0);
  timer.Restart();  // running, pauses forgotten
  EXPECT_EQ(timer.GetState(), Timer::Running);
  EXPECT_EQ(timer.PausedSeconds(), 0.0f);
  Pass(timer, 0.5);
  EXPECT_NEAR(timer.GameSeconds(), 0.5f, 1e-6);
  EXPECT_NEAR(timer.RealSeconds(), 2.5f, 1e-6);
}

TEST_F(TimerTest, PausesNestAndCountApart) {
  Timer timer(true, clock_);
  Pass(timer, 0.5);
  timer.Pause(true);
  timer.Pause(true);
  Pass(timer, 1.0);
  timer.Pause(false);
  EXPECT_EQ(timer.GetState(), Timer::Paused);
  clock_.AdvanceSeconds(1.0);
  timer.Pause(false);
  EXPECT_EQ(timer.GetState(), Timer::Running);
  EXPECT_NEAR(timer.PausedSeconds(), 2.0f, 1e-6);
  EXPECT_NEAR(timer.GameSeconds(), 0.5f, 1e-6);
  Pass(timer, 0.5);
  EXPECT_NEAR(timer.GameSeconds(), 1.0f, 1e-6);
  EXPECT_NEAR(timer.RealSeconds(), 3.0f, 1e-6);

  EXPECT_EQ(timer.Pause(false), timer.PausedSeconds());  // not paused: nothing changes
  EXPECT_EQ(timer.GetState(), Timer::Running);
}

TEST_F(TimerTest, PauseBeforeStartIsIgnoredButPauseKeptOverStopIsNot) {
  Timer timer(false, clock_);
  EXPECT_EQ(timer.Pause(true), 0.0f);
  timer.Start();
  EXPECT_EQ(timer.GetState(), Timer::Running);
  timer.Pause(true);
  timer.Stop();
  timer.Start();
  EXPECT_EQ(timer.GetState(), Timer::Paused);
}

TEST_F(TimerTest, HoldsCutTheHeldIntervalFromGameTime) {
  Timer timer(true, clock_);
  Pass(timer, 0.1);
  timer.Freeze(true);
  timer.Freeze(true);
  Pass(timer, 5.0);
  EXPECT_NEAR(timer.GameSeconds(), 0.1f, 1e-6);
  timer.Freeze(false);
  Pass(timer, 5.0);  // still held once
  timer.Freeze(false);
  EXPECT_NEAR(timer.GameSeconds(), 0.1f, 1e-6);
  EXPECT_NEAR(timer.DeltaSeconds(), 0.1f, 1e-6);
  EXPECT_NEAR(timer.RealSeconds(), 10.1f, 1e-5);
  Pass(timer, 0.2);
  EXPECT_NEAR(timer.GameSeconds(), 0.3f, 1e-6);

  // A release without a hold leaves game time alone.
  timer.Freeze(false);
  EXPECT_NEAR(timer.GameSeconds(), 0.3f, 1e-6);
  EXPECT_FALSE(timer.IsHeld());
}

TEST_F(TimerTest, HoldsBeginOnlyWhileRunningOnTheClock) {
  Timer stopped(false, clock_);
  Timer paused(true, clock_);
  paused.Pause(true);
  Timer manual(true, clock_);
  manual.SetManualStep(true);
  for (Timer* timer : {&stopped, &paused, &manual}) {
    timer->Freeze(true);
    EXPECT_FALSE(timer->IsHeld());
  }
  // So a release once the timer runs has no copies to put back: the paused time stays out of game time.
  Pass(paused, 1.0);
  paused.Pause(false);
  Pass(paused, 0.5);
  paused.Freeze(false);
  EXPECT_NEAR(paused.GameSeconds(), 0.5f, 1e-6);
}

// A game that ends while its clock is held (it waited for another player) stops the clock: the next
// start runs, with no hold left over that nothing would ever release.
TEST_F(TimerTest, AStopEndsEveryHoldAndTheNextStartRuns) {
  Timer timer(true, clock_);
  Pass(timer, 1.0);
  timer.Freeze(true);
  timer.Freeze(true);
  Pass(timer, 2.0);
  timer.Stop();
  EXPECT_FALSE(timer.IsHeld());
  EXPECT_NEAR(timer.RealSeconds(), 3.0f, 1e-6);
  // Releases that come after the stop change nothing.
  timer.Freeze(false);
  timer.Start();
  Pass(timer, 0.5);
  EXPECT_NEAR(timer.GameSeconds(), 0.5f, 1e-6);
  EXPECT_FALSE(timer.IsHeld());
}

TEST_F(TimerTest, SpeedScalesGameTime) {
  Timer timer(true, clock_);
  timer.SetSpeed(64);
  Pass(timer, 1.0);
  EXPECT_NEAR(timer.GameSeconds(), 2.0f, 1e-6);
  EXPECT_NEAR(timer.RealSeconds(), 1.0f, 1e-6);
  EXPECT_THROW(timer.SetSpeed(0), common::failure);
  EXPECT_EQ(timer.Speed(), 64);
}

TEST_F(TimerTest, ManualModeMovesOnlyBySteps) {
  Timer timer(true, clock_);
  timer.SetManualStep(true);
  Pass(timer, 1.0);
  EXPECT_EQ(timer.GameSeconds(), 0.0f);
  EXPECT_EQ(timer.RealSeconds(), 0.0f);
  timer.Step(0.25f);
  EXPECT_NEAR(timer.GameSeconds(), 0.25f, 1e-6);
  EXPECT_NEAR(timer.RealSeconds(), 0.25f, 1e-6);
  timer.SetSpeed(16);
  timer.Step(0.25f);  // game seconds: at half speed they take twice the real time
  EXPECT_NEAR(timer.GameSeconds(), 0.5f, 1e-6);
  EXPECT_NEAR(timer.RealSeconds(), 0.75f, 1e-6);

  timer.Stop();
  timer.Step(1.0f);
  EXPECT_EQ(timer.GameSeconds(), 0.0f);
}

TEST_F(TimerTest, SetTime) {
  Timer timer(true, clock_);
  Pass(timer, 1.0);
  timer.SetTime(3.5f);
  EXPECT_EQ(timer.GameSeconds(), 3.5f);
  EXPECT_NEAR(timer.DeltaSeconds(), 2.5f, 1e-6);
  Pass(timer, 0.0);
  EXPECT_EQ(timer.GameSeconds(), 3.5f);
}

}  // namespace
