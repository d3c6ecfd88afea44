/*
 * Cuts polygons and mesh triangles on the x-z plane with Boost.Geometry, and finds where rays and
 * segments hit a mesh. Contours become clipper polygons in double precision, Combine runs the
 * boolean operation, and ToStrips turns the result into convex strips of floats. ClipTriangleBy
 * then makes each strip point a mesh vertex, blended from the three corners of the source
 * triangle, and lists the strip's triangles. The ray queries are separate from the clipper: both
 * go through NearestHit, which tests the triangles one by one.
 */
#include "Foundation/geometry/MeshClip.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

// The clipper's envelope code starts an empty box with no coordinates, which g++ 12 takes for a read
// of unset values once it inlines it; the values are always written before they are read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include "Foundation/common/Exception.h"
#include "Foundation/geometry/Box.h"

namespace geometry {

namespace {

namespace bg = boost::geometry;

// Double precision inside the clipper: its robustness rules are tuned for it, and the result is
// the same on every machine as long as no contraction is compiled in.
using Point = bg::model::d2::point_xy<double>;
using Polygon = bg::model::polygon<Point, false, true>;  // counter-clockwise, closed
using MultiPolygon = bg::model::multi_polygon<Polygon>;
using Ring = Polygon::ring_type;

struct XZ {
  double x;
  double z;
};

// Twice the signed area of the triangle o, a, b: positive when it turns counter-clockwise with x
// to the right and z up. For (0,0), (1,0), (0,1) it gives 1. The convexity test and the blend
// weights both depend on this sign.
double Cross(const XZ& o, const XZ& a, const XZ& b) { return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x); }

Polygon ToPolygon(const std::vector<math::vec2>& points) {
  Polygon polygon;
  for (const math::vec2& p : points) bg::append(polygon.outer(), Point(p.x, p.y));
  // Closes the ring and reverses it if it runs clockwise, which is why contours may come in either
  // direction.
  bg::correct(polygon);
  return polygon;
}

void CheckOperation(int operation) {
  if (operation < ClipDifference || operation > ClipUnion)
    throw common::failure(COMMON_HERE, L"Invalid clip operation %d") % operation;
}

// The result is built in its own object, so a caller may assign it back to one of the inputs, as
// ToMultiPolygon does when it gathers contours.
MultiPolygon Combine(int operation, const MultiPolygon& a, const MultiPolygon& b) {
  MultiPolygon out;
  switch (operation) {
    case ClipDifference:
      bg::difference(a, b, out);
      break;
    case ClipIntersection:
      bg::intersection(a, b, out);
      break;
    case ClipXor:
      bg::sym_difference(a, b, out);
      break;
    case ClipUnion:
      bg::union_(a, b, out);
      break;
    default:
      // Reached only with a number outside the four cases, for which the check throws, so an
      // unknown operation does not pass as an empty result.
      CheckOperation(operation);
  }
  return out;
}

// The area the contours cover: the contours that are not holes joined, the holes taken out.
MultiPolygon ToMultiPolygon(const ClipPolygon& polygon) {
  // Holes are gathered apart and subtracted at the end, so the order of the contours does not
  // matter and a hole cuts every outer contour it overlaps. A 10 by 10 square with a 2 by 2 hole
  // inside covers 96, whichever is listed first.
  MultiPolygon outers;
  MultiPolygon holes;
  for (const ClipContour& contour : polygon.contours) {
    if (contour.points.size() < 3) continue;
    Polygon piece = ToPolygon(contour.points);
    // Spikes go before the validity test, which would otherwise count them as a failure and refuse
    // a contour whose area is well defined.
    bg::remove_spikes(piece);
    bg::validity_failure_type failure = bg::no_failure;
    if (!bg::is_valid(piece, failure)) {
      // A contour without area (too few points, all on one line) covers nothing.
      if (failure == bg::failure_few_points || failure == bg::failure_wrong_topological_dimension) continue;
      throw common::failure(COMMON_HERE, L"Invalid clip polygon: a contour crosses itself");
    }
    MultiPolygon& target = contour.hole ? holes : outers;
    if (target.empty()) {
      target.push_back(std::move(piece));
    } else {
      // Later pieces are joined by a union rather than appended, because the members of a valid
      // multi-polygon may not overlap and contours may.
      MultiPolygon single{std::move(piece)};
      target = Combine(ClipUnion, target, single);
    }
  }
  return holes.empty() ? outers : Combine(ClipDifference, outers, holes);
}

// The ring's points without the closing copy and without repeated points.
std::vector<XZ> OpenRing(const Ring& ring) {
  // Points are compared exactly, with no tolerance. The ring (0,0), (1,0), (1,0), (0,1), (0,0)
  // comes out as three points; one whose points are all equal keeps a single point.
  std::vector<XZ> points;
  for (const Point& p : ring) {
    const XZ q{p.x(), p.y()};
    if (!points.empty() && points.back().x == q.x && points.back().z == q.z) continue;
    points.push_back(q);
  }
  while (points.size() > 1 && points.front().x == points.back().x && points.front().z == points.back().z)
    points.pop_back();
  return points;
}

// Drops points lying on the line through their neighbours; false when a turn goes clockwise (the
// ring, counter-clockwise, is then not convex).
bool MakeConvex(std::vector<XZ>& points) {
  // Each removal gives the points on either side new neighbours, so the scan starts again until a
  // full pass removes nothing. The list may end with fewer than three points and still return
  // true, so callers check its size.
  bool changed = true;
  while (changed && points.size() >= 3) {
    changed = false;
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
      const XZ& o = points[(i + n - 1) % n];
      const XZ& a = points[i];
      const XZ& b = points[(i + 1) % n];
      const double turn = Cross(o, a, b);
      // The turn equals the product of the two edge lengths and the sine of the angle between
      // them. Comparing it with that product makes the tolerance an angle, the same for small and
      // large polygons. A repeated point has a zero-length edge, so both sides are 0 and it is
      // dropped.
      const double scale = std::hypot(a.x - o.x, a.z - o.z) * std::hypot(b.x - a.x, b.z - a.z);
      if (std::fabs(turn) <= 1e-12 * scale) {
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
        break;
      }
      if (turn < 0.0) return false;
    }
  }
  return true;
}

