// Writes the seeds of the map-files target: every file of its sound map folder, behind the byte that
// picks it. Usage: fuzz_map_seeds CORPUS-FOLDER.
#include <filesystem>
#include <fstream>
#include <string>

#include "MapFilesInput.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  const fuzz::MapFolderInput input;
  for (int i = 0; i < fuzz::MapFolderInput::FileCount; ++i) {
    std::ofstream(out / ("map-file" + std::to_string(i)), std::ios::binary) << input.Seed(i);
  }
  return 0;
}
