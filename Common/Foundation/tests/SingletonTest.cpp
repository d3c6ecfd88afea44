#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "Foundation/common/Localization.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/Progress.h"
#include "Foundation/managers/TimeManager.h"

namespace {

// Process-wide managers die at exit; a use after that must fail loudly rather than touch freed memory.
// The check runs in a fresh child process: the handler registered before the manager's first use runs
// after its destruction.
template <class T>
void ExitAfterUseOfDeadInstance() {
  std::atexit([] {
    try {
      T::Instance();
    } catch (const std::logic_error& error) {
      std::_Exit(std::string(error.what()) == "Dead Reference Detected" ? 3 : 4);
    }
    std::_Exit(5);
  });
  T::Instance();
  std::exit(0);
}

TEST(SingletonDeathTest, UseAfterDestructionThrows) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitAfterUseOfDeadInstance<managers::TimeManager>(), ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(ExitAfterUseOfDeadInstance<common::Localization>(), ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(ExitAfterUseOfDeadInstance<common::ProgressHolder>(), ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(ExitAfterUseOfDeadInstance<debug::LogFile>(), ::testing::ExitedWithCode(3), "");
}

}  // namespace