std::vector<math::vec2> ToStrip(const std::vector<XZ>& convex) {
  // v0, v1, v(n-1), v2, v(n-2), ...: a counter-clockwise convex polygon as one strip.
  std::vector<math::vec2> strip;
  // Points are taken in turn from the low and the high end until the two meet. Five points come
  // out as v0, v1, v4, v2, v3. The list must not be empty; both callers pass at least three
  // points.
  strip.reserve(convex.size());
  strip.emplace_back(static_cast<float>(convex[0].x), static_cast<float>(convex[0].z));
  std::size_t low = 1;
  std::size_t high = convex.size() - 1;
  bool front = true;
  while (low <= high) {
    const XZ& p = front ? convex[low++] : convex[high--];
    strip.emplace_back(static_cast<float>(p.x), static_cast<float>(p.z));
    front = !front;
  }
  return strip;
}

struct Edge {
  XZ a;
  XZ b;  // a.x < b.x
  double At(double x) const {
    // The ends are returned as stored, not computed, so edges and slabs that meet at a corner get
    // exactly the same z there and rounding opens no gap between them.
    if (x == a.x) return a.z;
    if (x == b.x) return b.z;
    return a.z + (b.z - a.z) * ((x - a.x) / (b.x - a.x));
  }
};

// A polygon that is not convex, or has holes, cut into vertical slabs at every corner: no corner
// lies inside a slab, so the polygon meets each slab in trapezoids bounded by pairs of edges that
// cross the whole slab, each a convex piece of its own.
void Trapezoids(const Polygon& polygon, ClipStrips& strips) {
  std::vector<Edge> edges;
  std::vector<double> xs;
  auto addRing = [&](const Ring& ring) {
    const std::vector<XZ> points = OpenRing(ring);
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
      const XZ& p = points[i];
      const XZ& q = points[(i + 1) % n];
      // Every corner adds a slab boundary, but a vertical edge adds no Edge: it lies on a
      // boundary, crosses no slab, and would make At divide by zero.
      xs.push_back(p.x);
      if (p.x < q.x) edges.push_back({p, q});
      if (q.x < p.x) edges.push_back({q, p});
    }
  };
  addRing(polygon.outer());
  for (const Ring& inner : polygon.inners()) addRing(inner);
  std::sort(xs.begin(), xs.end());
  // Corners sharing an x would otherwise give slabs of zero width.
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());

  struct Crossing {
    double mid;
    double left;
    double right;
  };
  std::vector<Crossing> crossings;
  for (std::size_t s = 0; s + 1 < xs.size(); ++s) {
    const double x0 = xs[s];
    const double x1 = xs[s + 1];
    const double xm = 0.5 * (x0 + x1);
    crossings.clear();
    for (const Edge& e : edges) {
      // Since every corner's x is a boundary, an edge either spans the whole slab or lies outside
      // it; none ends part way.
      if (e.a.x <= x0 && e.b.x >= x1) crossings.push_back({e.At(xm), e.At(x0), e.At(x1)});
    }
    // Edges are ordered by z at the middle of the slab because two that meet in a corner have
    // equal z at that side.
    std::sort(crossings.begin(), crossings.end(), [](const Crossing& l, const Crossing& r) { return l.mid < r.mid; });
    // Going up in z, the crossings enter and leave the polygon by turns. With crossings at 0, 2, 3
    // and 5 the pieces are 0 to 2 and 3 to 5, and the gap between is a hole or open ground.
    for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
      const Crossing& low = crossings[k];
      const Crossing& high = crossings[k + 1];
      // The corners run counter-clockwise, as ToStrip needs. Where the two edges meet at one side,
      // two of the corners coincide and MakeConvex drops one, leaving a triangle.
      std::vector<XZ> piece{{x0, low.left}, {x1, low.right}, {x1, high.right}, {x0, high.left}};
      if (MakeConvex(piece) && piece.size() >= 3) strips.push_back(ToStrip(piece));
    }
  }
}

