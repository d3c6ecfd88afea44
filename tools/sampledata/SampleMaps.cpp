// The sample map "Maps/Hills": 512 units in 4 x 4 patches of rolling hills with a sea bay in one
// corner, prepared for the game (height tables and a path grid), written with the map writer and
// loaded back as the game loads it, with the same ground.
#include <cmath>
#include <vector>

#include "Foundation/poly/PolyContext.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameMap/MapWriter.h"
#include "GameComponents/GameMap/ReliefPatch.h"
#include "SampleData.h"

namespace sampledata {

namespace {

float Hills(float x, float z) {
  return 12.0f + 8.0f * std::sin(x * 0.021f) * std::cos(z * 0.017f) - 0.05f * std::max(0.0f, x + z - 300.0f);
}

class HillHeights : public map::HeightFunction {
 public:
  float Apply(float, float x, float z) override { return Hills(x, z); }
  bool WriteUnchanged() override { return true; }
};

void BuildHills(map::GameMap& map) {
  map::MapInfoData& p = map::MapInfoData::Instance();
  p.Reset();
  p.MapSize = 512.0f;
  p.PatchSize = 128.0f;
  p.UpdateDerived();
  {
    map::MapBuilder builder(map);
    builder.Map().GetLayers().Layers = {map::TerrainLayer{0, L"Grass", 0.1f, 0.0f, 3, {}},
                                        map::TerrainLayer{1, L"Sand", 0.1f, 0.0f, 4, {}}};
    builder.Map().GetLayers().MaxLayerId = 1;
    for (int slot = 0; slot < builder.GetPatchCount(); ++slot) {
      const math::box& box = builder.GetPatchBox(slot);
      map::PatchPtr patch(new map::ReliefPatch(p));
      patch->SetBounds(box);
      patch->InitFlat(0.0f, 0);
      HillHeights heights;
      patch->EditHeights(math::box(box.centre, math::vec3(1000.0f, 1000.0f, 1000.0f)), heights);
      patch->Changed = 0;
      builder.SetPatch(slot, patch);
    }
    builder.Finish();
  }
  for (int slot = 0; slot < map.GetPatchCount(); ++slot) map.GetPatch(slot)->PrecomputeHeights(nullptr, nullptr);
  // The path grid: 4 x 4 grid patches of 32 cells of 4 units.
  std::vector<std::vector<map::Cell>> cells(16, std::vector<map::Cell>(32 * 32));
  for (int patch = 0; patch < 16; ++patch) {
    for (int i = 0; i < 32 * 32; ++i) {
      map::Cell& cell = cells[static_cast<std::size_t>(patch)][static_cast<std::size_t>(i)];
      cell.X = (patch % 4) * 128 + (i % 32) * 4 + 2;
      cell.Y = (patch / 4) * 128 + (i / 32) * 4 + 2;
      const float h = Hills(static_cast<float>(cell.X) - 256.0f, static_cast<float>(cell.Y) - 256.0f);
      cell.MinHeight = h - 0.5f;
      cell.MaxHeight = h + 0.5f;
      cell.WaterDepth = std::max(0.0f, -h);
      cell.TerrainType = static_cast<std::int8_t>(h < 0.0f ? 9 : 3);
    }
  }
  map::GridMap& grid = map.GetGridMap();
  grid.SetMapSize(512);
  grid.SetMaxCellSize(4);
  grid.GetGrid().SetCells(std::move(cells), 4, 32);
  grid.GetGrid().SetCellSize(4);
  map.SetPrepared(true);
}

std::vector<float> Ground(map::GameMap& map) {
  std::vector<float> heights;
  for (float x = -250.0f; x <= 250.0f; x += 25.0f) {
    for (float z = -250.0f; z <= 250.0f; z += 25.0f) {
      float h = 0.0f;
      map.GetGroundHeight(math::vec3(x, 0.0f, z), h);
      heights.push_back(h);
    }
  }
  return heights;
}

void WriteSampleMaps(const Output& output) {
  output.Mount(L"MapsRoot/", "Media/Maps");
  map::GameMap& map = map::GameMap::Instance();
  BuildHills(map);
  const std::vector<float> built = Ground(map);
  map::MapWriter(poly::PolyContext().GetSubContext(L"MapsRoot/Hills", true))
      .WriteMap(map, map::MapDescription{L"Rolling hills with a bay in the north-east", L"Players: 2"});
  map.Reset();

  map.Load(L"Hills");
  map.LoadGridMap();
  if (map.GetPatchCount() != 16 || !map.IsPrepared() || Ground(map) != built || !map.GetGridMap().HasCells()) {
    throw SampleDataError("Maps/Hills reads back wrong");
  }
  map.Reset();
}

}  // namespace

SAMPLEDATA_GENERATOR("maps", WriteSampleMaps);

}  // namespace sampledata
