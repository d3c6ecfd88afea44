/*
 * Answers height, terrain, layer and ray queries for one square piece of the map's relief, and
 * applies edits to it. Points arrive in map coordinates and are shifted by Origin, so SetBounds
 * has to run before the queries mean anything. Ground comes from two sources, the height grid and
 * the modifier meshes laid over it, and the higher one counts. PrecomputedHeights caches that
 * combined height at one-unit steps; while it is filled, box queries walk it instead of testing
 * triangles. Height edits empty the table and set dirty marks, and PrecomputeHeights must run
 * again before the table is used.
 */
#include "GameComponents/GameMap/ReliefPatch.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <sstream>

#include "Engine/render/Renderer.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/Serialization.h"
#include "GameComponents/GameMap/MapEffects.h"
#include "GameComponents/GameMap/MapParams.h"

namespace map {

namespace {

// Segment parameters up to this far past the end still count as hits.
constexpr float kSegmentEnd = 1.0f + math::Epsilon;

// How far a segment may pass a table cell's corners in height and still be tested against it: the
// tolerances of the triangle tests, and more.
constexpr float kCellMargin = 0.01f;

// The parameter of a point along the segment from p0 to p1.
float SegmentParameter(const math::vec3& point, const math::vec3& p0, const math::vec3& p1) {
  // Projects the point onto the segment: 0 at p0, 1 at p1, not clamped, and 0 for a segment of no
  // length. With p0 at x = 0, p1 at x = 4 and the point at x = 5 the result is 20 / 16 = 1.25,
  // past kSegmentEnd.
  const math::vec3 d = p1 - p0;
  const float length = d.LengthSquared();
  return length > 0.0f ? math::Dot(point - p0, d) / length : 0.0f;
}

std::wstring PointText(const math::vec3& p) {
  std::wostringstream text;
  text << p.x << L", " << p.y << L", " << p.z;
  return text.str();
}

// T has to be the element type that both buffers hold in this slot. The weights are used as they
// come, so a caller that wants a point inside the triangle passes weights that add up to 1.
template <class T>
void Blend(geometry::VertexBuffer& target, int vertex, const geometry::VertexBuffer& source, int slot, int a, int b,
           int c, float w0, float w1, float w2) {
  target.Element<T>(vertex, slot) =
      source.Element<T>(a, slot) * w0 + source.Element<T>(b, slot) * w1 + source.Element<T>(c, slot) * w2;
}

}  // namespace

// Builds a vertex of a cut relief triangle from its three corners; AddPolygon hands this to the
// clipper. Weights of 0.5, 0.5 and 0 give the point halfway between the first and second corner,
// with normal and texture coordinate mixed the same way.
void ReliefInterpolator::Fill(geometry::VertexBuffer& target, int vertex, const geometry::VertexBuffer& source,
                              int first, int second, int third, float w0, float w1, float w2) const {
  Blend<math::vec3>(target, vertex, source, geometry::SlotPosition, first, second, third, w0, w1, w2);
  Blend<math::vec3>(target, vertex, source, geometry::SlotNormal, first, second, third, w0, w1, w2);
  Blend<math::vec2>(target, vertex, source, geometry::SlotTexCoord0, first, second, third, w0, w1, w2);
}

ReliefPatch::ReliefPatch() : Water(WaterFormat, geometry::TriangleList, 0, 0) {}

ReliefPatch::ReliefPatch(const MapInfoData& parameters) : ReliefPatch() { Heights.Allocate(parameters); }

ReliefPatch::~ReliefPatch() { ClearNeighbours(); }

// Does nothing when heights are present already, so a second call never overwrites edited ones.
void ReliefPatch::LoadHeights(const poly::PolyContext& context, const std::wstring& fileName) {
  if (!Heights.Data.empty()) return;
  try {
    // Read into a local first: a file that breaks off or fits another grid leaves Heights as it
    // was.
    HeightMap loaded;
    common::LoadArchive<common::BinaryIArchiveFile>(loaded, "HeightMap", fileName, context);
    // Heights of another grid would be read at the wrong samples.
    if (loaded.Data.size() != static_cast<std::size_t>(MapInfoData::Instance().SamplesPerPatch))
      throw std::out_of_range("heights of another grid");
    Heights = std::move(loaded);
  } catch (...) {
    // Any failure above, the size check included, leaves as this one exception with the file name;
    // the first cause is not passed on.
    throw common::failure(COMMON_HERE, L"Missing heights (%s). Load map unavailable") % fileName;
  }
}

void ReliefPatch::SaveHeights(const poly::PolyContext& context, const std::wstring& fileName) {
  common::SaveArchive<common::BinaryOArchiveFile>(Heights, "HeightMap", fileName, context);
}

// Water wins when the sea is above both ground and modifier, then a modifier above the ground,
// then the painted layer. With the sea at 10, ground at 8 and a modifier at 12 the point is not
// water, and the modifier gives the type. No ground and an unknown layer both give 0.
int ReliefPatch::GetTerrainType(const math::vec3& point) {
  float ground = 0.0f;
  if (Heights.Empty() || !GetBaseHeight(point, ground)) return 0;
  // The result of GetTopHeight is ignored, so the code relies on this start value staying where no
  // modifier covers the point: it loses both comparisons below.
  float modifier = -FLT_MAX;
  Modifiers.GetTopHeight(point, modifier);
  if (MapInfoData::Instance().SeaLevel > std::max(ground, modifier)) return WaterTerrain;
  if (modifier > ground) return Modifiers.GetTopTerrainId(point);
  const TerrainLayer* layer = MapLayers().FindLayer(Terrain.GetLayerIdAt(point.x - Origin.x, point.z - Origin.z));
  return layer ? layer->TerrainId : 0;
}

// Looks at the height grid alone, unlike GetTerrainType: a modifier over the point changes
// nothing. Ground below the sea has no layer and gives -1, while ground exactly at sea level keeps
// its layer.
int ReliefPatch::GetLayerAt(const math::vec3& point) {
  if (Heights.Empty()) return -1;
  const float x = point.x - Origin.x;
  const float z = point.z - Origin.z;
  if (Heights.GetHeight(x, z) < MapInfoData::Instance().SeaLevel) return -1;
  return Terrain.GetLayerIdAt(x, z);
}

// Origin is the corner of lowest x and z. Its y stays 0, so subtracting Origin turns a point into
// patch coordinates without touching its height. A box centred at x = 64 with half size 32 starts
// at x = 32.
void ReliefPatch::SetBounds(const math::box& nodeBox) {
  Origin = math::vec3(nodeBox.centre.x - nodeBox.half.x, 0.0f, nodeBox.centre.z - nodeBox.half.z);
}

// Summarises a square of ground from five height samples, its corners and its centre: height
// range, mean normal, water depth and the terrain type at the centre.
void ReliefPatch::SampleCell(float x, float z, float radius, float& minHeight, float& maxHeight, math::vec3& normal,
                             float& waterDepth, int& terrainType) {
  // Corners in turn around the centre, then the centre.
  const float offsets[5][2] = {{-radius, -radius}, {radius, -radius}, {radius, radius}, {-radius, radius}, {0, 0}};
  float heights[5];
  bool found[5];
  minHeight = FLT_MAX;
  maxHeight = -FLT_MAX;
  // The order of the reads: (-,-), (+,-), centre, (-,+), (+,+).
  for (int k : {0, 1, 4, 3, 2}) {
    found[k] = GetGroundHeight(math::vec3(x + offsets[k][0], 0.0f, z + offsets[k][1]), heights[k]);
    if (!found[k]) continue;
    minHeight = std::min(minHeight, heights[k]);
    maxHeight = std::max(maxHeight, heights[k]);
  }
  // A point off the ground (beyond the patch) takes no part in the extremes and stands at the
  // centre's height for the normal.
  if (minHeight > maxHeight) minHeight = maxHeight = 0.0f;
  // A missing centre takes the middle of the range found: corners from 2 to 6 give 4, and no
  // samples at all give 0. After the loop all five heights are set, which the normal needs.
  const float centre = found[4] ? heights[4] : (minHeight + maxHeight) / 2.0f;
  for (int k = 0; k < 5; ++k) {
    if (!found[k]) heights[k] = centre;
  }
  const math::vec3 c(x, heights[4], z);
  math::vec3 sum;
  for (int k = 0; k < 4; ++k) {
    const math::vec3 a(x + offsets[k][0], heights[k], z + offsets[k][1]);
    const int n = (k + 1) % 4;
    const math::vec3 b(x + offsets[n][0], heights[n], z + offsets[n][1]);
    // Four triangles fan out around the centre. This order of the factors makes the normal point
    // up, and each product is twice its triangle's area, so larger triangles weigh more. On flat
    // ground with radius 1 each adds (0, 2, 0).
    sum += math::Cross(b - c, a - c);
  }
  const float length = sum.Length();
  // A radius of zero leaves no area and so no direction; the check avoids dividing by that length.
  normal = length <= math::Epsilon ? math::vec3() : sum / length;
  // Depth is measured from the middle of the height range, not from the centre sample: sea at 10
  // over ground from 4 to 8 gives 4. Ground above the sea gives 0.
  waterDepth = std::max(0.0f, MapInfoData::Instance().SeaLevel - (minHeight + maxHeight) / 2.0f);
  terrainType = GetTerrainType(math::vec3(x, 0.0f, z));
}

// The relief once per group of three layers, in the order of the patch's instances, then the
// modifier meshes over it.
void ReliefPatch::Render() {
  render::Renderer* renderer = render::GetRenderer();
  // Without a device mesh for the relief the modifier meshes are not drawn either.
  if (renderer == nullptr || !Relief.GetRenderMesh()) return;
  for (const auto& instance : Terrain.GetInstances()) renderer->DrawMeshInstance(Relief.GetRenderMesh(), *instance);
  Modifiers.Render();
}

// The flags combine, and each pass runs only when all bits of its mask are set. The instance pass
// draws relief and modifiers again with EffectInstance, and here the modifiers are drawn even if
// the relief has no device mesh.
void ReliefPatch::RenderPass(int flags) {
  if ((flags & PassLayers) == PassLayers) Render();
  render::Renderer* renderer = render::GetRenderer();
  if (renderer == nullptr) return;
  if ((flags & PassInstance) == PassInstance && EffectInstance != nullptr) {
    if (Relief.GetRenderMesh()) renderer->DrawMeshInstance(Relief.GetRenderMesh(), *EffectInstance);
    Modifiers.RenderWith(*EffectInstance);
  }
  if ((flags & PassNormals) == PassNormals) DrawVertexNormals(Relief, 2.0f, render::ColorValue(1.0f, 1.0f, 0.0f, 1.0f));
}

void ReliefPatch::DebugDrawHeights() {
  render::Renderer* renderer = render::GetRenderer();
  if (renderer == nullptr || PrecomputedHeights.empty()) return;
  const int side = MapInfoData::Instance().HeightTableSide;
  const math::mat4x4 identity;
  const render::ColorValue colour(1.0f, 1.0f, 1.0f, 1.0f);
  for (int i = 0; i < side; i += 4) {
    for (int j = 0; j < side; j += 4) {
      // Column j runs along x and row i along z, one unit per entry, the layout PrecomputeHeights
      // writes. The size check below covers a table made for another side length.
      const std::size_t entry = static_cast<std::size_t>(j) + static_cast<std::size_t>(side) * static_cast<std::size_t>(i);
      if (entry >= PrecomputedHeights.size()) continue;
      const math::vec3 point(Origin.x + static_cast<float>(j), PrecomputedHeights[entry] + 0.1f,
                             Origin.z + static_cast<float>(i));
      renderer->DrawPoint(point, colour, identity);
    }
  }
}

// The relief's device copy follows the views, and the modifier meshes' with it; their geometry,
// which the ground queries read, stays.
void ReliefPatch::AcquireDrawn() {
  if (!Relief.GetRenderMesh() && Relief.indices.Count() > 0) RecreateRenderMesh();
  Modifiers.AcquireDrawn();
}

void ReliefPatch::ReleaseDrawn() {
  Relief.DropRenderMesh();
  Modifiers.ReleaseDrawn();
}

// Takes the nearer of the relief and modifier hits; at equal distance the relief wins. The hit is
// left untouched on a miss.
bool ReliefPatch::MeshHit(const math::ray& ray, math::vec3& hit, int mode) const {
  math::vec3 relief;
  math::vec3 modifier;
  const bool onRelief = geometry::IntersectTriangles(relief, Relief, ray);
  const bool onModifier = mode != RayReliefOnly && Modifiers.IntersectRay(ray, modifier);
  if (onModifier && (!onRelief || math::DistanceSq(modifier, ray.origin) < math::DistanceSq(relief, ray.origin))) {
    hit = modifier;
    return true;
  }
  if (onRelief) hit = relief;
  return onRelief;
}

namespace {

// The nearer of a ground hit and a water hit: water only when not farther than the ground.
bool Nearer(bool ground, const math::vec3& groundHit, bool water, const math::vec3& waterHit,
            const math::vec3& from, math::vec3& hit) {
  // The tolerance gives a tie to the water, as where a ray meets the shoreline. It applies to
  // squared distances.
  if (water && (!ground || math::DistanceSq(waterHit, from) <= math::DistanceSq(groundHit, from) + math::Epsilon)) {
    hit = waterHit;
    return true;
  }
  if (ground) hit = groundHit;
  return ground;
}

bool WithWater(int mode) { return mode == RayAll || mode == RayWaterOnly; }

}  // namespace

bool ReliefPatch::IntersectRay(const math::ray& ray, math::vec3& hit, int mode) {
  math::vec3 ground;
  const bool onGround = mode != RayWaterOnly && MeshHit(ray, ground, mode);
  math::vec3 water;
  bool onWater = false;
  if (WithWater(mode) && HasOcean) {
    const MapInfoData& p = MapInfoData::Instance();
    const math::plane sea(math::vec3(Origin.x, p.SeaLevel, Origin.z), math::AxisY);
    // The sea plane has no end, so a hit counts only within this patch's square. Epsilon widens
    // the square a little so that rounding does not lose a hit on the border.
    onWater = sea.IntersectRay(water, ray) == math::PlaneIntersection::Point &&
              water.x >= Origin.x - math::Epsilon && water.x <= Origin.x + p.PatchSize + math::Epsilon &&
              water.z >= Origin.z - math::Epsilon && water.z <= Origin.z + p.PatchSize + math::Epsilon;
  }
  return Nearer(onGround, ground, onWater, water, ray.origin, hit);
}

bool ReliefPatch::IntersectSegment(const math::segment& segment, math::vec3& hit, int mode) {
  math::vec3 point;
  // The ray reports its nearest hit, so if that one lies beyond p1 there is no other to look for.
  // The local point keeps the caller's hit unchanged when it is rejected.
  if (!IntersectRay(math::ray(segment.p0, segment.p1 - segment.p0), point, mode)) return false;
  if (SegmentParameter(point, segment.p0, segment.p1) > kSegmentEnd) return false;
  hit = point;
  return true;
}

bool ReliefPatch::IntersectBoxRay(const math::box& nodeBox, const math::ray& ray, math::vec3& hit, int mode) {
  const float length = std::fabs(math::Dot(nodeBox.centre - ray.origin, ray.direction)) + nodeBox.half.LengthSquared();
  return IntersectBoxSegment(nodeBox, math::segment(ray.origin, ray.origin + ray.direction * length), hit, mode);
}

// Uses the height table when it is filled, and the triangles otherwise. Relief-only queries must
// take the triangles, since the table has the modifiers mixed in. The box limits only the water
// hit; ground hits are not cropped to it.
bool ReliefPatch::IntersectBoxSegment(const math::box& nodeBox, const math::segment& segment, math::vec3& hit,
                                      int mode) {
  math::vec3 ground;
  bool onGround = false;
  if (mode != RayWaterOnly) {
    if (!PrecomputedHeights.empty() && mode != RayReliefOnly) {
      // The table holds the modifier meshes' heights already.
      onGround = TableHit(segment, ground);
    } else {
      const math::ray ray(segment.p0, segment.p1 - segment.p0);
      math::vec3 relief;
      math::vec3 modifier;
      const bool onRelief = geometry::IntersectTriangles(relief, Relief, segment);
      // The modifiers are tested with an endless ray, so hits past p1 have to be dropped here; the
      // relief test takes the segment itself.
      const bool onModifier = mode != RayReliefOnly && Modifiers.IntersectRay(ray, modifier) &&
                              SegmentParameter(modifier, segment.p0, segment.p1) <= kSegmentEnd;
      if (onModifier && (!onRelief || math::DistanceSq(modifier, segment.p0) < math::DistanceSq(relief, segment.p0))) {
        ground = modifier;
        onGround = true;
      } else if (onRelief) {
        ground = relief;
        onGround = true;
      }
    }
  }
  math::vec3 water;
  bool onWater = false;
  if (WithWater(mode) && HasOcean) {
    const math::plane sea(math::vec3(Origin.x, MapInfoData::Instance().SeaLevel, Origin.z), math::AxisY);
    onWater = sea.IntersectSegment(water, segment) == math::PlaneIntersection::Point &&
              nodeBox.Contains2D(math::vec2(water.x, water.z));
  }
  return Nearer(onGround, ground, onWater, water, segment.p0, hit);
}

// Walks the table cell by cell along the segment and returns the first hit, which is the nearest
// because cells are visited in order. Entries are one unit apart, so patch coordinates serve
// directly as indices.
bool ReliefPatch::TableHit(const math::segment& segment, math::vec3& hit) const {
  const int side = MapInfoData::Instance().HeightTableSide;
  if (PrecomputedHeights.size() != static_cast<std::size_t>(side) * static_cast<std::size_t>(side)) return false;
  const math::segment local(segment.p0 - Origin, segment.p1 - Origin);
  const math::vec3& a = local.p0;
  const math::vec3 d = local.p1 - local.p0;
  auto height = [&](int x, int z) { return PrecomputedHeights[static_cast<std::size_t>(x + side * z)]; };
  // The hit in one unit cell, split along its diagonal into two triangles; the nearer hit wins.
  auto cellHit = [&](int x, int z, math::vec3& out) {
    // A cell needs a neighbour entry on its far sides. With side 65, a vertical segment at x =
    // 64.5 falls in column 64, which has none, and misses.
    if (x < 0 || z < 0 || x + 1 >= side || z + 1 >= side) return false;
    const float fx = static_cast<float>(x);
    const float fz = static_cast<float>(z);
    const math::vec3 c00(fx, height(x, z), fz);
    const math::vec3 c10(fx + 1.0f, height(x + 1, z), fz);
    const math::vec3 c11(fx + 1.0f, height(x + 1, z + 1), fz + 1.0f);
    const math::vec3 c01(fx, height(x, z + 1), fz + 1.0f);
    bool found = false;
    float best = FLT_MAX;
    for (const math::triangle& t : {math::triangle(c00, c10, c11), math::triangle(c00, c11, c01)}) {
      math::vec3 point;
      if (math::plane(t.t0, t.t1, t.t2).IntersectSegment(point, local) != math::PlaneIntersection::Point ||
          !math::PointInTriangle(t, point))
        continue;
      const float distance = math::DistanceSq(point, a);
      if (distance < best) {
        best = distance;
        out = point;
        found = true;
      }
    }
    return found;
  };
  math::vec3 point;
  const math::vec2 direction = math::Normalize2(math::vec2(d.x, d.z));
  // The walk needs a sideways direction: slack divides by the horizontal length, and no cell
  // border would ever be crossed.
  if (std::fabs(direction.x) <= 0.0001f && std::fabs(direction.y) <= 0.0001f) {
    // Straight up or down: the start cell only.
    if (!(a.x >= 0.0f && a.z >= 0.0f && a.x < static_cast<float>(side) && a.z < static_cast<float>(side))) return false;
    if (!cellHit(static_cast<int>(a.x), static_cast<int>(a.z), point)) return false;
    hit = point + Origin;
    return true;
  }
  // The part of the segment over the table; cells outside it have no hit.
  float t0 = 0.0f;
  float t1 = 1.0f;
  const float limit = static_cast<float>(side - 1);
  // Cuts the parameter range to the stretch over the table, one axis at a time. With limit 64, a
  // start at -32 and a delta of 128, the segment enters at 0.25 and leaves at 0.75.
  for (int axis : {0, 2}) {
    const float start = a[axis];
    const float delta = d[axis];
    if (delta == 0.0f) {
      if (start < 0.0f || start > limit) return false;
      continue;
    }
    float enter = (0.0f - start) / delta;
    float leave = (limit - start) / delta;
    if (enter > leave) std::swap(enter, leave);
    t0 = std::max(t0, enter);
    t1 = std::min(t1, leave);
  }
  // An empty range means the segment passes beside the table or ends before reaching it.
  if (t0 > t1) return false;
  // Every unit cell the segment crosses, in order from its start.
  const float px = a.x + d.x * t0;
  const float pz = a.z + d.z * t0;
  // A segment entering at the far edge floors to side - 1, where no cell starts, so the last cell,
  // side - 2, is used. Rounding just below 0 is caught too.
  int x = std::clamp(static_cast<int>(std::floor(px)), 0, side - 2);
  int z = std::clamp(static_cast<int>(std::floor(pz)), 0, side - 2);
  const int stepX = d.x > 0.0f ? 1 : (d.x < 0.0f ? -1 : 0);
  const int stepZ = d.z > 0.0f ? 1 : (d.z < 0.0f ? -1 : 0);
  // delta is the parameter needed to cross one cell, next the parameter of the coming border. From
  // x = 2.5 with d.x = 10 these are 0.1 and 0.05. An axis without movement gets FLT_MAX, so it is
  // never chosen for a step.
  const float deltaX = stepX != 0 ? 1.0f / std::fabs(d.x) : FLT_MAX;
  const float deltaZ = stepZ != 0 ? 1.0f / std::fabs(d.z) : FLT_MAX;
  float nextX = stepX > 0 ? (static_cast<float>(x + 1) - a.x) / d.x
                          : (stepX < 0 ? (static_cast<float>(x) - a.x) / d.x : FLT_MAX);
  float nextZ = stepZ > 0 ? (static_cast<float>(z + 1) - a.z) / d.z
                          : (stepZ < 0 ? (static_cast<float>(z) - a.z) / d.z : FLT_MAX);
  // The triangle tests accept points a little outside the cell: widen its stretch of the segment by
  // a thousandth of a unit each way.
  const float slack = 0.001f / std::sqrt(d.x * d.x + d.z * d.z);
  float enter = t0;
  // Each step moves one cell and no axis turns back, so the walk leaves the grid in fewer than 2 *
  // side steps; the cap only bounds the loop.
  for (int steps = 0; steps <= 4 * side; ++steps) {
    // Where the segment passes the cell wholly above or below its corners it cannot meet it.
    const float leave = std::min({nextX, nextZ, t1});
    // Height changes evenly along the segment, so its two ends bound the whole stretch. A stretch
    // from 20 down to 18 over corners no higher than 12 is skipped without a triangle test.
    const float y0 = a.y + d.y * (enter - slack);
    const float y1 = a.y + d.y * (leave + slack);
    const float low = std::min({height(x, z), height(x + 1, z), height(x, z + 1), height(x + 1, z + 1)});
    const float high = std::max({height(x, z), height(x + 1, z), height(x, z + 1), height(x + 1, z + 1)});
    const bool apart = std::min(y0, y1) > high + kCellMargin || std::max(y0, y1) < low - kCellMargin;
    if (!apart && cellHit(x, z, point)) {
      hit = point + Origin;
      return true;
    }
    // The next border lies past the end of the stretch, so this was the last cell.
    if (std::min(nextX, nextZ) > t1) break;
    enter = leave;
    // On a tie z steps first and x follows, so a segment through a corner visits a neighbouring
    // cell rather than jumping diagonally.
    if (nextX < nextZ) {
      x += stepX;
      nextX += deltaX;
    } else {
      z += stepZ;
      nextZ += deltaZ;
    }
    if (x < 0 || z < 0 || x > side - 2 || z > side - 2) break;
  }
  return false;
}

// Blends the four entries around the point and returns false while the table is not filled.
// TableHit uses two flat triangles per cell instead, so the two can differ inside a cell: with
// heights 0, 0, 0 and 1 at the far corner, the middle is 0.25 here and 0.5 there.
bool ReliefPatch::GetPrecomputedHeight(const math::vec3& point, float& height) {
  const MapInfoData& p = MapInfoData::Instance();
  const int side = p.HeightTableSide;
  if (PrecomputedHeights.size() != static_cast<std::size_t>(side) * static_cast<std::size_t>(side)) return false;
  const float x = point.x - Origin.x;
  const float z = point.z - Origin.z;
  int x0, x1, z0, z1;
  float fx, fz;
  const float last = static_cast<float>(side - 1);
  if (x >= 0.0f && x < last && z >= 0.0f && z < last) {
    // Inside the table, away from its far edges: the cell's entries need no clamping.
    x0 = static_cast<int>(x), z0 = static_cast<int>(z);
    x1 = x0 + 1, z1 = z0 + 1;
    fx = x - static_cast<float>(x0), fz = z - static_cast<float>(z0);
  } else {
    const MapInfoData::HeightTableCell cell = p.GetHeightTableCell(x, z);
    x0 = cell.x0, x1 = cell.x1, z0 = cell.z0, z1 = cell.z1, fx = cell.fx, fz = cell.fz;
  }
  const float* t = PrecomputedHeights.data();
  const float t00 = t[x0 + z0 * side];
  const float t10 = t[x1 + z0 * side];
  const float t01 = t[x0 + z1 * side];
  const float t11 = t[x1 + z1 * side];
  // First along x on both rows, then along z between them. Entries 10 and 14, then 20 and 20, with
  // fx = 0.5 and fz = 0.25 give 12 and 20, and so 14.
  const float a = t00 + (t10 - t00) * fx;
  const float c = t01 + (t11 - t01) * fx;
  height = a + (c - a) * fz;
  return true;
}

// Modifiers can only raise the ground: base 5 under a modifier at 3 stays 5. Without a base height
// the call fails, even where a modifier covers the point.
bool ReliefPatch::GetGroundHeight(const math::vec3& point, float& height) {
  float base = 0.0f;
  if (!GetBaseHeight(point, base)) return false;
  float spline = 0.0f;
  height = GetSplineHeight(point, spline) ? std::max(base, spline) : base;
  return true;
}

bool ReliefPatch::GetSplineHeight(const math::vec3& point, float& height) {
  return Modifiers.GetTopHeight(point, height);
}

void ReliefPatch::AddWaterMesh(WaterMeshBuilder& builder) {
  if (HasOcean) builder.Append(Water);
}

void ReliefPatch::InitFlat(float height, int layerId) {
  Heights.Fill(height);
  Terrain.Init(layerId);
  UpdateVariance();
  ClearPrecomputed();
  DirtyBits |= ReliefDirty;
}

// When the grid reports no change, nothing is marked and the table is kept. Otherwise the table is
// dropped because it holds the old heights; until it is rebuilt, box queries use the triangles and
// GetPrecomputedHeight returns false.
bool ReliefPatch::EditHeights(const math::box& area, HeightFunction& function) {
  if (!Heights.Edit(Origin, area, function)) return false;
  UpdateVariance();
  MarkChanged(HeightsDirty);
  ClearPrecomputed();
  return true;
}

bool ReliefPatch::PaintLayers(const math::box& area, TerrainBrush& brush) {
  if (!Terrain.PaintLayers(area, Origin, brush)) return false;
  MarkChanged(TerrainMapDirty);
  ClearPrecomputed();
  return true;
}

// Colours have no part in the heights, so the table stays.
bool ReliefPatch::PaintColors(const math::box& area, TerrainBrush& brush) {
  if (!Terrain.PaintColors(Origin, area, brush)) return false;
  MarkChanged(TerrainMapDirty);
  return true;
}

// Copies the neighbour's edge heights onto ours; the neighbour is only read. The facing edge is
// two directions on: 1 meets 3, and 3 meets 5 % 4 = 1. If the edges differ in length, the rest of
// ours keeps its values.
bool ReliefPatch::MatchEdge(BasePatch* neighbour, int direction) {
  if (!neighbour || !neighbour->IsRelief()) return false;
  std::vector<float> ours;
  std::vector<float> theirs;
  GetEdge(direction, ours);
  neighbour->GetEdge((direction + 2) % 4, theirs);
  std::copy_n(theirs.begin(), std::min(ours.size(), theirs.size()), ours.begin());
  SetEdge(direction, ours);
  return true;
}

bool ReliefPatch::ReplaceLayers(const std::map<int, int>& replacement) {
  const bool replaced = Terrain.ReplaceLayers(replacement);
  if (replaced) Changed = 1;
  return replaced;
}

bool ReliefPatch::HasLayer(int layerId) {
  const bool has = Terrain.HasLayer(layerId);
  if (has) Changed = 1;
  return has;
}

// Fills the table if it is empty; a filled one is kept, so ClearPrecomputed has to come first for
// a rebuild. The result tells whether range grew, not whether the table was built, and is false
// without a range. The caller sets range beforehand: {10, 20} with heights from 8 to 15 becomes
// {8, 20} and gives true.
bool ReliefPatch::PrecomputeHeights(const HeightSource* extra, float* range) {
  if (!PrecomputedHeights.empty()) return false;
  const MapInfoData& p = MapInfoData::Instance();
  const int side = p.HeightTableSide;
  PrecomputedHeights.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0.0f);
  // A first entry without a ground height takes the sea level, never an unset value.
  float h = p.SeaLevel;
  bool changed = false;
  for (int i = 0; i < side; ++i) {
    for (int j = 0; j < side; ++j) {
      const math::vec3 point(Origin.x + static_cast<float>(j), 0.0f, Origin.z + static_cast<float>(i));
      float base = 0.0f;
      if (GetBaseHeight(point, base)) {
        h = base;
        float modifier = 0.0f;
        if (Modifiers.GetTopHeight(point, modifier) && modifier > h) h = modifier;
      } else {
        // h keeps the value of the entry before it in row order, so a gap continues the last
        // height instead of dropping to zero.
        debug::LogFormat(common::format(L"BaseHeight for %d not found") % PointText(point));
      }
      float above = 0.0f;
      if (extra && extra->GetHeight(point.x, point.z, above) && above > h) h = above;
      PrecomputedHeights[static_cast<std::size_t>(j + side * i)] = h;
      if (range) {
        if (h < range[0]) {
          range[0] = h;
          changed = true;
        }
        if (h > range[1]) {
          range[1] = h;
          changed = true;
        }
      }
    }
  }
  return changed;
}

