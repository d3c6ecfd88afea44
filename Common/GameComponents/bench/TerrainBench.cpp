// Terrain queries on a map of 8 x 8 relief patches of 128 units: heights through the precomputed
// table against a bare bilinear lookup of the same array, segment hits per patch, the level-of-detail
// build with the mesh rebuild, and the table's fill.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Foundation/math/Random.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameMap/ReliefPatch.h"

namespace {

// Patches along one side; with 128 units each the map spans 0 to 1024 in x and z.
constexpr int kSide = 8;

// The waves add up to at most 12.5 either way around 5, so heights stay between -7.5 and 17.5.
// SegmentHit's start and end heights rely on this range.
float Rough(float x, float z) {
  return 8.0f * std::sin(x * 0.07f) * std::cos(z * 0.05f) + 3.0f * std::sin(x * 0.31f + z * 0.17f) +
         1.5f * std::cos(x * 0.9f - z * 0.6f) + 5.0f;
}

// The result depends on x and z alone, so two patches get the same height at a point on their
// shared edge.
class Field : public map::HeightFunction {
 public:
  float Apply(float, float x, float z) override { return Rough(x, z); }
  bool WriteUnchanged() override { return true; }
};

// Builds the patches in row order, then makes meshes and height tables in a second pass, once
// every patch exists and is linked.
struct Terrain {
  std::vector<std::unique_ptr<map::ReliefPatch>> patches;
  map::TerrainLayerContainer layers;
  std::vector<math::vec3> points;

  Terrain() {
    map::MapInfoData::Instance().Reset();
    layers.Layers = {map::TerrainLayer()};
    layers.RebuildIndex();
    // Hands over the address of a member, so this object must stay in place while the layers are
    // in use; Map keeps it in a static.
    map::SetMapLayers(&layers);
    for (int row = 0; row < kSide; ++row) {
      for (int column = 0; column < kSide; ++column) {
        auto patch = std::make_unique<map::ReliefPatch>(map::MapInfoData::Instance());
        patch->SetBounds(Box(column, row));
        patch->InitFlat(0.0f, 0);
        Field field;
        // The half-size of 1000 reaches far beyond the patch's 64, so the edit covers the whole
        // patch.
        patch->EditHeights(math::box(Box(column, row).centre, math::vec3(1000, 1000, 1000)), field);
        // Only the minus sides are linked here, since those patches are already in the vector; the
        // plus ones would be indexed past its end.
        if (column > 0) patch->SetNeighbour(map::SideMinusX, At(column - 1, row));
        if (row > 0) patch->SetNeighbour(map::SideMinusZ, At(column, row - 1));
        patch->BuildLod(4, 0);
        patches.push_back(std::move(patch));
      }
    }
    for (auto& patch : patches) {
      patch->RebuildMesh();
      patch->PrecomputeHeights(nullptr, nullptr);
    }
    math::RandomGenerator random;
    for (int k = 0; k < 4096; ++k) {
      // Dividing by 32768 keeps a draw of up to 32767 below 1, so x stays under 1024 and Under
      // never gets column 8.
      const float x = (random.Next() / 32768.0f) * kSide * 128.0f;
      const float z = (random.Next() / 32768.0f) * kSide * 128.0f;
      points.emplace_back(x, 0.0f, z);
    }
  }

