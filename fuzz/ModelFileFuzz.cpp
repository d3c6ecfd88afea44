// Model files: any bytes give a model that writes back and animates, or an error; nothing leaks,
// crashes or allocates far beyond the file's size (see ModelFileInput.h).
#include <cstdint>
#include <string>

#include "ModelFileInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ReadModelFile(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