void ToStrips(const MultiPolygon& result, ClipStrips& strips) {
  for (const Polygon& polygon : result) {
    if (polygon.inners().empty()) {
      std::vector<XZ> points = OpenRing(polygon.outer());
      // A convex outline without holes becomes a single strip. When the test fails it may already
      // have removed points from this copy, so the slab cut below starts again from the polygon
      // itself.
      if (MakeConvex(points)) {
        if (points.size() >= 3) strips.push_back(ToStrip(points));
        continue;
      }
    }
    Trapezoids(polygon, strips);
  }
}

// Turns the clipper library's exceptions into common::failure, so callers need not know which
// library does the work.
template <class Operation>
auto Guarded(Operation operation) -> decltype(operation()) {
  try {
    return operation();
  } catch (const bg::exception& e) {
    throw common::failure(COMMON_HERE, L"Polygon clipping failed (%s)") % e.what();
  }
}

void Strips(int operation, const MultiPolygon& subject, const MultiPolygon& clip, ClipStrips& strips) {
  Guarded([&] {
    ToStrips(Combine(operation, subject, clip), strips);
    return 0;
  });
}

MultiPolygon ToClipper(const ClipPolygon& polygon) {
  return Guarded([&] { return ToMultiPolygon(polygon); });
}

const math::vec3& PositionOf(const VertexBuffer& buffer, int vertex) {
  return buffer.Element<math::vec3>(vertex, SlotPosition);
}

void CheckIndex(int index, int count) {
  if (index < 0 || index >= count) throw std::out_of_range("mesh index beyond its vertices");
}

}  // namespace

// Swapping with a temporary releases the storage, which clear() would keep as capacity.
void FreeClipPolygon(ClipPolygon& polygon) { std::vector<ClipContour>().swap(polygon.contours); }

void ClipToRectangle(const ClipPolygon& subject, const math::box& box, ClipPolygon& result) {
  // Only x and z of the box count; its height is ignored. A centre of (5, 5) with half sizes (2,
  // 3) gives x from 3 to 7 and z from 2 to 8.
  const float x0 = box.centre.x - box.half.x;
  const float x1 = box.centre.x + box.half.x;
  const float z0 = box.centre.z - box.half.z;
  const float z1 = box.centre.z + box.half.z;
  ClipPolygon rectangle;
  rectangle.contours.push_back({{{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}}, false});
  const MultiPolygon cut = Guarded([&] {
    return Combine(ClipIntersection, ToMultiPolygon(subject), ToMultiPolygon(rectangle));
  });
  // The old result is dropped only after the cut is complete, so it may be the same object as the
  // subject and is untouched if the clipping throws.
  FreeClipPolygon(result);
  auto addRing = [&](const Ring& ring, bool hole) {
    const std::vector<XZ> points = OpenRing(ring);
    ClipContour contour;
    contour.hole = hole;
    for (const XZ& p : points) contour.points.emplace_back(static_cast<float>(p.x), static_cast<float>(p.z));
    result.contours.push_back(std::move(contour));
  };
  for (const Polygon& polygon : cut) {
    // Each outer contour is followed by its own holes, and all are written open, without the
    // closing copy of the first point.
    addRing(polygon.outer(), false);
    for (const Ring& inner : polygon.inners()) addRing(inner, true);
  }
}

