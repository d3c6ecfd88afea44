#pragma once
// For the tests that replay what the fuzz targets found: hands the bytes of every file of a folder
// (in name order, so that failures read the same on every run) to a reader.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fuzz {

// Returns the number of files read.
template <class Read>
int ReplayFolder(const std::filesystem::path& folder, Read read) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    read(path, bytes.str());
  }
  return static_cast<int>(files.size());
}

}  // namespace fuzz
