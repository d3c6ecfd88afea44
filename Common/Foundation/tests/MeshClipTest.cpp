/*
 * Clips small meshes against polygons on the x-z plane and measures what is left. The ground
 * helpers store linear functions of x and z in the height and texture coordinates, so a vertex
 * made by the clipper and filled by BlendAll can be checked against the same formulas. CheckPieces
 * makes that check and sums the ground area, which the cases compare with areas worked out by
 * hand. Later tests cover refused input, clipping to a box, and ray hits on indexed triangles.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "Foundation/geometry/Box.h"
#include "Foundation/geometry/MeshClip.h"

namespace {

using geometry::ClipPolygon;
using geometry::Mesh;
using geometry::VertexBuffer;
using math::vec2;
using math::vec3;

// Blends every float of the vertex, as the terrain's interpolator blends position, normal and
// texture coordinates.
class BlendAll : public geometry::VertexInterpolator {
 public:
  void Fill(VertexBuffer& target, int vertex, const VertexBuffer& source, int first, int second, int third, float w0,
            float w1, float w2) const override {
    // The stride is in bytes: format 0x102 takes 12 for the position and 8 for the texture set, so
    // 20 / 4 = 5 floats. A format with packed colours or indices could not be blended this way.
    const int floats = source.Stride() / 4;
    for (int k = 0; k < floats; ++k) {
      float a, b, c;
      std::memcpy(&a, source.VertexAt(first) + 4 * k, 4);
      std::memcpy(&b, source.VertexAt(second) + 4 * k, 4);
      std::memcpy(&c, source.VertexAt(third) + 4 * k, 4);
      const float value = w0 * a + w1 * b + w2 * c;
      std::memcpy(target.VertexAt(vertex) + 4 * k, &value, 4);
    }
  }
};

// Position and a texture set; the texture coordinates carry a plane's value so blending can be
// checked against it.
constexpr std::uint32_t kFvf = 0x102;

// Linear in x and z, so weights that sum to one reproduce it at a new vertex: halfway between
// Field(0, 0) = 3 and Field(4, 4) = 9 lies 6, which is Field(2, 2).
float Field(float x, float z) { return 2.0f * x - 0.5f * z + 3.0f; }

int AddVertex(Mesh& mesh, const vec3& p) {
  const int v = mesh.AddVertex();
  mesh.vertices.Element<vec3>(v, geometry::SlotPosition) = p;
  mesh.vertices.Element<vec2>(v, geometry::SlotTexCoord0) = vec2(Field(p.x, p.z), p.y);
  return v;
}

// Ground triangles, clockwise seen from above (the terrain's facing), heights on a plane.
Mesh Ground(const std::vector<std::array<vec2, 3>>& triangles) {
  Mesh mesh(kFvf, geometry::TriangleList, 0, 0);
  for (const auto& t : triangles) {
    for (const vec2& p : t) {
      // The second number of each corner is z. The height is linear too, so blending it across a
      // cut keeps the vertex on the plane.
      const int v = AddVertex(mesh, vec3(p.x, 0.25f * p.x + 0.1f * p.y, p.y));
      // Triangles share no vertices here; each corner gets its own, even where two corners
      // coincide.
      mesh.indices.indices.push_back(static_cast<std::uint16_t>(v));
    }
  }
  // The mesh was created with zero counts and filled by hand, so the draw range has to be derived
  // from the indices now.
  mesh.UpdateDrawRange();
  return mesh;
}

// Takes a place in the index list, not a vertex number, so consecutive triples are the corners of
// one triangle.
vec3 Position(const Mesh& m, int index) {
  return m.vertices.Element<vec3>(m.indices.indices[index], geometry::SlotPosition);
}

// Checks every triangle faces up and carries blended values that match the fields; returns the
// area covered on the ground.
float CheckPieces(const Mesh& mesh) {
  EXPECT_EQ(mesh.indices.Count() % 3, 0);
  EXPECT_EQ(mesh.drawRange.primitiveCount, mesh.indices.Count() / 3);
  float area = 0.0f;
  for (int t = 0; t + 2 < mesh.indices.Count(); t += 3) {
    const vec3 a = Position(mesh, t), b = Position(mesh, t + 1), c = Position(mesh, t + 2);
    // The y part is twice the triangle's area projected on the ground, whatever its slope. For
    // (0,0), (0,4), (4,4) on x-z it is 4 * 4 - 0 * 4 = 16, hence an area of 8.
    const vec3 normal = math::Cross(b - a, c - a);
    // Zero is let through, so a sliver without area does not fail; only a reversed winding does.
    EXPECT_GE(normal.y, 0.0f) << "triangle " << t / 3 << " faces down";
    area += 0.5f * normal.y;
  }
  // Goes over the vertices rather than the indices, so a vertex that no triangle uses must be
  // blended correctly as well.
  for (int v = 0; v < mesh.vertices.Count(); ++v) {
    const vec3 p = mesh.vertices.Element<vec3>(v, geometry::SlotPosition);
    const vec2 t = mesh.vertices.Element<vec2>(v, geometry::SlotTexCoord0);
    EXPECT_NEAR(t.x, Field(p.x, p.z), 1e-3f);
    EXPECT_NEAR(p.y, 0.25f * p.x + 0.1f * p.z, 1e-3f);
  }
  return area;
}

ClipPolygon Square(float x0, float z0, float x1, float z1, bool hole = false) {
  ClipPolygon polygon;
  polygon.contours.push_back({{{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}}, hole});
  return polygon;
}

TEST(ClipMesh, TriangleInsideTheRectangleKeepsItsThreeVertices) {
  Mesh mesh = Ground({{vec2(1, 1), vec2(1, 3), vec2(3, 1)}});
  geometry::ClipMesh(geometry::ClipIntersection, mesh, Square(0, 0, 4, 4), BlendAll());
  ASSERT_EQ(mesh.indices.Count(), 3);
  ASSERT_EQ(mesh.vertices.Count(), 3);
  EXPECT_EQ(mesh.vertices.Fvf(), kFvf);
  std::vector<std::pair<float, float>> corners;
  for (int i = 0; i < 3; ++i) corners.emplace_back(Position(mesh, i).x, Position(mesh, i).z);
  // The clipper may start a piece at another corner, so the corners are compared in sorted order.
  // The comparison is exact: untouched corners must not pick up rounding.
  std::sort(corners.begin(), corners.end());
  EXPECT_EQ(corners, (std::vector<std::pair<float, float>>{{1, 1}, {1, 3}, {3, 1}}));
  EXPECT_NEAR(CheckPieces(mesh), 2.0f, 1e-4f);
}

// The area is the total over all resulting triangles, with overlapping pieces counted each time.
struct ClipCase {
  const char* name;
  int operation;
  ClipPolygon clip;
  float area;
};

// The square 0..4 as two ground triangles; the pieces always face up and blend the attributes.
TEST(ClipMesh, OperationsCoverTheirAreasFacingUp) {
  ClipPolygon ring = Square(0.0f, 0.0f, 6.0f, 6.0f);
  // The hole keeps the winding of the outer contour; its flag alone marks it. Over the square 0..4
  // the ring leaves 16 - 4 = 12.
  ring.contours.push_back(Square(1.0f, 1.0f, 3.0f, 3.0f, true).contours[0]);
  // The notch removes x 3..4, z 0..2, so 16 - 2 = 14. For the union, each triangle of area 8
  // overlaps half of the unit square: 8 + 1 - 0.5 = 8.5. For xor, each overlaps the 16-unit square
  // by 2, giving 8 - 2 = 6 and 16 - 2 = 14.
  const ClipCase cases[] = {
      {"intersection, corner", geometry::ClipIntersection, Square(2, 2, 6, 6), 4.0f},
      {"intersection, across the diagonal", geometry::ClipIntersection, Square(-1, 1, 5, 2), 4.0f},
      {"difference, a hole in the middle", geometry::ClipDifference, Square(1.5f, 1.5f, 2.5f, 2.5f), 15.0f},
      {"difference, notch", geometry::ClipDifference, Square(3, -1, 5, 2), 14.0f},
      {"intersection with a holed ring", geometry::ClipIntersection, ring, 12.0f},
      // Each triangle is combined with the whole polygon: what lies outside one triangle is added
      // once per triangle.
      {"union, per triangle", geometry::ClipUnion, Square(1, 1, 2, 2), 2 * 8.5f},
      {"xor, per triangle", geometry::ClipXor, Square(2, 2, 6, 6), 2 * (6.0f + 14.0f)},
      {"nothing left", geometry::ClipIntersection, Square(10, 10, 12, 12), 0.0f},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    // ClipMesh changes the mesh in place, so each case starts from a new one.
    Mesh mesh = Ground({{vec2(0, 0), vec2(0, 4), vec2(4, 4)}, {vec2(0, 0), vec2(4, 4), vec2(4, 0)}});
    geometry::ClipMesh(c.operation, mesh, c.clip, BlendAll());
    EXPECT_NEAR(CheckPieces(mesh), c.area, 1e-3f);
    // This holds for the case with nothing left too: an emptied mesh must still report a change.
    EXPECT_TRUE(mesh.IsDirty());
  }
}

// The strip rule: s0, s1, s2, s3 gives (s0, s2, s1), (s2, s3, s1).
TEST(ClipMesh, StripsBecomeTrianglesByTheStripRule) {
  geometry::ClipStrips strips;
  // The squares overlap in x 1..2, z 0..2, one rectangle, which fits a single strip of four points
  // and has the area 2 expected from the mesh below.
  geometry::ClipToStrips(geometry::ClipIntersection, Square(0, 0, 2, 2), Square(1, -1, 3, 3), strips);
  ASSERT_EQ(strips.size(), 1u);
  ASSERT_EQ(strips[0].size(), 4u);
  // Counter-clockwise on x-z: the rule turns it clockwise, the terrain's facing.
  const auto& s = strips[0];
  EXPECT_GT(math::Cross2D(s[1] - s[0], s[2] - s[0]), 0.0f);
  Mesh mesh = Ground({{vec2(0, 0), vec2(0, 2), vec2(2, 2)}, {vec2(0, 0), vec2(2, 2), vec2(2, 0)}});
  geometry::ClipMesh(geometry::ClipIntersection, mesh, Square(1, -1, 3, 3), BlendAll());
  EXPECT_NEAR(CheckPieces(mesh), 2.0f, 1e-4f);
}

TEST(ClipMesh, BadPolygonsAndOperationsAreRefused) {
  Mesh mesh = Ground({{vec2(0, 0), vec2(0, 4), vec2(4, 4)}});
  const Mesh before = mesh;
  ClipPolygon bowtie;
  // The edges (0,0)-(2,2) and (2,0)-(0,2) cross at (1,1), so the contour intersects itself.
  bowtie.contours.push_back({{{0, 0}, {2, 2}, {2, 0}, {0, 2}}, false});
  EXPECT_THROW(geometry::ClipMesh(geometry::ClipIntersection, mesh, bowtie, BlendAll()), common::failure);
  EXPECT_THROW(geometry::ClipMesh(7, mesh, Square(0, 0, 1, 1), BlendAll()), common::failure);
  // Both refusals must come before the first change to the mesh, so its vertex data still equals
  // the copy.
  EXPECT_EQ(mesh.vertices.Data(), before.vertices.Data());
  // The mesh has three vertices, so index 9 points past the end and must be caught before it is
  // used to read one.
  mesh.indices.indices.back() = 9;
  EXPECT_THROW(geometry::ClipMesh(geometry::ClipIntersection, mesh, Square(0, 0, 1, 1), BlendAll()),
               std::out_of_range);
}

TEST(ClipToRectangle, KeepsThePartInsideWithItsHoles) {
  ClipPolygon subject = Square(-2, -2, 2, 2);
  subject.contours.push_back(Square(-1, -1, 1, 1, true).contours[0]);
  ClipPolygon result;
  // The box is given as centre and half extents: x 0..4 and z -3..3. Its height plays no part in
  // the result.
  geometry::ClipToRectangle(subject, math::box(vec3(2, 0, 0), vec3(2, 5, 3)), result);
  // The right half of the ring: x 0..2, z -2..2, without x 0..1, z -1..1.
  float area = 0.0f;
  for (const auto& contour : result.contours) {
    float a = 0.0f;
    for (std::size_t i = 0; i < contour.points.size(); ++i) {
      // The shoelace sum; the modulo joins the last point to the first. Taking the absolute value
      // below drops the winding, so the hole flag alone decides whether a contour adds or
      // subtracts.
      a += math::Cross2D(contour.points[i], contour.points[(i + 1) % contour.points.size()]);
    }
    area += std::fabs(a) * 0.5f * (contour.hole ? -1.0f : 1.0f);
  }
  EXPECT_NEAR(area, 8.0f - 2.0f, 1e-4f);
  geometry::FreeClipPolygon(result);
  EXPECT_TRUE(result.contours.empty());
}

TEST(IntersectTriangles, NearestHitOfTheIndexedTriangles) {
  Mesh mesh(0x002, geometry::TriangleList, 0, 0);
  auto quad = [&](float y) {
    const int a = mesh.AddVertex(), b = mesh.AddVertex(), c = mesh.AddVertex(), d = mesh.AddVertex();
    mesh.vertices.Element<vec3>(a, 0) = vec3(0, y, 0);
    mesh.vertices.Element<vec3>(b, 0) = vec3(0, y, 4);
    mesh.vertices.Element<vec3>(c, 0) = vec3(4, y, 4);
    mesh.vertices.Element<vec3>(d, 0) = vec3(4, y, 0);
    // The two triangles share the diagonal from a to c, that is from (0,0) to (4,4) on x-z.
    for (int i : {a, b, c, a, c, d}) mesh.indices.indices.push_back(static_cast<std::uint16_t>(i));
  };
  quad(1.0f);
  quad(3.0f);
  vec3 hit;
  // The ray passes y = 3 before y = 1. The higher quad was added last, so returning the first hit
  // in index order would give the wrong point.
  ASSERT_TRUE(geometry::IntersectTriangles(hit, mesh, math::ray(vec3(1, 10, 2), vec3(0, -1, 0))));
  EXPECT_EQ(hit, vec3(1, 3, 2));
  // Starting at y = 2 puts the upper quad behind the origin, where it must not count.
  ASSERT_TRUE(geometry::IntersectTriangles(hit, mesh, math::ray(vec3(1, 2, 2), vec3(0, -1, 0))));
  EXPECT_EQ(hit, vec3(1, 1, 2));
  // On the shared diagonal, and from below: both faces count.
  ASSERT_TRUE(geometry::IntersectTriangles(hit, mesh, math::ray(vec3(2, -5, 2), vec3(0, 1, 0))));
  EXPECT_EQ(hit, vec3(2, 1, 2));
  // The first miss is beside the quads, at x = 5; the second starts below both and points away
  // from them.
  EXPECT_FALSE(geometry::IntersectTriangles(hit, mesh, math::ray(vec3(5, 10, 2), vec3(0, -1, 0))));
  EXPECT_FALSE(geometry::IntersectTriangles(hit, mesh, math::ray(vec3(1, 0, 2), vec3(0, -1, 0))));
  // Two quads make eight vertices, 0 to 7, so 8 is the first index out of range.
  mesh.indices.indices[4] = 8;
  EXPECT_THROW(geometry::IntersectTriangles(hit, mesh, math::ray(vec3(1, 10, 2), vec3(0, -1, 0))), std::out_of_range);
}

}  // namespace
