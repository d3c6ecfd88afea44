// Inputs the fuzz targets found faults with, replayed: each must load or fail cleanly, and free
// everything it built (the sanitizer build checks for leaks).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/ScriptValueInput.h"

namespace {

TEST(FuzzRegression, ScriptValues) {
  scripts::LuaState state(true);
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TEST_DATA_DIR) / "fuzz/script_values")) {
    SCOPED_TRACE(entry.path().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    fuzz::ReadScriptValues(bytes.str(), state);
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace
