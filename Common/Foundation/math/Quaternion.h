#pragma once
#include "Foundation/math/Vector.h"

namespace math {

struct mat4x4;

// A rotation as (x, y, z) = axis * sin(angle / 2), w = cos(angle / 2), matching mat4x4's conventions.
struct quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  constexpr quaternion() = default;
  constexpr quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  // The rotation part (upper 3 by 3) of a matrix, which must be a pure rotation.
  void FromMatrix(const mat4x4& m);
  float Length() const;
  // Unit length; the identity rotation when the length is within epsilon of 0.
  void Normalize();
};

inline bool operator==(const quaternion& a, const quaternion& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
inline bool operator!=(const quaternion& a, const quaternion& b) { return !(a == b); }

// Spherical interpolation from a (t = 0) to b (t = 1) along the shorter arc.
quaternion Slerp(const quaternion& a, const quaternion& b, float t);

}  // namespace math
