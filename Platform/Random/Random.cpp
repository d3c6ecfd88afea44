/*
 * Holds the one seed that Rand() steps and SeedRandom() replaces outright.
 */
#include "Platform/Random/Random.h"

namespace platform {

namespace {
std::uint32_t randomSeed = 1;
}

int Rand() { return RandomStep(randomSeed); }

void SeedRandom(std::uint32_t seed) { randomSeed = seed; }

}  // namespace platform
