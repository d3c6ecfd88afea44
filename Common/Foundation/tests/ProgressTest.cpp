/*
 * Checks how ProgressHolder passes range, text, position and finish calls on to whichever display
 * is installed, and what it does when there is none. RecordingProgress stands in for a display and
 * writes each call into one string, so a single comparison covers both the arguments and the
 * order. The holder is one process-wide object, so the fixture resets it around each test.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Foundation/common/Progress.h"

namespace {

using common::ProgressHolder;

class RecordingProgress : public common::BasicProgress {
 public:
  void SetRange(double minimum, double maximum) override { calls += L"range " + Number(minimum) + L"-" + Number(maximum) + L";"; }
  void SetText(const std::wstring& text) override { calls += L"text " + text + L";"; }
  bool SetPos(double position) override {
    calls += L"pos " + Number(position) + L";";
    // False is the answer from stopAt onwards; with stopAt = 2, position 1 gives true and position
    // 2 gives false.
    return position < stopAt;
  }
  void Finish(int result) override { calls += L"finish " + std::to_wstring(result) + L";"; }

  static std::wstring Number(double value) { return std::to_wstring(static_cast<int>(value)); }

  std::wstring calls;
  double stopAt = 1e9;
};

class Progress : public ::testing::Test {
 protected:
  void SetUp() override { ProgressHolder::Instance().Reset(); }
  void TearDown() override { ProgressHolder::Instance().Reset(); }
};

TEST_F(Progress, WithoutADisplayEverythingIsHarmless) {
  ProgressHolder& holder = ProgressHolder::Instance();
  EXPECT_EQ(holder.GetProgress(), nullptr);
  holder.SetRange(0, 10);
  holder.SetText(L"Loading objects");
  EXPECT_TRUE(holder.SetPos(1));
  holder.Finish(0);
}

TEST_F(Progress, ForwardsToTheInstalledDisplay) {
  RecordingProgress display;
  display.stopAt = 2;
  ProgressHolder& holder = ProgressHolder::Instance();
  {
    // The inner scope ends the installation before the last check, which expects the holder to be
    // empty again.
    common::ScopedProgress installed(display);
    holder.SetRange(0, 2);
    holder.SetText(L"Saving objects");
    EXPECT_TRUE(holder.SetPos(1));
    EXPECT_FALSE(holder.SetPos(2));  // the display's answer comes back
    holder.Finish(0);
  }
  EXPECT_EQ(display.calls, L"range 0-2;text Saving objects;pos 1;pos 2;finish 0;");
  EXPECT_EQ(holder.GetProgress(), nullptr);
}

TEST_F(Progress, ScopedDisplayIsRemovedWhenTheOperationThrows) {
  RecordingProgress outer;
  RecordingProgress inner;
  ProgressHolder& holder = ProgressHolder::Instance();
  common::ScopedProgress installed(outer);
  try {
    // Unwinding destroys nested before the handler runs, so the holder must be back at outer, the
    // display installed before it, and not at null.
    common::ScopedProgress nested(inner);
    throw std::runtime_error("load failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(holder.GetProgress(), &outer);
}

}  // namespace
