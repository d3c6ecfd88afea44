#pragma once
// The records of the geometric queries: rays, segments, spheres, triangles and planes. Every test is
// single precision with the global epsilon on the tolerant side, so that touching counts as hitting.
#include <vector>

#include "Foundation/math/Matrix.h"

namespace math {

struct ray {
  vec3 origin;
  vec3 direction;

  ray() = default;
  ray(const vec3& origin_, const vec3& direction_) { Set(origin_, direction_); }
  // Stores the direction normalised (the zero vector when its length is within epsilon).
  void Set(const vec3& origin_, const vec3& direction_);
};

struct segment {
  vec3 p0;
  vec3 p1;

  segment() = default;
  segment(const vec3& p0_, const vec3& p1_) : p0(p0_), p1(p1_) {}
  // Both end points transformed as points.
  void Transform(const mat4x4& m);
};

struct sphere {
  vec3 centre;
  float radius = 0.0f;

  sphere() = default;
  sphere(const vec3& centre_, float radius_) : centre(centre_), radius(radius_) {}
  // The centre transformed as a point; the radius is unchanged.
  void Transform(const mat4x4& m);
};

struct triangle {
  vec3 t0;
  vec3 t1;
  vec3 t2;

  triangle() = default;
  triangle(const vec3& t0_, const vec3& t1_, const vec3& t2_) : t0(t0_), t1(t1_), t2(t2_) {}
};

// What a line, ray or segment does with a plane.
enum class PlaneIntersection {
  None,     // parallel to the plane, or the crossing lies outside the ray or segment
  Point,    // crosses the plane at the point given
  InPlane,  // lies in the plane: no single point
};

struct plane {
  vec3 point;
  vec3 normal;  // unit length, or zero for a degenerate plane

  plane() = default;
  plane(const vec3& point_, const vec3& normal_) : point(point_), normal(normal_) {}
  // Through three points; the normal is normalised (p2 - p1) x (p3 - p1), zero when the points are on
  // one line.
  plane(const vec3& p1, const vec3& p2, const vec3& p3);

  // Signed distance of a point along the normal.
  float Distance(const vec3& p) const { return Dot(normal, p - point); }

  // The ray's crossing at or after its origin.
  PlaneIntersection IntersectRay(vec3& out, const ray& r) const;
  // The crossing of the infinite line through the segment's end points.
  PlaneIntersection IntersectLine(vec3& out, const segment& s) const;
  // The crossing between the segment's end points.
  PlaneIntersection IntersectSegment(vec3& out, const segment& s) const;
};

// Whether p lies inside the triangle a, b, c of the plane (edges included).
bool PointInTriangle2D(const vec2& p, const vec2& a, const vec2& b, const vec2& c);
// Whether p, a point on the triangle's plane, lies inside the triangle (edges included).
bool PointInTriangle(const triangle& t, const vec3& p);

// Cuts the polygon by a line, keeping its part on the side the normal points to. A vertex lying on
// the line is followed by a copy of itself.
void ClipPolygonByLine(std::vector<vec2>& polygon, const vec2& linePoint, const vec2& lineNormal);

}  // namespace math
