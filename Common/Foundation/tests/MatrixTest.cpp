/*
 * Checks matrices and quaternions, above all the conventions they follow: row vectors, so the left
 * factor of a product acts first, translation in the fourth row, and left-handed axes. Expected
 * values are either worked out by hand or reached by a second route: the quaternion tests hold
 * their results against matrices from RotationAxis. Results that went through trigonometry are
 * compared with a tolerance, many others exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MathExpect.h"
#include "Foundation/math/Matrix.h"
#include "Foundation/math/Quaternion.h"

namespace {

using mathtest::ExpectVec3Near;

using math::mat4x4;
using math::quaternion;
using math::vec3;

mat4x4 RotationAbout(const vec3& axis, float angle) {
  mat4x4 m;
  m.RotationAxis(axis, angle);
  return m;
}

const mat4x4 General(2, 0.5f, -1, 0,  //
                     1, 3, 0.25f, 0,  //
                     -0.5f, 1, 4, 0,  //
                     7, -3, 2, 1);

TEST(MathMatrix, DefaultIsIdentityAndProductsAreRowMajor) {
  EXPECT_EQ(mat4x4(), mat4x4::Identity());
  EXPECT_EQ(mat4x4() * General, General);
  EXPECT_EQ(General * mat4x4(), General);

  const mat4x4 a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  const mat4x4 b(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  // Rows of a times columns of b; the first entry is 1 * 16 + 2 * 12 + 3 * 8 + 4 * 4 = 80.
  const mat4x4 ab(80, 70, 60, 50, 240, 214, 188, 162, 400, 358, 316, 274, 560, 502, 444, 386);
  EXPECT_EQ(a * b, ab);

  // The destination may be either input.
  mat4x4 left = a;
  // Writing entries straight into the destination would spoil inputs still to be read, so the
  // product must be right despite this aliasing.
  math::MultiplyMatrices(left, left, b);
  EXPECT_EQ(left, ab);
  mat4x4 right = b;
  math::MultiplyMatrices(right, a, right);
  EXPECT_EQ(right, ab);
  mat4x4 inPlace = a;
  inPlace.Multiply(b);
  EXPECT_EQ(inPlace, ab);
}

TEST(MathMatrix, ProductAppliesTheLeftMatrixFirst) {
  // Translate along x, then turn a quarter about y: +x turns to -z in the left-handed system.
  const mat4x4 m = mat4x4::Translation(vec3(1, 0, 0)) * RotationAbout(math::AxisY, math::HalfPi);
  // The origin moves to (1, 0, 0) and is then turned to (0, 0, -1); in the other order the turn
  // would do nothing and the result would be (1, 0, 0).
  ExpectVec3Near(math::Transform(vec3(), m), vec3(0, 0, -1));
  EXPECT_EQ(mat4x4::Translation(vec3(1, 2, 3)).GetTranslation(), vec3(1, 2, 3));
}

TEST(MathMatrix, RotationAxisTurnsClockwiseLookingAlongTheAxis) {
  struct Case {
    vec3 axis;
    vec3 point;
    vec3 expected;
  };
  const Case cases[] = {
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {{0, 0, 5}, {1, 0, 0}, {0, 1, 0}},  // the axis is normalised first
  };
  for (const Case& c : cases) {
    ExpectVec3Near(math::TransformNormal(c.point, RotationAbout(c.axis, math::HalfPi)), c.expected);
  }
}

TEST(MathMatrix, InvertGivesTheInverseAndLeavesSingularMatricesAlone) {
  const mat4x4 cases[] = {
      General,
      RotationAbout(vec3(1, 2, 3), 0.7f) * mat4x4::Translation(vec3(-5, 6, 7)),
      mat4x4(0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1),  // a permutation: every pivot is 0
  };
  for (const mat4x4& m : cases) {
    mat4x4 inverse = m;
    inverse.Invert();
    EXPECT_TRUE((m * inverse).Equals(mat4x4()));
    EXPECT_TRUE((inverse * m).Equals(mat4x4()));
  }

  // The second row is twice the first, so there is no inverse; the matrix must come back exactly
  // as it was, with no half-done elimination left in it.
  const mat4x4 singular(1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  mat4x4 unchanged = singular;
  unchanged.Invert();
  EXPECT_EQ(unchanged, singular);
}

TEST(MathMatrix, ViewAndProjections) {
  mat4x4 view;
  view.LookAtLH(vec3(1, 2, 3), vec3(4, 2, 3), vec3(0, 1, 0));
  // Looking along +x: the eye goes to the origin, the look-at point onto +z, +z of the world to -x.
  ExpectVec3Near(math::Transform(vec3(1, 2, 3), view), vec3(0, 0, 0));
  ExpectVec3Near(math::Transform(vec3(4, 2, 3), view), vec3(0, 0, 3));
  ExpectVec3Near(math::Transform(vec3(1, 2, 4), view), vec3(-1, 0, 0));
  ExpectVec3Near(math::Transform(vec3(1, 3, 3), view), vec3(0, 1, 0));

  mat4x4 perspective;
  perspective.PerspectiveFov(math::HalfPi, 2.0f, 1.0f, 101.0f);
  // The height scale is 1 / tan(45 degrees) = 1, the width scale that divided by the aspect of 2.
  // Depth uses 101 / (101 - 1) = 1.01 and moves by -1.01, so z / w runs from 0 at the near plane
  // to (102.01 - 1.01) / 101 = 1 at the far one.
  const mat4x4 expected(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0);
  EXPECT_TRUE(perspective.Equals(expected));
  const math::vec4 nearPoint = math::Transform(math::vec4(0, 0, 1, 1), perspective);
  const math::vec4 farPoint = math::Transform(math::vec4(0, 0, 101, 1), perspective);
  EXPECT_NEAR(nearPoint.z / nearPoint.w, 0.0f, 1e-6f);
  EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-6f);

  mat4x4 ortho;
  ortho.OrthoLH(4, 2, 1, 11);
  EXPECT_EQ(ortho, mat4x4(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.1f, 0, 0, 0, -0.1f, 1));
}

TEST(MathMatrix, AbsAndTolerantEquality) {
  mat4x4 m = General;
  m.Abs();
  EXPECT_EQ(m, mat4x4(2, 0.5f, 1, 0, 1, 3, 0.25f, 0, 0.5f, 1, 4, 0, 7, 3, 2, 1));

  mat4x4 near = mat4x4();
  near.m[2][1] = math::Epsilon;
  EXPECT_TRUE(near.Equals(mat4x4()));
  EXPECT_NE(near, mat4x4());
  near.m[2][1] = std::nextafter(math::Epsilon, 1.0f);
  EXPECT_FALSE(near.Equals(mat4x4()));
}

TEST(MathMatrix, RotationBetweenTurnsOneDirectionOntoAnother) {
  struct Case {
    vec3 a, b;
  };
  // Opposite directions have a zero cross product, so it cannot serve as the axis and some
  // perpendicular one has to be found; the pairs along y and along x check that.
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0.6f, 0, 0.8f}}, {{0, 1, 0}, {0, -1, 0}},
      {{1, 0, 0}, {-1, 0, 0}}, {{0.6f, 0.8f, 0}, {0, 0.8f, -0.6f}},
  };
  for (const Case& c : cases) {
    mat4x4 m;
    mat4x4::RotationBetween(m, c.a, c.b);
    ExpectVec3Near(math::TransformNormal(c.a, m), c.b);
  }
  // Starts from other values, so the nearly parallel case must write the identity rather than
  // leave the matrix alone.
  mat4x4 m = General;
  mat4x4::RotationBetween(m, vec3(0, 1, 0), vec3(0, 1, math::Epsilon));
  EXPECT_EQ(m, mat4x4());
}

TEST(MathQuaternion, AgreesWithTheMatrixRotations) {
  struct Case {
    vec3 axis;
    float angle;
  };
  // Angles near a half turn take the branches of FromMatrix where the trace is negative.
  const Case cases[] = {
      {{0, 1, 0}, 0.5f}, {{1, 2, 3}, 1.2f}, {{1, 0, 0}, math::Pi},
      {{0, 1, 0}, 3.0f}, {{0, 0, 1}, 3.1f}, {{-1, 1, 0.5f}, -2.5f},
  };
  for (const Case& c : cases) {
    const vec3 axis = math::Normalize(c.axis);
    // A unit quaternion holds the axis times the sine of half the angle, and the cosine of that
    // half as w. A half turn about x is (1, 0, 0, 0): w is 0 and cannot serve as a divisor when
    // going back from the matrix.
    const float s = std::sin(c.angle / 2);
    const quaternion q(axis.x * s, axis.y * s, axis.z * s, std::cos(c.angle / 2));

    mat4x4 fromQuaternion;
    fromQuaternion.RotationQuaternion(q);
    EXPECT_TRUE(fromQuaternion.Equals(RotationAbout(c.axis, c.angle))) << c.angle;

    quaternion back;
    back.FromMatrix(fromQuaternion);
    // q and -q are the same rotation.
    const float sign = back.w * q.w + back.x * q.x + back.y * q.y + back.z * q.z < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(back.x * sign, q.x, 1e-5f);
    EXPECT_NEAR(back.y * sign, q.y, 1e-5f);
    EXPECT_NEAR(back.z * sign, q.z, 1e-5f);
    EXPECT_NEAR(back.w * sign, q.w, 1e-5f);
  }
}

TEST(MathQuaternion, SlerpFollowsTheShorterArc) {
  const auto aboutY = [](float angle) {
    return quaternion(0, std::sin(angle / 2), 0, std::cos(angle / 2));
  };
  struct Case {
    float from, to, t, expected;
  };
  // For -3 to 3 the dot product of the two quaternions is cos(3), about -0.99. Being negative, it
  // means that one end is nearer with its sign turned; the arc left is 2 pi - 6, and its middle is
  // a half turn.
  const Case cases[] = {
      {0.0f, 1.0f, 0.5f, 0.5f},
      {0.0f, 1.0f, 0.0f, 0.0f},
      {0.0f, 1.0f, 1.0f, 1.0f},
      {0.2f, 0.2f + 1e-6f, 0.5f, 0.2f},  // nearly equal: linear
      {-3.0f, 3.0f, 0.5f, math::Pi},     // the short way passes the half turn
  };
  for (const Case& c : cases) {
    quaternion q = math::Slerp(aboutY(c.from), aboutY(c.to), c.t);
    EXPECT_NEAR(q.Length(), 1.0f, 1e-5f);
    mat4x4 m;
    m.RotationQuaternion(q);
    EXPECT_TRUE(m.Equals(RotationAbout(math::AxisY, c.expected))) << c.from << " " << c.to << " " << c.t;
  }
  // With no length to divide by, normalising gives the default quaternion.
  quaternion zero(0, 0, 0, 0);
  zero.Normalize();
  EXPECT_EQ(zero, quaternion());
}

}  // namespace