// Cuts the polygon to the rectangle, then passes each relief triangle that may lie under it to the
// clipper. A polygon wholly outside the rectangle changes nothing.
void ReliefPatch::AddPolygon(const geometry::ClipPolygon& polygon, const math::box& rectangle) {
  geometry::ClipPolygon clipped;
  geometry::ClipToRectangle(polygon, rectangle, clipped);
  if (clipped.contours.empty()) return;
  float minX = FLT_MAX, maxX = -FLT_MAX, minZ = FLT_MAX, maxZ = -FLT_MAX;
  for (const geometry::ClipContour& contour : clipped.contours) {
    for (const math::vec2& q : contour.points) {
      // The polygon is flat, so the y of its points is the map's z.
      minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
      minZ = std::min(minZ, q.y), maxZ = std::max(maxZ, q.y);
    }
  }
  // The pieces of the relief triangles under the polygon, each blended from its own triangle.
  const geometry::VertexBuffer source = Relief.vertices;
  // Indices and vertices are both copied before the loop because Relief itself is handed to
  // ClipTriangle; the loop must not read lists that may change under it.
  const std::vector<std::uint16_t> triangles = Relief.indices.indices;
  const ReliefInterpolator interpolator;
  for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
    float lowX = FLT_MAX, highX = -FLT_MAX, lowZ = FLT_MAX, highZ = -FLT_MAX;
    for (std::size_t k = t; k < t + 3; ++k) {
      const math::vec3& p = source.Element<math::vec3>(triangles.at(k), geometry::SlotPosition);
      lowX = std::min(lowX, p.x), highX = std::max(highX, p.x);
      lowZ = std::min(lowZ, p.z), highZ = std::max(highZ, p.z);
    }
    // Cheap test on bounding rectangles before the costly clipping: a triangle starting at x = 21
    // is skipped for a polygon ending at 20. Rectangles that merely touch still go on.
    if (highX < minX || lowX > maxX || highZ < minZ || lowZ > maxZ) continue;
    geometry::ClipTriangle(geometry::ClipIntersection, Relief, source, triangles[t], triangles[t + 1],
                           triangles[t + 2], clipped, interpolator);
  }
  // Done once after all triangles, so the device mesh is not rebuilt for each piece.
  Relief.UpdateDrawRange();
  RecreateRenderMesh();
}

