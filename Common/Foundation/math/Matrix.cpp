/*
 * Builds, combines, inverts and compares 4 by 4 matrices that act on row vectors, so in a product
 * a * b the transform a applies first. The builders for rotation, view and projection overwrite
 * all sixteen elements, while SetTranslation changes only three. Multiply and operator* both rest
 * on MultiplyMatrices, and RotationBetween on RotationAxis. Degenerate input is caught only in
 * Invert and, for equal vectors, in RotationBetween; elsewhere the caller must supply usable
 * values.
 */
#include "Foundation/math/Matrix.h"

#include <cmath>

#include "Foundation/math/Quaternion.h"
#include "Foundation/math/Transcendental.h"

namespace math {

mat4x4 mat4x4::Translation(const vec3& offset) {
  mat4x4 result;
  result.SetTranslation(offset);
  return result;
}

// The rotation part and the fourth column stay as they are, so this can place an already rotated
// matrix.
void mat4x4::SetTranslation(const vec3& offset) {
  m[3][0] = offset.x;
  m[3][1] = offset.y;
  m[3][2] = offset.z;
}

void MultiplyMatrices(mat4x4& destination, const mat4x4& a, const mat4x4& b) {
  // The product is gathered in a local because the destination may be an input: Multiply passes
  // *this as both, and writing in place would spoil elements still to be read.
  mat4x4 result;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      result.m[row][column] = a.m[row][0] * b.m[0][column] + a.m[row][1] * b.m[1][column] +
                              a.m[row][2] * b.m[2][column] + a.m[row][3] * b.m[3][column];
    }
  }
  destination = result;
}

void mat4x4::Multiply(const mat4x4& other) { MultiplyMatrices(*this, *this, other); }

