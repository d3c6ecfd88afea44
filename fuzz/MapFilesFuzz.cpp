// Map folder files: any bytes in place of one file of a sound map folder give a loaded map that
// answers, streams and saves, or one of the loaders' named errors; nothing leaks or crashes (see
// MapFilesInput.h).
#include <cstdint>
#include <string>

#include "MapFilesInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MapFolderInput input;
  input.Read(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
