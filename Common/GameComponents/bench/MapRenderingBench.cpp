// The map's drawing side on the null back end: decals cut from rough ground and modifier meshes, the
// rebuild of the water and decal batches for 16 visible patches, and the shadow box fit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Engine/render/RenderWindow.h"
#include "Engine/render/Renderer.h"
#include "Foundation/math/Random.h"
#include "GameComponents/Decal/Decal.h"
#include "GameComponents/GameMap/MapEffects.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameMap/ReliefPatch.h"
#include "GameComponents/GameMap/VisibleArea.h"
#include "GameComponents/GameMap/Water.h"
#include "support/MapFixtures.h"

namespace {

// Sums three waves of different lengths, so the ground has broad hills as well as short bumps. The
// amplitudes add up to 12.5 around a base of 5, which keeps heights between -7.5 and 17.5; at the
// origin the result is 6.5.
float RoughGround(float x, float z) {
  return 8.0f * std::sin(x * 0.07f) * std::cos(z * 0.05f) + 3.0f * std::sin(x * 0.31f + z * 0.17f) +
         1.5f * std::cos(x * 0.9f - z * 0.6f) + 5.0f;
}

// A flat quad (position and normal) over [x0, x1] x [z0, z1] at a height: a road on the ground.
geometry::Mesh RoadQuad(float x0, float x1, float z0, float z1, float y) {
  // Four vertices and six indices are reserved up front, and the code below fills in every one of
  // them.
  geometry::Mesh quad(0x012, geometry::TriangleList, 4, 6);
  const math::vec3 corners[4] = {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
  for (int k = 0; k < 4; ++k) {
    quad.vertices.Element<math::vec3>(k, geometry::SlotPosition) = corners[k];
    quad.vertices.Element<math::vec3>(k, geometry::SlotNormal) = math::AxisY;
  }
  // The two triangles share the diagonal from corner 0 to corner 2. Both run in the same
  // direction, so the cross product of their edges points up like the stored normals; swapping two
  // indices would turn one of them over.
  quad.indices.SetTriangle(0, 0, 1, 2);
  quad.indices.SetTriangle(1, 0, 2, 3);
  return quad;
}

// Ties the global renderer to a scope: the constructor creates and initialises it, the destructor
// destroys it. Declare it before the objects that use the renderer, since locals are destroyed in
// reverse order and it must go last.
class NullRenderer {
 public:
  NullRenderer() {
    render::CreateRenderer(render::Renderer::NullKind);
    render::RenderWindow window;
    render::GetRenderer()->InitRenderer(window, render::ViewParams(1024, 768, 2, 1, 1, 1, 42, 0));
  }
  ~NullRenderer() { render::DestroyRenderer(); }
};

void BM_DecalCutFromRoughGround(benchmark::State& state) {
  map::MapInfoData::Instance().Reset();
  // The patch spans 0 to 128 in x and z, the square that the roads and decal positions below are
  // laid out for.
  const std::unique_ptr<map::ReliefPatch> patch = map::testing::MakeRelief(
      math::box(math::vec3(64.0f, 0.0f, 64.0f), math::vec3(64.0f, 100.0f, 64.0f)), RoughGround);
  patch->BuildLod(4, 0);
  patch->RebuildMesh();
  std::vector<geometry::Mesh> roads;
  // Four strips 10 units wide, starting at x = 10, 40, 70 and 100 and running the full depth of
  // the patch. At height 9 they pass above the ground in some places and below it in others.
  for (int k = 0; k < 4; ++k) roads.push_back(RoadQuad(10.0f + 30.0f * k, 20.0f + 30.0f * k, 0.0f, 128.0f, 9.0f));
  map::DecalDesc desc;
  desc.SizeRange = math::vec2(1.0f, 20.0f);
  math::RandomGenerator random;
  std::vector<map::Decal> decals;
  for (int k = 0; k < 1000; ++k) {
    // The decal is given the address of desc, which is declared earlier and so outlives the
    // vector. The reference is good only until the next emplace_back, which may move the elements.
    map::Decal& decal = decals.emplace_back(&desc, static_cast<std::uint32_t>(k));
    // Sizes run from 2 to 9, inside the range of 1 to 20 set above. Positions run from 8 to 119,
    // which keeps the centres clear of the patch's edges, and rotations stop just short of a full
    // turn.
    decal.SetSize(2.0f + (random.Next() % 8));
    decal.Position = math::vec3(8.0f + (random.Next() % 112), 0.0f, 8.0f + (random.Next() % 112));
    decal.Rotation = (random.Next() % 628) / 100.0f;
  }
  std::int64_t vertices = 0;
  for (auto _ : state) {
    for (map::Decal& decal : decals) {
      // The old mesh is cleared first so that each pass cuts from scratch; the pieces from the
      // relief and the four roads then go into one mesh before it is finished.
      decal.ClearMesh();
      decal.CutFrom(patch->Relief);
      for (const geometry::Mesh& road : roads) decal.CutFrom(road);
      decal.FinishMesh();
      vertices += decal.Mesh.vertices.Count();
    }
  }
  // One iteration cuts all 1,000 decals, so a reported 5,000 microseconds means 5 per decal.
  state.SetItemsProcessed(state.iterations() * 1000);
  state.counters["relief_triangles"] = static_cast<double>(patch->Relief.indices.Count() / 3);
  state.counters["vertices_per_decal"] =
      static_cast<double>(vertices) / static_cast<double>(state.iterations() * 1000);
}
BENCHMARK(BM_DecalCutFromRoughGround)->Unit(benchmark::kMicrosecond);

void BM_VisibleGeometryRebuild16Patches(benchmark::State& state) {
  const NullRenderer renderer;
  map::WaterSurface water;
  water.Init(render::WaterDesc());
  map::DecalManager decals;
  std::vector<geometry::Mesh> waters;
  for (int patch = 0; patch < 16; ++patch) {
    geometry::Mesh square(map::MeshBatchList::BatchFormat, geometry::TriangleList, 0, 0);
    // A relief patch's water: a 17 x 17 grid.
    for (int v = 0; v < 17 * 17; ++v) square.vertices.AddVertex();
    for (int r = 0; r < 16; ++r) {
      for (int c = 0; c < 16; ++c) {
        // Vertices are numbered row by row, 17 to a row, so i + 17 is the neighbour in the next
        // row. The first cell gives triangles 0, 17, 1 and 1, 17, 18; the last one ends at 288,
        // the final vertex of the grid.
        const auto i = static_cast<std::uint16_t>(r * 17 + c);
        for (const std::uint16_t index : {i, static_cast<std::uint16_t>(i + 17), static_cast<std::uint16_t>(i + 1),
                                          static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(i + 17),
                                          static_cast<std::uint16_t>(i + 18)})
          square.indices.indices.push_back(index);
      }
    }
    waters.push_back(std::move(square));
  }
  // 30 decals of about 60 vertices on each patch, of two textures (descriptors made in memory).
  map::DecalDesc craters, tracks;
  craters.Texture = L"Decals/crater.dds";
  tracks.Texture = L"Decals/track.dds";
  tracks.Priority = 1;
  std::vector<std::unique_ptr<map::Decal>> owned;
  for (int patch = 0; patch < 16; ++patch) {
    for (int k = 0; k < 30; ++k) {
      auto decal = std::make_unique<map::Decal>(k % 2 ? &tracks : &craters, static_cast<std::uint32_t>(patch * 30 + k));
      // Sizing the byte buffer to 60 strides creates the vertices directly. The loop below joins
      // them into 20 triangles that share no vertex.
      decal->Mesh.vertices.Data().resize(60u * decal->Mesh.vertices.Stride());
      for (int t = 0; t + 2 < 60; t += 3)
        decal->Mesh.indices.indices.insert(decal->Mesh.indices.indices.end(),
                                           {static_cast<std::uint16_t>(t), static_cast<std::uint16_t>(t + 1),
                                            static_cast<std::uint16_t>(t + 2)});
      // The manager is handed a plain pointer while owned keeps the decal alive, so owned must
      // hold every decal for as long as the manager may use it.
      decals.AddToPatch(decal.get(), patch);
      owned.push_back(std::move(decal));
    }
  }
  for (auto _ : state) {
    // Both sides are emptied before the patches are gathered and completed only after the last
    // one, so every iteration rebuilds the same amount: 16 water grids and 480 decals.
    water.Begin();
    decals.ClearBatches();
    for (int patch = 0; patch < 16; ++patch) {
      water.Append(waters[static_cast<std::size_t>(patch)]);
      decals.ShowPatchDecals(patch);
    }
    decals.RebuildBatches();
    water.Restore();
  }
  // The manager is declared before owned and therefore destroyed after it, so it has to let go of
  // the decals here, while they still exist.
  decals.Clear();
}
BENCHMARK(BM_VisibleGeometryRebuild16Patches)->Unit(benchmark::kMicrosecond);

void BM_ShadowBoxFit(benchmark::State& state) {
  map::VisibleArea area;
  // Lays the points out in rows of three, 100 units apart in x and 150 in z, each one unit higher
  // than the last: point 4 is at (100, 4, 150).
  for (int k = 0; k < map::VisibleArea::RayCount; ++k)
    area.GroundPoints()[k] = math::vec3(float(k % 3) * 100.0f, float(k), float(k / 3) * 150.0f);
  render::DirLight light;
  light.SetDirection(math::vec3(1.0f, -2.0f, 0.5f));
  for (auto _ : state) {
    // The fit writes its result into the light, and reading a field of it afterwards keeps the
    // compiler from dropping the work.
    map::VisibleArea::FitLightCamera(area, light, 0.0f, 30.0f);
    benchmark::DoNotOptimize(light.TexelDensity);
  }
}
BENCHMARK(BM_ShadowBoxFit);

}  // namespace
