// The sample maps, prepared for the game (height tables and a path grid), written with the map writer
// and loaded back as the game loads it, with the same ground:
//   "Maps/Hills":  512 units in 4 x 4 patches of rolling hills with a sea bay in one corner;
//   "Maps/Valley": 1024 units in 8 x 8 patches, the map of the sample mission: two ridges along the
//                  west and east edges, a lake in the middle of the valley between them and three
//                  terrain layers (grass, sand, rock).
// The layers tile the drawn ground textures "MapTextures/grass.dds", "sand.dds" and "rock.dds": sand
// on shores and low ground, rock on the steep and high ground, grass elsewhere; the colour maps tint
// the ground in large soft patches, lighter and darker, a little yellower or greener.
#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "Foundation/poly/PolyContext.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameMap/MapWriter.h"
#include "GameComponents/GameMap/ReliefPatch.h"
#include "GameComponents/GameMap/WaterDesc.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "SampleData.h"

namespace sampledata {

namespace {

float Hills(float x, float z) {
  return 12.0f + 8.0f * std::sin(x * 0.021f) * std::cos(z * 0.017f) - 0.05f * std::max(0.0f, x + z - 300.0f);
}

// Ridges towards the west and east edges, small waves on the valley floor and a round lake of 120
// units about the point (60, 40), 6 units deep at its centre.
float Valley(float x, float z) {
  const float edge = std::abs(x) / 512.0f;
  const float ridges = 40.0f * edge * edge * edge;
  const float waves = 2.5f * std::sin(x * 0.031f) * std::cos(z * 0.023f) + 1.5f * std::sin(z * 0.011f);
  const float dx = x - 60.0f, dz = z - 40.0f;
  const float lake = std::max(0.0f, 1.0f - (dx * dx + dz * dz) / (120.0f * 120.0f));
  return 5.0f + ridges + waves - 11.0f * lake;
}

using Relief = float (*)(float x, float z);

class ReliefHeights : public map::HeightFunction {
 public:
  explicit ReliefHeights(Relief relief) : relief_(relief) {}
  float Apply(float, float x, float z) override { return relief_(x, z); }
  bool WriteUnchanged() override { return true; }

 private:
  Relief relief_;
};

enum class Ground { Grass, Sand, Rock };

// The ground's layer at a point: sand on shores and low ground, rock on the steep and high ground
// (where the map has a rock layer), grass elsewhere.
Ground GroundAt(Relief relief, float x, float z, bool rocky) {
  const float h = relief(x, z);
  const float slope = std::abs(relief(x + 2.0f, z) - relief(x - 2.0f, z)) + std::abs(relief(x, z + 2.0f) - relief(x, z - 2.0f));
  if (h < 2.5f) return Ground::Sand;
  return rocky && (h > 16.0f || slope > 3.0f) ? Ground::Rock : Ground::Grass;
}

// Paints every texel of a patch by the ground under it: the layer by height and slope, the tint by
// large-scale noise.
class GroundBrush : public map::TerrainBrush {
 public:
  GroundBrush(Relief relief, int layers, float mapSize) : relief_(relief), mapSize_(mapSize) {
    for (int id = 0; id < layers; ++id) layers_[id] = 0;
  }
  std::map<int, std::uint8_t>& BrushLayers() override { return layers_; }
  std::uint8_t LayerAt(const math::vec3& world, std::uint8_t) override {
    const Ground ground = GroundAt(relief_, world.x, world.z, layers_.size() > 2);
    return layers_[ground == Ground::Sand ? 1 : ground == Ground::Rock ? 2 : 0];
  }
  std::uint32_t ColorAt(const math::vec3& world, std::uint32_t present) override {
    const float u = world.x / mapSize_ + 0.5f, v = world.z / mapSize_ + 0.5f;
    const float light = 0.85f + 0.3f * TileNoise(u, v, 6, 41);
    const float warm = 0.08f * (TileNoise(u, v, 4, 43) - 0.5f);
    const std::uint32_t rgb = Argb(0.5f * light * (1.0f + warm), 0.5f * light, 0.5f * light * (1.0f - warm)) & 0x00FFFFFFu;
    return (present & 0xFF000000u) | rgb;
  }

