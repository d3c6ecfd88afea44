/*
 * Checks that a placement matrix and the inverse, up normal and yaw derived from it agree, for the
 * simulation's transformation and for the one used in rendering. Some tests write Matrix directly
 * and call Update to derive the rest; others go through Set, SetAngle or SetTranslation, which
 * must leave the derived values current. The render variant is tested for the small changes it
 * ignores.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GameComponents/GameObjects/GameObject/Transformation.h"

namespace {

using objects::BuildTransform;
using objects::RenderTransformation;
using objects::Transformation;

void ExpectNear(const math::vec3& actual, const math::vec3& expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(Transformation, DefaultIsIdentityStandingUp) {
  const Transformation t;
  EXPECT_EQ(t.Matrix, math::mat4x4());
  EXPECT_EQ(t.Inverse, math::mat4x4());
  EXPECT_EQ(t.Normal, math::AxisY);
  EXPECT_EQ(t.Yaw, 0.0f);
}

TEST(Transformation, BuiltYawReadsBackWithItsSign) {
  // The values beyond a quarter turn show that the full quadrant is recovered: the sine of 3.0 is
  // about 0.14, the same as that of 0.14.
  for (float yaw : {-3.0f, -math::HalfPi, -0.5f, 0.0f, 0.25f, 1.0f, math::HalfPi, 3.0f}) {
    SCOPED_TRACE(yaw);
    Transformation t;
    BuildTransform(t.Matrix, yaw, math::AxisY, math::vec3(1.0f, 2.0f, 3.0f));
    t.Update();
    EXPECT_NEAR(t.Yaw, yaw, 1e-5f);
    ExpectNear(t.Normal, math::AxisY);
  }
}

TEST(Transformation, HalfTurnReadsAsMinusPi) {
  Transformation t;
  BuildTransform(t.Matrix, math::Pi, math::AxisY, math::vec3());
  t.Update();
  // Pi and minus Pi are one heading, so reading back has to settle on one sign; the comparison is
  // exact.
  EXPECT_EQ(t.Yaw, -math::Pi);
}

TEST(Transformation, PositiveYawTurnsTheHeadingTowardsMinusZ) {
  Transformation t;
  t.SetAngle(math::HalfPi);
  ExpectNear(math::TransformNormal(math::AxisX, t.Matrix), math::vec3(0.0f, 0.0f, -1.0f));
}

TEST(Transformation, CollapsedUpAxisGivesZeroNormal) {
  Transformation t;
  // With row 1 zeroed there is no length to divide by; the normal must come out as zero, not NaN.
  t.Matrix.m[1][0] = t.Matrix.m[1][1] = t.Matrix.m[1][2] = 0.0f;
  t.Update();
  EXPECT_EQ(t.Normal, math::vec3());
}

TEST(Transformation, SetAngleNormalisesAndKeepsThePosition) {
  struct Case {
    float given;
    float stored;
  };
  // Three quarter turns are stored as minus one quarter, one full turn less.
  for (const Case& c : {Case{3.0f * math::HalfPi, -math::HalfPi}, Case{-math::Pi, -math::Pi},
                        Case{-3.0f * math::HalfPi, math::HalfPi}}) {
    SCOPED_TRACE(c.given);
    Transformation t;
    t.SetTranslation(math::vec3(5.0f, 6.0f, 7.0f));
    t.SetAngle(c.given);
    EXPECT_NEAR(t.Yaw, c.stored, 1e-6f);
    EXPECT_EQ(t.Matrix.GetTranslation(), math::vec3(5.0f, 6.0f, 7.0f));
  }
}

// Angles from scripts and descriptors may be any float: far ones (where a step of one turn rounds
// away), infinities and NaN come back in range at once, the same every time.
TEST(Transformation, AnyAngleNormalisesInRangeAtOnce) {
  constexpr float Infinity = std::numeric_limits<float>::infinity();
  // NaN marks a case with no expected value; the isnan check below then skips the comparison.
  const float unknown = std::numeric_limits<float>::quiet_NaN();  // only in range
  struct Case {
    float given;
    float expected;
  };
  for (const Case& c : {Case{1.3e8f, unknown}, Case{-1.3e8f, unknown}, Case{1e30f, unknown}, Case{-3e38f, unknown},
                        Case{std::numeric_limits<float>::max(), unknown}, Case{Infinity, 0.0f},
                        Case{-Infinity, 0.0f}, Case{std::numeric_limits<float>::quiet_NaN(), 0.0f},
                        Case{20.0f * math::TwoPi + 1.0f, 1.0f}, Case{-7.0f * math::TwoPi, 0.0f}}) {
    SCOPED_TRACE(c.given);
    const float normal = objects::NormalizeAngle(c.given);
    EXPECT_GE(normal, -math::Pi);
    EXPECT_LE(normal, math::Pi);
    if (!std::isnan(c.expected)) {
      EXPECT_NEAR(normal, c.expected, 1e-4f);
    }
    EXPECT_EQ(objects::NormalizeAngle(normal), normal);
  }
}

TEST(Transformation, InverseFollowsEveryChange) {
  Transformation t;
  t.Set(math::Normalize(math::vec3(0.2f, 1.0f, -0.1f)), 0.7f, math::vec3(10.0f, -2.0f, 4.0f));
  EXPECT_TRUE((t.Matrix * t.Inverse).Equals(math::mat4x4(), 1e-5f));
  t.SetTranslation(math::vec3(-3.0f, 1.0f, 8.0f));
  EXPECT_TRUE((t.Matrix * t.Inverse).Equals(math::mat4x4(), 1e-5f));
}

TEST(Transformation, TiltedPlacementReadsBackNormalAndYaw) {
  const math::vec3 normal = math::Normalize(math::vec3(0.3f, 1.0f, 0.2f));
  Transformation t;
  t.Set(normal, -1.2f, math::vec3(1.0f, 0.0f, 1.0f));
  Transformation read;
  // Copying the matrix alone means normal and yaw can only come from Update.
  read.Matrix = t.Matrix;
  read.Update();
  ExpectNear(read.Normal, normal);
  EXPECT_NEAR(read.Yaw, -1.2f, 1e-5f);
}

TEST(RenderTransformation, SmallChangesAreDroppedOrOnlyMoved) {
  RenderTransformation r;
  r.Normal = math::AxisY;
  r.Yaw = 0.5f;
  r.Rebuild(math::vec3(1.0f, 1.0f, 1.0f));
  const math::mat4x4 before = r.Matrix;

  // A shift of 0.02 on each axis, about 0.035 long, is dropped entirely.
  r.Set(math::vec3(1.02f, 1.02f, 1.02f), math::AxisY, 0.5f);
  EXPECT_EQ(r.Matrix, before);

  // The dropped shift left the old position as reference, so this is 0.04 along x, enough to
  // replace the translation.
  r.Set(math::vec3(1.04f, 1.0f, 1.0f), math::AxisY, 0.5f);
  math::mat4x4 moved = before;
  moved.SetTranslation(math::vec3(1.04f, 1.0f, 1.0f));
  EXPECT_EQ(r.Matrix, moved);

  // A normal off by less than 0.0001 in its dot product counts as the same.
  const math::vec3 almost = math::Normalize(math::vec3(0.005f, 1.0f, 0.0f));
  // The dot product with the up axis is about 0.9999875, off by 0.0000125.
  r.Set(math::vec3(1.04f, 1.0f, 1.0f), almost, 0.5f);
  EXPECT_EQ(r.Matrix, moved);

  r.Set(math::vec3(1.04f, 1.0f, 1.0f), math::AxisY, 0.6f);
  EXPECT_FLOAT_EQ(r.Yaw, 0.6f);
  EXPECT_NE(r.Matrix, moved);
}

}  // namespace
