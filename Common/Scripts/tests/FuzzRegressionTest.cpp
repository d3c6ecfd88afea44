// Inputs the fuzz targets found faults with, replayed: each must load or fail cleanly, and free
// everything it built (the sanitizer build checks for leaks).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/ScriptPatternInput.h"
#include "fuzz/ScriptRunInput.h"
#include "fuzz/ScriptValueInput.h"

namespace {

// The bytes of every input in a folder of the test data's "fuzz" folder.
std::vector<std::string> Inputs(const char* folder) {
  std::vector<std::string> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TEST_DATA_DIR) / "fuzz" / folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    inputs.push_back(bytes.str());
  }
  return inputs;
}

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

// Our pattern functions give the script engine's results on each input.
TEST(FuzzRegression, ScriptPatterns) {
  const std::vector<std::string> inputs = Inputs("script_patterns");
  EXPECT_FALSE(inputs.empty());
  for (const std::string& input : inputs) EXPECT_TRUE(fuzz::CheckPatterns(input)) << input;
}

// Each script ends within its budget.
TEST(FuzzRegression, Scripts) {
  const std::vector<std::string> inputs = Inputs("scripts");
  EXPECT_FALSE(inputs.empty());
  for (const std::string& input : inputs) fuzz::RunScript(input);
}

}  // namespace
