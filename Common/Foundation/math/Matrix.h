#pragma once
// 4 by 4 matrices of the left-handed, row-vector convention: p' = p * M, translation in the fourth row.
#include "Foundation/math/Vector.h"

namespace math {

struct quaternion;

struct mat4x4 {
  // m[row][column]. A default matrix is the identity.
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  constexpr mat4x4() = default;
  constexpr mat4x4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                   float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
      : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}} {}

  static mat4x4 Identity() { return mat4x4(); }
  static mat4x4 Translation(const vec3& offset);

  void SetIdentity() { *this = mat4x4(); }
  vec3 GetTranslation() const { return {m[3][0], m[3][1], m[3][2]}; }
  void SetTranslation(const vec3& offset);

  // this = this * other.
  void Multiply(const mat4x4& other);
  // The inverse in place. A singular matrix (determinant 0) is left unchanged.
  void Invert();
  // Sets the rotation by angle radians about the axis (normalised first); clockwise when looking along
  // the axis towards the origin, as left-handed rotations go.
  void RotationAxis(const vec3& axis, float angle);
  void RotationQuaternion(const quaternion& q);
  // The left-handed view matrix of an eye looking at a point.
  void LookAtLH(const vec3& eye, const vec3& at, const vec3& up);
  // Left-handed perspective projection onto depths 0 (near) to 1 (far).
  void PerspectiveFov(float fovY, float aspect, float zNear, float zFar);
  // Left-handed orthographic projection onto depths 0 (near) to 1 (far).
  void OrthoLH(float width, float height, float zNear, float zFar);
  // Every element replaced by its absolute value.
  void Abs();
  // All sixteen elements within epsilon.
  bool Equals(const mat4x4& other, float tolerance = Epsilon) const;

  // The rotation that turns a into b (see AngleBetween); the identity when a and b are within epsilon.
  static void RotationBetween(mat4x4& out, const vec3& a, const vec3& b);
};

// destination = a * b; the destination may be one of the inputs.
void MultiplyMatrices(mat4x4& destination, const mat4x4& a, const mat4x4& b);

inline mat4x4 operator*(const mat4x4& a, const mat4x4& b) {
  mat4x4 result;
  MultiplyMatrices(result, a, b);
  return result;
}
// Exact comparison of all elements; use mat4x4::Equals for a tolerant one.
bool operator==(const mat4x4& a, const mat4x4& b);
inline bool operator!=(const mat4x4& a, const mat4x4& b) { return !(a == b); }

}  // namespace math
