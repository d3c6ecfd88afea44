#pragma once
// Random numbers. Every random decision of the simulation comes from the deterministic generators
// below, whose rule is fixed to the bit so that every peer and every replay draws the same values.
// Visual effects draw from the platform's C-runtime-style generator instead, so that drawing never
// disturbs the simulation's sequences.
#include <cstdint>

namespace math {

// The largest value a generator returns, as a float: the simulation scales its draws by it.
constexpr float RandomMax = 32767.0f;

// A deterministic generator of values from 0 to 32767, counting the values it has returned.
class RandomGenerator {
 public:
  explicit RandomGenerator(std::uint32_t seed = 1) : seed_(seed) {}

  // The next value, 0 to 32767.
  int Next();

  std::uint32_t GetSeed() const { return seed_; }
  // Restarts the sequence from a seed; the call count is kept.
  void SetSeed(std::uint32_t seed) { seed_ = seed; }
  std::uint32_t GetCalls() const { return calls_; }
  void SetCalls(std::uint32_t calls) { calls_ = calls; }

 private:
  std::uint32_t seed_;
  std::uint32_t calls_ = 0;
};

// The next value of the process-wide deterministic generator, modulo n (n above 0): 0 to n - 1. Its
// seed is 1 when the program starts and nothing in the game resets it: a second mission, or a loaded
// game, continues the sequence.
int Random(int n);
// Puts the process-wide generator back to its state at start-up. For tests only, so that they do not
// depend on each other's draws.
void ResetRandom();

// Effects only: from 0 to 1 inclusive.
float RandomUnit();
// Effects only: from -x to x.
float RandomSymmetric(float x);
// Effects only: a standard normal value by the polar method. Values come in pairs: every second call
// returns the value kept by the call before and draws nothing.
float RandomGaussian();
// Drops the value RandomGaussian keeps for its next call. For tests only.
void ResetRandomGaussian();

}  // namespace math
