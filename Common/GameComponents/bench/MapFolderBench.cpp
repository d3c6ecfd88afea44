// Map folders and patch streaming: the load of a 16 x 16-patch map with its tables, heights and path
// grid (time per load, with the bytes the ground holds afterwards as a counter), a view update whose
// camera did not move (only the flag checks), and a camera panning over the map with the cache pass
// after every frame (time per frame).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Foundation/bench/SmokeRun.h"
#include "Foundation/geometry/BaseCamera.h"
#include "Foundation/tests/TempFolder.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/ReliefPatch.h"
#include "support/GridFixtures.h"
#include "support/MapFolderFixture.h"

namespace {

constexpr float BenchMapSize = 2048.0f;  // 16 x 16 patches of 128

// Building the map takes seconds, far longer than a load: it is built and written once, and the
// written folder copied for every benchmark after the first.
void WriteBenchMap(map::testing::MapFolders& folders) {
  static TempFolder written;
  static bool built = false;
  map::testing::SetSmallMapParameters(BenchMapSize);
  if (built) {
    std::filesystem::copy(written / "Large", folders.Native(L"Large"), std::filesystem::copy_options::recursive);
    return;
  }
  map::GameMap& map = map::GameMap::Instance();
  map::testing::BuildMap(map, std::vector<std::string>(16, std::string(16, 't')), map::testing::Hills);
  map::testing::BuildGrid(map.GetGridMap(), 16, 32, 4, [](std::int32_t, std::int32_t, map::Cell& cell) {
    cell.MaxHeight = 12.0f;
    cell.TerrainType = 2;
  });
  folders.Writer(L"Large").WriteMap(map, map::MapDescription{L"Bench", L""});
  map.Reset();
  std::filesystem::copy(folders.Native(L"Large"), written / "Large", std::filesystem::copy_options::recursive);
  built = true;
}

// The bytes the patches' ground holds: tables, meshes, heights and texturing.
double GroundBytes(map::GameMap& map) {
  double bytes = 0.0;
  for (int i = 0; i < map.GetPatchCount(); ++i) {
    const auto* relief = dynamic_cast<const map::ReliefPatch*>(map.GetPatch(i));
    if (!relief) continue;
    bytes += static_cast<double>(relief->PrecomputedHeights.size() * sizeof(float));
    bytes += static_cast<double>(relief->Relief.vertices.Data().size() + relief->Relief.indices.indices.size() * 2);
    bytes += static_cast<double>(relief->Water.vertices.Data().size() + relief->Water.indices.indices.size() * 2);
    bytes += static_cast<double>(relief->Heights.Data.size() * 2);
    bytes += static_cast<double>(relief->Terrain.LayerBytes.size() + relief->Terrain.Colors.size() * 4);
  }
  return bytes;
}

void BM_LoadMapFolder(benchmark::State& state) {
  map::testing::MapFolders folders;
  WriteBenchMap(folders);
  map::GameMap& map = map::GameMap::Instance();
  for (auto _ : state) {
    map.Load(L"Large");
    map.LoadGridMap();
    state.PauseTiming();
    state.counters["ground_bytes"] = GroundBytes(map);
    state.counters["patches"] = map.GetPatchCount();
    map.Unload();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadMapFolder)->Unit(benchmark::kMillisecond)->Iterations(bench::Rounds(5, 1));

void LookDown(math::BaseCamera& camera, float x, float z) {
  camera.SetPerspective(1.2f, 1.0f, 600.0f);
  camera.SetViewNormalized(math::vec3(x, 180.0f, z - 120.0f), math::Normalize(math::vec3(0.0f, -1.0f, 0.8f)),
                           math::vec3(0.0f, 1.0f, 0.0f));
}

void BM_ViewUpdateUnchanged(benchmark::State& state) {
  map::testing::MapFolders folders;
  WriteBenchMap(folders);
  map::GameMap& map = map::GameMap::Instance();
  map.Load(L"Large");
  math::BaseCamera camera;
  LookDown(camera, 0.0f, 0.0f);
  map::ViewCache& view = map.GetCacheEntry(map.RegisterView(&camera));
  map.StreamVisiblePatches(view);
  for (auto _ : state) benchmark::DoNotOptimize(map.StreamVisiblePatches(view));
  state.counters["visible_slots"] = static_cast<double>(view.VisibleSlots.size());
}
BENCHMARK(BM_ViewUpdateUnchanged);

void BM_StreamWhilePanning(benchmark::State& state) {
  map::testing::MapFolders folders;
  WriteBenchMap(folders);
  map::GameMap& map = map::GameMap::Instance();
  map.Load(L"Large");
  map.GetCacheClock().SetManualStep(true);
  math::BaseCamera camera;
  map::ViewCache& view = map.GetCacheEntry(map.RegisterView(&camera));
  float x = -900.0f;
  for (auto _ : state) {
    x += 4.0f;  // about a patch every 32 frames
    if (x > 900.0f) x = -900.0f;
    LookDown(camera, x, 0.3f * x);
    map.StreamVisiblePatches(view);
    map.GetCacheClock().Step(1.0f / 60.0f);
    map.UpdatePatchCache();
  }
  state.counters["loaded_slots"] = static_cast<double>(map.GetLoadedSlots().size());
}
BENCHMARK(BM_StreamWhilePanning)->Unit(benchmark::kMicrosecond);

}  // namespace
