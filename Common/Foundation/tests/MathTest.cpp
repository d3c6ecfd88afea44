/*
 * Checks the scalar, vector and colour arithmetic against values worked out by hand. Much of it
 * concerns the shared tolerance Epsilon, about 1.19e-5: a difference of exactly Epsilon still
 * counts as none, and JustAboveEpsilon, the next float, is the first that does not. Several tests
 * run a table of cases through one loop, so a new case is a new row. Some in-place methods are
 * held against the free functions that do the same.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "MathExpect.h"
#include "Foundation/math/Color.h"
#include "Foundation/math/Matrix.h"
#include "Foundation/math/Scalar.h"
#include "Foundation/math/Vector.h"

namespace {

using mathtest::ExpectVec3Near;

using math::Epsilon;
using math::vec2;
using math::vec3;

// The smallest float above the tolerance.
const float JustAboveEpsilon = std::nextafter(Epsilon, 1.0f);

TEST(MathConstants, SinglePrecisionValues) {
  EXPECT_EQ(Epsilon, 100.0f * FLT_EPSILON);
  EXPECT_FLOAT_EQ(Epsilon, 1.1920929e-5f);
  EXPECT_EQ(math::TwoPi, 2.0f * math::Pi);
  EXPECT_EQ(math::HalfPi, math::Pi / 2.0f);
  EXPECT_EQ(math::Pi, static_cast<float>(M_PI));
  EXPECT_EQ(math::DegreesPerRadian, 57.2957764f);  // one unit in the last place below 180 / pi
  EXPECT_EQ(math::RadiansPerDegree, static_cast<float>(M_PI / 180.0));
  EXPECT_EQ(math::Sqrt2, static_cast<float>(std::sqrt(2.0)));
  EXPECT_EQ(math::Sqrt3, static_cast<float>(std::sqrt(3.0)));
  EXPECT_EQ(math::MaxFloat, FLT_MAX);
  EXPECT_EQ(math::AxisNegZ, vec3(0, 0, -1));
}

TEST(MathScalar, ToleranceIsInclusive) {
  struct Case {
    float a, b;
    bool equals, notLess;
  };
  // NotLess(a, b) allows a to fall short of b by up to Epsilon: 0 against Epsilon passes, 0
  // against the next float fails. Against the negative of that float a is the larger, so it passes
  // though the two are not equal.
  const Case cases[] = {
      {0.0f, Epsilon, true, true},
      {0.0f, -Epsilon, true, true},
      {0.0f, JustAboveEpsilon, false, false},
      {0.0f, -JustAboveEpsilon, false, true},
      {2.0f, 1.0f, false, true},
      {1.0f, 1.0f, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(math::Equals(c.a, c.b), c.equals) << c.a << " vs " << c.b;
    EXPECT_EQ(math::IsZero(c.a - c.b), c.equals) << c.a << " vs " << c.b;
    EXPECT_EQ(math::NotLess(c.a, c.b), c.notLess) << c.a << " vs " << c.b;
  }
  // The tolerance passed in replaces Epsilon and is inclusive too: the difference here is exactly
  // 0.5.
  EXPECT_TRUE(math::Equals(1.0f, 1.5f, 0.5f));
  EXPECT_FALSE(math::IsZero(0.25f, 0.2f));
}

TEST(MathScalar, LerpAngleTakesTheShorterWay) {
  struct Case {
    float a, b, t, expected;
  };
  // From 3 to -3 the direct way is 6 long, the way past pi only 2 pi - 6, about 0.283. A quarter
  // of that gives 3.071, and the reverse case mirrors it.
  const Case cases[] = {
      {0.0f, 1.0f, 0.5f, 0.5f},
      {0.5f, -0.5f, 0.5f, 0.0f},
      {3.0f, -3.0f, 0.25f, 3.0f + (math::TwoPi - 6.0f) * 0.25f},
      {-3.0f, 3.0f, 0.25f, -3.0f - (math::TwoPi - 6.0f) * 0.25f},
      {1.0f, 2.0f, 0.0f, 1.0f},          // t = 0 gives a
      {1.0f, 2.0f, Epsilon, 1.0f},       // t within epsilon of 0 gives a
      {1.0f, 2.0f, 1.0f, 2.0f},          // t = 1 gives b
      {1.0f, 2.0f, 1.0f - 1e-6f, 2.0f},  // t within epsilon of 1 gives b
      {1.0f, 1.0f + 1e-6f, 0.5f, 1.0f},  // equal angles give a
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(math::LerpAngle(c.a, c.b, c.t), c.expected, 1e-5f) << c.a << " -> " << c.b << " at " << c.t;
  }
  // Half way from 3 to -3 is pi (either sign), never 0.
  EXPECT_NEAR(std::fabs(math::LerpAngle(3.0f, -3.0f, 0.5f)), math::Pi, 1e-5f);
  EXPECT_NEAR(std::fabs(math::LerpAngle(-3.0f, 3.0f, 0.5f)), math::Pi, 1e-5f);
}

TEST(MathVector, NormalizeZeroesVectorsWithinEpsilon) {
  struct Case {
    vec3 input;
    vec3 expected;
  };
  // The limit is inclusive: a length of exactly Epsilon still gives the zero vector, the next
  // float a full unit vector.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{1e-6f, 0, 0}, {0, 0, 0}},
      {{Epsilon, 0, 0}, {0, 0, 0}},
      {{JustAboveEpsilon, 0, 0}, {1, 0, 0}},
      {{3, 0, 4}, {0.6f, 0, 0.8f}},
      {{0, -2, 0}, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    ExpectVec3Near(math::Normalize(c.input), c.expected);
    vec3 inPlace = c.input;
    inPlace.Normalize();
    EXPECT_EQ(inPlace, math::Normalize(c.input));
    // Leaving out y matters only for (0, -2, 0): its flat vector has no length and stays zero, as
    // x and z of the expected vector are.
    const vec2 flat = math::Normalize2(vec2(c.input.x, c.input.z));
    EXPECT_NEAR(flat.x, c.expected.x, 1e-6f);
    EXPECT_NEAR(flat.y, c.expected.z, 1e-6f);
  }
}

TEST(MathVector, LengthsAndDistances) {
  EXPECT_EQ(vec3(3, 4, 12).Length(), 13.0f);
  EXPECT_EQ(vec3(3, 4, 12).LengthSquared(), 169.0f);
  EXPECT_EQ(math::Length(vec3(0, 3, 4)), 5.0f);
  EXPECT_EQ(vec2(3, 4).Length(), 5.0f);
  EXPECT_EQ(math::Distance(vec3(1, 2, 3), vec3(4, 6, 3)), 5.0f);
  EXPECT_EQ(math::DistanceSq(vec3(1, 2, 3), vec3(4, 6, 3)), 25.0f);
  EXPECT_EQ(math::Distance(vec2(1, 2), vec2(4, 6)), 5.0f);
  EXPECT_EQ(math::DistanceSq(vec2(1, 2), vec2(4, 6)), 25.0f);
  // The squares are summed in double precision: they would overflow a float.
  EXPECT_FLOAT_EQ(vec3(3e20f, 4e20f, 0).Length(), 5e20f);
  EXPECT_FLOAT_EQ(math::Distance(vec3(-3e20f, 0, 0), vec3(0, 4e20f, 0)), 5e20f);
}

TEST(MathVector, ProductsAndInterpolation) {
  EXPECT_EQ(math::Cross(math::AxisX, math::AxisY), math::AxisZ);
  EXPECT_EQ(math::Cross(vec3(1, 2, 3), vec3(4, 5, 6)), vec3(-3, 6, -3));
  EXPECT_EQ(math::Dot(vec3(1, 2, 3), vec3(4, 5, 6)), 32.0f);
  EXPECT_EQ(math::Lerp(vec3(0, 10, -2), vec3(4, 20, 2), 0.25f), vec3(1, 12.5f, -1));
  EXPECT_EQ(math::Lerp(vec2(0, 10), vec2(4, 20), 0.5f), vec2(2, 15));
  // Floats from 1 to 2 are FLT_EPSILON apart, so 1 + Epsilon and 2 - Epsilon are exact and differ
  // from 1 and 2 by just the tolerance.
  EXPECT_TRUE(vec3(1, 2, 3).Equals(vec3(1 + Epsilon, 2 - Epsilon, 3)));
  EXPECT_FALSE(vec3(0, 0, 0).Equals(vec3(0, 0, JustAboveEpsilon)));
  vec3 v(1, 2, 3);
  v.SetZero();
  EXPECT_EQ(v, vec3());
}

TEST(MathVector, TransformUsesTheFourthRowAsTranslation) {
  const math::mat4x4 m(1, 0, 0, 0,  //
                       0, 1, 0, 0,  //
                       0, 0, 1, 0,  //
                       10, 20, 30, 1);
  EXPECT_EQ(math::Transform(vec3(1, 2, 3), m), vec3(11, 22, 33));
  EXPECT_EQ(math::TransformNormal(vec3(1, 2, 3), m), vec3(1, 2, 3));
  vec3 inPlace(1, 2, 3);
  inPlace.Transform(m);
  EXPECT_EQ(inPlace, vec3(11, 22, 33));

  // Row vector times matrix: x' = x m00 + y m10 + z m20 + m30, without the division by w.
  const math::mat4x4 general(1, 2, 3, 4,     //
                             5, 6, 7, 8,     //
                             9, 10, 11, 12,  //
                             13, 14, 15, 16);
  // First component: 1 + 5 + 9 + 13 = 28. A normal leaves out the fourth row and gives 15; w = 2
  // counts that row twice and gives 41.
  EXPECT_EQ(math::Transform(vec3(1, 1, 1), general), vec3(28, 32, 36));
  EXPECT_EQ(math::TransformNormal(vec3(1, 1, 1), general), vec3(15, 18, 21));
  EXPECT_EQ(math::Transform(math::vec4(1, 1, 1, 2), general), math::vec4(41, 46, 51, 56));
}

TEST(MathVector, AngleBetween) {
  struct Case {
    vec3 a, b;
    float angle;
    vec3 axis;
  };
  // For a y of 0.001 the cosine is about 1 - 5e-7, within Epsilon of 1; for 0.01 it is about 1 -
  // 5e-5, and the angle counts. Where the vectors are parallel or opposite and fix no single axis,
  // x is reported, or y if they lie opposite along x.
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}, math::HalfPi, {0, 0, 1}},
      {{0, 1, 0}, {1, 0, 0}, math::HalfPi, {0, 0, -1}},
      {{1, 0, 0}, {1, 1, 0}, math::Pi / 4, {0, 0, 1}},
      {{2, 3, 4}, {2, 3, 4}, 0.0f, {1, 0, 0}},              // equal
      {{1, 0, 0}, {1, 0.001f, 0}, 0.0f, {1, 0, 0}},         // within epsilon of parallel
      {{1, 0, 0}, {1, 0.01f, 0}, 0.0099997f, {0, 0, 1}},    // just beyond it
      {{0, 1, 0}, {0, -3, 0}, math::Pi, {1, 0, 0}},         // opposite
      {{0, 0, 0}, {0, 1, 0}, 0.0f, {1, 0, 0}},              // no length: parallel to everything
      {{1, 0, 0}, {-1, 0, 0}, math::Pi, {0, 1, 0}},         // opposite along x: x cannot turn a into b
  };
  for (const Case& c : cases) {
    // Starts with a value no case expects, so a call that leaves the axis unset fails, even for
    // parallel vectors.
    vec3 axis(9, 9, 9);
    EXPECT_NEAR(math::AngleBetween(axis, c.a, c.b), c.angle, 1e-5f);
    ExpectVec3Near(axis, c.axis);
  }
}

TEST(MathVector, AngleBetween2DIsSigned) {
  struct Case {
    vec2 a, b;
    float angle;
  };
  // The sign is positive for a clockwise turn with y pointing up, so (1, 0) to (1, -1) is +pi/4.
  // Opposite vectors give +pi, and a vector without length gives 0.
  const Case cases[] = {
      {{1, 0}, {0, 1}, -math::HalfPi},
      {{0, 1}, {1, 0}, math::HalfPi},
      {{1, 0}, {1, 0}, 0.0f},
      {{1, 0}, {-2, 0}, math::Pi},
      {{1, 0}, {1, -1}, math::Pi / 4},
      {{0, 0}, {1, 0}, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(math::AngleBetween2D(c.a, c.b), c.angle, 1e-6f)
        << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
  }
}

TEST(MathColor, ToArgbTruncatesEachChannel) {
  struct Case {
    math::color4 color;
    std::uint32_t argb;
  };
  // The values follow from multiplying by 255, cutting to an integer and keeping the low byte. 0.5
  // gives 127.5, so 7F; 2 gives 510 or 1FE, so FE; -1 gives -255, whose low byte is 01.
  const Case cases[] = {
      {{1, 0, 0, 1}, 0xFFFF0000u},
      {{0, 1, 0, 0}, 0x0000FF00u},
      {{0.5f, 0.25f, 1, 0}, 0x007F3FFFu},
      {{0.999f, 0.0039f, 0.0040f, 1}, 0xFFFE0001u},
      // Out-of-range channels are not clamped, but never spill into another channel.
      {{2, 0, 0, 1}, 0xFFFE0000u},
      {{-1, 0, 0, 0.5f}, 0x7F010000u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.color.ToARGB(), c.argb) << std::hex << c.argb;
  }
}

TEST(MathColor, ExactAndNearEquality) {
  const math::color4 c(0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_EQ(c, math::color4(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_NE(c, math::color4(0.1f, 0.2f, 0.3f, 0.41f));
  // The tolerance holds for each channel alone: 1e-5 is below Epsilon, 2e-5 above it.
  EXPECT_TRUE(c.IsNear(math::color4(0.1f, 0.2f, 0.3f, 0.4f + 1e-5f)));
  EXPECT_FALSE(c.IsNear(math::color4(0.1f, 0.2f + 2e-5f, 0.3f, 0.4f)));
  EXPECT_TRUE(math::color4(0, 0, 0, 0).IsNear(math::color4(Epsilon, -Epsilon, 0, 0)));
  EXPECT_FALSE(math::color4(0, 0, 0, 0).IsNear(math::color4(0, 0, JustAboveEpsilon, 0)));
}

}  // namespace