void ClipToStrips(int operation, const ClipPolygon& subject, const ClipPolygon& clip, ClipStrips& strips) {
  CheckOperation(operation);
  Strips(operation, ToClipper(subject), ToClipper(clip), strips);
}

namespace {

void ClipTriangleBy(int operation, Mesh& target, const VertexBuffer& source, int i0, int i1, int i2,
                    const MultiPolygon& clip, const VertexInterpolator& interpolator) {
  const int count = source.Count();
  // The indices are checked before any position is read through them.
  CheckIndex(i0, count);
  CheckIndex(i1, count);
  CheckIndex(i2, count);
  const math::vec3& p0 = PositionOf(source, i0);
  const math::vec3& p1 = PositionOf(source, i1);
  const math::vec3& p2 = PositionOf(source, i2);
  const XZ a{p0.x, p0.z};
  const XZ b{p1.x, p1.z};
  const XZ c{p2.x, p2.z};
  // Twice the signed area of the triangle. The weights below are divided by it with its sign, so
  // they come out the same for either winding.
  const double d = Cross(a, b, c);
  // A triangle standing on edge covers no ground and has no weights to blend with.
  if (d == 0.0) return;

  Polygon triangle;
  bg::append(triangle.outer(), Point(a.x, a.z));
  bg::append(triangle.outer(), Point(b.x, b.z));
  bg::append(triangle.outer(), Point(c.x, c.z));
  bg::correct(triangle);
  ClipStrips strips;
  Strips(operation, MultiPolygon{triangle}, clip, strips);

  for (const std::vector<math::vec2>& strip : strips) {
    std::vector<std::uint16_t> vertices;
    vertices.reserve(strip.size());
    for (const math::vec2& p : strip) {
      const XZ q{p.x, p.y};
      // Each weight is the area opposite a corner over the whole area. For a (0,0), b (4,0), c
      // (0,4) and q (1,2), d is 16, w1 is 4/16 = 0.25, w2 is 8/16 = 0.5 and w0 is 0.25. Under a
      // union or xor, q may lie outside the triangle; a weight is then negative and the corner
      // values are extrapolated.
      const double w1 = Cross(a, q, c) / d;
      const double w2 = Cross(a, b, q) / d;
      const double w0 = 1.0 - w1 - w2;
      // Every strip gets vertices of its own; points shared with a neighbouring strip or triangle
      // are not merged, so the vertex count grows with each cut.
      const int vertex = target.AddVertex();
      interpolator.Fill(target.vertices, vertex, source, i0, i1, i2, static_cast<float>(w0), static_cast<float>(w1),
                        static_cast<float>(w2));
      vertices.push_back(static_cast<std::uint16_t>(vertex));
    }
    std::vector<std::uint16_t>& indices = target.indices.indices;
    for (std::size_t k = 0; k + 2 < vertices.size(); ++k) {
      // Successive triangles of a strip turn in opposite directions, so odd ones are listed in
      // another order to keep one facing throughout.
      if (k % 2 == 0) {
        indices.insert(indices.end(), {vertices[k], vertices[k + 2], vertices[k + 1]});
      } else {
        indices.insert(indices.end(), {vertices[k + 1], vertices[k + 2], vertices[k]});
      }
    }
    target.indices.dirty = true;
  }
}

}  // namespace

void ClipTriangle(int operation, Mesh& target, const VertexBuffer& source, int i0, int i1, int i2,
                  const ClipPolygon& clip, const VertexInterpolator& interpolator) {
  CheckOperation(operation);
  ClipTriangleBy(operation, target, source, i0, i1, i2, ToClipper(clip), interpolator);
}

