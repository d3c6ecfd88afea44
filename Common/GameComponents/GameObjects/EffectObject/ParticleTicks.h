#pragma once
// How many ticks a particle system of a lifetime lasts, for the objects that end with their particles.
#include <cstdint>

namespace objects {

// Whole ticks, rounded up; -1 for a lifetime that never ends: negative, not a number, or longer than
// the int range of ticks (years of play).
std::int32_t ParticleTicksOf(float seconds);

}  // namespace objects
