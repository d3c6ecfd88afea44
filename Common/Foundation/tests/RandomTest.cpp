/*
 * Pins the exact number sequences of the random generators, so that a change in arithmetic or in
 * the count of draws shows up. Three separate states are involved: each RandomGenerator's own
 * seed, the process-wide seed behind math::Random, and the C runtime's sequence that feeds the
 * unit, symmetric and Gaussian functions. The fixture resets the shared ones before and after each
 * test, because the expected values hold only from a known start.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "Foundation/common/Exception.h"
#include "Foundation/math/Random.h"
#include "Platform/Random/Random.h"

namespace {

class MathRandom : public ::testing::Test {
 protected:
  void SetUp() override {
    math::ResetRandom();
    math::ResetRandomGaussian();
    platform::SeedRandom(0);
  }
  void TearDown() override { SetUp(); }
};

TEST_F(MathRandom, GeneratorFollowsTheRuleAndCountsItsCalls) {
  struct Case {
    std::uint32_t seed;
    int first, second;
  };
  const Case cases[] = {
      {1, 41, 18467},
      {0, 38, 7719},
      {0xffffffffu, 35, 29739},    // the first step wraps around
      {0x80000000u, 38, 7719},      // 0x80000000 * 214013 wraps to 0x80000000 * 1
  };
  for (const Case& c : cases) {
    math::RandomGenerator generator(c.seed);
    EXPECT_EQ(generator.GetCalls(), 0u);
    EXPECT_EQ(generator.Next(), c.first) << c.seed;
    EXPECT_EQ(generator.Next(), c.second) << c.seed;
    EXPECT_EQ(generator.GetCalls(), 2u);
  }
  math::RandomGenerator byDefault;
  EXPECT_EQ(byDefault.GetSeed(), 1u);
  EXPECT_EQ(byDefault.Next(), 41);
  // The state after one step from seed 1 is 2745024, and 2745024 / 65536 is 41 in whole numbers,
  // the value just drawn.
  EXPECT_EQ(byDefault.GetSeed(), 2745024u);

  // Setting the seed restarts the sequence but not the call counter, which goes on to 2.
  byDefault.SetSeed(1);
  EXPECT_EQ(byDefault.Next(), 41);
  EXPECT_EQ(byDefault.GetCalls(), 2u);
}

TEST_F(MathRandom, GeneratorsOfOneSeedDrawTheSameSequence) {
  math::RandomGenerator a(12345);
  math::RandomGenerator b(12345);
  for (int i = 0; i < 1000; ++i) {
    const int value = a.Next();
    ASSERT_EQ(value, b.Next());
    ASSERT_GE(value, 0);
    ASSERT_LE(value, 32767);
  }
}

TEST_F(MathRandom, ProcessWideGeneratorReducesModuloN) {
  // The values of seed 1 are 41, 18467, 6334, 26500, 19169, 15724, 11478.
  EXPECT_EQ(math::Random(1), 0);  // n = 1 gives 0 but still advances the seed
  // The second draw, 18467, leaves 67 modulo 100; the third, 6334, leaves 134 modulo 200.
  EXPECT_EQ(math::Random(100), 67);
  EXPECT_EQ(math::Random(200), 134);
  EXPECT_EQ(math::Random(13), 26500 % 13);
  EXPECT_EQ(math::Random(0x7fff), 19169);
  // Draws end at 32767, so a range of 32768 returns them unreduced.
  EXPECT_EQ(math::Random(32768), 15724);
  EXPECT_EQ(math::Random(0x7fff), 11478);
}

TEST_F(MathRandom, ProcessWideGeneratorIsSeparateFromObjectGenerators) {
  math::RandomGenerator own;
  own.Next();
  own.Next();
  EXPECT_EQ(math::Random(32768), 41);
}

TEST_F(MathRandom, NonPositiveRangeIsAnError) {
  EXPECT_THROW(math::Random(0), common::failure);
  EXPECT_THROW(math::Random(-5), common::failure);
  // The failed draws took nothing from the sequence.
  EXPECT_EQ(math::Random(32768), 41);
}

TEST_F(MathRandom, EffectFunctionsScaleTheCRuntimeValues) {
  // 32767 * 32769 is 2^30 - 1, so the largest draw times k rounds to exactly 1.0f.
  const float k = 32769.0f * 0x1p-30f;
  platform::SeedRandom(1);
  EXPECT_EQ(math::RandomUnit(), 41.0f * k);
  EXPECT_EQ(math::RandomSymmetric(3.0f), (18467.0f * k - 0.5f) * 3.0f * 2.0f);

  // The extremes: 0 gives 0 and -x, 32767 gives 1 and x.
  std::uint32_t seed = 0;
  // The step gets a copy in probe, so seed keeps the state before the step, which is what
  // SeedRandom needs to make the next draw 32767.
  std::uint32_t probe = 0;
  while (platform::RandomStep(probe = seed) != 32767) ++seed;
  platform::SeedRandom(seed);
  EXPECT_EQ(math::RandomUnit(), 1.0f);
  platform::SeedRandom(seed);
  EXPECT_EQ(math::RandomSymmetric(2.0f), 2.0f);
  seed = 0;
  while (platform::RandomStep(probe = seed) != 0) ++seed;
  platform::SeedRandom(seed);
  EXPECT_EQ(math::RandomSymmetric(2.0f), -2.0f);
}

TEST_F(MathRandom, GaussianComesInPairs) {
  platform::SeedRandom(0);
  const float first = math::RandomGaussian();
  const int afterFirst = platform::Rand();

  platform::SeedRandom(0);
  // The second value of the first pair is still waiting here; without this reset the next call
  // would return it instead of drawing again.
  math::ResetRandomGaussian();
  EXPECT_EQ(math::RandomGaussian(), first);
  const float second = math::RandomGaussian();
  // The second value of the pair consumed nothing of the C runtime's sequence.
  EXPECT_EQ(platform::Rand(), afterFirst);
  EXPECT_NE(first, second);
  EXPECT_TRUE(std::isfinite(first) && std::isfinite(second));
}

TEST_F(MathRandom, GaussianIsStandardNormal) {
  platform::SeedRandom(7);
  const int count = 20000;
  double sum = 0, sumSq = 0;
  for (int i = 0; i < count; ++i) {
    const double value = math::RandomGaussian();
    sum += value;
    sumSq += value * value;
  }
  const double mean = sum / count;
  EXPECT_NEAR(mean, 0.0, 0.05);
  // This is the variance, the mean of the squares less the square of the mean.
  EXPECT_NEAR(sumSq / count - mean * mean, 1.0, 0.05);
}

}  // namespace