 private:
  Relief relief_;
  float mapSize_;
  std::map<int, std::uint8_t> layers_;
};

struct MapPlan {
  const wchar_t* name;
  int patchesPerSide;
  Relief relief;
  std::list<map::TerrainLayer> layers;
  map::MapDescription description;
};

// Terrain types of the path grid's cells.
constexpr std::int8_t GroundType = 3;
constexpr std::int8_t WaterType = 9;

void BuildMap(map::GameMap& map, const MapPlan& plan) {
  constexpr float PatchSize = 128.0f;
  constexpr int CellSize = 4;
  constexpr int CellsPerSide = static_cast<int>(PatchSize) / CellSize;
  const int patches = plan.patchesPerSide;
  const float mapSize = PatchSize * static_cast<float>(patches);
  map::MapInfoData& p = map::MapInfoData::Instance();
  p.Reset();
  p.MapSize = mapSize;
  p.PatchSize = PatchSize;
  p.UpdateDerived();
  {
    map::MapBuilder builder(map);
    builder.Map().GetLayers().Layers = plan.layers;
    builder.Map().GetLayers().MaxLayerId = static_cast<int>(plan.layers.size()) - 1;
    for (int slot = 0; slot < builder.GetPatchCount(); ++slot) {
      const math::box& box = builder.GetPatchBox(slot);
      map::PatchPtr patch(new map::ReliefPatch(p));
      patch->SetBounds(box);
      patch->InitFlat(0.0f, 0);
      ReliefHeights heights(plan.relief);
      patch->EditHeights(math::box(box.centre, math::vec3(1000.0f, 1000.0f, 1000.0f)), heights);
      GroundBrush brush(plan.relief, static_cast<int>(plan.layers.size()), mapSize);
      const math::box whole(box.centre, math::vec3(box.half.x + 8.0f, 1000.0f, box.half.z + 8.0f));
      patch->PaintLayers(whole, brush);
      patch->PaintColors(whole, brush);
      patch->Changed = 0;
      builder.SetPatch(slot, patch);
    }
    builder.Finish();
  }
  for (int slot = 0; slot < map.GetPatchCount(); ++slot) map.GetPatch(slot)->PrecomputeHeights(nullptr, nullptr);
  // The path grid: one grid patch of 32 x 32 cells of 4 units per map patch.
  const float half = mapSize / 2.0f;
  std::vector<std::vector<map::Cell>> cells(static_cast<std::size_t>(patches * patches),
                                            std::vector<map::Cell>(CellsPerSide * CellsPerSide));
  for (int patch = 0; patch < patches * patches; ++patch) {
    for (int i = 0; i < CellsPerSide * CellsPerSide; ++i) {
      map::Cell& cell = cells[static_cast<std::size_t>(patch)][static_cast<std::size_t>(i)];
      cell.X = (patch % patches) * static_cast<int>(PatchSize) + (i % CellsPerSide) * CellSize + CellSize / 2;
      cell.Y = (patch / patches) * static_cast<int>(PatchSize) + (i / CellsPerSide) * CellSize + CellSize / 2;
      const float h = plan.relief(static_cast<float>(cell.X) - half, static_cast<float>(cell.Y) - half);
      cell.MinHeight = h - 0.5f;
      cell.MaxHeight = h + 0.5f;
      cell.WaterDepth = std::max(0.0f, -h);
      cell.TerrainType = h < 0.0f ? WaterType : GroundType;
    }
  }
  map::GridMap& grid = map.GetGridMap();
  grid.SetMapSize(static_cast<int>(mapSize));
  grid.SetMaxCellSize(CellSize);
  grid.GetGrid().SetCells(std::move(cells), patches, CellsPerSide);
  grid.GetGrid().SetCellSize(CellSize);
  map.SetPrepared(true);
  // The water's look, drawn by the texture generator.
  render::WaterDesc& water = map.GetWaterDesc();
  water.Gradient = L"WaterTextures/depth.dds";
  water.Bump = L"WaterTextures/bump.dds";
  water.Reflection = L"WaterTextures/sky.dds";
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

// A layer's tiling texture, stored in the map by name.
render::TexturePtr GroundTexture(const wchar_t* name) {
  return render::TexturePtr(new render::Texture(std::wstring(L"MapTextures/") + name + L".dds"));
}

const std::vector<MapPlan>& Plans() {
  static const std::vector<MapPlan> plans = {
      {L"Hills", 4, &Hills,
       {map::TerrainLayer{0, L"Grass", 0.1f, 0.0f, 3, GroundTexture(L"grass")},
        map::TerrainLayer{1, L"Sand", 0.1f, 0.0f, 4, GroundTexture(L"sand")}},
       map::MapDescription{L"Rolling hills with a bay in the north-east", L"Players: 2"}},
      {L"Valley", 8, &Valley,
       {map::TerrainLayer{0, L"Grass", 0.1f, 0.0f, 3, GroundTexture(L"grass")},
        map::TerrainLayer{1, L"Sand", 0.15f, 0.0f, 4, GroundTexture(L"sand")},
        map::TerrainLayer{2, L"Rock", 0.05f, 0.5f, 5, GroundTexture(L"rock")}},
       map::MapDescription{L"A valley between two ridges with a lake in its middle", L"Players: 2"}},
  };
  return plans;
}

// The map's picture for the minimap and the strategic map, "MiniMap/MiniMap.dds": the ground seen from
// above in the colours of its layers, water blue by depth, lit from the north-west so the relief shows.
// Picture u runs with x and v against z, as the map windows read it.
void WriteMiniMap(const Output& output, const MapPlan& plan) {
  const float mapSize = 128.0f * static_cast<float>(plan.patchesPerSide);
  const image::Image picture = DrawImage(256, [&](float u, float v) {
    const float x = (u - 0.5f) * mapSize, z = (0.5f - v) * mapSize;
    const float h = plan.relief(x, z);
    if (h < 0.0f) {
      const float deep = std::min(1.0f, -h / 8.0f);
      return Argb(0.20f - 0.12f * deep, 0.38f - 0.15f * deep, 0.55f - 0.1f * deep);
    }
    const float dx = plan.relief(x + 2.0f, z) - plan.relief(x - 2.0f, z);
    const float dz = plan.relief(x, z + 2.0f) - plan.relief(x, z - 2.0f);
    const float light = std::clamp(0.9f + 0.08f * (dz - dx), 0.6f, 1.15f);
    switch (GroundAt(plan.relief, x, z, plan.layers.size() > 2)) {
      case Ground::Sand: return Argb(0.76f * light, 0.70f * light, 0.50f * light);
      case Ground::Rock: return Argb(0.52f * light, 0.50f * light, 0.47f * light);
      default: return Argb(0.33f * light, 0.52f * light, 0.22f * light);
    }
  });
  const std::string name(plan.name, plan.name + std::wcslen(plan.name));
  WriteDdsFile(output.Root() / "Media/Maps" / name / "MiniMap/MiniMap.dds", picture, "Maps/" + name + "/MiniMap/MiniMap.dds");
}

void WriteSampleMaps(const Output& output) {
  output.Mount(L"MapsRoot/", "Media/Maps");
  map::GameMap& map = map::GameMap::Instance();
  for (const MapPlan& plan : Plans()) {
    BuildMap(map, plan);
    const std::vector<float> built = Ground(map);
    map::MapWriter(poly::PolyContext().GetSubContext(std::wstring(L"MapsRoot/") + plan.name, true))
        .WriteMap(map, plan.description);
    map.Reset();
    WriteMiniMap(output, plan);

    map.Load(plan.name);
    map.LoadGridMap();
    if (map.GetPatchCount() != plan.patchesPerSide * plan.patchesPerSide || !map.IsPrepared() || Ground(map) != built ||
        !map.GetGridMap().HasCells() ||
        map.GetLayers().Layers.size() != plan.layers.size() || map.GetWaterDesc().Bump != L"WaterTextures/bump.dds" ||
        map.GetLayers().Layers.front().DetailTexture->GetData()->GetName() != L"MapTextures/grass.dds") {
      throw SampleDataError("Maps/" + std::string(plan.name, plan.name + std::wcslen(plan.name)) + " reads back wrong");
    }
    map.Reset();
  }
}

}  // namespace

SAMPLEDATA_GENERATOR("maps", WriteSampleMaps);

}  // namespace sampledata
