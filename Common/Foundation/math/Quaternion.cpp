#include "Foundation/math/Quaternion.h"

#include <cmath>

#include "Foundation/math/Matrix.h"
#include "Foundation/math/Transcendental.h"

namespace math {

void quaternion::FromMatrix(const mat4x4& matrix) {
  const auto& m = matrix.m;
  // Take the square root of the largest of the four diagonal combinations, for precision.
  const float trace = m[0][0] + m[1][1] + m[2][2];
  if (trace > 0.0f) {
    const float s = 2.0f * std::sqrt(trace + 1.0f);
    w = 0.25f * s;
    x = (m[1][2] - m[2][1]) / s;
    y = (m[2][0] - m[0][2]) / s;
    z = (m[0][1] - m[1][0]) / s;
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    const float s = 2.0f * std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]);
    x = 0.25f * s;
    y = (m[0][1] + m[1][0]) / s;
    z = (m[0][2] + m[2][0]) / s;
    w = (m[1][2] - m[2][1]) / s;
  } else if (m[1][1] > m[2][2]) {
    const float s = 2.0f * std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]);
    x = (m[0][1] + m[1][0]) / s;
    y = 0.25f * s;
    z = (m[1][2] + m[2][1]) / s;
    w = (m[2][0] - m[0][2]) / s;
  } else {
    const float s = 2.0f * std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]);
    x = (m[0][2] + m[2][0]) / s;
    y = (m[1][2] + m[2][1]) / s;
    z = 0.25f * s;
    w = (m[0][1] - m[1][0]) / s;
  }
}

float quaternion::Length() const {
  return static_cast<float>(std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w));
}

void quaternion::Normalize() {
  const float length = Length();
  if (IsZero(length)) {
    *this = quaternion();
    return;
  }
  const float f = 1.0f / length;
  x *= f;
  y *= f;
  z *= f;
  w *= f;
}

quaternion Slerp(const quaternion& a, const quaternion& b, float t) {
  float cosine = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // q and -q are the same rotation: turn b to the hemisphere of a for the shorter arc.
  float sign = 1.0f;
  if (cosine < 0.0f) {
    cosine = -cosine;
    sign = -1.0f;
  }
  float wa = 1.0f - t;
  float wb = t;
  // Nearly equal rotations interpolate linearly: the sine below would vanish.
  if (1.0f - cosine > Epsilon) {
    const float angle = math::Acos(cosine);
    const float inverseSine = 1.0f / math::Sin(angle);
    wa = math::Sin((1.0f - t) * angle) * inverseSine;
    wb = math::Sin(t * angle) * inverseSine;
  }
  wb *= sign;
  return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

}  // namespace math
