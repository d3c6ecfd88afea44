/*
 * Checks the patches a terrain grid is made of: links between neighbours, queries for height,
 * layer and type, rays, edits, meshes and height files. Relief patches are built from a height
 * function, and their answers are compared with that same function evaluated at the queried point.
 * Where a test needs them, BuildLod comes first, then RebuildMesh, and modifiers are pushed after
 * that. A patch is 128 units wide, so column 1 starts at x 128. The precomputed height table is a
 * second route to the same answers, and the ray cases run both without and with it.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "Foundation/common/Serialization.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/math/Random.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "TerrainFixture.h"

namespace {

using map::BasePatch;
using map::OceanPatch;
using map::ReliefPatch;
using math::vec3;
using terraintest::MakeRelief;
using terraintest::NodeBox;
using terraintest::TerrainTest;

class TerrainPatches : public TerrainTest {};

// Sides 0 and 1 face each other, as do 2 and 3. Value 4 stands for no side: index 4, index 5 and
// the negative index below give it instead of reading outside a table. Grid order is a different
// numbering of the same four sides, for example grid index 1 is side 3.
TEST(PatchSides, OppositesAndGridOrder) {
  const int opposite[] = {1, 0, 3, 2, 4, 4};
  const int fromGrid[] = {0, 3, 1, 2, 4, 4};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(map::OppositeSide(k), opposite[k]) << k;
    EXPECT_EQ(map::GridOrderToSide(k), fromGrid[k]) << k;
  }
  EXPECT_EQ(map::OppositeSide(-1), 4);
}

TEST(PatchSides, LinksAreKeptOnBothSides) {
  BasePatch a, p, q;
  a.SetNeighbour(map::SidePlusZ, &p);
  EXPECT_EQ(a.GetNeighbour(map::SidePlusZ), &p);
  EXPECT_EQ(p.GetNeighbour(map::SideMinusZ), &a);
  // Setting a neighbour that is already set must not undo the link back. Code that first unlinks
  // the old neighbour has to cope with the old and the new being the same patch.
  a.SetNeighbour(map::SidePlusZ, &p);
  EXPECT_EQ(p.GetNeighbour(map::SideMinusZ), &a);
  // Side 4 has no opposite to link back from, so q must stay without a neighbour.
  a.SetNeighbour(4, &q);
  EXPECT_EQ(q.GetNeighbour(map::SidePlusZ), nullptr);
  // Clearing from one end has to empty both ends, or p would go on pointing at a patch that no
  // longer knows it.
  a.ClearNeighbour(map::SidePlusZ);
  EXPECT_EQ(a.GetNeighbour(map::SidePlusZ), nullptr);
  EXPECT_EQ(p.GetNeighbour(map::SideMinusZ), nullptr);
  {
    // This patch dies at the closing brace while q lives on, so q would be left with a dangling
    // pointer if the destructor did not clear the link.
    BasePatch going;
    q.SetNeighbour(map::SidePlusX, &going);
  }
  EXPECT_EQ(q.GetNeighbour(map::SidePlusX), nullptr);  // a destroyed patch unlinks itself
}

// The four height queries throw on the base type, while the other calls return neutral values. A
// patch type that forgets to override a height query therefore fails loudly, but a forgotten type
// or layer query just reads as 0 or -1.
TEST_F(TerrainPatches, TheBaseTypeAnswersNothing) {
  BasePatch base;
  float height = 0.0f;
  const struct {
    std::function<bool()> query;
    const wchar_t* text;
  } queries[] = {
      {[&] { return base.GetBaseHeight(vec3(), height); }, L"BasePatch GetBaseHeight Called"},
      {[&] { return base.GetPrecomputedHeight(vec3(), height); }, L"BasePatch GetPrecomputedHeight Called"},
      {[&] { return base.GetGroundHeight(vec3(), height); }, L"BasePatch GetGroundHeight Called"},
      {[&] { return base.GetSplineHeight(vec3(), height); }, L"BasePatch GetSplineHeight Called"},
  };
  for (const auto& q : queries) {
    try {
      q.query();
      ADD_FAILURE() << "no failure";
    } catch (const common::failure& e) {
      // Only the end of the message is compared, so whatever common::failure puts in front of the
      // text does not matter.
      const std::wstring message = e.message();
      EXPECT_EQ(message.substr(message.size() - std::wcslen(q.text)), q.text);
    }
  }
  EXPECT_EQ(base.GetPatchType(), map::BasePatchType);
  EXPECT_EQ(base.GetTerrainType(vec3()), 0);
  EXPECT_EQ(base.GetLayerAt(vec3()), -1);
  EXPECT_EQ(base.GetMeshHeight(1, 2), 0.0f);
  // Starting from 9 shows that the call writes 0 even though it returns false.
  std::uint8_t index = 9;
  EXPECT_FALSE(base.GetLayerIndex(3, index));
  EXPECT_EQ(index, 0);
  map::LayerTable table;
  // The table is filled beforehand, since the copy has to replace what was there: a base patch has
  // no layers, so an empty table must come out. The string below starts as "x" for the same
  // reason.
  table.Insert(1, 8);
  base.CopyLayersTo(table);
  EXPECT_TRUE(table.Empty());
  std::string text = "x";
  base.ExportData(0, text);
  EXPECT_TRUE(text.empty());
  for (int side = 0; side < 4; ++side) {
    map::EdgeTriangles edge;
    base.GetEdgeTriangles(side, edge);
    EXPECT_EQ(edge.relief, nullptr);
    // Even without relief the code depends on the side: 1 for sides 0 and 1, 3 for sides 2 and 3.
    // Side 4 gives 0.
    EXPECT_EQ(edge.code, side < 2 ? 1 : 3);
  }
  map::EdgeTriangles none;
  base.GetEdgeTriangles(4, none);
  EXPECT_EQ(none.code, 0);
}

// Keeps its own copies of the meshes it is handed, so they can be examined after AddWaterMesh has
// returned. Reserve calls are summed rather than overwritten, which would show a patch that
// reserves twice.
struct Gather : map::WaterMeshBuilder {
  int reserved = 0;
  std::vector<geometry::Mesh> meshes;
  void Reserve(int vertices) override { reserved += vertices; }
  void Append(const geometry::Mesh& mesh) override { meshes.push_back(mesh); }
};

// An ocean patch has two levels: height queries answer with the bed at -200, while rays and the
// water mesh use the surface at 0. Node (2, 1) covers x 256..384 and z 128..256, so the point
// (300, 150) is inside it.
TEST_F(TerrainPatches, OceanIsFlatSea) {
  OceanPatch ocean;
  ocean.SetBounds(NodeBox(2, 1));
  float height = 0.0f;
  EXPECT_EQ(ocean.GetPatchType(), map::OceanPatchType);
  EXPECT_EQ(ocean.GetTerrainType(vec3(300, 0, 150)), 9);
  EXPECT_EQ(ocean.GetLayerAt(vec3(300, 0, 150)), -1);
  // Calls go through pointers to base members. The base versions throw, so a true result shows
  // that the ocean's overrides were reached.
  for (auto query : {&BasePatch::GetBaseHeight, &BasePatch::GetGroundHeight, &BasePatch::GetPrecomputedHeight}) {
    ASSERT_TRUE((ocean.*query)(vec3(300, 0, 150), height));
    EXPECT_EQ(height, -200.0f);
  }
  EXPECT_FALSE(ocean.GetSplineHeight(vec3(300, 0, 150), height));
  EXPECT_EQ(ocean.GetMeshHeight(300, 150), 0.0f);
  float low, high;
  ocean.GetHeightRange(low, high);
  EXPECT_EQ(low, -1.0f);
  EXPECT_EQ(high, 0.5f);

  vec3 hit;
  // The ray drops 50 units to the surface and drifts 0.1 in x for each of them, so it lands at x
  // 300 + 50 * 0.1 = 305.
  const math::ray down(vec3(300, 50, 150), vec3(0.1f, -1, 0));
  ASSERT_TRUE(ocean.IntersectRay(down, hit, map::RayAll));
  EXPECT_NEAR(hit.y, 0.0f, 1e-5f);
  EXPECT_NEAR(hit.x, 305.0f, 1e-3f);
  // x 100 lies west of this patch, so the ray misses although it would cross the sea level. The
  // segment after it is inside the patch but ends at y 1, just above the water.
  EXPECT_FALSE(ocean.IntersectRay(math::ray(vec3(100, 50, 150), vec3(0, -1, 0)), hit, map::RayAll));
  EXPECT_FALSE(ocean.IntersectSegment(math::segment(vec3(300, 50, 150), vec3(300, 1, 150)), hit, map::RayAll));
  EXPECT_TRUE(ocean.IntersectSegment(math::segment(vec3(300, 50, 150), vec3(300, -1, 150)), hit, map::RayAll));

  float low2, high2, depth;
  vec3 normal;
  int type = 0;
  // Low and high describe the bed, not the surface, and the depth is the distance between them: 0
  // - (-200) = 200.
  ocean.SampleCell(300, 150, 2, low2, high2, normal, depth, type);
  EXPECT_EQ(low2, -200.0f);
  EXPECT_EQ(high2, -200.0f);
  EXPECT_EQ(normal, math::AxisY);
  EXPECT_EQ(depth, 200.0f);
  EXPECT_EQ(type, 9);

  Gather water;
  ocean.AddWaterMesh(water);
  EXPECT_EQ(water.reserved, 4);
  ASSERT_EQ(water.meshes.size(), 1u);
  const geometry::Mesh& square = water.meshes[0];
  EXPECT_EQ(square.vertices.Fvf(), 0x70212u);
  // Two triangles share the diagonal from corner 0 to corner 2.
  EXPECT_EQ(square.indices.indices, (std::vector<std::uint16_t>{0, 2, 1, 2, 0, 3}));
  EXPECT_EQ(square.vertices.Element<vec3>(0, geometry::SlotPosition), vec3(256, 0, 128));
  EXPECT_EQ(square.vertices.Element<vec3>(2, geometry::SlotPosition), vec3(384, 0, 256));
  // The first texture coordinate carries the water depth, the same 200 that SampleCell reports.
  EXPECT_EQ(square.vertices.Element<float>(3, geometry::SlotTexCoord0), 200.0f);
  // The corners are taken in the order of the first triangle, 0, 2, 1. A positive y in the cross
  // product means its winding faces up; swapping two indices would turn the sign.
  const vec3 a = square.vertices.Element<vec3>(0, 0), b = square.vertices.Element<vec3>(2, 0),
             c = square.vertices.Element<vec3>(1, 0);
  EXPECT_GT(math::Cross(b - a, c - a).y, 0.0f);

  auto relief = MakeRelief(1, 1, terraintest::Slope);
  // MatchEdge works on the relief in place, so a copy is needed to show that a refused match
  // leaves every height alone.
  const std::vector<std::uint16_t> before = relief->Heights.Data;
  EXPECT_FALSE(relief->MatchEdge(&ocean, map::EdgePlusX));
  EXPECT_EQ(relief->Heights.Data, before);
}

// A road: a flat quad over x 20..40 at height 8, terrain type 6.
map::ModifierMesh Road(float height = 8.0f, int terrain = 6) {
  return terraintest::ModifierQuad(20, 40, 0, 128, height, terrain, L"Textures/road.dds");
}

TEST_F(TerrainPatches, TerrainTypesAndLayers) {
  auto sea = MakeRelief(0, 0, terraintest::BelowSea);
  sea->BuildLod(0, 0);
  // Both borders, x 0 and x 128, belong to the patch and must answer like its inside.
  for (float x : {0.0f, 33.3f, 128.0f}) EXPECT_EQ(sea->GetTerrainType(vec3(x, 0, 77)), 9);
  EXPECT_EQ(sea->GetLayerAt(vec3(50, 0, 50)), -1);

  auto land = MakeRelief(0, 0, terraintest::Coast);
  land->BuildLod(0, 0);
  land->Modifiers.Modifiers.push_back(Road());
  std::uint8_t sand = 0;
  // A layer's number and the byte stored for it differ: layer 5 is written into LayerBytes as 8,
  // and GetLayerAt later turns that byte back into 5.
  EXPECT_TRUE(land->GetLayerIndex(5, sand));
  EXPECT_EQ(sand, 8);
  // Sand on the texels of x 0..10.
  const int c = map::MapInfoData::Instance().TexelsPerPatch;
  for (int row = 0; row < c; ++row)
    for (int column = 0; column < 12; ++column) land->Terrain.LayerBytes[row * c + column] = sand;
  // Water comes before everything, then modifiers, then the painted layer. At x 30 the road gives
  // type 6 while the layer below it is still 0; at x 5 the sand gives type 4; at x 100 the sea
  // gives type 9 and no layer at all.
  const struct {
    float x;
    int type;
    int layer;
  } cases[] = {{5, 4, 5}, {15, 3, 0}, {30, 6, 0}, {60, 3, 0}, {100, 9, -1}};
  for (const auto& k : cases) {
    EXPECT_EQ(land->GetTerrainType(vec3(k.x, 0, 64)), k.type) << k.x;
    EXPECT_EQ(land->GetLayerAt(vec3(k.x, 0, 64)), k.layer) << k.x;
  }
  // A patch without data answers type 0 instead of failing, whereas a layer query at x 600, far
  // outside 0..128, throws.
  ReliefPatch empty;
  EXPECT_EQ(empty.GetTerrainType(vec3(5, 0, 5)), 0);
  EXPECT_THROW(land->GetLayerAt(vec3(600, 0, 64)), std::out_of_range);
}

// One vertical probe at x. The height y is compared only when a hit is expected, so its value in a
// missing case means nothing.
struct RayCase {
  float x;
  int mode;
  bool hit;
  float y;
};

// The coast: dry up to x 66, sea beyond; a road at height 8 over x 20..40.
TEST_F(TerrainPatches, RaysAndSegmentsByMode) {
  auto coast = MakeRelief(0, 0, terraintest::Coast);
  coast->BuildLod(0, 0);
  coast->RebuildMesh();
  coast->Modifiers.Modifiers.push_back(Road());
  ASSERT_TRUE(coast->HasOcean);
  // The mode decides what can be hit, not just which hit wins. At x 30 the water-only mode finds y
  // 0 even though dry ground and the road lie above it, and at x 100 the relief-only mode passes
  // through the water to the bed. x 200 is outside the patch.
  const RayCase cases[] = {
      {30, map::RayAll, true, 8.0f},  {30, map::RayReliefOnly, true, terraintest::Coast(30, 0)},
      {30, map::RayReliefAndModifiers, true, 8.0f}, {30, map::RayWaterOnly, true, 0.0f},
      {100, map::RayAll, true, 0.0f}, {100, map::RayReliefOnly, true, terraintest::Coast(100, 0)},
      {100, map::RayReliefAndModifiers, true, terraintest::Coast(100, 0)}, {100, map::RayWaterOnly, true, 0.0f},
      {10, map::RayAll, true, terraintest::Coast(10, 0)}, {200, map::RayReliefOnly, false, 0.0f},
  };
  // The cases run first against the mesh and then against the table. The table has the road's
  // height baked in, so relief-only rays at x 30 must still come back with the bare ground in the
  // second pass.
  for (bool table : {false, true}) {
    if (table) coast->PrecomputeHeights(nullptr, nullptr);
    for (const RayCase& k : cases) {
      SCOPED_TRACE(::testing::Message() << "x " << k.x << " mode " << k.mode << " table " << table);
      // From y 50 to -50 the probe passes the road, the ground and the water. The shorter segments
      // further down end at y 9, one unit above the road.
      const vec3 from(k.x, 50, 64), to(k.x, -50, 64);
      // The hit is taken by reference on purpose of order: the query that fills it is another
      // argument of the same call, and a copy could be made before that query has run.
      auto expect = [&](bool found, const vec3& hit, float tolerance) {
        EXPECT_EQ(found, k.hit);
        if (found && k.hit) {
          EXPECT_NEAR(hit.y, k.y, tolerance);
        }
      };
      vec3 hit;
      expect(coast->IntersectRay(math::ray(from, to - from), hit, k.mode), hit, 0.02f);
      expect(coast->IntersectSegment(math::segment(from, to), hit, k.mode), hit, 0.02f);
      expect(coast->IntersectBoxSegment(NodeBox(0, 0), math::segment(from, to), hit, k.mode), hit, 0.05f);
      expect(coast->IntersectBoxRay(NodeBox(0, 0), math::ray(from, to - from), hit, k.mode), hit, 0.05f);
      // Stopping short of everything.
      EXPECT_FALSE(coast->IntersectSegment(math::segment(from, vec3(k.x, 9, 64)), hit, k.mode));
      EXPECT_FALSE(coast->IntersectBoxSegment(NodeBox(0, 0), math::segment(from, vec3(k.x, 9, 64)), hit, k.mode));
    }
  }
}

// The table's walk against every cell of the table: the first hit along the segment.
TEST_F(TerrainPatches, TableWalkFindsTheFirstCellHit) {
  // Column 3, row 2 puts the origin away from zero, so mixing up world and patch coordinates would
  // show.
  auto rough = MakeRelief(3, 2, terraintest::Rough);
  rough->BuildLod(0, 0);
  rough->RebuildMesh();
  // PrecomputeHeights returns false when a table already exists, so a table that is present counts
  // as success too.
  ASSERT_TRUE(rough->PrecomputeHeights(nullptr, nullptr) || !rough->PrecomputedHeights.empty());
  const int side = map::MapInfoData::Instance().HeightTableSide;
  const vec3& o = rough->Origin;
  auto brute = [&](const math::segment& s, vec3& best) {
    // FLT_MAX doubles as the sign that nothing was hit, which the return value relies on.
    float nearest = FLT_MAX;
    for (int z = 0; z + 1 < side; ++z) {
      for (int x = 0; x + 1 < side; ++x) {
        auto t = [&](int dx, int dz) {
          // The table is stored row by row with one entry per unit, so entry (x, z) sits at x +
          // side * z. The origin is added to get world positions.
          return vec3(o.x + x + dx, rough->PrecomputedHeights[(x + dx) + side * (z + dz)], o.z + z + dz);
        };
        // Each cell is split along the diagonal from (0, 0) to (1, 1). The split has to agree with
        // the walk's, because the other diagonal gives different heights inside a cell whose
        // corners are not in one plane.
        for (const math::triangle& tri : {math::triangle(t(0, 0), t(1, 0), t(1, 1)), math::triangle(t(0, 0), t(1, 1), t(0, 1))}) {
          vec3 p;
          if (math::plane(tri.t0, tri.t1, tri.t2).IntersectSegment(p, s) == math::PlaneIntersection::Point &&
              math::PointInTriangle(tri, p) && math::DistanceSq(p, s.p0) < nearest) {
            nearest = math::DistanceSq(p, s.p0);
            best = p;
          }
        }
      }
    }
    return nearest < FLT_MAX;
  };
  math::RandomGenerator random;
  auto uniform = [&](float low, float high) { return low + (high - low) * random.Next() / 32767.0f; };
  int hits = 0;
  for (int k = 0; k < 90; ++k) {
    // Ends range from -40 to 170 around a patch of 0..128, so some segments start outside and
    // enter through a border. For the steep ones, k = 3 drops 60 units with a drift of at most
    // 0.05, while k = 6 is 40 times as long and drifts up to 2 units.
    math::segment s(vec3(o.x + uniform(-40, 170), uniform(10, 40), o.z + uniform(-40, 170)),
                    vec3(o.x + uniform(-40, 170), uniform(-10, 20), o.z + uniform(-40, 170)));
    // Every third one nearly straight down, with the start cell only or a few cells.
    if (k % 3 == 0) s.p1 = s.p0 + vec3(uniform(-0.05f, 0.05f), -60.0f, uniform(-0.05f, 0.05f)) * (k % 2 ? 1.0f : 40.0f);
    vec3 walked, expected;
    // Water is left out of the mode because the brute force search knows only the table.
    const bool found = rough->IntersectBoxSegment(NodeBox(3, 2), s, walked, map::RayReliefAndModifiers);
    ASSERT_EQ(found, brute(s, expected)) << k;
    if (found) {
      ++hits;
      EXPECT_NEAR(walked.x, expected.x, 1e-3f);
      EXPECT_NEAR(walked.y, expected.y, 1e-3f);
      EXPECT_NEAR(walked.z, expected.z, 1e-3f);
    }
  }
  // Guards against a loop that passes because nearly every segment missed.
  EXPECT_GT(hits, 10);
}

// A block of height 50 over x and z from 100 up. Elsewhere it returns false and leaves the height
// untouched, so the caller has to fall back to its own ground.
struct Stand : map::HeightSource {
  bool GetHeight(float x, float z, float& height) const override {
    if (x < 100 || z < 100) return false;
    height = 50.0f;
    return true;
  }
};

TEST_F(TerrainPatches, PrecomputedHeights) {
  auto slope = MakeRelief(1, 0, terraintest::Slope);
  float height = 0.0f;
  EXPECT_FALSE(slope->GetPrecomputedHeight(vec3(130, 0, 10), height));
  slope->BuildLod(0, 0);
  slope->RebuildMesh();
  slope->Modifiers.Modifiers.push_back(Road(20.0f));
  // The road sits at x 20..40 of the world: the patch at column 1 does not reach it.
  float range[2] = {FLT_MAX, -FLT_MAX};
  const Stand stand;
  EXPECT_TRUE(slope->PrecomputeHeights(&stand, range));
  // The second call finds the table in place and reports that it built nothing.
  EXPECT_FALSE(slope->PrecomputeHeights(&stand, range));
  // 128 cells need 129 entries a side, since both borders are stored.
  ASSERT_EQ(slope->PrecomputedHeights.size(), 129u * 129u);
  // The slope rises along x and z, so its lowest point is the corner where the patch begins. The
  // top of the range comes from the stand, which shows that the height source counts towards it.
  EXPECT_NEAR(range[0], terraintest::Slope(128, 0), 0.01f);
  EXPECT_EQ(range[1], 50.0f);
  // A point between entries has to be interpolated, not rounded to the nearest one.
  EXPECT_TRUE(slope->GetPrecomputedHeight(vec3(150.5f, 0, 40.25f), height));
  EXPECT_NEAR(height, terraintest::Slope(150.5f, 40.25f), 0.01f);
  EXPECT_TRUE(slope->GetPrecomputedHeight(vec3(240, 0, 120), height));
  EXPECT_EQ(height, 50.0f);
  slope->ClearPrecomputed();
  EXPECT_TRUE(slope->PrecomputedHeights.empty());

  auto road = MakeRelief(0, 0, terraintest::Flat);
  road->BuildLod(0, 0);
  road->Modifiers.Modifiers.push_back(Road());
  road->PrecomputeHeights(nullptr, nullptr);
  EXPECT_TRUE(road->GetPrecomputedHeight(vec3(30, 0, 50), height));
  EXPECT_FLOAT_EQ(height, 8.0f);
  // Ground height includes modifiers and base height does not: on the same spot one gives the road
  // at 8, the other the flat relief at 3.
  EXPECT_TRUE(road->GetGroundHeight(vec3(30, 0, 50), height));
  EXPECT_FLOAT_EQ(height, 8.0f);
  EXPECT_TRUE(road->GetBaseHeight(vec3(30, 0, 50), height));
  EXPECT_NEAR(height, 3.0f, 0.01f);

  // No ground anywhere: every entry takes the sea level.
  ReliefPatch bare(map::MapInfoData::Instance());
  bare.SetBounds(NodeBox(0, 0));
  bare.PrecomputeHeights(nullptr, nullptr);
  EXPECT_EQ(std::count(bare.PrecomputedHeights.begin(), bare.PrecomputedHeights.end(), 0.0f), 129 * 129);
}

TEST_F(TerrainPatches, CellSamples) {
  struct Case {
    const char* name;
    terraintest::HeightField field;
    float depth;
    int type;
  };
  // The sea's depth at the cell centre (64, 64) is 10 + 0.64 + 1.28 = 11.92.
  const Case cases[] = {{"slope", terraintest::Slope, 0.0f, 3}, {"sea", terraintest::BelowSea, 10.0f + 0.01f * 64 + 0.02f * 64, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto patch = MakeRelief(0, 0, c.field);
    patch->BuildLod(0, 0);
    float low, high, depth;
    vec3 normal;
    int type;
    // The third argument is a half size: centre 64 and 2 give corners at 62 and 66. The checks
    // look at two opposite corners only, which is enough for fields that rise or fall along both
    // axes together. In the sea case low, high and normal still describe the bed.
    patch->SampleCell(64, 64, 2, low, high, normal, depth, type);
    EXPECT_NEAR(low, std::min(c.field(62, 62), c.field(66, 66)), 0.02f);
    EXPECT_NEAR(high, std::max(c.field(62, 62), c.field(66, 66)), 0.02f);
    EXPECT_NEAR(depth, c.depth, 0.05f);
    EXPECT_EQ(type, c.type);
    // With a rise of a along z and b along x, the product of the two steps is (-b, 1, -a), so the
    // normal points up. Swapping the factors would turn it down.
    const vec3 expected = math::Normalize(math::Cross(vec3(0, c.field(64, 65) - c.field(64, 64), 1), vec3(1, c.field(65, 64) - c.field(64, 64), 0)));
    EXPECT_NEAR(normal.x, expected.x, 1e-3f);
    EXPECT_NEAR(normal.y, expected.y, 1e-3f);
    EXPECT_NEAR(normal.z, expected.z, 1e-3f);
  }
  // Corners beyond the patch take no part.
  auto slope = MakeRelief(0, 0, terraintest::Slope);
  slope->BuildLod(0, 0);
  float low, high, depth;
  vec3 normal;
  int type;
  // The cell reaches from x 123 to 131, past the border at 128. Only the corners at 123 remain,
  // and the higher of them is at z 68.
  slope->SampleCell(127, 64, 4, low, high, normal, depth, type);
  EXPECT_NEAR(high, terraintest::Slope(123, 68), 0.02f);
}

TEST_F(TerrainPatches, EditsMarkThePatch) {
  auto patch = MakeRelief(0, 0, terraintest::Flat);
  patch->PrecomputeHeights(nullptr, nullptr);
  // Building the patch may set bits of its own, so they are cleared to let the exact comparison
  // below see the edit's bit alone.
  patch->DirtyBits = 0;
  struct Lift : map::HeightFunction {
    float Apply(float h, float, float) override { return h + 2.0f; }
    bool WriteUnchanged() override { return false; }
  } lift;
  // A box is given as centre and half size, here x and z 5..15. It has no height, yet the flat
  // ground at 3 is edited, so only x and z select the points.
  EXPECT_TRUE(patch->EditHeights(math::box(vec3(10, 0, 10), vec3(5, 0, 5)), lift));
  EXPECT_EQ(patch->DirtyBits, map::ReliefPatch::HeightsDirty);
  EXPECT_TRUE(patch->Changed);
  // The table was computed from the old heights and has to go, or height queries would keep
  // answering with them.
  EXPECT_TRUE(patch->PrecomputedHeights.empty());
  // Lifting only part of flat ground leaves a step, so at least one of these nodes must gain
  // variance.
  EXPECT_GT(patch->Heights.GetVariance(1, 1) + patch->Heights.GetVariance(4, 4) + patch->Heights.GetVariance(2, 2), 0);

  // The editor's copies of heights, layers and colours.
  for (int kind : {0, 1, 2, 3}) {
    // Kind 0 carries heights and kind 1 layers, while 2 and 3 are both checked against the
    // colours.
    SCOPED_TRACE(kind);
    auto source = MakeRelief(0, 0, terraintest::Ridge);
    std::uint8_t index;
    source->GetLayerIndex(5, index);
    source->Terrain.LayerBytes[77] = index;
    source->Terrain.Colors[5] = 0x12345678;
    std::string text;
    source->ExportData(kind, text);
    auto target = MakeRelief(0, 0, terraintest::Flat);
    target->DirtyBits = 0;
    target->ImportData(kind, text);
    EXPECT_TRUE(target->Changed);
    if (kind == 0) {
      EXPECT_EQ(target->Heights.Data, source->Heights.Data);
      // Variance has to match as well, because it belongs to the heights that were just replaced.
      EXPECT_EQ(target->Heights.ReliefVariance, source->Heights.ReliefVariance);
      EXPECT_EQ(target->DirtyBits, map::ReliefPatch::HeightsDirty);
    } else if (kind == 1) {
      EXPECT_EQ(target->Terrain.LayerBytes, source->Terrain.LayerBytes);
      EXPECT_EQ(target->GetLayerCount(), 2);
      EXPECT_EQ(target->DirtyBits, map::ReliefPatch::TerrainMapDirty);
    } else {
      EXPECT_EQ(target->Terrain.Colors, source->Terrain.Colors);
    }
    // Cutting three characters off the end must raise an error rather than pass as a shorter
    // import. This comes last, as the target is not looked at again.
    EXPECT_THROW(target->ImportData(kind, text.substr(0, text.size() - 3)), common::archive_error);
  }
  // An unknown kind empties the string instead of leaving the old text in it.
  std::string text = "x";
  patch->ExportData(4, text);
  EXPECT_TRUE(text.empty());
}

TEST_F(TerrainPatches, MatchedEdgesTakeTheNeighboursHeights) {
  auto a = MakeRelief(0, 0, terraintest::Flat);
  auto b = MakeRelief(1, 0, terraintest::Ridge);
  // The patch called on is the one that changes: its plus X border takes the heights of the
  // neighbour's minus X border. The values are compared exactly, since any difference would open a
  // crack between the patches.
  EXPECT_TRUE(a->MatchEdge(b.get(), map::EdgePlusX));
  std::vector<float> ours, theirs;
  a->GetEdge(map::EdgePlusX, ours);
  b->GetEdge(map::EdgeMinusX, theirs);
  EXPECT_EQ(ours, theirs);
  std::vector<float> left;
  a->GetEdge(map::EdgeMinusX, left);
  // The opposite border keeps its flat height of 3.
  EXPECT_NEAR(left[3], 3.0f, 0.01f);
}

TEST_F(TerrainPatches, InsertedPolygonsFollowTheRelief) {
  auto patch = MakeRelief(0, 0, terraintest::Slope);
  patch->BuildLod(0, 0);
  patch->RebuildMesh();
  // New triangles are appended to the relief's indices, so everything from this count on belongs
  // to the polygon.
  const int before = patch->Relief.indices.Count();
  geometry::ClipPolygon square;
  square.contours.push_back({{{10, 10}, {30, 10}, {30, 30}, {10, 30}}, false});
  // The square covers z 10..30 and the box cuts it to 20..30, which leaves 20 * 10 = 200 units of
  // area.
  patch->AddPolygon(square, math::box(vec3(20, 0, 25), vec3(10, 0, 5)));  // keeps z 20..30
  float area = 0.0f;
  const auto& idx = patch->Relief.indices.indices;
  ASSERT_GT(static_cast<int>(idx.size()), before);
  for (std::size_t t = before; t < idx.size(); t += 3) {
    const vec3 a = patch->Relief.vertices.Element<vec3>(idx[t], 0);
    const vec3 b = patch->Relief.vertices.Element<vec3>(idx[t + 1], 0);
    const vec3 c = patch->Relief.vertices.Element<vec3>(idx[t + 2], 0);
    // Half the y of the cross product is the signed area seen from above. A flipped triangle would
    // subtract from the sum, so reaching 200 checks winding as well as coverage.
    area += 0.5f * math::Cross(b - a, c - a).y;
    for (const vec3& p : {a, b, c}) EXPECT_NEAR(p.y, terraintest::Slope(p.x, p.z), 0.01f);
  }
  EXPECT_NEAR(area, 200.0f, 0.01f);
  // The draw range has to grow with the indices, or the inserted triangles would exist without
  // being drawn.
  EXPECT_EQ(patch->Relief.drawRange.primitiveCount, static_cast<int>(idx.size()) / 3);
}

// Stores addresses, not copies, so the test can tell that the patch hands out its own meshes. They
// are valid only while the patch lives and its modifier list is not resized.
struct Meshes : map::MeshCollector {
  std::vector<const geometry::Mesh*> seen;
  void Collect(const geometry::Mesh& mesh) override { seen.push_back(&mesh); }
};

TEST_F(TerrainPatches, MeshesAndWaterForTheirCollectors) {
  auto coast = MakeRelief(0, 0, terraintest::Coast);
  coast->BuildLod(0, 0);
  coast->RebuildMesh();
  coast->Modifiers.Modifiers.push_back(Road());
  Meshes meshes;
  coast->CollectMeshes(meshes);
  // The relief comes first and its modifiers follow. The coast has water too, but that goes
  // through AddWaterMesh and is not collected here.
  ASSERT_EQ(meshes.seen.size(), 2u);
  EXPECT_EQ(meshes.seen[0], &coast->Relief);
  EXPECT_EQ(meshes.seen[1], &coast->Modifiers.Modifiers[0]);
  Gather water;
  coast->AddWaterMesh(water);
  ASSERT_EQ(water.meshes.size(), 1u);
  EXPECT_EQ(water.meshes[0].vertices.Data(), coast->Water.vertices.Data());
  auto dry = MakeRelief(0, 0, terraintest::Flat);
  Gather none;
  dry->AddWaterMesh(none);
  EXPECT_TRUE(none.meshes.empty());
}

// Gives each test a temporary folder of its own and a context that reads and writes there.
class HeightFiles : public TerrainTest {
 protected:
  void SetUp() override {
    TerrainTest::SetUp();
    // mkdtemp replaces the X characters in place, so this must be a writable array, and the name
    // is copied only after the call.
    char pattern[] = "/tmp/heights-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    context_ = poly::PolyContext(poly::PolyContext_Impl_CRT::Create(common::NarrowToWide((folder_ + "/").c_str())));
  }
  void TearDown() override {
    // Passing an error code keeps remove_all from throwing out of the teardown when the folder
    // cannot be deleted.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    TerrainTest::TearDown();
  }

  std::string folder_;
  poly::PolyContext context_;
};

TEST_F(HeightFiles, SavedHeightsLoadIntoAnEmptyPatch) {
  auto patch = MakeRelief(0, 0, terraintest::Ridge);
  patch->SaveHeights(context_, L"hm00003.dat");
  ReliefPatch loaded;
  loaded.LoadHeights(context_, L"hm00003.dat");
  EXPECT_EQ(loaded.Heights.Data, patch->Heights.Data);
  EXPECT_EQ(loaded.Heights.ReliefVariance, patch->Heights.ReliefVariance);
  // Heights already held: nothing read.
  loaded.LoadHeights(context_, L"missing.dat");
  EXPECT_EQ(loaded.Heights.Data, patch->Heights.Data);

  // The stream is a temporary, so the file is closed and complete at the end of this statement,
  // before anything tries to load it.
  std::ofstream(folder_ + "/cut.dat", std::ios::binary) << std::string(30, 'x');
  map::MapInfoData::Instance().ReliefDetail = 2.0f;  // a grid the file does not fit
  // Derived sizes follow ReliefDetail only after this call.
  map::MapInfoData::Instance().UpdateDerived();
  // Three causes share one message: no file, a file that is too short, and the good file saved
  // above, which no longer fits the changed grid.
  for (const wchar_t* name : {L"missing.dat", L"cut.dat", L"hm00003.dat"}) {
    ReliefPatch empty;
    try {
      empty.LoadHeights(context_, name);
      ADD_FAILURE() << "loaded";
    } catch (const common::failure& e) {
      EXPECT_NE(e.message().find(std::wstring(L"Missing heights (") + name + L"). Load map unavailable"),
                std::wstring::npos)
          << common::WideToNarrow(e.message());
    }
    // A failed load must leave no partial heights, because LoadHeights skips reading once a patch
    // holds any.
    EXPECT_TRUE(empty.Heights.Empty());
  }
}

}  // namespace
