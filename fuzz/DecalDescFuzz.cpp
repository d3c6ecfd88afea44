// Decal descriptor files (see DecalDescInput.h).
#include <cstdint>

#include "DecalDescInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ReadDecalDesc(fuzz::Bytes(data, size));
  return 0;
}
