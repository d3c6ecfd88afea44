// Inputs the fuzz targets found faults with, replayed: each must load or fail cleanly, and free
// everything it built (the sanitizer build checks for leaks).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/FuzzRecord.h"

namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

template <class File>
void Replay(const char* target) {
  const std::filesystem::path folder = std::filesystem::path(TEST_DATA_DIR) / "fuzz" / target;
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().string());
    const std::string bytes = ReadAll(entry.path());
    fuzz::ReadRecord<File>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

TEST(FuzzRegression, BinaryArchives) { Replay<common::BinaryIArchiveFile>("binary_archive"); }
TEST(FuzzRegression, XmlArchives) { Replay<common::XmlIArchiveFile>("xml_archive"); }

}  // namespace
