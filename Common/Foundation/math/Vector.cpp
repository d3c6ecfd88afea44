#include "Foundation/math/Vector.h"

#include <cmath>

#include "Foundation/math/Matrix.h"
#include "Foundation/math/Transcendental.h"

namespace math {

// Sums of squares are taken in double precision and only the result is stored as a float, so that
// lengths of large or tiny vectors neither overflow nor lose their low bits.
namespace {

double SumOfSquares(double x, double y, double z = 0.0) { return x * x + y * y + z * z; }

// The cosine of the angle between two vectors, or nothing when one of them has no length.
bool Cosine(float& cosine, double dot, double lengthSqA, double lengthSqB) {
  const double denominator = std::sqrt(lengthSqA) * std::sqrt(lengthSqB);
  if (denominator == 0.0) return false;
  cosine = static_cast<float>(dot / denominator);
  return true;
}

}  // namespace

float vec2::LengthSquared() const { return static_cast<float>(SumOfSquares(x, y)); }
float vec2::Length() const { return static_cast<float>(std::sqrt(SumOfSquares(x, y))); }

float vec3::LengthSquared() const { return static_cast<float>(SumOfSquares(x, y, z)); }
float vec3::Length() const { return static_cast<float>(std::sqrt(SumOfSquares(x, y, z))); }

void vec3::Normalize() {
  const float length = Length();
  if (IsZero(length)) {
    SetZero();
    return;
  }
  *this *= 1.0f / length;
}

void vec3::Transform(const mat4x4& matrix) {
  const auto& m = matrix.m;
  const vec3 v = *this;
  x = v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + m[3][0];
  y = v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + m[3][1];
  z = v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + m[3][2];
}

void vec3::TransformNormal(const mat4x4& matrix) {
  const auto& m = matrix.m;
  const vec3 v = *this;
  x = v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0];
  y = v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1];
  z = v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2];
}

void vec4::Transform(const mat4x4& matrix) {
  const auto& m = matrix.m;
  const vec4 v = *this;
  x = v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + v.w * m[3][0];
  y = v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + v.w * m[3][1];
  z = v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + v.w * m[3][2];
  w = v.x * m[0][3] + v.y * m[1][3] + v.z * m[2][3] + v.w * m[3][3];
}

float DistanceSq(const vec3& a, const vec3& b) {
  const vec3 d = b - a;
  return static_cast<float>(SumOfSquares(d.x, d.y, d.z));
}
float Distance(const vec3& a, const vec3& b) {
  const vec3 d = b - a;
  return static_cast<float>(std::sqrt(SumOfSquares(d.x, d.y, d.z)));
}
float DistanceSq(const vec2& a, const vec2& b) {
  const vec2 d = b - a;
  return static_cast<float>(SumOfSquares(d.x, d.y));
}
float Distance(const vec2& a, const vec2& b) {
  const vec2 d = b - a;
  return static_cast<float>(std::sqrt(SumOfSquares(d.x, d.y)));
}

vec3 Normalize(const vec3& v) {
  vec3 result = v;
  result.Normalize();
  return result;
}

vec2 Normalize2(const vec2& v) {
  const float length = v.Length();
  if (IsZero(length)) return {};
  return v * (1.0f / length);
}

vec3 Transform(const vec3& v, const mat4x4& m) {
  vec3 result = v;
  result.Transform(m);
  return result;
}

vec3 TransformNormal(const vec3& v, const mat4x4& m) {
  vec3 result = v;
  result.TransformNormal(m);
  return result;
}

vec4 Transform(const vec4& v, const mat4x4& m) {
  vec4 result = v;
  result.Transform(m);
  return result;
}

float AngleBetween(vec3& axis, const vec3& a, const vec3& b) {
  const double dot = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
  float c = 1.0f;
  // A vector without length is parallel to everything.
  if (!Cosine(c, dot, SumOfSquares(a.x, a.y, a.z), SumOfSquares(b.x, b.y, b.z)) || !(c + Epsilon < 1.0f)) {
    axis = AxisX;
    return 0.0f;
  }
  if (c <= Epsilon - 1.0f) {
    // Any axis across a turns it half round onto b; x serves unless a itself lies along x.
    const vec3 unit = Normalize(a);
    axis = IsZero(unit.y) && IsZero(unit.z) ? AxisY : AxisX;
    return Pi;
  }
  axis = Normalize(Cross(a, b));
  return math::Acos(c);
}

float AngleBetween2D(const vec2& a, const vec2& b) {
  const double dot = double(a.x) * b.x + double(a.y) * b.y;
  float c = 1.0f;
  if (!Cosine(c, dot, SumOfSquares(a.x, a.y), SumOfSquares(b.x, b.y)) || !(c + Epsilon < 1.0f)) return 0.0f;
  if (c <= Epsilon - 1.0f) return Pi;
  const float angle = math::Acos(c);
  return Cross2D(a, b) > 0.0f ? -angle : angle;
}

}  // namespace math
