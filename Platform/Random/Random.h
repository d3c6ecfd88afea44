#pragma once
// Stand-in for the C runtime's rand()/srand(). glibc's rand() spans 31 bits, while the game relies on
// values from 0 to 32767 and on the classic linear congruential rule, so we keep our own generator.
#include <cstdint>

namespace platform {

// The largest value Rand() returns.
constexpr int RandMax = 0x7fff;

// One step of the classic rule: seed = seed * 214013 + 2531011 (wrapping at 32 bits), value = bits 16
// to 30 of the new seed. The game's deterministic generators follow the same rule.
constexpr int RandomStep(std::uint32_t& seed) {
  seed = seed * 214013u + 2531011u;
  return static_cast<int>((seed >> 16) & 0x7fffu);
}

// The process-wide generator behind the visual effects. It starts with seed 1, as the C runtime does.
// Like the rest of the program's non-simulation state it belongs to the main thread.
int Rand();
void SeedRandom(std::uint32_t seed);

}  // namespace platform
