/*
 * Checks how a terrain patch of 128 by 128 units is cut into triangles by its level of detail,
 * alone and next to other patches. The tests make patches from a height field, link any
 * neighbours, let BuildLod choose the splits and RebuildMesh turn them into vertices and indices,
 * then measure the result. UpwardArea is the shared yardstick: a total of 128 * 128 with every
 * triangle facing up means no hole or overlap has changed the covered area. Quad holds four linked
 * patches for the tests on shared edges.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>

#include "Foundation/common/Log.h"
#include "TerrainFixture.h"

namespace {

using map::ReliefPatch;
using terraintest::MakeRelief;
using terraintest::TerrainTest;

class PatchLod : public TerrainTest {};

int Triangles(const geometry::Mesh& mesh) { return mesh.indices.Count() / 3; }

math::vec3 Vertex(const geometry::Mesh& mesh, int n) {
  return mesh.vertices.Element<math::vec3>(n, geometry::SlotPosition);
}

// The ground covered by the mesh, every triangle facing up (clockwise seen from above).
float UpwardArea(const geometry::Mesh& mesh) {
  float area = 0.0f;
  const auto& idx = mesh.indices.indices;
  for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
    const math::vec3 a = Vertex(mesh, idx[t]), b = Vertex(mesh, idx[t + 1]), c = Vertex(mesh, idx[t + 2]);
    // The y of the cross product is twice the triangle's area seen from above, so slopes add
    // nothing and rough ground still sums to the flat area of the patch. Its sign gives the
    // facing.
    const float up = math::Cross(b - a, c - a).y;
    EXPECT_GT(up, 0.0f) << "triangle " << t / 3 << " faces down";
    area += 0.5f * up;
  }
  return area;
}

TEST_F(PatchLod, FlatGroundIsTwoTriangles) {
  auto patch = MakeRelief(0, 0, terraintest::Flat);
  // With no variance anywhere even threshold 0 splits nothing, so the two root triangles remain
  // for each threshold below.
  EXPECT_EQ(*std::max_element(patch->Heights.ReliefVariance.begin(), patch->Heights.ReliefVariance.end()), 0);
  for (int threshold : {0, 10, 255}) {
    patch->BuildLod(threshold, 0);
    // BuildLod only chooses triangles and marks the relief dirty; the mesh follows, and the mark
    // goes, in RebuildMesh.
    EXPECT_TRUE(patch->DirtyBits & ReliefPatch::ReliefDirty);
    patch->RebuildMesh();
    EXPECT_FALSE(patch->DirtyBits & ReliefPatch::ReliefDirty);
    EXPECT_EQ(Triangles(patch->Relief), 2);
    EXPECT_EQ(patch->Relief.vertices.Count(), 4);
    EXPECT_EQ(patch->Relief.vertices.Fvf(), 0x112u);
    EXPECT_EQ(patch->Relief.drawRange.primitiveCount, 2);
    EXPECT_NEAR(UpwardArea(patch->Relief), 128.0f * 128.0f, 1.0f);
  }
}

TEST_F(PatchLod, ThresholdsBoundTheSplits) {
  auto patch = MakeRelief(0, 0, terraintest::Rough);
  patch->BuildLod(255, 0);
  patch->RebuildMesh();
  EXPECT_EQ(Triangles(patch->Relief), 2);
  // Splitting everywhere stops at triangles whose hypotenuse spans two samples: one unit of area
  // each, the samples with i + j even as vertices.
  patch->BuildLod(-1, 0);
  patch->RebuildMesh();
  EXPECT_EQ(Triangles(patch->Relief), 32 * 32);
  EXPECT_NEAR(UpwardArea(patch->Relief), 128.0f * 128.0f, 1.0f);
  patch->BuildLod(3, 0);
  patch->RebuildMesh();
  const int some = Triangles(patch->Relief);
  EXPECT_GT(some, 2);
  EXPECT_LT(some, 32 * 32);
  EXPECT_NEAR(UpwardArea(patch->Relief), 128.0f * 128.0f, 1.0f);
  // Vertex attributes: texture coordinates leave a texel of border; normals point up.
  const map::MapInfoData& p = map::MapInfoData::Instance();
  for (int v = 0; v < patch->Relief.vertices.Count(); ++v) {
    const math::vec3 pos = Vertex(patch->Relief, v);
    const math::vec2 uv = patch->Relief.vertices.Element<math::vec2>(v, geometry::SlotTexCoord0);
    EXPECT_FLOAT_EQ(uv.x, p.TexCoordScale * pos.x + p.InvTexelsPerPatch);
    EXPECT_GT(patch->Relief.vertices.Element<math::vec3>(v, geometry::SlotNormal).y, 0.0f);
  }
}

TEST_F(PatchLod, SurfaceHeights) {
  // Patch (1, 1) covers 128 to 256 on both axes. The points below include its corners, which count
  // as inside, while x = 300 is outside: GetBaseHeight then returns false and GetMeshHeight
  // returns 0.
  auto slope = MakeRelief(1, 1, terraintest::Slope);
  float height = 0.0f;
  EXPECT_FALSE(slope->HasTrees());
  EXPECT_EQ(slope->GetMeshHeight(150.0f, 150.0f), 0.0f);
  EXPECT_FALSE(slope->GetBaseHeight(math::vec3(150, 0, 150), height));  // no trees, no mesh
  slope->BuildLod(0, 0);
  slope->RebuildMesh();
  for (auto [x, z] : {std::pair{128.0f, 128.0f}, {200.3f, 170.9f}, {255.9f, 129.0f}, {256.0f, 256.0f}}) {
    ASSERT_TRUE(slope->GetBaseHeight(math::vec3(x, 99, z), height)) << x << "," << z;
    EXPECT_NEAR(height, terraintest::Slope(x, z), 0.01f);
    EXPECT_NEAR(slope->GetMeshHeight(x, z), terraintest::Slope(x, z), 0.01f);
  }
  EXPECT_FALSE(slope->GetBaseHeight(math::vec3(300, 0, 150), height));
  EXPECT_EQ(slope->GetMeshHeight(300.0f, 150.0f), 0.0f);

  auto rough = MakeRelief(0, 0, terraintest::Rough);
  // No RebuildMesh here: GetBaseHeight answers from the triangles BuildLod has chosen.
  rough->BuildLod(-1, 0);
  for (int i : {0, 7, 32}) {
    for (int j : {0, 13, 32}) {
      // For example, samples 7 and 13 add up to 20 and are tested at (28, 52), samples being 4
      // units apart; 0 and 13 are skipped, since the height there is interpolated between
      // vertices.
      if ((i + j) % 2 != 0) continue;  // not a vertex of the finest triangles
      ASSERT_TRUE(rough->GetBaseHeight(math::vec3(i * 4.0f, 0, j * 4.0f), height));
      EXPECT_NEAR(height, rough->Heights.GetSample(i, j), 1e-3f);
    }
  }
}

TEST_F(PatchLod, WaterFollowsTheSea) {
  struct Case {
    const char* name;
    terraintest::HeightField field;
    bool ocean;
  };
  const Case cases[] = {{"dry", terraintest::Flat, false}, {"sea", terraintest::BelowSea, true},
                        {"coast", terraintest::Coast, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto patch = MakeRelief(0, 0, c.field);
    EXPECT_EQ(patch->HasOcean, c.ocean);
    patch->BuildLod(0, 0);
    patch->RebuildMesh();
    // The vertex format is set even on a dry patch, whose water mesh has no triangles.
    EXPECT_EQ(patch->Water.vertices.Fvf(), 0x70212u);
    if (!c.ocean) {
      EXPECT_EQ(Triangles(patch->Water), 0);
      continue;
    }
    EXPECT_GE(Triangles(patch->Water), 2);
    for (int v = 0; v < patch->Water.vertices.Count(); ++v) {
      EXPECT_EQ(Vertex(patch->Water, v).y, 0.0f);
      EXPECT_EQ(patch->Water.vertices.Element<math::vec3>(v, geometry::SlotTexCoord0 + 1), math::AxisX);
    }
    // Called for its check that each triangle faces up; the area is ignored because a coast is
    // only partly covered.
    UpwardArea(patch->Water);
  }
  // All water: every water triangle drawn; the sea covers the patch.
  auto sea = MakeRelief(0, 0, terraintest::BelowSea);
  sea->BuildLod(0, 0);
  sea->RebuildMesh();
  EXPECT_NEAR(UpwardArea(sea->Water), 128.0f * 128.0f, 1.0f);
  // The first texture coordinate holds the water's depth, the ground height negated: ground at -5
  // gives 5. Vertex 0 is expected at the corner of sample (32, 0).
  EXPECT_NEAR(sea->Water.vertices.Element<float>(0, geometry::SlotTexCoord0),
              -sea->Heights.GetSample(32, 0), 0.01f);
}

struct Counter : map::TriangleCollector {
  float maxX = 1e9f;
  int tested = 0;
  std::vector<math::triangle> collected;
  bool Test(const math::triangle& t) override {
    // Refusing a triangle also skips everything beneath it. That loses no match, because a
    // triangle's smallest x is never above that of a part of it.
    ++tested;
    return std::min({t.t0.x, t.t1.x, t.t2.x}) < maxX;
  }
  void Collect(const math::triangle& t) override { collected.push_back(t); }
};

TEST_F(PatchLod, CollectedTrianglesAreTheLeaves) {
  auto patch = MakeRelief(0, 0, terraintest::Rough);
  patch->BuildLod(4, 0);
  patch->RebuildMesh();
  Counter all;
  patch->CollectTriangles(all);
  EXPECT_EQ(static_cast<int>(all.collected.size()), Triangles(patch->Relief));
  Counter left;
  left.maxX = 30.0f;
  patch->CollectTriangles(left);
  EXPECT_LT(left.collected.size(), all.collected.size());
  // Fewer tests, not just fewer results, show that refused triangles are not descended into.
  EXPECT_LT(left.tested, all.tested);
  for (const auto& t : left.collected) EXPECT_LT(std::min({t.t0.x, t.t1.x, t.t2.x}), 30.0f);
}

// The vertices of a mesh on a grid line, as (position along the line, height).
std::vector<std::pair<float, float>> OnLine(const geometry::Mesh& mesh, int axis, float at) {
  std::vector<std::pair<float, float>> points;
  for (int v = 0; v < mesh.vertices.Count(); ++v) {
    const math::vec3 p = Vertex(mesh, v);
    // Axis is 0 for a line of constant x and 2 for one of constant z, so 2 - axis picks the other
    // ground coordinate.
    if (p[axis] == at) points.emplace_back(p[2 - axis], p.y);
  }
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

// 2 x 2 patches; place k is column k % 2, row k / 2.
struct Quad {
  std::array<std::unique_ptr<ReliefPatch>, 4> patches;

  void Load(int k, const terraintest::HeightField& field, int threshold) {
    patches[k] = MakeRelief(k % 2, k / 2, field);
    const int column = k % 2, row = k / 2;
    // Gives null both outside the square and for a patch not loaded yet, so each pair is linked
    // when its later patch loads. Patch 1, for example, looks for patch 3 on its +Z side and patch
    // 0 on its -X side.
    auto at = [&](int c, int r) { return c < 0 || c > 1 || r < 0 || r > 1 ? nullptr : patches[r * 2 + c].get(); };
    const struct {
      int side, c, r;
    } around[] = {{map::SidePlusZ, column, row + 1}, {map::SideMinusZ, column, row - 1},
                  {map::SideMinusX, column - 1, row}, {map::SidePlusX, column + 1, row}};
    for (const auto& n : around) {
      if (ReliefPatch* other = at(n.c, n.r)) patches[k]->SetNeighbour(n.side, other);
    }
    // Built only after linking, so that splits can carry across the shared edges in both
    // directions.
    patches[k]->BuildLod(threshold, 0);
  }

  // Run once all four are loaded, since loading one patch can force splits in a neighbour built
  // before it.
  void Rebuild() {
    for (auto& p : patches) p->RebuildMesh();
  }

  // No vertex on a shared edge that the other side lacks, and every patch covered once.
  void ExpectNoCracks() {
    // Patches side by side in a row meet at x = 128, those in a column at z = 128. Heights are
    // compared as well as positions.
    for (int row = 0; row < 2; ++row) {
      EXPECT_EQ(OnLine(patches[row * 2]->Relief, 0, 128.0f), OnLine(patches[row * 2 + 1]->Relief, 0, 128.0f))
          << "row " << row;
    }
    for (int column = 0; column < 2; ++column) {
      EXPECT_EQ(OnLine(patches[column]->Relief, 2, 128.0f), OnLine(patches[2 + column]->Relief, 2, 128.0f))
          << "column " << column;
    }
    for (auto& p : patches) EXPECT_NEAR(UpwardArea(p->Relief), 128.0f * 128.0f, 1.0f);
  }
};

TEST_F(PatchLod, NeighboursShareTheirEdgeVerticesInEveryBuildOrder) {
  // Must start sorted: next_permutation then runs through all 24 orders before it returns false.
  std::array<int, 4> order = {0, 1, 2, 3};
  do {
    SCOPED_TRACE(::testing::Message() << order[0] << order[1] << order[2] << order[3]);
    Quad quad;
    // Patches built with the highest threshold only split where their neighbours force it.
    for (int k : order) quad.Load(k, terraintest::Rough, k % 3 == 0 ? 2 : 255);
    quad.Rebuild();
    quad.ExpectNoCracks();
    // Alone, threshold 255 leaves two triangles, so any more in patch 1 were forced by patches 0
    // and 3, built with threshold 2.
    EXPECT_GT(Triangles(quad.patches[1]->Relief), 2);
    // A patch streamed out and in again stitches to what is there.
    quad.patches[order[0]].reset();
    // The other three keep their earlier splits, so the new patch has to match the vertices
    // already on its edges.
    quad.Load(order[0], terraintest::Rough, 5);
    quad.Rebuild();
    quad.ExpectNoCracks();
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(PatchLod, SameBuildSameMesh) {
  std::vector<std::uint8_t> meshes[2];
  for (auto& bytes : meshes) {
    Quad quad;
    for (int k : {2, 0, 3, 1}) quad.Load(k, terraintest::Rough, 1);
    quad.Rebuild();
    for (auto& p : quad.patches) {
      bytes.insert(bytes.end(), p->Relief.vertices.Data().begin(), p->Relief.vertices.Data().end());
      for (auto index : p->Relief.indices.indices) bytes.push_back(static_cast<std::uint8_t>(index));
    }
  }
  EXPECT_EQ(meshes[0], meshes[1]);
}

// Links along an edge: the root's leg, then the bases and legs of the descendants along it.
bool EdgeLinked(map::BinTriangle* t, int code) {
  if (t->Link(code)) return true;
  if (!t->IsSplit()) return false;
  // Once a triangle is split, the child on that side has its base along the edge. If that child is
  // split too, its own children lie there by their legs, the left one by its right leg and the
  // right one by its left, hence the swapped codes in the recursion.
  map::BinTriangle* edge = code == map::LinkLeft ? t->LeftChild : t->RightChild;
  if (edge->BaseNeighbour) return true;
  return edge->IsSplit() && (EdgeLinked(edge->LeftChild, map::LinkRight) || EdgeLinked(edge->RightChild, map::LinkLeft));
}

TEST_F(PatchLod, AGoingPatchLeavesNoLinkBehind) {
  auto a = MakeRelief(0, 0, terraintest::Rough);
  auto b = MakeRelief(1, 0, terraintest::Rough);
  a->SetNeighbour(map::SidePlusX, b.get());
  // Linking one side sets the other too.
  EXPECT_EQ(b->GetNeighbour(map::SideMinusX), a.get());
  a->BuildLod(1, 0);
  b->BuildLod(1, 0);
  map::EdgeTriangles edge;
  a->GetEdgeTriangles(map::SidePlusX, edge);
  EXPECT_TRUE(EdgeLinked(edge.relief, edge.code));
  EXPECT_TRUE(EdgeLinked(edge.water, edge.code));
  // Patch a outlives b, so b's going must clear a's neighbour pointer and the links in both
  // triangle trees, relief and water, at every depth along the edge.
  b.reset();
  EXPECT_EQ(a->GetNeighbour(map::SidePlusX), nullptr);
  EXPECT_FALSE(EdgeLinked(edge.relief, edge.code));
  EXPECT_FALSE(EdgeLinked(edge.water, edge.code));
  // Building again would follow any link still left into the destroyed patch.
  a->BuildLod(0, 0);
  a->RebuildMesh();
  EXPECT_NEAR(UpwardArea(a->Relief), 128.0f * 128.0f, 1.0f);
}

}  // namespace
