/*
 * Tests the game clock that counts ticks of 0.1 s, moved either by real time through Update or by
 * fixed steps through Advance, and the saving of tick counts as seconds. The fixture replaces the
 * platform clock with a manual one, so time passes only where a test says so. TimeManager is a
 * single shared instance, hence the reset on both sides of each test.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <sstream>

#include "Foundation/common/BinaryIArchive.h"
#include <boost/archive/binary_oarchive.hpp>
#include "Foundation/common/XmlWIArchive.h"
#include <boost/archive/xml_woarchive.hpp>
#include <boost/serialization/nvp.hpp>

#include "Foundation/common/Exception.h"
#include "Foundation/managers/TimeManager.h"
#include "Platform/Clock/Clock.h"

namespace {

using managers::TimeManager;

class GameClock : public ::testing::Test {
 protected:
  // The clock is installed before the game clock is reset, so that its timer reads it.
  void SetUp() override { TimeManager::Instance().Reset(); }
  void TearDown() override {
    // The manual clock is uninstalled first, so that the reset does not tie the shared timer to
    // clock_, which dies with the fixture.
    installedClock_.reset();
    TimeManager::Instance().Reset();
  }

  TimeManager& clock() { return TimeManager::Instance(); }

  platform::ManualClock clock_;
  // Declared after clock_, so it is built after the clock it installs and destroyed before it.
  std::optional<platform::ScopedClock> installedClock_{std::in_place, clock_};
};

TEST_F(GameClock, StartsStoppedAtTickZero) {
  EXPECT_EQ(clock().GetTick(), 0);
  EXPECT_EQ(clock().GetFraction(), 0.0f);
  EXPECT_EQ(clock().Clock().GetState(), common::Timer::Stopped);
  clock_.AdvanceSeconds(1.0);
  clock().Update();
  EXPECT_EQ(clock().GetTick(), 0);
}

TEST_F(GameClock, SetTickPutsGameTimeAtTheTick) {
  clock().SetTick(35);
  EXPECT_EQ(clock().Clock().GameSeconds(), 35 * 0.1f);
  clock().Update();
  EXPECT_EQ(clock().GetTick(), 35);
}

TEST_F(GameClock, TicksFollowRealTime) {
  clock().Clock().Start();
  clock_.AdvanceSeconds(0.25);
  clock().Update();
  EXPECT_EQ(clock().GetTick(), 2);
  EXPECT_NEAR(clock().GetFraction(), 2.5f, 1e-5);  // measured from the tick before the step
  clock_.AdvanceSeconds(0.01);
  clock().Update();
  EXPECT_EQ(clock().GetTick(), 2);
  // Game time is 0.26 s and the last tick was 2, so the fraction is (0.26 - 0.2) / 0.1 = 0.6.
  EXPECT_NEAR(clock().GetFraction(), 0.6f, 1e-5);
}

TEST_F(GameClock, AdvanceByFixedSteps) {
  clock().Clock().Start();
  clock().SetTick(4);
  clock_.AdvanceSeconds(10.0);  // real time plays no part
  // From tick 4 this reaches 0.55 s, which is tick 5, with the fraction counted from tick 4: 0.15
  // / 0.1 = 1.5.
  clock().Advance(0.15f);
  EXPECT_EQ(clock().GetTick(), 5);
  EXPECT_NEAR(clock().GetFraction(), 1.5f, 1e-5);
  clock().Advance(0.02f);
  EXPECT_EQ(clock().GetTick(), 5);
  EXPECT_NEAR(clock().GetFraction(), 0.7f, 1e-5);
  EXPECT_FALSE(clock().Clock().IsManual());
}

TEST_F(GameClock, SavedGameRecord) {
  clock().SetTick(35);
  std::stringstream binary;
  {
    boost::archive::binary_oarchive out(binary);
    out << boost::serialization::make_nvp("TimeManager", static_cast<const TimeManager&>(clock()));
  }
  std::wstringstream xml;
  {
    // The XML archive writes its closing tags in its destructor, so the block must end before the
    // text is examined.
    boost::archive::xml_woarchive out(xml);
    out << boost::serialization::make_nvp("TimeManager", static_cast<const TimeManager&>(clock()));
  }
  EXPECT_NE(xml.str().find(L"<TimeManager>\n\t<CurrentEpoch>35</CurrentEpoch>\n</TimeManager>"), std::wstring::npos)
      << xml.str();

  // Without the reset the clock would still stand at 35 and the load would prove nothing.
  clock().Reset();
  {
    common::binary_iarchive in(binary);
    in >> boost::serialization::make_nvp("TimeManager", clock());
  }
  EXPECT_EQ(clock().GetTick(), 35);
  EXPECT_EQ(clock().Clock().GameSeconds(), 35 * 0.1f);

  clock().Reset();
  {
    common::xml_wiarchive in(xml);
    in >> boost::serialization::make_nvp("TimeManager", clock());
  }
  EXPECT_EQ(clock().GetTick(), 35);
}

TEST(TimeFields, TicksSurviveTheTripThroughSeconds) {
  std::stringstream binary;
  std::wstringstream xml;
  // 7 ticks become 0.699999988 s, which plain truncation could turn into 6. At 1 << 23 ticks,
  // about 838861 s, neighbouring floats lie 0.0625 s apart, still less than one tick.
  const int samples[] = {0, 1, 7, 10, 35, 599, 123456, 1 << 23, -3};
  {
    boost::archive::binary_oarchive out(binary);
    boost::archive::xml_woarchive xmlOut(xml);
    for (int ticks : samples) {
      TimeManager::SerializeTimeBinary(out, "Delay", ticks);
      TimeManager::SerializeTimeBinary(out, ticks);
      TimeManager::SerializeTimeXml(xmlOut, "Delay", ticks);
    }
  }
  EXPECT_NE(xml.str().find(L"<Delay>6.999999881e-01</Delay>"), std::wstring::npos) << xml.str();
  common::binary_iarchive in(binary);
  common::xml_wiarchive xmlIn(xml);
  for (int ticks : samples) {
    // -1 is not among the samples, so a load that leaves its target untouched is noticed.
    int named = -1;
    int unnamed = -1;
    int fromXml = -1;
    TimeManager::LoadTimeBinary(in, named);
    TimeManager::LoadTimeBinary(in, unnamed);
    TimeManager::LoadTimeXml(xmlIn, "Delay", fromXml);
    EXPECT_EQ(named, ticks);
    EXPECT_EQ(unnamed, ticks);
    EXPECT_EQ(fromXml, ticks);
  }
}

TEST(TimeFields, SecondsWithoutATickCountAreRefused) {
  EXPECT_EQ(TimeManager::SecondsToTicks(0.7f, "Delay"), 7);
  // -3.5 ticks become -3, so the value is not rounded down to -4.
  EXPECT_EQ(TimeManager::SecondsToTicks(-0.35f, "Delay"), -3);
  for (float seconds : {1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::infinity()}) {
    try {
      TimeManager::SecondsToTicks(seconds, "ReloadTime");
      ADD_FAILURE() << seconds;
    } catch (const common::failure& error) {
      EXPECT_NE(error.message().find(L"Time field ReloadTime holds"), std::wstring::npos);
    }
  }
}

}  // namespace