void ClipMesh(int operation, Mesh& mesh, const ClipPolygon& clip, const VertexInterpolator& interpolator) {
  CheckOperation(operation);
  Mesh result(mesh.vertices.Fvf(), TriangleList, 0, 0);
  // The polygon is converted once for the whole mesh, where ClipTriangle converts it on each call.
  const MultiPolygon clipper = ToClipper(clip);
  const std::vector<std::uint16_t>& indices = mesh.indices.indices;
  // The indices are read in threes whatever the mesh's type says, and one or two left over at the
  // end are ignored.
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    ClipTriangleBy(operation, result, mesh.vertices, indices[t], indices[t + 1], indices[t + 2], clipper,
                   interpolator);
  }
  result.UpdateDrawRange();
  // The swap comes last, so an exception from any triangle leaves the mesh as it was.
  mesh.Swap(result);
}

namespace {

// Nearest hit over the mesh's triangles; `near` passes over triangles that cannot matter.
template <class Near>
bool NearestHit(math::vec3& out, const Mesh& mesh, const math::ray& ray, const Near& near) {
  const VertexBuffer& vertices = mesh.vertices;
  if (!vertices.Format() || !vertices.Format()->Has(SlotPosition)) return false;
  const int count = vertices.Count();
  const std::vector<std::uint16_t>& indices = mesh.indices.indices;
  float best = FLT_MAX;
  bool found = false;
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    // Checked even for triangles that `near` will pass over, since `near` itself reads the
    // positions.
    CheckIndex(indices[t], count);
    CheckIndex(indices[t + 1], count);
    CheckIndex(indices[t + 2], count);
    const math::triangle tri(PositionOf(vertices, indices[t]), PositionOf(vertices, indices[t + 1]),
                             PositionOf(vertices, indices[t + 2]));
    if (!near(tri)) continue;
    const math::plane plane(tri.t0, tri.t1, tri.t2);
    math::vec3 hit;
    if (plane.IntersectRay(hit, ray) != math::PlaneIntersection::Point) continue;
    if (!math::PointInTriangle(tri, hit)) continue;
    // Squared distances order hits the same way as distances and save a square root.
    const float distance = math::DistanceSq(hit, ray.origin);
    if (distance < best) {
      best = distance;
      out = hit;
      found = true;
    }
  }
  return found;
}

}  // namespace

bool IntersectTriangles(math::vec3& out, const Mesh& mesh, const math::ray& ray) {
  return NearestHit(out, mesh, ray, [](const math::triangle&) { return true; });
}

bool IntersectTriangles(math::vec3& out, const Mesh& mesh, const math::segment& segment) {
  const math::vec3 d = segment.p1 - segment.p0;
  // This is the squared length, as the margin and the parameter test below expect.
  const float length = d.LengthSquared();
  // Beyond the points a hit may lie (the end's tolerance, the triangle test's tolerance) and more.
  const float margin = 0.01f + 2.0f * math::Epsilon * std::sqrt(length);
  math::vec3 low, high;
  for (int axis = 0; axis < 3; ++axis) {
    low[axis] = std::min(segment.p0[axis], segment.p1[axis]) - margin;
    high[axis] = std::max(segment.p0[axis], segment.p1[axis]) + margin;
  }
  // Passes over a triangle only when all three corners lie beyond the same face of the segment's
  // widened bounding box, so one that merely might be hit is still tested.
  auto near = [&](const math::triangle& t) {
    for (int axis = 0; axis < 3; ++axis) {
      if (std::max({t.t0[axis], t.t1[axis], t.t2[axis]}) < low[axis]) return false;
      if (std::min({t.t0[axis], t.t1[axis], t.t2[axis]}) > high[axis]) return false;
    }
    return true;
  };
  // The hit is kept in a local so that `out` stays unchanged when the nearest hit turns out to lie
  // past the end.
  math::vec3 hit;
  if (!NearestHit(hit, mesh, math::ray(segment.p0, d), near)) return false;
  // Projects the hit onto the segment as a fraction of its length. From (0,0,0) to (0,-10,0), a
  // hit at y = -4 gives 40/100 = 0.4 and counts; one at y = -12 gives 1.2 and does not. A segment
  // of zero length skips the division.
  if (length > 0.0f && math::Dot(hit - segment.p0, d) / length > 1.0f + math::Epsilon) return false;
  out = hit;
  return true;
}

}  // namespace geometry
