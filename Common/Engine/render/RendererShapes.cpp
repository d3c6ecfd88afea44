// The auxiliary shapes of the renderer base: every shape ends in DrawLine, DrawTriangle or
// DrawPolyline, so every back end that queues those three draws the same shapes.
#include <cmath>
#include <vector>

#include "Engine/render/Renderer.h"
#include "Foundation/geometry/Box.h"

namespace render {

namespace {

// How far the "infinite" lines reach, as a multiple of their direction.
constexpr float LineReach = 32768.0f;

const ColorValue Red(1.0f, 0.0f, 0.0f, 1.0f);
const ColorValue Green(0.0f, 1.0f, 0.0f, 1.0f);
const ColorValue Blue(0.0f, 0.0f, 1.0f, 1.0f);

// The corners of a box in the frustum corner order: the face at -z around, then the face at +z.
void BoxCorners(const math::box& box, math::vec3 (&corners)[8]) {
  const math::vec3& c = box.centre;
  const math::vec3& h = box.half;
  // With ys this walks around the face: k = 0 gives (-h.x, h.y), 1 gives (h.x, h.y), 2 gives (h.x,
  // -h.y) and 3 gives (-h.x, -h.y). Corner k + 4 lies straight across from corner k in z, which
  // the last four entries of Edges rely on.
  const float xs[4] = {-h.x, h.x, h.x, -h.x};
  const float ys[4] = {h.y, h.y, -h.y, -h.y};
  for (int k = 0; k < 4; ++k) {
    corners[k] = c + math::vec3(xs[k], ys[k], -h.z);
    corners[k + 4] = c + math::vec3(xs[k], ys[k], h.z);
  }
}

// The 12 edges and 12 triangles of a hexahedron given by its corners in the frustum corner order.
constexpr int Edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                              {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// Two triangles for each side. For corners from BoxCorners with positive half sizes, (b - a) x (c
// - a) points out of the box for every triangle a, b, c: {0, 1, 2} gives -z and {4, 6, 5} gives
// +z. Reordering the indices of one entry would turn that triangle inside out.
constexpr int Faces[12][3] = {{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6}, {0, 4, 5}, {0, 5, 1},
                              {1, 5, 6}, {1, 6, 2}, {2, 6, 7}, {2, 7, 3}, {3, 7, 4}, {3, 4, 0}};

// The n + 1 points of an arc from the smaller to the larger angle; none for a radius within the math
// epsilon, an arc below 0.01 radians or no segments.
template <class PointAt>
std::vector<math::vec3> ArcPoints(float radius, float startAngle, float endAngle, int segments, PointAt at) {
  std::vector<math::vec3> points;
  if (radius <= math::Epsilon || std::fabs(endAngle - startAngle) < 0.01f || segments < 1) return points;
  // Swapped angles give the same points in the same order. From 0 to TwoPi with 4 segments the
  // step is a quarter turn and 5 points come out, the last falling on the first up to rounding,
  // which closes the polyline.
  const float lo = std::fmin(startAngle, endAngle);
  const float step = (std::fmax(startAngle, endAngle) - lo) / static_cast<float>(segments);
  points.reserve(static_cast<std::size_t>(segments) + 1);
  // Each angle is computed from lo rather than by adding step repeatedly, so rounding errors do
  // not build up along the arc.
  for (int i = 0; i <= segments; ++i) points.push_back(at(lo + static_cast<float>(i) * step));
  return points;
}

}  // namespace

void Renderer::DrawBox(const math::box& box, const ColorValue& color, const math::mat4x4& world) {
  math::vec3 corners[8];
  BoxCorners(box, corners);
  DrawFrustumEdges(corners, color, world);
}

void Renderer::DrawBoxSolid(const math::box& box, const ColorValue& color, const math::mat4x4& world) {
  math::vec3 corners[8];
  BoxCorners(box, corners);
  DrawFrustumFaces(corners, color, world);
}

void Renderer::DrawBoxFull(const math::box& box, const ColorValue& faceColor, const ColorValue& edgeColor,
                           const math::mat4x4& world) {
  // The faces are issued before the edges, so the outline follows the surface it lies on.
  DrawBoxSolid(box, faceColor, world);
  DrawBox(box, edgeColor, world);
}

void Renderer::DrawSegmentScaled(const math::vec3& p, const math::vec3& q, const ColorValue& color,
                                 const math::mat4x4& world) {
  // The line runs through p and q and far beyond both: p = (0, 0, 0) and q = (1, 0, 0) give x from
  // -32768 to 32768. The reach grows with the distance between the points, and equal points give a
  // line of no length.
  const math::vec3 d = (q - p) * LineReach;
  DrawLine(p - d, p + d, color, world);
}

void Renderer::DrawLinePair(const math::vec3 points[2], const ColorValue& color, const math::mat4x4& world) {
  DrawLine(points[0], points[1], color, world);
}

void Renderer::DrawRay(const math::vec3& origin, const math::vec3& direction, const ColorValue& color,
                       const math::mat4x4& world) {
  // Extends one way only, unlike DrawSegmentScaled. The direction is not normalised, so a
  // direction of length 2 reaches 65536.
  DrawLine(origin, origin + direction * LineReach, color, world);
}

void Renderer::DrawFrustumEdges(const math::vec3 corners[8], const ColorValue& color, const math::mat4x4& world) {
  for (const auto& edge : Edges) DrawLine(corners[edge[0]], corners[edge[1]], color, world);
}

void Renderer::DrawFrustumFaces(const math::vec3 corners[8], const ColorValue& color, const math::mat4x4& world) {
  // The corners must come in the order BoxCorners produces, since Faces addresses them by index;
  // another order gives crossed faces.
  for (const auto& face : Faces) DrawTriangle(corners[face[0]], corners[face[1]], corners[face[2]], color, world);
}

void Renderer::DrawFrustum(const math::vec3 corners[8], const ColorValue& faceColor, const ColorValue& edgeColor,
                           const math::mat4x4& world) {
  DrawFrustumFaces(corners, faceColor, world);
  DrawFrustumEdges(corners, edgeColor, world);
}

void Renderer::DrawAxis(const math::vec3& point, float length, const math::mat4x4& world) {
  // The three colours follow the axes: red for x, green for y, blue for z. A negative length
  // points all three the other way.
  DrawLine(point, point + math::vec3(length, 0.0f, 0.0f), Red, world);
  DrawLine(point, point + math::vec3(0.0f, length, 0.0f), Green, world);
  DrawLine(point, point + math::vec3(0.0f, 0.0f, length), Blue, world);
}

void Renderer::DrawAxes(const math::mat4x4& world) {
  const math::vec3 origin;
  DrawSegmentScaled(origin, math::vec3(1.0f, 0.0f, 0.0f), Red, world);
  DrawSegmentScaled(origin, math::vec3(0.0f, 1.0f, 0.0f), Green, world);
  DrawSegmentScaled(origin, math::vec3(0.0f, 0.0f, 1.0f), Blue, world);
}

void Renderer::DrawArrow(const math::vec3& apex, const math::vec3& direction, float radius, int segments,
                         const ColorValue& faceColor, const math::mat4x4& world, const ColorValue& edgeColor) {
  if (segments < 1) return;
  // The direction runs from the tip to the centre of the base, so its length is the height of the
  // cone and the tip stays at apex.
  const math::vec3 base = apex + direction;
  const math::vec3 axis = math::Normalize(direction);
  const math::vec3 start(radius, 0.0f, 0.0f);
  math::vec3 previous = base + start;
  for (int k = 1; k <= segments; ++k) {
    math::mat4x4 turn;
    // Each rim point is the start offset turned by k / segments of a full turn, not the previous
    // point turned further. With 4 segments the turns are 90, 180, 270 and 360 degrees, the last
    // coming back to the start and closing the rim.
    turn.RotationAxis(axis, math::TwoPi * static_cast<float>(k) / static_cast<float>(segments));
    math::vec3 offset = start;
    offset.TransformNormal(turn);
    const math::vec3 next = base + offset;
    // One slice of the cone: a side triangle from the tip and a base triangle from the centre.
    // They take the two rim points in opposite orders, so the side and the base agree on which way
    // is outward. The rim edge between the points belongs to both and is drawn twice.
    DrawTriangleOutlined(apex, next, previous, faceColor, world, edgeColor);
    DrawTriangleOutlined(base, previous, next, faceColor, world, edgeColor);
    previous = next;
  }
}

void Renderer::DrawTriangleOutlined(const math::vec3& a, const math::vec3& b, const math::vec3& c,
                                    const ColorValue& faceColor, const math::mat4x4& world,
                                    const ColorValue& edgeColor) {
  // The face goes first and its three edges after it, the same order as in DrawBoxFull and
  // DrawFrustum.
  DrawTriangle(a, b, c, faceColor, world);
  DrawLine(a, b, edgeColor, world);
  DrawLine(b, c, edgeColor, world);
  DrawLine(c, a, edgeColor, world);
}

void Renderer::DrawPlane(const math::plane& plane, const ColorValue& color, const math::mat4x4& world,
                         float halfSize) {
  const math::vec3& n = plane.normal;
  // Any direction not along the normal spans the plane with it.
  const math::vec3 other = std::fabs(n.x) < 0.9f ? math::vec3(1.0f, 0.0f, 0.0f) : math::vec3(0.0f, 1.0f, 0.0f);
  // Both vectors lie in the plane at right angles and have length halfSize, so the square measures
  // twice halfSize along a side. For the normal (0, 1, 0) and halfSize 5, a is (0, 0, -5) and b is
  // (-5, 0, 0).
  const math::vec3 a = math::Normalize(math::Cross(n, other)) * halfSize;
  const math::vec3 b = math::Normalize(math::Cross(n, a)) * halfSize;
  const math::vec3& p = plane.point;
  const math::vec3 q0 = p - a - b, q1 = p + a - b, q2 = p + a + b, q3 = p - a + b;
  // The square's two halves are drawn in both windings, so the plane shows from either side even
  // where back faces are culled.
  DrawTriangle(q0, q1, q2, color, world);
  DrawTriangle(q0, q2, q3, color, world);
  DrawTriangle(q0, q2, q1, color, world);
  DrawTriangle(q0, q3, q2, color, world);
}

void Renderer::DrawCircleAt(const math::vec3& normal, float radius, float startAngle, float endAngle, int segments,
                            const ColorValue& color, const math::mat4x4& world) {
  DrawCircle(math::vec3(), normal, radius, startAngle, endAngle, segments, color, world);
}

void Renderer::DrawCircle(const math::vec3& centre, const math::vec3& normal, float radius, float startAngle,
                          float endAngle, int segments, const ColorValue& color, const math::mat4x4& world) {
  // An orthonormal pair across the normal, so the circle keeps its radius whatever the normal; for a
  // normal along y it is (x, -z), the pair the cross products with z and x give there.
  const math::vec3 u = math::Normalize(normal);
  math::vec3 a = math::Cross(u, math::vec3(0.0f, 0.0f, 1.0f));
  // The length of the first cross product is the sine of the angle between the normal and z. Below
  // 0.5 the normal is within 30 degrees of the z line, where the product shrinks towards zero and
  // cannot be normalised reliably, so x is used instead. For the normal (0, 0, 1) this gives a =
  // (0, 1, 0) and b = (-1, 0, 0), so angle 0 lies on +y.
  if (a.Length() < 0.5f) a = math::Cross(u, math::vec3(1.0f, 0.0f, 0.0f));
  a = math::Normalize(a);
  // Already of unit length, because u and a are perpendicular unit vectors.
  const math::vec3 b = math::Cross(u, a);
  const std::vector<math::vec3> points = ArcPoints(radius, startAngle, endAngle, segments, [&](float t) {
    return centre + (a * std::cos(t) + b * std::sin(t)) * radius;
  });
  // ArcPoints returns nothing for a degenerate arc, and then no draw is issued. Otherwise the
  // count is segments + 1.
  if (!points.empty()) DrawPolyline(points.data(), static_cast<int>(points.size()), color, world);
}

void Renderer::DrawCircleFlat(const math::vec3& normal, float radius, int segments, const ColorValue& color,
                              const math::mat4x4& world) {
  // A full turn repeats the first point at the end, so the polyline closes without a special case.
  DrawCircle(math::vec3(), normal, radius, 0.0f, math::TwoPi, segments, color, world);
}

void Renderer::DrawCircleCentred(const math::vec3& centre, const math::vec3& normal, float radius, int segments,
                                 const ColorValue& color, const math::mat4x4& world) {
  DrawCircle(centre, normal, radius, 0.0f, math::TwoPi, segments, color, world);
}

void Renderer::DrawRing(float radius, float startAngle, float endAngle, int segments, const ColorValue& color,
                        const math::mat4x4& world) {
  // The arc lies in the xy plane with angle 0 on +x, whereas DrawCircle with a normal along z
  // starts on +y. Radius 2 from 0 to a quarter turn in 2 segments gives about (2, 0), (1.41, 1.41)
  // and (0, 2).
  const std::vector<math::vec3> points = ArcPoints(radius, startAngle, endAngle, segments, [&](float t) {
    return math::vec3(radius * std::cos(t), radius * std::sin(t), 0.0f);
  });
  if (!points.empty()) DrawPolyline(points.data(), static_cast<int>(points.size()), color, world);
}

}  // namespace render
