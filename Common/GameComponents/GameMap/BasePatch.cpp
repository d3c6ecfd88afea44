/*
 * Links map patches to their neighbours on four sides and answers questions about the ground and
 * water on them. A link is held as one pointer in each of the two patches, and linking, unlinking
 * and destruction work on both halves. The base patch gives neutral answers to most queries and
 * raises a failure for the height queries it cannot answer. The ocean patch answers from the map's
 * current sea level and its own Bounds, and supplies its water as one flat square.
 */
#include "GameComponents/GameMap/BasePatch.h"

#include "Foundation/common/Exception.h"
#include "Foundation/geometry/Mesh.h"
#include "GameComponents/GameMap/MapParams.h"

namespace map {

// The table is indexed by the side's number, so it has to change with the numbering of the sides.
// Taking the opposite twice must give the first side back, as ClearNeighbour relies on it. Numbers
// outside 0 to 3 give NoSide.
int OppositeSide(int side) {
  static const int kOpposite[4] = {SideMinusZ, SidePlusZ, SidePlusX, SideMinusX};
  return side >= 0 && side < 4 ? kOpposite[side] : NoSide;
}

// The orders run round the patch, so 0 and 2 face each other, as do 1 and 3.
int GridOrderToSide(int order) {
  static const int kSides[4] = {SidePlusZ, SidePlusX, SideMinusZ, SideMinusX};
  return order >= 0 && order < 4 ? kSides[order] : NoSide;
}

// Without this the neighbours would keep pointers to a destroyed patch.
BasePatch::~BasePatch() { BasePatch::ClearNeighbours(); }

void BasePatch::LoadHeights(const poly::PolyContext&, const std::wstring&) {}
void BasePatch::SaveHeights(const poly::PolyContext&, const std::wstring&) {}
int BasePatch::GetTerrainType(const math::vec3&) { return 0; }
int BasePatch::GetLayerAt(const math::vec3&) { return -1; }
void BasePatch::SetBounds(const math::box&) {}

void BasePatch::SetNeighbour(int side, BasePatch* patch) {
  if (side < 0 || side > 3 || Neighbours[side] == patch) return;
  Neighbours[side] = patch;
  // Sets the neighbour's half directly; calling its SetNeighbour is not needed. A null patch has
  // no other half to set.
  if (patch) patch->Neighbours[OppositeSide(side)] = this;
}

void BasePatch::ClearNeighbour(int side) {
  if (side < 0 || side > 3) return;
  BasePatch* patch = Neighbours[side];
  // The slot must be emptied before the call across. The neighbour empties its own slot and calls
  // back for this side, finds null here and stops; in the other order the two would call each
  // other without end.
  Neighbours[side] = nullptr;
  // The other half of the link is cleared by the other patch's own unlinking.
  if (patch) patch->ClearNeighbour(OppositeSide(side));
}

void BasePatch::ClearNeighbours() {
  for (int side = 0; side < 4; ++side) ClearNeighbour(side);
}

// The outputs keep whatever the caller put in them, so they need values before the call.
void BasePatch::SampleCell(float, float, float, float&, float&, math::vec3&, float&, int&) {}
bool BasePatch::IntersectBoxRay(const math::box&, const math::ray&, math::vec3&, int) { return false; }
bool BasePatch::IntersectBoxSegment(const math::box&, const math::segment&, math::vec3&, int) { return false; }
bool BasePatch::IntersectRay(const math::ray&, math::vec3&, int) { return false; }
bool BasePatch::IntersectSegment(const math::segment&, math::vec3&, int) { return false; }
float BasePatch::GetSurfaceLevel(float, float) { return 0.0f; }
float BasePatch::GetMeshHeight(float x, float z) { return GetSurfaceLevel(x, z); }

// This and the next three raise instead of returning false, so a patch without the query is not
// mistaken for a point without a height.
bool BasePatch::GetBaseHeight(const math::vec3&, float&) {
  throw common::failure(COMMON_HERE, L"BasePatch GetBaseHeight Called");
}
bool BasePatch::GetPrecomputedHeight(const math::vec3&, float&) {
  throw common::failure(COMMON_HERE, L"BasePatch GetPrecomputedHeight Called");
}
bool BasePatch::GetGroundHeight(const math::vec3&, float&) {
  throw common::failure(COMMON_HERE, L"BasePatch GetGroundHeight Called");
}
bool BasePatch::GetSplineHeight(const math::vec3&, float&) {
  throw common::failure(COMMON_HERE, L"BasePatch GetSplineHeight Called");
}

void BasePatch::CopyLayersTo(LayerTable& table) { table.Clear(); }

// The index is set even on failure; only the return value tells that no layer was found.
bool BasePatch::GetLayerIndex(int, std::uint8_t& index) {
  index = 0;
  return false;
}

void BasePatch::GetLayerNames(std::vector<std::wstring>& names) { names.clear(); }
void BasePatch::ExportData(int, std::string& text) { text.clear(); }

// A side outside 0 to 3 leaves `out` untouched, with any pointers from an earlier use. Otherwise
// sides 0 and 1 give code 1, sides 2 and 3 give code 3.
void BasePatch::GetEdgeTriangles(int side, EdgeTriangles& out) {
  if (side < 0 || side > 3) return;
  out.relief = nullptr;
  out.water = nullptr;
  out.code = side < 2 ? 1 : 3;
}

namespace {

// The sea's surface over the patch's node, counted only inside the node's x and z.
bool SeaHit(const math::box& bounds, math::PlaneIntersection crossing, const math::vec3& point, math::vec3& hit) {
  // The kind of crossing is tested first, so the point is read only when there is a single one.
  // `hit` is written only on success.
  if (crossing != math::PlaneIntersection::Point || !bounds.Contains2D(math::vec2(point.x, point.z))) return false;
  hit = point;
  return true;
}

// Built anew for each query, so a changed SeaLevel takes effect at once.
math::plane SeaPlane() { return math::plane(math::vec3(0.0f, MapInfoData::Instance().SeaLevel, 0.0f), math::AxisY); }

}  // namespace

OceanPatch::~OceanPatch() = default;

void OceanPatch::SampleCell(float, float, float, float& minHeight, float& maxHeight, math::vec3& normal,
                            float& waterDepth, int& terrainType) {
  minHeight = maxHeight = -200.0f;
  normal = math::AxisY;
  waterDepth = 200.0f;
  terrainType = WaterTerrain;
}

bool OceanPatch::IntersectBoxRay(const math::box&, const math::ray& ray, math::vec3& hit, int) {
  math::vec3 point;
  // SeaHit takes the point by reference and so sees what IntersectRay wrote. Passed by value, it
  // could be copied before the crossing was computed.
  return SeaHit(Bounds, SeaPlane().IntersectRay(point, ray), point, hit);
}

bool OceanPatch::IntersectBoxSegment(const math::box&, const math::segment& segment, math::vec3& hit, int) {
  math::vec3 point;
  return SeaHit(Bounds, SeaPlane().IntersectSegment(point, segment), point, hit);
}

bool OceanPatch::IntersectRay(const math::ray& ray, math::vec3& hit, int mode) {
  return IntersectBoxRay(Bounds, ray, hit, mode);
}

bool OceanPatch::IntersectSegment(const math::segment& segment, math::vec3& hit, int mode) {
  return IntersectBoxSegment(Bounds, segment, hit, mode);
}

float OceanPatch::GetSurfaceLevel(float, float) { return MapInfoData::Instance().SeaLevel; }

bool OceanPatch::GetBaseHeight(const math::vec3&, float& height) {
  height = MapInfoData::Instance().SeaLevel - 200.0f;
  return true;
}

// The surface is flat, but the range has some thickness: a sea level of 10 gives 9 to 10.5.
void OceanPatch::GetHeightRange(float& minHeight, float& maxHeight) {
  const float sea = MapInfoData::Instance().SeaLevel;
  minHeight = sea - 1.0f;
  maxHeight = sea + 0.5f;
}

void OceanPatch::AddWaterMesh(WaterMeshBuilder& builder) {
  builder.Reserve(4);
  const float sea = MapInfoData::Instance().SeaLevel;
  const math::vec3& c = Bounds.centre;
  const math::vec3& h = Bounds.half;
  // The corners go round the square. With centre (50, 50), half size 50 and sea level 2 they are
  // (0, 2, 0), (100, 2, 0), (100, 2, 100) and (0, 2, 100).
  const math::vec3 corners[4] = {{c.x - h.x, sea, c.z - h.z}, {c.x + h.x, sea, c.z - h.z},
                                 {c.x + h.x, sea, c.z + h.z}, {c.x - h.x, sea, c.z + h.z}};
  // Four vertices and six indices, for two triangles. The vertex format must contain each slot
  // written in the loop below.
  geometry::Mesh square(0x70212, geometry::TriangleList, 4, 6);
  for (int k = 0; k < 4; ++k) {
    square.vertices.Element<math::vec3>(k, geometry::SlotPosition) = corners[k];
    square.vertices.Element<math::vec3>(k, geometry::SlotNormal) = math::AxisY;
    square.vertices.Element<float>(k, geometry::SlotTexCoord0) = 200.0f;
    square.vertices.Element<math::vec3>(k, geometry::SlotTexCoord0 + 1) = math::AxisX;
  }
  // The triangles share the diagonal from corner 0 to corner 2 and wind the same way, agreeing
  // with the upward normals. Swapping two indices in one of them would turn it face down.
  square.indices.SetTriangle(0, 0, 2, 1);
  square.indices.SetTriangle(1, 2, 0, 3);
  square.UpdateDrawRange();
  builder.Append(square);
}

}  // namespace map
