// Input times come from the window system's raw events, so a double click is judged by when the
// clicks happened, not by when a slow frame got round to reading them.
#include <gtest/gtest.h>

#include <cstdint>

#include "Platform/Clock/Clock.h"
#include "Platform/Window/InputTimes.h"
#include "Platform/Window/Window.h"

namespace platform {
namespace {

using Kind = SystemEvent::Kind;

class InputTimesTest : public ::testing::Test {
 protected:
  // A raw press the system stamped at `systemTime`, read now; SDL's stamp is the time it is read.
  SystemEvent Press(std::uint32_t systemTime, int button = 0, std::int32_t x = 10, std::int32_t y = 20,
                    NativeWindowId window = 1) {
    SystemEvent press;
    press.kind = Kind::MouseButtonDown;
    press.window = window;
    press.button = button;
    press.x = x;
    press.y = y;
    times_.Note(Kind::MouseButtonDown, systemTime);
    times_.Stamp(press, MillisecondsSinceStart());
    return press;
  }
  void Wait(int milliseconds) { clock_.AdvanceSeconds(milliseconds / 1000.0); }

  ManualClock clock_{1000000000, 5000000000LL};
  ScopedClock installed_{clock_};
  InputTimes times_;
};

TEST_F(InputTimesTest, ClicksCloseInSystemTimeAreADoubleClickHoweverLateTheyAreRead) {
  const SystemEvent first = Press(100000);
  Wait(5 * static_cast<int>(GetDoubleClickTime()));  // a frame far slower than the double-click time
  const SystemEvent second = Press(100060);
  EXPECT_EQ(first.clicks, 1);
  EXPECT_EQ(second.clicks, 2);
  EXPECT_EQ(second.time - first.time, 60u) << "the times keep the system's distance";
  EXPECT_EQ(Press(100120).clicks, 3) << "a third click goes on with the series";
}

TEST_F(InputTimesTest, ClicksFarApartInSystemTimeAreSingleHoweverSoonTheyAreRead) {
  Press(100000);
  EXPECT_EQ(Press(100000 + GetDoubleClickTime() + 1).clicks, 1);
}

TEST_F(InputTimesTest, ASecondPressElsewhereStartsASeries) {
  struct Case {
    const char* what;
    int button;
    std::int32_t x;
    std::int32_t y;
    NativeWindowId window;
    int clicks;
  };
  const Case cases[] = {
      {"the same place", 0, 10, 20, 1, 2},
      {"within the distance", 0, 10 + kDoubleClickDistance, 20 - kDoubleClickDistance, 1, 2},
      {"too far across", 0, 11 + kDoubleClickDistance, 20, 1, 1},
      {"too far down", 0, 10, 21 + kDoubleClickDistance, 1, 1},
      {"another button", 1, 10, 20, 1, 1},
      {"another window", 0, 10, 20, 2, 1},
  };
  std::uint32_t system = 200000;
  for (const Case& c : cases) {
    system += 2000;
    Press(system);
    EXPECT_EQ(Press(system + 50, c.button, c.x, c.y, c.window).clicks, c.clicks) << c.what;
  }
}

// On a busy machine the events of one frame are read late and those of the next at once: the times
// still keep the system's distances, so two clicks further apart than the double-click time, the
// first read late, never look like a double click to whoever judges by the times (the devices).
TEST_F(InputTimesTest, TimesKeepTheSystemsDistancesWhenALaterEventIsReadSooner) {
  const SystemEvent first = Press(100000);  // read however late: the clocks' gap is taken here
  Wait(300);                                // the next frame reads the second click at once
  const SystemEvent second = Press(100800, 0, 40, 60);
  EXPECT_EQ(second.time - first.time, 800u) << "the second click came 800 ms after the first";
  EXPECT_GT(second.time - first.time, GetDoubleClickTime());
  Wait(100);
  times_.Note(Kind::MouseButtonUp, 100830);
  SystemEvent release;
  release.kind = Kind::MouseButtonUp;
  times_.Stamp(release, MillisecondsSinceStart());
  EXPECT_EQ(release.time - second.time, 30u);
}

TEST_F(InputTimesTest, TheSystemClockMayWrapBetweenTheClicks) {
  Press(0xFFFFFFF0u);
  Wait(1000);
  EXPECT_EQ(Press(0x20u).clicks, 2);
}

// Where the system gives no time of its own (another driver, a headless run), the time of reading
// judges, as before.
TEST_F(InputTimesTest, EventsWithoutASystemTimeTakeTheTimeTheyAreRead) {
  SystemEvent press;
  press.kind = Kind::MouseButtonDown;
  times_.Stamp(press, 700);
  EXPECT_EQ(press.time, 700u);
  SystemEvent again = press;
  times_.Stamp(again, 700 + GetDoubleClickTime() + 1);
  EXPECT_EQ(again.clicks, 1);
  SystemEvent soon = press;
  times_.Stamp(soon, 700 + GetDoubleClickTime() + 2);
  EXPECT_EQ(soon.clicks, 2);
}

// A raw event's time goes to the events made from it (a key press and its character), and only to
// them: later events of SDL's own, or of another kind, take the time they are read.
TEST_F(InputTimesTest, ARawTimeStampsOnlyTheEventsMadeFromIt) {
  Press(300000);  // fixes the distance of the two clocks
  const std::uint32_t pressTime = Press(300000 + 3000).time;
  Wait(400);
  const std::uint32_t read = MillisecondsSinceStart();

  times_.Note(Kind::KeyDown, 300000 + 3010);
  SystemEvent key;
  key.kind = Kind::KeyDown;
  SystemEvent text;
  text.kind = Kind::Text;
  SystemEvent extra;
  extra.kind = Kind::Text;
  times_.Stamp(key, read);
  times_.Stamp(text, read);
  times_.Stamp(extra, read);
  EXPECT_EQ(key.time, pressTime + 10);
  EXPECT_EQ(text.time, pressTime + 10);
  EXPECT_EQ(extra.time, read);

  times_.Note(Kind::MouseButtonUp, 300000 + 3020);
  SystemEvent motion;
  motion.kind = Kind::MouseMotion;
  times_.Stamp(motion, read);
  EXPECT_EQ(motion.time, read);
  times_.Forget();
  SystemEvent release;
  release.kind = Kind::MouseButtonUp;
  times_.Stamp(release, read);
  EXPECT_EQ(release.time, read);
}

}  // namespace
}  // namespace platform
