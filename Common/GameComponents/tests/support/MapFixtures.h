#pragma once
// Maps built in memory for tests and benchmarks of the game map: parameters of a small map, relief
// patches shaped by height fields, ocean patches and patches without any ground, a path grid over
// the whole map, and objects with models made for line-of-fire tests.
//
//   map::testing::SetSmallMapParameters();                     // 512 units, 4 x 4 patches of 128
//   map::testing::BuildMap(map::GameMap::Instance(), {"rrrr",  // row of highest z first
//                                                      "rroo",
//                                                      "rr.o",
//                                                      "rrrr"}, map::testing::Hills);
//
// Picture letters: 'r' a relief patch with the field's heights, 't' the same with its precomputed
// height table, 'o' an ocean patch, 'e' a relief patch without ground (it answers no height), '.'
// left to the builder's default patch.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameMap/ReliefPatch.h"
#include "support/GridFixtures.h"

namespace map::testing {

using HeightField = std::function<float(float x, float z)>;

// 512 units a side in 4 x 4 patches of 128, heights -100 to 100, samples 4 apart, sea at 0.
inline void SetSmallMapParameters(float mapSize = 512.0f) {
  MapInfoData& p = MapInfoData::Instance();
  p.Reset();
  p.MapSize = mapSize;
  p.PatchSize = 128.0f;
  p.ReliefDetail = 4.0f;
  p.SeaLevel = 0.0f;
  p.DefGroundLevel = 3.0f;
  p.UpdateDerived();
}

// Height fields in world coordinates.
inline float Hills(float x, float z) {
  return 10.0f + 6.0f * std::sin(x * 0.03f) * std::cos(z * 0.02f) + 0.02f * x;
}
inline float Level(float, float) { return 5.0f; }

// Sets every sample to the field's height at its world position.
class FieldHeights : public HeightFunction {
 public:
  explicit FieldHeights(HeightField field) : field_(std::move(field)) {}
  float Apply(float, float x, float z) override { return field_(x, z); }
  bool WriteUnchanged() override { return true; }

 private:
  HeightField field_;
};

// A relief patch for the slot box with the field's heights and variance, textured with layer 0.
inline std::unique_ptr<ReliefPatch> MakeRelief(const math::box& slot, const HeightField& field) {
  auto patch = std::make_unique<ReliefPatch>(MapInfoData::Instance());
  patch->SetBounds(slot);
  patch->InitFlat(0.0f, 0);
  FieldHeights heights(field);
  patch->EditHeights(math::box(slot.centre, math::vec3(1000.0f, 1000.0f, 1000.0f)), heights);
  patch->Changed = 0;
  return patch;
}

// Builds the map from the picture (one string per patch row, the row of highest z first). Patches
// marked 't' get their precomputed table after the build, as the map tools make it.
inline void BuildMap(GameMap& map, const std::vector<std::string>& picture, const HeightField& field) {
  MapBuilder builder(map);
  builder.Map().GetLayers().Layers = {TerrainLayer{0, L"Grass", 0.1f, 0.0f, 3, {}}};
  const int side = static_cast<int>(picture.size());
  std::vector<int> tables;
  for (int line = 0; line < side; ++line) {
    const int row = side - 1 - line;
    for (int column = 0; column < side; ++column) {
      const int slot = builder.GetPatchIndex(column, row);
      switch (picture[static_cast<std::size_t>(line)][static_cast<std::size_t>(column)]) {
        case 't': tables.push_back(slot); [[fallthrough]];
        case 'r': builder.SetPatch(slot, MakeRelief(builder.GetPatchBox(slot), field)); break;
        case 'o': builder.SetPatch(slot, std::make_unique<OceanPatch>()); break;
        case 'e': builder.SetPatch(slot, std::make_unique<ReliefPatch>()); break;
        default: break;
      }
    }
  }
  builder.Finish();
  for (const int slot : tables) map.GetPatch(slot)->PrecomputeHeights(nullptr, nullptr);
}

// A path grid of 4 x 4 patches of 32 cells of 4 units over the small map: cells answer heights from
// the field at their centres (min 1 below, max 1 above), normal up, terrain type 2.
inline void BuildMapGrid(GameMap& map, const HeightField& field) {
  const float half = MapInfoData::Instance().MapSize * 0.5f;
  BuildGrid(map.GetGridMap(), 4, 32, 4, [&](std::int32_t, std::int32_t, Cell& cell) {
    const float h = field(static_cast<float>(cell.X) - half, static_cast<float>(cell.Y) - half);
    cell.MinHeight = h - 1.0f;
    cell.MaxHeight = h + 1.0f;
    cell.TerrainType = 2;
  });
}

// The small map, relief at level 5 everywhere, with its path grid.
inline void BuildLevelMap(GameMap& map) {
  SetSmallMapParameters();
  BuildMap(map, {"rrrr", "rrrr", "rrrr", "rrrr"}, Level);
  BuildMapGrid(map, Level);
}

}  // namespace map::testing
