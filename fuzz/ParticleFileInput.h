#pragma once
// One input of the particle template target: a template file ("ParticleSystem", binary) as it comes
// from "Particles/". A template that loads must give copies and a lifetime, whatever numbers it holds.
#include <sstream>
#include <string>

#include "Particles/ParticleFile.h"
#include "RecordReaders.h"

namespace fuzz {

inline void ReadParticleFile(const std::string& bytes) {
  partsys::ParticleSystem system;
  std::stringbuf buffer(bytes);
  if (!Documented([&] { partsys::ReadParticleSystem(system, buffer, L"fuzz.psy"); })) return;
  const partsys::ParticleSystem copy(system);
  (void)copy.GetLongestLifetime();
}

}  // namespace fuzz