  // Takes a centre and half-sizes: Box(4, 4) is centred on 576 and spans 512 to 640 in x and z.
  static math::box Box(int column, int row) {
    return math::box(math::vec3(column * 128.0f + 64.0f, 0.0f, row * 128.0f + 64.0f), math::vec3(64, 100, 64));
  }
  map::ReliefPatch* At(int column, int row) { return patches[static_cast<std::size_t>(row * kSide + column)].get(); }
  // Truncation picks the patch, x = 300 giving column 2. There is no bounds check, so points must
  // lie on the map.
  map::ReliefPatch* Under(const math::vec3& p) { return At(static_cast<int>(p.x / 128.0f), static_cast<int>(p.z / 128.0f)); }
};

// Built on the first call, ahead of the timed loop, and shared by the benchmarks here, so a change
// one makes to a patch remains for those after it.
Terrain& Map() {
  static Terrain terrain;
  return terrain;
}

void PrecomputedHeight(benchmark::State& state) {
  Terrain& terrain = Map();
  std::size_t k = 0;
  for (auto _ : state) {
    // The mask wraps the index without a division; it works because the number of points, 4096, is
    // a power of two.
    const math::vec3& p = terrain.points[k++ & 4095];
    float height = 0.0f;
    terrain.Under(p)->GetPrecomputedHeight(p, height);
    benchmark::DoNotOptimize(height);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PrecomputedHeight);

// The same table, read with nothing around the four reads and the two blends.
void BareBilinear(benchmark::State& state) {
  Terrain& terrain = Map();
  std::size_t k = 0;
  for (auto _ : state) {
    const math::vec3& p = terrain.points[k++ & 4095];
    const map::ReliefPatch* patch = terrain.Under(p);
    const float x = p.x - patch->Origin.x;
    const float z = p.z - patch->Origin.z;
    const int x0 = static_cast<int>(x);
    const int z0 = static_cast<int>(z);
    const float fx = x - x0;
    const float fz = z - z0;
    // A row holds 129 heights, one per unit with both edges. For x = 10.25 and z = 3.5 the index
    // is 10 + 129 * 3 = 397, and the reads are 397, 398, 526 and 527, blended by 0.25 and 0.5.
    const float* t = patch->PrecomputedHeights.data() + x0 + 129 * z0;
    const float a = t[0] + (t[1] - t[0]) * fx;
    const float c = t[129] + (t[130] - t[129]) * fx;
    float height = a + (c - a) * fz;
    benchmark::DoNotOptimize(height);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BareBilinear);

// Slanted segments of 60 units across the middle patch: through the table (mode 2) or the relief
// mesh (mode 1).
void SegmentHit(benchmark::State& state) {
  Terrain& terrain = Map();
  map::ReliefPatch* patch = terrain.At(4, 4);
  const math::box box = Terrain::Box(4, 4);
  std::vector<math::segment> segments;
  math::RandomGenerator random;
  for (int k = 0; k < 256; ++k) {
    // Starts at 30, above the highest ground, and ends at -10, below the lowest, so a miss can
    // come from a segment leaving the patch sideways first.
    const math::vec3 from(patch->Origin.x + random.Next() / 32768.0f * 128.0f, 30.0f,
                          patch->Origin.z + random.Next() / 32768.0f * 128.0f);
    const float angle = random.Next() / 32768.0f * 6.2831855f;
    segments.emplace_back(from, from + math::vec3(std::cos(angle) * 60.0f, -40.0f, std::sin(angle) * 60.0f));
  }
  const int mode = static_cast<int>(state.range(0));
  std::size_t k = 0;
  int hits = 0;
  for (auto _ : state) {
    math::vec3 hit;
    hits += patch->IntersectBoxSegment(box, segments[k++ & 255], hit, mode) ? 1 : 0;
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SegmentHit)->Arg(map::RayReliefAndModifiers)->Arg(map::RayReliefOnly);

// The trees of a patch with four neighbours built again, and its meshes made from them.
void BuildLodAndRebuildMesh(benchmark::State& state) {
  Terrain& terrain = Map();
  // An inner patch, so it has a neighbour on each side. The last run leaves it built with
  // threshold 0 instead of the constructor's 4.
  map::ReliefPatch* patch = terrain.At(3, 3);
  const int threshold = static_cast<int>(state.range(0));
  for (auto _ : state) {
    patch->BuildLod(threshold, 0);
    patch->RebuildMesh();
  }
  state.counters["triangles"] = patch->Relief.indices.Count() / 3;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BuildLodAndRebuildMesh)->Arg(4)->Arg(0)->Unit(benchmark::kMicrosecond);

void FillHeightTable(benchmark::State& state) {
  Terrain& terrain = Map();
  map::ReliefPatch* patch = terrain.At(5, 2);
  for (auto _ : state) {
    // Emptied in each iteration so that the fill starts from a cleared table; the clearing is part
    // of the measured time.
    patch->ClearPrecomputed();
    patch->PrecomputeHeights(nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FillHeightTable)->Unit(benchmark::kMillisecond);

}  // namespace
