/*
 * Answers containment, overlap, ray and clipping questions about an axis-aligned box held as a
 * centre and half extents. The yes/no tests mostly look for an axis on which the two shapes'
 * projections lie apart, and return false at the first one found. They widen their comparisons by
 * Epsilon, so shapes that just touch count as meeting. SupportPoint serves the plane test, which
 * in turn finishes the triangle test.
 */
#include "Foundation/geometry/Box.h"

#include <algorithm>
#include <cmath>

namespace math {

box box::FromCorners(const vec3& a, const vec3& b) {
  box result;
  for (int axis = 0; axis < 3; ++axis) {
    // Taking the absolute difference and the smaller corner makes the order of the corners
    // irrelevant and keeps the half extents from going negative: 3 and -1 give extent 2 and centre
    // -1 + 2 = 1.
    const float extent = std::fabs(b[axis] - a[axis]) / 2.0f;
    result.centre[axis] = std::min(a[axis], b[axis]) + extent;
    result.half[axis] = extent;
  }
  return result;
}

vec3 box::SupportPoint(const vec3& direction) const {
  vec3 result = centre;
  for (int axis = 0; axis < 3; ++axis) {
    if (direction[axis] < 0.0f) {
      result[axis] -= half[axis];
    } else if (direction[axis] > 0.0f) {
      result[axis] += half[axis];
    }
  }
  return result;
}

bool box::Contains(const vec3& p) const {
  for (int axis = 0; axis < 3; ++axis) {
    if (std::fabs(p[axis] - centre[axis]) > half[axis] + Epsilon) return false;
  }
  return true;
}

bool box::Contains2D(const vec2& p) const {
  return std::fabs(p.x - centre.x) <= half.x + Epsilon && std::fabs(p.y - centre.z) <= half.z + Epsilon;
}

namespace {

float OffsetOutside(float value, float centre, float half) {
  // The sign tells the side: with centre 0 and half 2, a value of 5 gives 3 and a value of -5
  // gives -3.
  if (value > centre + half) return value - (centre + half);
  if (value < centre - half) return value - (centre - half);
  return 0.0f;
}

}  // namespace

vec2 box::OffsetOutside2D(float x, float z) const {
  return {OffsetOutside(x, centre.x, half.x), OffsetOutside(z, centre.z, half.z)};
}

bool box::Overlaps(const box& other) const {
  for (int axis = 0; axis < 3; ++axis) {
    if (std::fabs(other.centre[axis] - centre[axis]) > half[axis] + other.half[axis] + Epsilon) return false;
  }
  return true;
}

bool box::TestSphere(const sphere& s) const {
  vec3 nearest;
  return IntersectSphere(nearest, s);
}

bool box::IntersectSphere(vec3& out, const sphere& s) const {
  float distanceSq = 0.0f;
  vec3 nearest;
  for (int axis = 0; axis < 3; ++axis) {
    const float offset = s.centre[axis] - centre[axis];
    // This is a quick rejection per axis and does not settle the corners. With half extents 1 and
    // radius 1, a sphere offset by (1.8, 1.8, 0) passes on every axis, yet its squared distance
    // 0.64 + 0.64 = 1.28 exceeds 1 and the check after the loop rejects it.
    if (std::fabs(offset) > Epsilon + half[axis] + s.radius) return false;
    const float excess = std::fabs(offset) - half[axis];
    if (excess > 0.0f) distanceSq += excess * excess;
    // Clamping the offset to the half extents gives the nearest point of the solid box; for a
    // sphere centred inside the box that is the sphere's own centre.
    nearest[axis] = centre[axis] + std::clamp(offset, -half[axis], half[axis]);
  }
  if (distanceSq > s.radius * s.radius + Epsilon) return false;
  // The output is written on a hit alone, so after a false result the caller's vector is
  // unchanged.
  out = nearest;
  return true;
}

bool box::TestRay(const vec3& origin, const vec3& d) const {
  const vec3 delta = origin - centre;
  for (int axis = 0; axis < 3; ++axis) {
    // An origin beyond the slab on this axis can reach the box only by moving back towards it,
    // that is, with direction and offset of opposite sign. An offset of 5 with direction 1 gives 5
    // and is a miss; direction -1 gives -5 and goes on.
    if (std::fabs(delta[axis]) > half[axis] + Epsilon && d[axis] * delta[axis] + Epsilon >= 0.0f) return false;
  }
  const vec3& h = half;
  // The remaining candidate axes are the cross products of the ray's direction with the box's
  // axes. The ray projects to a single point on each of them, so its distance from the centre is
  // compared with the box's projected radius alone.
  if (std::fabs(d.y * delta.z - d.z * delta.y) > Epsilon + h.y * std::fabs(d.z) + h.z * std::fabs(d.y)) return false;
  if (std::fabs(d.z * delta.x - d.x * delta.z) > Epsilon + h.x * std::fabs(d.z) + h.z * std::fabs(d.x)) return false;
  if (std::fabs(d.x * delta.y - d.y * delta.x) > Epsilon + h.x * std::fabs(d.y) + h.y * std::fabs(d.x)) return false;
  return true;
}

bool box::TestSegment(const segment& s) const {
  // The segment is treated as its midpoint relative to the box and a half vector w. On the box's
  // axes its reach is |w|, added to the half extent; on the cross-product axes further down it
  // projects to a point and adds nothing.
  const vec3 w = (s.p1 - s.p0) * 0.5f;
  const vec3 delta = s.p0 + w - centre;
  const vec3& h = half;
  for (int axis = 0; axis < 3; ++axis) {
    if (std::fabs(delta[axis]) > h[axis] + std::fabs(w[axis]) + Epsilon) return false;
  }
  if (std::fabs(w.y * delta.z - w.z * delta.y) > Epsilon + h.y * std::fabs(w.z) + h.z * std::fabs(w.y)) return false;
  if (std::fabs(w.z * delta.x - w.x * delta.z) > Epsilon + h.x * std::fabs(w.z) + h.z * std::fabs(w.x)) return false;
  if (std::fabs(w.x * delta.y - w.y * delta.x) > Epsilon + h.x * std::fabs(w.y) + h.y * std::fabs(w.x)) return false;
  return true;
}

bool box::IntersectRay(vec3& out, const ray& r) const {
  // Each slab gives an interval of ray parameters. Entry keeps the largest near crossing and exit
  // the smallest far one, so what remains is the stretch inside all slabs handled so far.
  float entry = -MaxFloat;
  float exit = MaxFloat;
  for (int axis = 0; axis < 3; ++axis) {
    const float o = r.origin[axis];
    const float d = r.direction[axis];
    const float low = centre[axis] - half[axis];
    const float high = centre[axis] + half[axis];
    // A ray parallel to the slab never crosses its faces, so it either misses altogether or leaves
    // the interval as it is. This also avoids the division by zero below.
    if (IsZero(d)) {
      // The vertical slab takes no tolerance.
      const float tolerance = axis == 2 ? 0.0f : Epsilon;
      if (o < low - tolerance || o > high + tolerance) return false;
      continue;
    }
    float t1 = (low - o) / d;
    float t2 = (high - o) / d;
    // A negative direction meets the high face first. For a slab from -1 to 1, origin 5 and
    // direction -1, the values are 6 and 4; swapped, the entry is 4 and the point lies at 5 - 4 =
    // 1.
    if (t1 > t2 + Epsilon) std::swap(t1, t2);
    if (t1 > entry + Epsilon) entry = t1;
    if (exit > t2 + Epsilon) exit = t2;
    // A miss is either an empty interval or one that ends behind the origin.
    if (entry > exit + Epsilon || exit + Epsilon < 0.0f) return false;
  }
  out = r.origin + r.direction * entry;
  return true;
}

bool box::TestPlane(const plane& p) const {
  // These are the signed distances of the box's two extreme corners along the normal. Opposite
  // signs mean that the plane passes between them: 3 and -1 multiply to -3, while 5 and 2 give 10
  // and no contact.
  const float along = p.Distance(SupportPoint(p.normal));
  const float against = p.Distance(SupportPoint(-p.normal));
  return along * against <= Epsilon;
}

namespace {

// Whether the interval of the three projections, widened by epsilon, misses [-radius, radius].
bool Separates(float p0, float p1, float p2, float radius) {
  const float low = std::min({p0, p1, p2});
  const float high = std::max({p0, p1, p2});
  return low - Epsilon > radius || high + Epsilon < -radius;
}

}  // namespace

bool box::TestTriangle(const triangle& t) const {
  // With the box's centre as origin, the box projects to the symmetric interval [-radius, radius]
  // that Separates expects.
  const vec3 v0 = t.t0 - centre;
  const vec3 v1 = t.t1 - centre;
  const vec3 v2 = t.t2 - centre;

  // The nine cross products of the triangle's edges with the box's axes.
  const vec3 edges[3] = {v1 - v0, v2 - v1, v0 - v2};
  for (const vec3& e : edges) {
    // These are the x, y and z axes crossed with the edge, written out without the zero terms. An
    // edge parallel to a box axis gives a zero vector, for which all projections and the radius
    // are 0, so it separates nothing.
    const vec3 axes[3] = {{0.0f, -e.z, e.y}, {e.z, 0.0f, -e.x}, {-e.y, e.x, 0.0f}};
    for (const vec3& a : axes) {
      const float radius = half.x * std::fabs(a.x) + half.y * std::fabs(a.y) + half.z * std::fabs(a.z);
      if (Separates(Dot(a, v0), Dot(a, v1), Dot(a, v2), radius)) return false;
    }
  }
  // The box's own axes.
  for (int axis = 0; axis < 3; ++axis) {
    if (Separates(v0[axis], v1[axis], v2[axis], half[axis])) return false;
  }
  // The triangle's normal.
  return TestPlane(plane(t.t0, t.t1, t.t2));
}

void box::Transform(const mat4x4& m) {
  vec3 extent;
  for (int j = 0; j < 3; ++j) {
    // Row i of the matrix is the image of box axis i, and the absolute values add up the farthest
    // reach on each output axis. A quarter turn about y takes half extents (1, 2, 3) to (3, 2, 1).
    // The sums go to a separate vector because each one reads all three old half extents.
    extent[j] = std::fabs(m.m[0][j]) * half.x + std::fabs(m.m[1][j]) * half.y + std::fabs(m.m[2][j]) * half.z;
  }
  centre.Transform(m);
  half = extent;
}

bool box::TestTransformedBox(const box& other, const mat4x4& m) const {
  const vec3 offset = math::Transform(other.centre, m) - centre;
  // Bounding spheres reject distant boxes before the costlier axis tests. The reach uses the other
  // box's size before the transform, so the matrix must not enlarge that box.
  const float reach = half.Length() + other.half.Length();
  if (offset.LengthSquared() > reach * reach + Epsilon) return false;

  // The other box's axes in this box's frame are the matrix's first three rows.
  const vec3 ours[3] = {AxisX, AxisY, AxisZ};
  const vec3 theirs[3] = {{m.m[0][0], m.m[0][1], m.m[0][2]},
                          {m.m[1][0], m.m[1][1], m.m[1][2]},
                          {m.m[2][0], m.m[2][1], m.m[2][2]}};
  // An axis separates when the centres' distance along it exceeds the sum of both boxes' projected
  // radii. The face directions of each box are tried before the nine edge products.
  const auto separates = [&](const vec3& axis) {
    float radiusSum = Epsilon;
    for (int i = 0; i < 3; ++i) {
      radiusSum += half[i] * std::fabs(Dot(axis, ours[i])) + other.half[i] * std::fabs(Dot(axis, theirs[i]));
    }
    return std::fabs(Dot(axis, offset)) > radiusSum;
  };
  for (const vec3& axis : ours) {
    if (separates(axis)) return false;
  }
  for (const vec3& axis : theirs) {
    if (separates(axis)) return false;
  }
  // Parallel edges give a zero axis, which separates nothing.
  for (const vec3& a : ours) {
    for (const vec3& b : theirs) {
      if (separates(Cross(a, b))) return false;
    }
  }
  return true;
}

plane box::GetFacePlane(int index) const {
  switch (index) {
    case 0: return {centre + vec3(half.x, 0.0f, 0.0f), vec3(-1.0f, 0.0f, 0.0f)};
    case 1: return {centre - vec3(half.x, 0.0f, 0.0f), vec3(1.0f, 0.0f, 0.0f)};
    case 2: return {centre + vec3(0.0f, 0.0f, half.z), vec3(0.0f, 0.0f, -1.0f)};
    case 3: return {centre - vec3(0.0f, 0.0f, half.z), vec3(0.0f, 0.0f, 1.0f)};
    case 4: return {centre + vec3(0.0f, half.y, 0.0f), vec3(0.0f, -1.0f, 0.0f)};
    case 5: return {centre - vec3(0.0f, half.y, 0.0f), vec3(0.0f, 1.0f, 0.0f)};
    default: return {centre, AxisY};
  }
}

bool box::ClipSegment(segment& s) const {
  // Each face cuts what the faces before it left over. The segment is changed in place, so it may
  // already be shortened when a later face returns false.
  for (int face = 0; face < 6; ++face) {
    const plane p = GetFacePlane(face);
    const float r = p.Distance(s.p0);
    const float a = p.Distance(s.p1);
    if (r < 0.0f && a < 0.0f) return false;
    if (r < 0.0f) {
      // The distances give the fraction at which the segment crosses the face: with r = -1 and a =
      // 3 the start moves 1 / 4 of the way to the end. In the other branch, r = 3 and a = -1 put
      // the end at 3 / 4.
      s.p0 = s.p0 + (s.p1 - s.p0) * (-r / (a - r));
    } else if (a < 0.0f) {
      s.p1 = s.p0 + (s.p1 - s.p0) * (r / (r - a));
    }
  }
  return true;
}

}  // namespace math
