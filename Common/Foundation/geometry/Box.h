#pragma once
#include "Foundation/geometry/Primitives.h"

namespace math {

// An axis-aligned box: centre and half extents.
struct box {
  vec3 centre;
  vec3 half;

  box() = default;
  box(const vec3& centre_, const vec3& half_) : centre(centre_), half(half_) {}
  // The box spanned by two opposite corners, in any order.
  static box FromCorners(const vec3& a, const vec3& b);

  // The corner farthest along a direction; on an axis where the direction is 0, the centre's coordinate.
  vec3 SupportPoint(const vec3& direction) const;

  bool Contains(const vec3& p) const;
  // The point's x and y read as the box's x and z.
  bool Contains2D(const vec2& p) const;
  // Per axis (x, z) the signed distance beyond the nearer face when the value lies outside the box on
  // that axis, 0 inside.
  vec2 OffsetOutside2D(float x, float z) const;
  bool Overlaps(const box& other) const;

  bool TestSphere(const sphere& s) const;
  // As TestSphere, and the box point nearest to the sphere's centre.
  bool IntersectSphere(vec3& out, const sphere& s) const;
  bool TestRay(const vec3& origin, const vec3& direction) const;
  bool TestSegment(const segment& s) const;
  // The slab test. The point is where the ray enters the box: behind the origin when the origin lies
  // inside.
  bool IntersectRay(vec3& out, const ray& r) const;
  // Whether the box straddles or touches the plane.
  bool TestPlane(const plane& p) const;
  bool TestTriangle(const triangle& t) const;
  // Becomes the box bounding this box transformed by the matrix.
  void Transform(const mat4x4& m);
  // Whether the other box, placed in this box's frame by the matrix, overlaps this box.
  bool TestTransformedBox(const box& other, const mat4x4& m) const;

  // The plane of a face, normal pointing into the box: 0 the +x face, 1 the -x face, 2 +z, 3 -z,
  // 4 +y, 5 -y; any other index the plane through the centre with normal +y.
  plane GetFacePlane(int index) const;
  // Cuts the segment to the part inside the box; false when nothing of it is inside.
  bool ClipSegment(segment& s) const;
};

}  // namespace math
