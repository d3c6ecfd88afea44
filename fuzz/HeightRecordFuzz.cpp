// Height records of relief patches, on the default map parameters (see HeightRecordInput.h).
#include <cstdint>

#include "HeightRecordInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::HeightFiles files;
  files.Read(fuzz::Bytes(data, size));
  return 0;
}
