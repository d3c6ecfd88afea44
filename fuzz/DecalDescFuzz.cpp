// Decal descriptor files and decals as exchanged in XML (see DecalDescInput.h).
#include <cstdint>

#include "DecalDescInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ReadDecalDesc(fuzz::Bytes(data, size));
  fuzz::ReadDecalExchange(fuzz::Bytes(data, size));
  return 0;
}
