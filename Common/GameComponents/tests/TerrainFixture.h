#pragma once
// Terrain patches built in memory from height functions, with the map parameters reset around each
// test.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameMap/ModifierMesh.h"
#include "GameComponents/GameMap/ReliefPatch.h"
#include "support/MapFixtures.h"

namespace terraintest {

using HeightField = std::function<float(float x, float z)>;

// Sets every sample to the field's height at its world position.
using FieldFunction = map::testing::FieldHeights;

inline math::box NodeBox(int column, int row) {
  const map::MapInfoData& p = map::MapInfoData::Instance();
  const float half = p.PatchSize * 0.5f;
  return math::box(math::vec3(column * p.PatchSize + half, 0.0f, row * p.PatchSize + half),
                   math::vec3(half, 100.0f, half));
}

// A relief patch at grid place (column, row) with the field's heights, textured with layer 0,
// variance computed; no trees yet.
inline std::unique_ptr<map::ReliefPatch> MakeRelief(int column, int row, const HeightField& field) {
  return map::testing::MakeRelief(NodeBox(column, row), field);
}

// Height fields of the fixtures.
inline float Flat(float, float) { return 3.0f; }
inline float Slope(float x, float z) { return 0.05f * x + 0.1f * z + 2.0f; }
inline float Ridge(float x, float z) { return 20.0f * std::exp(-((x - 70.0f) * (x - 70.0f)) / 300.0f) + 0.01f * z + 1.0f; }
inline float BelowSea(float x, float z) { return -10.0f - 0.01f * x - 0.02f * z; }
// Dry on the -x half, sea on the +x half of a patch at column 0.
inline float Coast(float x, float) { return 10.0f - 0.15f * x; }
// Hills and hollows of many sizes: splits everywhere.
inline float Rough(float x, float z) {
  return 8.0f * std::sin(x * 0.07f) * std::cos(z * 0.05f) + 3.0f * std::sin(x * 0.31f + z * 0.17f) +
         1.5f * std::cos(x * 0.9f - z * 0.6f) + 5.0f;
}

// A modifier mesh: a flat quad over x0..x1, z0..z1 at a height.
inline map::ModifierMesh ModifierQuad(float x0, float x1, float z0, float z1, float height, int terrain,
                                      const std::wstring& texture) {
  map::ModifierMesh mesh;
  mesh.Create(0x112, geometry::TriangleList, 4, 6);
  const math::vec3 corners[4] = {{x0, height, z0}, {x0, height, z1}, {x1, height, z1}, {x1, height, z0}};
  for (int k = 0; k < 4; ++k) mesh.vertices.Element<math::vec3>(k, geometry::SlotPosition) = corners[k];
  mesh.indices.SetTriangle(0, 0, 1, 2);
  mesh.indices.SetTriangle(1, 0, 2, 3);
  mesh.TerrainId = terrain;
  mesh.Instance = std::make_shared<map::SplineEffectInstance>(texture);
  return mesh;
}

class TerrainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    map::MapInfoData::Instance().Reset();
    layers_.Layers = {map::TerrainLayer{0, L"Grass", 0.1f, 0.0f, 3, {}}, map::TerrainLayer{5, L"Sand", 0.1f, 0.0f, 4, {}}};
    layers_.RebuildIndex();
    map::SetMapLayers(&layers_);
  }
  void TearDown() override {
    map::SetMapLayers(nullptr);
    map::MapInfoData::Instance().Reset();
  }

  map::TerrainLayerContainer layers_;
};

}  // namespace terraintest
