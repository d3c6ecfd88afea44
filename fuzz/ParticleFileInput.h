#pragma once
// One input of the particle template target: a template file ("ParticleSystem", binary) as it comes
// from "Particles/". A template that loads must give copies and a lifetime, and its copies must run
// (a few frames, one after a pause), whatever numbers it holds.
#include <algorithm>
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
  // The first emitters only: enough to run every path without a template of thousands of full ones.
  const std::size_t running = std::min<std::size_t>(copy.GetEmitters().size(), 4);
  for (const float now : {0.0f, 0.05f, 0.1f, 3.0f, 3.02f}) {
    for (std::size_t i = 0; i < running; ++i) copy.GetEmitters()[i]->Update(now);
  }
}

}  // namespace fuzz