void mat4x4::Invert() {
  // Cofactors from the 2 by 2 minors of the upper and lower two rows.
  const float(&a)[4][4] = m;
  // s0 to s5 are the minors of rows 0 and 1, c0 to c5 those of rows 2 and 3. Each product in the
  // determinant pairs two minors that together use all four columns, such as s0 (columns 0 and 1)
  // with c5 (columns 2 and 3).
  const float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  const float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  const float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  const float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  const float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  const float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
  const float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  const float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  const float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  const float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  const float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  const float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];

  const float determinant = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // An infinite or NaN determinant also leaves the matrix unchanged. The caller gets no signal, so
  // one that must know has to test for it separately.
  if (determinant == 0.0f || !std::isfinite(determinant)) return;
  const float f = 1.0f / determinant;

  // Built whole before the assignment, since a refers to this matrix's own elements and every
  // entry needs the old ones.
  const mat4x4 r(
      (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * f, (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * f,
      (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * f, (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * f,
      (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * f, (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * f,
      (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * f, (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * f,
      (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * f, (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * f,
      (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * f, (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * f,
      (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * f, (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * f,
      (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * f, (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * f);
  *this = r;
}

// The signs of the s terms follow the row-vector convention. A quarter turn about z (s = 1, c = 0)
// has the first row 0, 1, 0 and so takes (1, 0, 0) to (0, 1, 0).
void mat4x4::RotationAxis(const vec3& axis, float angle) {
  const vec3 v = Normalize(axis);
  const float s = math::Sin(angle);
  const float c = math::Cos(angle);
  const float k = 1.0f - c;
  *this = mat4x4(k * v.x * v.x + c, k * v.x * v.y + s * v.z, k * v.x * v.z - s * v.y, 0.0f,  //
                 k * v.x * v.y - s * v.z, k * v.y * v.y + c, k * v.y * v.z + s * v.x, 0.0f,  //
                 k * v.x * v.z + s * v.y, k * v.y * v.z - s * v.x, k * v.z * v.z + c, 0.0f,  //
                 0.0f, 0.0f, 0.0f, 1.0f);
}

// Expects a unit quaternion, as nothing here divides by its length. For z = w = 0.7071, zz and zw
// are both 0.5, which gives the first row 0, 1, 0: the same quarter turn about z as in
// RotationAxis.
void mat4x4::RotationQuaternion(const quaternion& q) {
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float xw = q.x * q.w, yw = q.y * q.w, zw = q.z * q.w;
  *this = mat4x4(1.0f - 2.0f * (yy + zz), 2.0f * (xy + zw), 2.0f * (xz - yw), 0.0f,  //
                 2.0f * (xy - zw), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + xw), 0.0f,  //
                 2.0f * (xz + yw), 2.0f * (yz - xw), 1.0f - 2.0f * (xx + yy), 0.0f,  //
                 0.0f, 0.0f, 0.0f, 1.0f);
}

void mat4x4::LookAtLH(const vec3& eye, const vec3& at, const vec3& up) {
  // The eye must differ from the point looked at, and up must not be parallel to the view
  // direction, or an axis has no direction. Up need not be perpendicular to the view, because
  // yAxis is worked out afresh; it needs no normalising, being the cross product of two
  // perpendicular unit vectors.
  const vec3 zAxis = Normalize(at - eye);
  const vec3 xAxis = Normalize(Cross(up, zAxis));
  const vec3 yAxis = Cross(zAxis, xAxis);
  *this = mat4x4(xAxis.x, yAxis.x, zAxis.x, 0.0f,  //
                 xAxis.y, yAxis.y, zAxis.y, 0.0f,  //
                 xAxis.z, yAxis.z, zAxis.z, 0.0f,  //
                 -Dot(xAxis, eye), -Dot(yAxis, eye), -Dot(zAxis, eye), 1.0f);
}

void mat4x4::PerspectiveFov(float fovY, float aspect, float zNear, float zFar) {
  // fovY is the full vertical angle, hence the half. The 1 in the third row copies the view depth
  // into w for the later division. With zNear 1 and zFar 101, depth is 1.01: a point at z = 1 gets
  // 0, and one at z = 101 gets 101, which divided by w = 101 is 1. The two distances must differ.
  const float half = fovY / 2.0f;
  const float cotangent = math::Cos(half) / math::Sin(half);
  const float depth = zFar / (zFar - zNear);
  *this = mat4x4(cotangent / aspect, 0.0f, 0.0f, 0.0f,  //
                 0.0f, cotangent, 0.0f, 0.0f,           //
                 0.0f, 0.0f, depth, 1.0f,               //
                 0.0f, 0.0f, -zNear * depth, 0.0f);
}

void mat4x4::OrthoLH(float width, float height, float zNear, float zFar) {
  // Here w stays 1, so depth is linear: with zNear 1 and zFar 101, z = 51 lands on 0.5. Width and
  // height are full extents, so x = width / 2 maps to 1.
  const float depth = 1.0f / (zFar - zNear);
  *this = mat4x4(2.0f / width, 0.0f, 0.0f, 0.0f,  //
                 0.0f, 2.0f / height, 0.0f, 0.0f,  //
                 0.0f, 0.0f, depth, 0.0f,          //
                 0.0f, 0.0f, -zNear * depth, 1.0f);
}

void mat4x4::Abs() {
  for (auto& row : m) {
    for (float& element : row) element = std::fabs(element);
  }
}

bool mat4x4::Equals(const mat4x4& other, float tolerance) const {
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      // The math:: prefix is needed, as the member Equals hides the scalar function of the same
      // name.
      if (!math::Equals(m[row][column], other.m[row][column], tolerance)) return false;
    }
  }
  return true;
}

void mat4x4::RotationBetween(mat4x4& out, const vec3& a, const vec3& b) {
  // Equal vectors span no plane, so there is no axis to rotate about; they are settled before
  // AngleBetween is asked for one.
  if (a.Equals(b)) {
    out.SetIdentity();
    return;
  }
  vec3 axis;
  const float angle = AngleBetween(axis, a, b);
  out.RotationAxis(axis, angle);
}

bool operator==(const mat4x4& a, const mat4x4& b) {
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      // Plain float comparison: 0 equals -0, and a matrix holding a NaN is unequal even to itself.
      if (a.m[row][column] != b.m[row][column]) return false;
    }
  }
  return true;
}

}  // namespace math
