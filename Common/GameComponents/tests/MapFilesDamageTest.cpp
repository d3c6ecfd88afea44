// The map-files fuzz target's input replayed with damage made here: every file of the sound folder
// cut short and with bytes flipped. Each must load and be used, or fail with one of the loaders'
// named errors (anything else escapes and fails the test); nothing crashes or leaks.
#include <gtest/gtest.h>

#include <set>

#include "fuzz/MapFilesInput.h"

namespace {

TEST(MapFilesDamage, CutAndFlippedFilesLoadOrFailCleanly) {
  fuzz::MapFolderInput input;
  for (int file = 0; file < fuzz::MapFolderInput::FileCount; ++file) {
    const std::string seed = input.Seed(file);
    const std::size_t size = seed.size();
    std::set<std::size_t> cuts = {1, 2, 9, 40, size / 3, size / 2, size - 1};
    for (const std::size_t cut : cuts) {
      if (cut > size) continue;
      SCOPED_TRACE(std::to_string(file) + " cut at " + std::to_string(cut));
      input.Read(seed.substr(0, cut));
    }
    for (std::size_t at = 1; at < size; at += std::max<std::size_t>(1, size / 23)) {
      SCOPED_TRACE(std::to_string(file) + " flipped at " + std::to_string(at));
      std::string flipped = seed;
      flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
      input.Read(flipped);
    }
  }
  // The folder loads with every sound file, and not with a cut map record.
  for (int file = 0; file < fuzz::MapFolderInput::FileCount; ++file) EXPECT_TRUE(input.Read(input.Seed(file))) << file;
  EXPECT_FALSE(input.Read(input.Seed(1).substr(0, 30)));
}

}  // namespace
