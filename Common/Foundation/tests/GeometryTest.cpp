#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MathExpect.h"
#include "Foundation/geometry/Box.h"
#include "Foundation/geometry/Primitives.h"

namespace {

using mathtest::ExpectVec3Near;

using math::box;
using math::Epsilon;
using math::PlaneIntersection;
using math::plane;
using math::ray;
using math::segment;
using math::sphere;
using math::triangle;
using math::vec2;
using math::vec3;

// The box from -1 to 1 on every axis.
const box Unit(vec3(0, 0, 0), vec3(1, 1, 1));

TEST(GeometryPlane, FromThreePoints) {
  const plane p(vec3(1, 2, 3), vec3(2, 2, 3), vec3(1, 3, 3));
  EXPECT_EQ(p.point, vec3(1, 2, 3));
  EXPECT_EQ(p.normal, vec3(0, 0, 1));
  EXPECT_EQ(p.Distance(vec3(5, 5, 1)), -2.0f);
  // Points on one line give no normal.
  EXPECT_EQ(plane(vec3(0, 0, 0), vec3(1, 1, 1), vec3(2, 2, 2)).normal, vec3());
}

TEST(GeometryPlane, RaysLinesAndSegments) {
  const plane ground(vec3(0, 1, 0), vec3(0, 1, 0));
  vec3 hit;
  EXPECT_EQ(ground.IntersectRay(hit, ray(vec3(2, 5, 3), vec3(0, -2, 0))), PlaneIntersection::Point);
  EXPECT_EQ(hit, vec3(2, 1, 3));
  // Pointing away, the line still crosses but the ray does not.
  EXPECT_EQ(ground.IntersectRay(hit, ray(vec3(2, 5, 3), vec3(0, 1, 0))), PlaneIntersection::None);
  EXPECT_EQ(ground.IntersectLine(hit, segment(vec3(2, 5, 3), vec3(2, 6, 3))), PlaneIntersection::Point);
  EXPECT_EQ(hit, vec3(2, 1, 3));
  // A ray starting just below the plane, moving away, still touches within epsilon.
  EXPECT_EQ(ground.IntersectRay(hit, ray(vec3(0, 1 - 5e-6f, 0), vec3(0, -1, 0))), PlaneIntersection::Point);
  EXPECT_EQ(ground.IntersectRay(hit, ray(vec3(0, 1 - 1e-4f, 0), vec3(0, -1, 0))), PlaneIntersection::None);

  // Parallel rays: in the plane, or beside it.
  hit = vec3(7, 7, 7);
  EXPECT_EQ(ground.IntersectRay(hit, ray(vec3(0, 1, 0), vec3(1, 0, 0))), PlaneIntersection::InPlane);
  EXPECT_EQ(ground.IntersectRay(hit, ray(vec3(0, 1 + 1e-5f, 0), vec3(1, 0, 1))), PlaneIntersection::InPlane);
  EXPECT_EQ(ground.IntersectRay(hit, ray(vec3(0, 2, 0), vec3(1, 0, 0))), PlaneIntersection::None);
  EXPECT_EQ(hit, vec3(7, 7, 7));
}

TEST(GeometryPlane, SegmentAcceptsCrossingsWithinEpsilonOfItsEnds) {
  const plane p(vec3(0, 0, 1), vec3(0, 0, 1));
  struct Case {
    float t;  // where along the segment the plane lies
    bool hit;
  };
  const Case cases[] = {{0.5f, true}, {1.0f, true}, {1.000005f, true}, {1.001f, false},
                        {0.0f, true}, {-5e-6f, true}, {-0.001f, false}};
  for (const Case& c : cases) {
    // The segment runs from z = 1 - t to z = 2 - t, so that the plane z = 1 lies at t along it.
    vec3 hit;
    const segment s(vec3(3, 4, 1 - c.t), vec3(3, 4, 2 - c.t));
    EXPECT_EQ(p.IntersectSegment(hit, s) == PlaneIntersection::Point, c.hit) << c.t;
    if (c.hit) ExpectVec3Near(hit, vec3(3, 4, 1));
  }
}

TEST(GeometryTriangle, PointInTriangle2D) {
  const vec2 a(0, 0), b(4, 0), c(0, 4);
  struct Case {
    vec2 p;
    bool inside;
  };
  const Case cases[] = {
      {{1, 1}, true},        {{0, 0}, true},           {{2, 2}, true},  // a vertex and the long edge
      {{2, -1e-5f}, true},   {{2, -1e-3f}, false},     {{2.001f, 2}, false},
      {{-1, 1}, false},      {{5, 5}, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(math::PointInTriangle2D(k.p, a, b, c), k.inside) << k.p.x << "," << k.p.y;
    EXPECT_EQ(math::PointInTriangle2D(k.p, a, c, b), k.inside) << "other winding " << k.p.x << "," << k.p.y;
  }
  // A triangle without area contains nothing, not even its own points.
  EXPECT_FALSE(math::PointInTriangle2D(vec2(1, 1), vec2(0, 0), vec2(1, 1), vec2(2, 2)));
}

TEST(GeometryTriangle, PointInTriangleOnItsPlane) {
  const triangle t(vec3(0, 1, 0), vec3(4, 1, 0), vec3(0, 1, 4));
  struct Case {
    vec3 p;
    bool inside;
  };
  const Case cases[] = {
      {{1, 1, 1}, true},  {{4, 1, 0}, true},     {{2, 1, 2}, true},      {{2, 1, -1e-6f}, true},
      {{2, 1, -0.01f}, false}, {{2.01f, 1, 2}, false}, {{-1, 1, 1}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(math::PointInTriangle(t, c.p), c.inside) << c.p.x << "," << c.p.z;
  }
  EXPECT_FALSE(math::PointInTriangle(triangle(vec3(), vec3(1, 0, 0), vec3(2, 0, 0)), vec3(1, 0, 0)));
}

TEST(GeometryRecords, TransformsAndRaySet) {
  const math::mat4x4 move = math::mat4x4::Translation(vec3(1, 2, 3));
  segment s(vec3(0, 0, 0), vec3(1, 0, 0));
  s.Transform(move);
  EXPECT_EQ(s.p0, vec3(1, 2, 3));
  EXPECT_EQ(s.p1, vec3(2, 2, 3));
  sphere sp(vec3(1, 1, 1), 2);
  sp.Transform(move);
  EXPECT_EQ(sp.centre, vec3(2, 3, 4));
  EXPECT_EQ(sp.radius, 2.0f);

  ray r;
  r.Set(vec3(1, 1, 1), vec3(0, 0, 10));
  EXPECT_EQ(r.direction, vec3(0, 0, 1));
  r.Set(vec3(1, 1, 1), vec3(0, 1e-6f, 0));
  EXPECT_EQ(r.direction, vec3());
}

TEST(GeometryBox, FromCornersInAnyOrder) {
  const box expected(vec3(1, 2, 3), vec3(1, 2, 3));
  for (const box& b : {box::FromCorners(vec3(0, 0, 0), vec3(2, 4, 6)), box::FromCorners(vec3(2, 4, 6), vec3(0, 0, 0)),
                       box::FromCorners(vec3(0, 4, 0), vec3(2, 0, 6))}) {
    EXPECT_EQ(b.centre, expected.centre);
    EXPECT_EQ(b.half, expected.half);
  }
}

TEST(GeometryBox, ContainmentAndOffsets) {
  struct Case {
    vec3 p;
    bool inside;
  };
  const Case cases[] = {
      {{0, 0, 0}, true},     {{1, 1, 1}, true},        {{1 + 1e-5f, 0, 0}, true},
      {{0, -1 - 1e-5f, 0}, true}, {{0, 0, 1 + 3e-5f}, false}, {{-2, 0, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Unit.Contains(c.p), c.inside) << c.p.x << "," << c.p.y << "," << c.p.z;
  }
  // In two dimensions the vector's y is the box's z, and the box's y is ignored.
  const box tall(vec3(10, 100, 20), vec3(1, 1, 2));
  EXPECT_TRUE(tall.Contains2D(vec2(10.5f, 21.5f)));
  EXPECT_FALSE(tall.Contains2D(vec2(10.5f, 22.5f)));
  EXPECT_EQ(tall.OffsetOutside2D(10.5f, 21.5f), vec2(0, 0));
  EXPECT_EQ(tall.OffsetOutside2D(13, 21), vec2(2, 0));
  EXPECT_EQ(tall.OffsetOutside2D(8, 15), vec2(-1, -3));
}

TEST(GeometryBox, BoxesAndSpheres) {
  EXPECT_TRUE(Unit.Overlaps(box(vec3(2, 0, 0), vec3(1, 1, 1))));  // touching faces
  EXPECT_TRUE(Unit.Overlaps(box(vec3(0.5f, 0.5f, 0.5f), vec3(0.1f, 0.1f, 0.1f))));
  EXPECT_FALSE(Unit.Overlaps(box(vec3(2.001f, 0, 0), vec3(1, 1, 1))));

  struct Case {
    sphere s;
    bool hit;
    vec3 nearest;
  };
  const Case cases[] = {
      {{{0, 0, 0}, 0.5f}, true, {0, 0, 0}},
      {{{3, 0, 0}, 2}, true, {1, 0, 0}},                // touching a face
      {{{3.001f, 0, 0}, 2}, false, {}},                 // rejected on x alone
      {{{2, 2, 0}, 1.5f}, true, {1, 1, 0}},             // reaching over the edge
      {{{2, 2, 0}, 1.4f}, false, {}},                   // passes every axis, misses the edge
      {{{2, 0.5f, -3}, 3}, true, {1, 0.5f, -1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Unit.TestSphere(c.s), c.hit);
    vec3 nearest(9, 9, 9);
    EXPECT_EQ(Unit.IntersectSphere(nearest, c.s), c.hit);
    if (c.hit) {
      EXPECT_EQ(nearest, c.nearest);
    }
  }
}

TEST(GeometryBox, RaysAndSegments) {
  struct Case {
    vec3 origin, direction;
    bool testRay;  // the separating-axis test, tolerant on every axis
    bool hit;      // the slab test
    vec3 entry;
  };
  const Case cases[] = {
      {{-5, 0, 0}, {1, 0, 0}, true, true, {-1, 0, 0}},
      {{-5, 0, 0}, {-1, 0, 0}, false, false, {}},                 // pointing away
      {{-5, 2, 0}, {1, 0, 0}, false, false, {}},                  // passing above
      {{-5, 1, 0}, {1, 0, 0}, true, true, {-1, 1, 0}},            // grazing the top face
      {{0, 0, 0}, {0, 0, 1}, true, true, {0, 0, -1}},             // from inside: the entry lies behind
      {{-5, -5, 0}, {1, 1, 0}, true, true, {-1, -1, 0}},          // through an edge
      {{-5, -7.1f, 0}, {1, 1, 0}, false, false, {}},              // past a corner: only a cross axis tells
      {{-5, 1 + 1e-5f, 0}, {1, 0, 0}, true, true, {-1, 1 + 1e-5f, 0}},
      {{-5, 0, 1 + 1e-5f}, {1, 0, 0}, true, false, {}},           // parallel, the z slab takes no tolerance
  };
  for (const Case& c : cases) {
    const ray r(c.origin, c.direction);
    EXPECT_EQ(Unit.TestRay(r.origin, r.direction), c.testRay) << c.origin.x << "," << c.origin.y;
    vec3 entry(9, 9, 9);
    EXPECT_EQ(Unit.IntersectRay(entry, r), c.hit) << c.origin.x << "," << c.origin.y << "," << c.origin.z;
    if (c.hit) {
      ExpectVec3Near(entry, c.entry);
    }
  }

  struct SegmentCase {
    segment s;
    bool hit;
  };
  const SegmentCase segments[] = {
      {{{-5, 0, 0}, {5, 0, 0}}, true},
      {{{-5, 0, 0}, {-2, 0, 0}}, false},
      {{{-0.5f, 0, 0}, {0.5f, 0, 0}}, true},
      {{{-5, 3, 0}, {5, 3, 0}}, false},
      {{{-3, 0, 0}, {0, 3, 0}}, false},    // passes the edge at (-1, 1) outside: only a cross axis tells
      {{{-2, 0, 0}, {0, 2, 0}}, true},     // touches the edge at (-1, 1)
      {{{2, 2, 2}, {1, 1, 1}}, true},      // ends on a corner
  };
  for (const SegmentCase& c : segments) {
    EXPECT_EQ(Unit.TestSegment(c.s), c.hit) << c.s.p0.x << "," << c.s.p0.y << " " << c.s.p1.x << "," << c.s.p1.y;
  }
}

TEST(GeometryBox, PlanesAndTriangles) {
  EXPECT_TRUE(Unit.TestPlane(plane(vec3(0, 0.5f, 0), vec3(0, 1, 0))));
  EXPECT_TRUE(Unit.TestPlane(plane(vec3(0, 1, 0), vec3(0, 1, 0))));  // touching the top face
  EXPECT_FALSE(Unit.TestPlane(plane(vec3(0, 1.01f, 0), vec3(0, 1, 0))));
  EXPECT_TRUE(Unit.TestPlane(plane(vec3(1, 1, 1), math::Normalize(vec3(1, 1, 1)))));  // through a corner
  EXPECT_FALSE(Unit.TestPlane(plane(vec3(1.01f, 1, 1), math::Normalize(vec3(1, 1, 1)))));

  struct Case {
    triangle t;
    bool hit;
  };
  const Case cases[] = {
      {{{-5, 0, -5}, {5, 0, -5}, {0, 0, 5}}, true},              // cutting through
      {{{-0.5f, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}}, true},       // wholly inside
      {{{2, 0, 0}, {3, 0, 0}, {2, 1, 0}}, false},                // beside it on x
      {{{1, -5, -5}, {1, 5, -5}, {1, 0, 5}}, true},              // lying on a face
      {{{3.2f, 0, 0}, {0, 3.2f, 0}, {0, 0, 3.2f}}, false},       // beyond a corner: the normal separates
      {{{3, 0, 0}, {0, 3, 0}, {0, 0, 3}}, true},                 // through that corner
      {{{-3, 0, -5}, {0, 3, -5}, {-1.5f, 1.5f, 5}}, false},      // beyond an edge, parallel to it
      // Neither the box's axes nor the triangle's normal separate this one: only an edge's cross axis.
      {{{2.85f, -1.4f, -1.73f}, {1.39f, -0.92f, -0.46f}, {0.64f, 2.33f, -2.92f}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Unit.TestTriangle(c.t), c.hit) << c.t.t0.x << "," << c.t.t0.y << "," << c.t.t0.z;
  }
}

TEST(GeometryBox, TransformedBoxes) {
  box turned(vec3(0, 0, 0), vec3(1, 1, 1));
  math::mat4x4 quarterTurn;
  quarterTurn.RotationAxis(math::AxisY, math::Pi / 4);
  math::mat4x4 placed = quarterTurn * math::mat4x4::Translation(vec3(5, 0, 0));
  turned.Transform(placed);
  ExpectVec3Near(turned.centre, vec3(5, 0, 0));
  ExpectVec3Near(turned.half, vec3(math::Sqrt2, 1, math::Sqrt2));

  struct Case {
    vec3 at;
    vec3 axis;
    float angle;
    bool overlaps;
  };
  const Case cases[] = {
      {{0, 0, 0}, math::AxisY, 0.0f, true},
      {{2, 0, 0}, math::AxisY, 0.0f, true},                 // touching faces
      {{2.001f, 0, 0}, math::AxisY, 0.0f, false},
      {{2.3f, 0, 0}, math::AxisY, math::Pi / 4, true},      // a corner of the turned box reaches in
      {{2.5f, 0, 0}, math::AxisY, math::Pi / 4, false},
      {{2.3f, 2.3f, 0}, math::AxisZ, math::Pi / 4, false},  // only the turned box's axes separate
      {{1.7f, 1.7f, 0}, math::AxisZ, math::Pi / 4, true},
      {{10, 10, 10}, math::AxisY, 0.3f, false},             // rejected by distance alone
  };
  for (const Case& c : cases) {
    math::mat4x4 m;
    m.RotationAxis(c.axis, c.angle);
    m.SetTranslation(c.at);
    EXPECT_EQ(Unit.TestTransformedBox(Unit, m), c.overlaps) << c.at.x << "," << c.at.y << " " << c.angle;
  }
}

TEST(GeometryBox, FacePlanesPointInward) {
  const box b(vec3(10, 20, 30), vec3(1, 2, 3));
  const plane expected[] = {
      {{11, 20, 30}, {-1, 0, 0}}, {{9, 20, 30}, {1, 0, 0}},  {{10, 20, 33}, {0, 0, -1}},
      {{10, 20, 27}, {0, 0, 1}},  {{10, 22, 30}, {0, -1, 0}}, {{10, 18, 30}, {0, 1, 0}},
      {{10, 20, 30}, {0, 1, 0}},  // any other index
  };
  for (int i = 0; i < 7; ++i) {
    const plane p = b.GetFacePlane(i);
    EXPECT_EQ(p.point, expected[i].point) << i;
    EXPECT_EQ(p.normal, expected[i].normal) << i;
  }
  EXPECT_EQ(b.GetFacePlane(-1).point, b.centre);
}

TEST(GeometryBox, ClipSegment) {
  struct Case {
    segment s;
    bool inside;
    segment clipped;
  };
  const Case cases[] = {
      {{{-0.5f, 0, 0}, {0.5f, 0.5f, 0}}, true, {{-0.5f, 0, 0}, {0.5f, 0.5f, 0}}},  // unchanged
      {{{-3, 0, 0}, {3, 0, 0}}, true, {{-1, 0, 0}, {1, 0, 0}}},
      {{{0, 0, 0}, {0, 0, 4}}, true, {{0, 0, 0}, {0, 0, 1}}},
      {{{0, -4, 0}, {0, 4, 0}}, true, {{0, -1, 0}, {0, 1, 0}}},
      {{{2, -1, 0}, {3, 1, 0}}, false, {}},  // both ends beyond the same face
      {{{-3.5f, 1, 0}, {1, -3.5f, 0}}, false, {}},  // passes by a corner
  };
  for (const Case& c : cases) {
    segment s = c.s;
    EXPECT_EQ(Unit.ClipSegment(s), c.inside);
    if (c.inside) {
      ExpectVec3Near(s.p0, c.clipped.p0);
      ExpectVec3Near(s.p1, c.clipped.p1);
    }
  }
}

TEST(GeometryPolygon, ClipByLineKeepsThePositiveSide) {
  std::vector<vec2> square = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  math::ClipPolygonByLine(square, vec2(1, 0), vec2(1, 0));
  EXPECT_EQ(square, (std::vector<vec2>{{1, 0}, {2, 0}, {2, 2}, {1, 2}}));

  std::vector<vec2> outside = {{0, 0}, {0.5f, 0}, {0.5f, 1}};
  math::ClipPolygonByLine(outside, vec2(1, 0), vec2(1, 0));
  EXPECT_TRUE(outside.empty());

  // Vertices on the line are followed by a copy of themselves, also when the next one lies on the
  // line too.
  std::vector<vec2> onLine = {{1, 0}, {2, 1}, {1, 2}};
  math::ClipPolygonByLine(onLine, vec2(1, 0), vec2(1, 0));
  EXPECT_EQ(onLine, (std::vector<vec2>{{1, 0}, {1, 0}, {2, 1}, {1, 2}, {1, 2}, {1, 2}}));

  // Two vertices just inside the line meet the crossing test without crossing: the point added stays
  // on their edge instead of far beyond it.
  std::vector<vec2> grazing = {{1.003f, 0}, {1.0031f, 1}, {3, 0.5f}};
  math::ClipPolygonByLine(grazing, vec2(1, 0), vec2(1, 0));
  for (const vec2& v : grazing) {
    EXPECT_GE(v.x, 1.0f);
    EXPECT_LE(v.x, 3.0f);
    EXPECT_GE(v.y, 0.0f);
    EXPECT_LE(v.y, 1.0f);
  }
}

}  // namespace
