#pragma once
// Vectors of 32-bit floats. Points are row vectors: they are multiplied by matrices from the left, and
// a matrix's translation is its fourth row (left-handed, +y up).
#include "Foundation/math/Scalar.h"

namespace math {

struct mat4x4;

struct vec2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr vec2() = default;
  constexpr vec2(float x_, float y_) : x(x_), y(y_) {}

  float Length() const;
  float LengthSquared() const;
  void SetZero() { x = y = 0.0f; }
  bool Equals(const vec2& other, float tolerance = Epsilon) const {
    return math::Equals(x, other.x, tolerance) && math::Equals(y, other.y, tolerance);
  }

  vec2 operator-() const { return {-x, -y}; }
  vec2& operator+=(const vec2& o) { x += o.x; y += o.y; return *this; }
  vec2& operator-=(const vec2& o) { x -= o.x; y -= o.y; return *this; }
  vec2& operator*=(float s) { x *= s; y *= s; return *this; }
  vec2& operator/=(float s) { x /= s; y /= s; return *this; }
};

inline vec2 operator+(vec2 a, const vec2& b) { return a += b; }
inline vec2 operator-(vec2 a, const vec2& b) { return a -= b; }
inline vec2 operator*(vec2 a, float s) { return a *= s; }
inline vec2 operator*(float s, vec2 a) { return a *= s; }
inline vec2 operator/(vec2 a, float s) { return a /= s; }
// Exact comparison; use Equals for a tolerant one.
inline bool operator==(const vec2& a, const vec2& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const vec2& a, const vec2& b) { return !(a == b); }

struct vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr vec3() = default;
  constexpr vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  // Component by axis index 0, 1, 2.
  float operator[](int axis) const { return this->*Axes[axis]; }
  float& operator[](int axis) { return this->*Axes[axis]; }

  float Length() const;
  float LengthSquared() const;
  // Unit length, or the zero vector when the length is within epsilon of 0.
  void Normalize();
  void SetZero() { x = y = z = 0.0f; }
  bool Equals(const vec3& other, float tolerance = Epsilon) const {
    return math::Equals(x, other.x, tolerance) && math::Equals(y, other.y, tolerance) &&
           math::Equals(z, other.z, tolerance);
  }
  // The point times the matrix, translation included, without the division by w.
  void Transform(const mat4x4& m);
  // The direction times the matrix's upper 3 by 3 part.
  void TransformNormal(const mat4x4& m);

  vec3 operator-() const { return {-x, -y, -z}; }
  vec3& operator+=(const vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
  vec3& operator-=(const vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  vec3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }

 private:
  static constexpr float vec3::*Axes[3] = {&vec3::x, &vec3::y, &vec3::z};
};

inline vec3 operator+(vec3 a, const vec3& b) { return a += b; }
inline vec3 operator-(vec3 a, const vec3& b) { return a -= b; }
inline vec3 operator*(vec3 a, float s) { return a *= s; }
inline vec3 operator*(float s, vec3 a) { return a *= s; }
inline vec3 operator/(vec3 a, float s) { return a /= s; }
inline bool operator==(const vec3& a, const vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(const vec3& a, const vec3& b) { return !(a == b); }

struct vec4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  constexpr vec4() = default;
  constexpr vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  constexpr vec4(const vec3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

  // The full product of (x, y, z, w) and the matrix.
  void Transform(const mat4x4& m);
};

inline bool operator==(const vec4& a, const vec4& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
inline bool operator!=(const vec4& a, const vec4& b) { return !(a == b); }

// The unit axes.
constexpr vec3 AxisX{1.0f, 0.0f, 0.0f};
constexpr vec3 AxisY{0.0f, 1.0f, 0.0f};
constexpr vec3 AxisZ{0.0f, 0.0f, 1.0f};
constexpr vec3 AxisNegY{0.0f, -1.0f, 0.0f};
constexpr vec3 AxisNegZ{0.0f, 0.0f, -1.0f};

inline float Dot(const vec2& a, const vec2& b) { return a.x * b.x + a.y * b.y; }
inline float Dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 Cross(const vec3& a, const vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The z component of the cross product of two vectors of the plane.
inline float Cross2D(const vec2& a, const vec2& b) { return a.x * b.y - a.y * b.x; }

inline float Length(const vec3& v) { return v.Length(); }
float Distance(const vec3& a, const vec3& b);
float DistanceSq(const vec3& a, const vec3& b);
float Distance(const vec2& a, const vec2& b);
float DistanceSq(const vec2& a, const vec2& b);

// Unit-length copies; the zero vector when the length is within epsilon of 0.
vec3 Normalize(const vec3& v);
vec2 Normalize2(const vec2& v);

inline vec2 Lerp(const vec2& a, const vec2& b, float t) { return a + (b - a) * t; }
inline vec3 Lerp(const vec3& a, const vec3& b, float t) { return a + (b - a) * t; }

vec3 Transform(const vec3& v, const mat4x4& m);
vec3 TransformNormal(const vec3& v, const mat4x4& m);
vec4 Transform(const vec4& v, const mat4x4& m);

// The angle in radians (0 to pi) that turns a into b, and the axis of that turn. Parallel vectors give
// angle 0 about the x axis; opposite ones pi about the x axis, or about the y axis when they lie along x.
float AngleBetween(vec3& axis, const vec3& a, const vec3& b);
// The signed angle from a to b in the plane: negative when b lies counter-clockwise of a.
float AngleBetween2D(const vec2& a, const vec2& b);

}  // namespace math
