/*
 * Holds the basic tests on rays, segments, planes and triangles, and the trimming of a flat
 * polygon by a line. The three plane queries share LineTest, which solves for the parameter t, and
 * differ only in which t they accept. Comparisons allow a tolerance of Epsilon, so points on a
 * border count as inside.
 */
#include "Foundation/geometry/Primitives.h"

#include <algorithm>
#include <cmath>

namespace math {

void ray::Set(const vec3& origin_, const vec3& direction_) {
  origin = origin_;
  direction = Normalize(direction_);
}

void segment::Transform(const mat4x4& m) {
  p0.Transform(m);
  p1.Transform(m);
}

void sphere::Transform(const mat4x4& m) { centre.Transform(m); }

// The order of the points picks the side the normal faces: (0,0,0), (0,0,1), (1,0,0) gives +y.
// Points on one line have a zero cross product and define no plane.
plane::plane(const vec3& p1, const vec3& p2, const vec3& p3)
    : point(p1), normal(Normalize(Cross(p2 - p1, p3 - p1))) {}

namespace {

// The line o + d t against the plane.
PlaneIntersection LineTest(const plane& pl, const vec3& origin, const vec3& direction, float& t) {
  // t counts in lengths of `direction`: a distance for a unit direction, a fraction for a
  // segment's p1 - p0. A distance of 10 with a denominator of -5 gives t = 2. It is written only
  // when the result is Point.
  const float denominator = Dot(pl.normal, direction);
  const float distance = pl.Distance(origin);
  if (IsZero(denominator)) return IsZero(distance) ? PlaneIntersection::InPlane : PlaneIntersection::None;
  t = -distance / denominator;
  return PlaneIntersection::Point;
}

}  // namespace

PlaneIntersection plane::IntersectRay(vec3& out, const ray& r) const {
  float t = 0.0f;
  const PlaneIntersection result = LineTest(*this, r.origin, r.direction, t);
  if (result != PlaneIntersection::Point) return result;
  if (t + Epsilon < 0.0f) return PlaneIntersection::None;
  out = r.origin + r.direction * t;
  return result;
}

// Treats the segment as an endless line: t is not limited, so the point may lie beyond either end.
PlaneIntersection plane::IntersectLine(vec3& out, const segment& s) const {
  float t = 0.0f;
  const vec3 direction = s.p1 - s.p0;
  const PlaneIntersection result = LineTest(*this, s.p0, direction, t);
  if (result == PlaneIntersection::Point) out = s.p0 + direction * t;
  return result;
}

PlaneIntersection plane::IntersectSegment(vec3& out, const segment& s) const {
  float t = 0.0f;
  const vec3 direction = s.p1 - s.p0;
  const PlaneIntersection result = LineTest(*this, s.p0, direction, t);
  if (result != PlaneIntersection::Point) return result;
  if (t < -Epsilon || t > 1.0f + Epsilon) return PlaneIntersection::None;
  out = s.p0 + direction * t;
  return result;
}

bool PointInTriangle2D(const vec2& p, const vec2& a, const vec2& b, const vec2& c) {
  const float determinant = (c.x - a.x) * (b.y - a.y) - (c.y - a.y) * (b.x - a.x);
  // A triangle without area contains nothing.
  if (determinant == 0.0f) return false;
  const float m = 1.0f / determinant;
  // s is the weight of b and t that of c; dividing by the signed determinant makes either winding
  // work. For a (0,0), b (0,4), c (4,0) and p (1,2), s is 0.5, t is 0.25 and 0.25 is left for a.
  const float s = ((p.y - a.y) * (c.x - a.x) - (p.x - a.x) * (c.y - a.y)) * m;
  const float t = ((p.x - a.x) * (b.y - a.y) - (p.y - a.y) * (b.x - a.x)) * m;
  return s >= -Epsilon && t >= -Epsilon && 1.0f - s - t >= -Epsilon;
}

bool PointInTriangle(const triangle& tri, const vec3& p) {
  const vec3 e1 = tri.t1 - tri.t0;
  const vec3 e2 = tri.t2 - tri.t0;
  const vec3 q = p - tri.t0;
  const float e1e2 = Dot(e1, e2);
  const float e1e1 = Dot(e1, e1);
  const float e2e2 = Dot(e2, e2);
  const float qe1 = Dot(q, e1);
  const float qe2 = Dot(q, e2);
  // Solves for the weights by dot products, which ignore any offset of p along the normal, so p
  // should already lie on the triangle's plane, as a plane hit does.
  const float d = e1e2 * e1e2 - e1e1 * e2e2;
  if (d == 0.0f) return false;
  const float u = (qe2 * e1e2 - qe1 * e2e2) / d;  // weight of t1
  const float v = (qe1 * e1e2 - qe2 * e1e1) / d;  // weight of t2
  return u >= -Epsilon && u <= 1.0f + Epsilon && v >= -Epsilon && u + v <= 1.0f + Epsilon;
}

void ClipPolygonByLine(std::vector<vec2>& polygon, const vec2& linePoint, const vec2& lineNormal) {
  std::vector<vec2> result;
  result.reserve(polygon.size() + 2);
  const std::size_t count = polygon.size();
  for (std::size_t i = 0; i < count; ++i) {
    const vec2& c = polygon[i];
    const vec2& d = polygon[(i + 1) % count];
    // Signed distance scaled by the normal's length; the side the normal points to is kept. For
    // the line x = 1 with normal (1,0), the edge (0,0) to (4,0) has a = -1 and b = 3, so t is 0.25
    // and the crossing is (1,0).
    const float a = Dot(lineNormal, c - linePoint);
    if (a + Epsilon >= 0.0f) result.push_back(c);
    const float b = Dot(lineNormal, d - linePoint);
    if (a * b <= Epsilon) {
      // Two vertices within the tolerance of the line on one side meet the test too; their "crossing"
      // would lie off the edge, or divide by zero when both are equally far: keep it on the edge.
      const float t = a == b ? 0.0f : std::clamp(a / (a - b), 0.0f, 1.0f);
      result.push_back(c + (d - c) * t);
    }
  }
  // The loop reads the old vertices throughout, so the new list replaces them only at the end. A
  // vertex on the line can appear in it more than once.
  polygon.swap(result);
}

}  // namespace math
