// Particle-system template files (see ParticleFileInput.h).
#include <cstdint>

#include "ParticleFileInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ReadParticleFile(fuzz::Bytes(data, size));
  return 0;
}