void ReliefPatch::ClearPrecomputed() {
  // Swapping with an empty vector gives the memory back, which clear() need not do. An empty table
  // is the sign for the other methods that no heights are precomputed.
  std::vector<float>().swap(PrecomputedHeights);
  Changed = 1;
}

void ReliefPatch::CollectMeshes(MeshCollector& collector) {
  collector.Collect(Relief);
  for (const ModifierMesh& mesh : Modifiers.Modifiers) collector.Collect(mesh);
}

// The numbers pair with those of ImportData: 0 for heights, 1 for layers, 2 and 3 both for
// colours. Any other kind gives an empty text.
void ReliefPatch::ExportData(int kind, std::string& text) {
  switch (kind) {
    case 0: Heights.ExportText(text); break;
    case 1: Terrain.SaveLayers(text); break;
    case 2:
    case 3: Terrain.SaveColors(text); break;
    default: text.clear(); break;
  }
}

// Imported heights need the same steps as EditHeights, the dropped table included; layers and
// colours only mark the terrain map. An unknown kind changes nothing.
void ReliefPatch::ImportData(int kind, const std::string& text) {
  switch (kind) {
    case 0:
      Heights.ImportText(text);
      UpdateVariance();
      MarkChanged(HeightsDirty);
      ClearPrecomputed();
      break;
    case 1:
      Terrain.RestoreLayers(text);
      MarkChanged(TerrainMapDirty);
      break;
    case 2:
    case 3:
      Terrain.RestoreColors(text);
      MarkChanged(TerrainMapDirty);
      break;
    default:
      break;
  }
}

void ReliefPatch::Resample(const MapInfoData& parameters) {
  Heights.Resample(parameters);
  MarkChanged(HeightsDirty | ReliefDirty);
}

}  // namespace map
