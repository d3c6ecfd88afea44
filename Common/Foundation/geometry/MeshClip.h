#pragma once
// Ray queries and polygon clipping of geometry meshes on the ground plane. Terrain patches answer
// ray hits with IntersectTriangles; decals and inserted polygons cut terrain triangles with
// ClipMesh. Polygons live on the x-z plane (a vec2's y is the world z).
//
// Clipped pieces come back as triangle strips and become triangles by one fixed rule: the strip
// s0, s1, s2, s3, s4, ... gives (s0, s2, s1), (s2, s3, s1), (s2, s4, s3), (s4, s5, s3), ... Strips
// are made counter-clockwise on x-z, so every triangle of a clipped mesh is clockwise seen from
// above: the same facing (normal +y) as the terrain triangles it was cut from.
#include <cstdint>
#include <vector>

#include "Foundation/geometry/Mesh.h"
#include "Foundation/geometry/Primitives.h"

namespace math {
struct box;
}

namespace geometry {

// The boolean operations of the clipper, by their stored numbers.
enum ClipOperation {
  ClipDifference = 0,    // subject minus clip
  ClipIntersection = 1,  // both
  ClipXor = 2,           // either but not both
  ClipUnion = 3,         // either
};

// One closed contour on the x-z plane, in either turning direction; a hole is taken out of the
// contours that are not holes.
struct ClipContour {
  std::vector<math::vec2> points;
  bool hole = false;
};

struct ClipPolygon {
  std::vector<ClipContour> contours;
};

// Counter-clockwise strips on the x-z plane.
using ClipStrips = std::vector<std::vector<math::vec2>>;

// Empties the polygon and gives back its memory.
void FreeClipPolygon(ClipPolygon& polygon);

// The part of the subject inside the box's rectangle on x and z, whose contour runs
// (cx - hx, cz - hz), (cx + hx, cz - hz), (cx + hx, cz + hz), (cx - hx, cz + hz).
void ClipToRectangle(const ClipPolygon& subject, const math::box& box, ClipPolygon& result);

// The operation of the two polygons as counter-clockwise triangle strips (appended). An invalid
// polygon (crossing itself) raises common::failure.
void ClipToStrips(int operation, const ClipPolygon& subject, const ClipPolygon& clip, ClipStrips& strips);

// Fills a new vertex from three old ones and their weights (summing to 1).
class VertexInterpolator {
 public:
  virtual ~VertexInterpolator() = default;
  virtual void Fill(VertexBuffer& target, int vertex, const VertexBuffer& source, int first, int second, int third,
                    float w0, float w1, float w2) const = 0;
};

// The pieces of the triangle (three vertices of `source`) under the operation with the polygon,
// appended to `target` (same layout) as new vertices and indices. Vertex limits raise as
// VertexBuffer::AddVertex does.
void ClipTriangle(int operation, Mesh& target, const VertexBuffer& source, int i0, int i1, int i2,
                  const ClipPolygon& clip, const VertexInterpolator& interpolator);

// Replaces the mesh by the triangle list, of the same format code, of its triangles' pieces under
// the operation with the polygon. On failure the mesh is unchanged.
void ClipMesh(int operation, Mesh& mesh, const ClipPolygon& clip, const VertexInterpolator& interpolator);

// The nearest hit of the ray with the mesh's indexed triangles. A later hit wins only when strictly
// nearer to the ray's origin. An index outside the vertices raises std::out_of_range.
bool IntersectTriangles(math::vec3& out, const Mesh& mesh, const math::ray& ray);
// The same query on the ray from the segment's start through its end, counted only up to the end
// (parameter at most 1 + epsilon). Triangles away from the segment are passed over unread, which
// changes no answer: a hit before the end is nearer than any hit beyond it.
bool IntersectTriangles(math::vec3& out, const Mesh& mesh, const math::segment& segment);

}  // namespace geometry
