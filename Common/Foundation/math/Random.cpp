/*
 * Supplies integer draws for the simulation and float draws for effects from separate sources.
 * Integer draws advance a seed through platform::RandomStep, held either in a generator object or
 * in the process-wide variable. The float functions scale platform::Rand, and the Gaussian one
 * also keeps state between calls.
 */
#include "Foundation/math/Random.h"

#include <cmath>

#include "Foundation/common/Exception.h"
#include "Platform/Random/Random.h"
#include "Foundation/math/Transcendental.h"

namespace math {

namespace {

// 1 / 32767 in single precision, which is exactly 32769 * 2^-30.
constexpr float InverseRandMax = 1.0f / 32767.0f;
static_assert(InverseRandMax == 32769.0f * 0x1p-30f, "the effect functions rely on this exact constant");

std::uint32_t globalSeed = 1;

struct GaussianState {
  bool waiting = false;
  float factor = 0.0f;
  float u = 0.0f;
} gaussian;

}  // namespace

int RandomGenerator::Next() {
  ++calls_;
  return platform::RandomStep(seed_);
}

int Random(int n) {
  // Checked before the step, so a refused range leaves the sequence where it was.
  if (n <= 0) throw common::failure(COMMON_HERE, L"Random range %d is not positive") % n;
  return platform::RandomStep(globalSeed) % n;
}

void ResetRandom() { globalSeed = 1; }

float RandomUnit() { return static_cast<float>(platform::Rand()) * InverseRandMax; }

float RandomSymmetric(float x) {
  // A draw of 0 gives -0.5 * x * 2 = -x, and 32767 gives x.
  return (static_cast<float>(platform::Rand()) * InverseRandMax - 0.5f) * x * 2.0f;
}

float RandomGaussian() {
  if (gaussian.waiting) {
    gaussian.waiting = false;
    return gaussian.factor * gaussian.u;
  }
  float v = 0.0f;
  float u = 0.0f;
  float s = 0.0f;
  // s = 0 cannot come from 15-bit values, but would make the logarithm infinite: reject it too.
  do {
    v = static_cast<float>(platform::Rand()) * InverseRandMax * 2.0f - 1.0f;
    u = static_cast<float>(platform::Rand()) * InverseRandMax * 2.0f - 1.0f;
    s = u * u + v * v;
  } while (!(s < 1.0f) || s == 0.0f);
  // With s between 0 and 1 the logarithm is negative, so the root is real; both values of the pair
  // share this factor.
  gaussian.factor = std::sqrt(-2.0f * math::Log(s) / s);
  gaussian.u = u;
  gaussian.waiting = true;
  return gaussian.factor * v;
}

void ResetRandomGaussian() { gaussian = GaussianState(); }

}  // namespace math
