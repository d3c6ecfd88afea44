// Descriptor files: any bytes give a descriptor that writes back, or an error; nothing leaks, crashes
// or allocates far beyond the file's size (see DescFileInput.h).
#include <cstdint>
#include <string>

#include "DescFileInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ReadDescFile(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
