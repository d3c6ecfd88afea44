#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Foundation/common/Exception.h"
#include "Game/TickLimit.h"

namespace {

// Sets (or, with nullptr, removes) the variable for the life of the object.
class TickVariable {
 public:
  explicit TickVariable(const char* value) {
    if (value != nullptr) {
      ::setenv(TickLimit::Variable, value, 1);
    } else {
      ::unsetenv(TickLimit::Variable);
    }
  }
  ~TickVariable() { ::unsetenv(TickLimit::Variable); }
  TickVariable(const TickVariable&) = delete;
  TickVariable& operator=(const TickVariable&) = delete;
};

TEST(TickLimitTest, WholeNumbersOfTicksSetTheLimitAndNothingLeavesItOff) {
  const struct {
    const char* value;
    int limit;
  } cases[] = {{nullptr, 0}, {"", 0}, {"1", 1}, {"300", 300}, {"10000000", 10000000}};
  for (const auto& c : cases) {
    const TickVariable variable(c.value);
    TickLimit limit;
    limit.ReadEnvironment();
    EXPECT_EQ(limit.GetLimit(), c.limit) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(limit.IsActive(), c.limit > 0);
  }
}

TEST(TickLimitTest, AnythingButAWholeNumberInRangeIsRefusedNamingTheVariable) {
  for (const char* value : {"0", "-5", "ten", "12x", " 12", "1.5", "10000001", "99999999999999999999"}) {
    const TickVariable variable(value);
    TickLimit limit;
    try {
      limit.ReadEnvironment();
      ADD_FAILURE() << value << " was accepted";
    } catch (const common::failure& error) {
      EXPECT_NE(error.message().find(L"TACTICS_TICKS"), std::wstring::npos) << value;
    }
    EXPECT_FALSE(limit.IsActive()) << value;
  }
}

TEST(TickLimitTest, ACheckLogThatCannotBeWrittenIsRefusedNamingTheVariable) {
  const TickVariable variable("10");
  ::setenv(TickLimit::CheckLogVariable, "/nonexistent-folder/checks", 1);
  TickLimit limit;
  try {
    limit.ReadEnvironment();
    ADD_FAILURE() << "the log was accepted";
  } catch (const common::failure& error) {
    EXPECT_NE(error.message().find(L"TACTICS_CHECK_LOG"), std::wstring::npos);
  }
  ::unsetenv(TickLimit::CheckLogVariable);
}

TEST(TickLimitTest, FramesPerTickAreAWholeNumberUpToAHundredAndOneWithout) {
  const TickVariable variable("10");
  const struct {
    const char* value;
    int frames;
    bool refused;
  } cases[] = {{nullptr, 1, false}, {"", 1, false}, {"1", 1, false}, {"3", 3, false}, {"100", 100, false},
               {"0", 0, true},      {"101", 0, true}, {"2.5", 0, true}, {"two", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value != nullptr) {
      ::setenv(TickLimit::FramesVariable, c.value, 1);
    } else {
      ::unsetenv(TickLimit::FramesVariable);
    }
    TickLimit limit;
    if (c.refused) {
      try {
        limit.ReadEnvironment();
        ADD_FAILURE() << "accepted";
      } catch (const common::failure& error) {
        EXPECT_NE(error.message().find(L"TACTICS_FRAMES_PER_TICK"), std::wstring::npos);
      }
    } else {
      limit.ReadEnvironment();
      EXPECT_EQ(limit.GetFramesPerTick(), c.frames);
    }
  }
  ::unsetenv(TickLimit::FramesVariable);
}

TEST(TickLimitTest, ARunThatEndsEarlySaysHowFarItCame) {
  const TickVariable variable("40");
  TickLimit limit;
  limit.ReadEnvironment();
  // No mission: the frames run no ticks and the limit is never reached.
  limit.BeforeFrame();
  limit.AfterFrame();
  EXPECT_FALSE(limit.IsReached());
  EXPECT_EQ(limit.Summary(), "tactics: the run ended after 0 of 40 ticks");
  limit.Reset();
  EXPECT_FALSE(limit.IsActive());
}

}  // namespace
