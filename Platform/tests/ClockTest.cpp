/*
 * Checks the real clock by order and frequency only, and the installed and scaled clocks by exact
 * figures from a clock advanced by hand. The current clock is state shared by the process, so the
 * test that replaces it puts the previous one back before its local clock goes away.
 */
#include <gtest/gtest.h>

#include "Platform/Clock/Clock.h"

namespace {

TEST(Clock, MonotonicClockNeverGoesBack) {
  platform::MonotonicClock clock;
  const auto first = clock.Counter();
  EXPECT_GT(first, 0);
  EXPECT_GE(clock.Counter(), first);
  EXPECT_EQ(clock.Frequency(), 1000000000);
}

TEST(Clock, InstalledClockDrivesMilliseconds) {
  platform::ManualClock manual(1000000, 5000000);  // 1 MHz, 5 s after start
  platform::ClockSource* previous = platform::SetClock(&manual);
  EXPECT_EQ(&platform::CurrentClock(), &manual);
  EXPECT_EQ(platform::MillisecondsSinceStart(), 5000u);
  manual.AdvanceSeconds(0.25);
  EXPECT_EQ(platform::MillisecondsSinceStart(), 5250u);
  manual.AdvanceCounter(999);
  // 999 ticks at 1 MHz are 0.999 ms; the result is cut down, not rounded, and stays at 5250.
  EXPECT_EQ(platform::MillisecondsSinceStart(), 5250u);
  platform::SetClock(previous);
  EXPECT_NE(&platform::CurrentClock(), &manual);
}

TEST(Clock, AScaledClockRunsThatManyTimesAsFastFromWhenItWasMade) {
  platform::ManualClock manual(1000000, 5000000);
  const platform::ScaledClock faster(manual, 4);
  EXPECT_EQ(faster.Frequency(), 1000000);
  EXPECT_EQ(platform::MillisecondsOf(faster), 5000u);
  manual.AdvanceSeconds(0.25);
  // Only time since construction is scaled: 5000 + 4 * 250 = 6000, and later 5000 + 4 * 2250 =
  // 14000.
  EXPECT_EQ(platform::MillisecondsOf(faster), 6000u);
  manual.AdvanceSeconds(2.0);
  EXPECT_EQ(platform::MillisecondsOf(faster), 14000u);
}

}  // namespace
