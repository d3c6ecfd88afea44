/*
 * Pins the generator to known sequences, to its 15-bit output range and to its 32-bit wrap-around.
 * SeedRandom and Rand share state between calls, so the tests that use Rand seed it first;
 * RandomStep advances the seed its caller passes instead.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Platform/Random/Random.h"

namespace {

TEST(PlatformRandom, FollowsTheClassicSequence) {
  // The first values of the C runtime's generator after srand(1) and srand(0).
  struct Case {
    std::uint32_t seed;
    std::vector<int> values;
  };
  const Case cases[] = {
      {1, {41, 18467, 6334, 26500, 19169}},
      {0, {38, 7719, 21238, 2437, 8855}},
  };
  for (const Case& c : cases) {
    platform::SeedRandom(c.seed);
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_EQ(platform::Rand(), c.values[i]) << "seed " << c.seed << ", value " << i;
    }
  }
}

TEST(PlatformRandom, StaysWithinFifteenBitsAcrossTheWrap) {
  std::uint32_t seed = 0xffffffffu;
  for (int i = 0; i < 100000; ++i) {
    const int value = platform::RandomStep(seed);
    ASSERT_GE(value, 0);
    ASSERT_LE(value, platform::RandMax);
  }
  // Wrap-around is part of the rule: 0xffffffff * 214013 + 2531011 mod 2^32.
  seed = 0xffffffffu;
  // 0xffffffff is -1 modulo 2^32, so the product is -214013 and the new state is 2531011 - 214013
  // = 2316998.
  platform::RandomStep(seed);
  EXPECT_EQ(seed, 2531011u - 214013u);
}

TEST(PlatformRandom, ReseedingRepeatsTheSequence) {
  platform::SeedRandom(12345);
  const int first = platform::Rand();
  const int second = platform::Rand();
  platform::SeedRandom(12345);
  EXPECT_EQ(platform::Rand(), first);
  EXPECT_EQ(platform::Rand(), second);
}

}  // namespace
