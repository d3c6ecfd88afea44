// The sample maps, prepared for the game (height tables and a path grid), written with the map writer
// and loaded back as the game loads it, with the same ground:
//   "Maps/Hills":  512 units in 4 x 4 patches of rolling hills with a sea bay in one corner;
//   "Maps/Valley": 1024 units in 8 x 8 patches, the map of the sample missions: two ridges along the
//                  west and east edges, a lake deep enough for ships in the middle of the valley
//                  between them, a river from the lake to the north edge, three terrain layers (grass,
//                  sand, rock), and the works of SampleLayout.h laid over the ground as modifier meshes:
//                  two roads from west to east ("MapTextures/road.dds") and a railway's track from
//                  south to north ("MapTextures/track.dds"); the north road stops at the river's banks,
//                  where the missions' bridge carries it, and the path grid there is the bridge's deck.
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
#include "GameComponents/GameMap/MapEffects.h"
#include "GameComponents/GameMap/MapWriter.h"
#include "GameComponents/GameMap/ReliefPatch.h"
#include "GameComponents/GameMap/WaterDesc.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "SampleData.h"
#include "SampleLayout.h"

namespace sampledata {

namespace {

float Hills(float x, float z) {
  return 12.0f + 8.0f * std::sin(x * 0.021f) * std::cos(z * 0.017f) - 0.05f * std::max(0.0f, x + z - 300.0f);
}

// Ridges towards the west and east edges, small waves on the valley floor, a round lake of 120 units
// about the point (60, 40), 14 units deep at its centre, and the river northwards from it, about 5
// deep in its bed.
float Valley(float x, float z) {
  const float edge = std::abs(x) / 512.0f;
  const float ridges = 40.0f * edge * edge * edge;
  const float waves = 2.5f * std::sin(x * 0.031f) * std::cos(z * 0.023f) + 1.5f * std::sin(z * 0.011f);
  const float dx = x - 60.0f, dz = z - 40.0f;
  const float lake = std::max(0.0f, 1.0f - (dx * dx + dz * dz) / (120.0f * 120.0f));
  const float across = (x - layout::RiverX) / layout::RiverHalfWidth;
  const float river = std::max(0.0f, 1.0f - across * across) * std::clamp((z - layout::RiverFromZ) / 30.0f + 1.0f, 0.0f, 1.0f);
  return 5.0f + ridges + waves - 19.0f * lake - 11.0f * std::max(0.0f, river - lake);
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
  bool works = false;  // the roads and the railway of SampleLayout.h
};

// ---- The works over the ground --------------------------------------------------------------------

// One quad of a strip laid along a line: its four corners in order round it (the first two on one
// side), their texture coordinates and normals.
struct StripQuad {
  math::vec3 corners[4];
  math::vec2 uv[4];
  math::vec3 normals[4];
};

math::vec3 ReliefNormal(Relief relief, float x, float z) {
  return math::Normalize(math::vec3(relief(x - 1.0f, z) - relief(x + 1.0f, z), 2.0f, relief(x, z - 1.0f) - relief(x, z + 1.0f)));
}

// The strip of a line over the ground in quads of `step` units along it, each corner `lift` above the
// relief; u runs along the line, one texture repeat every `repeat` units, v across it. Quads over
// water or on the bridge's span are left out.
std::vector<StripQuad> Strip(const layout::GroundLine& line, Relief relief, float lift, float repeat) {
  constexpr float step = 4.0f;
  std::vector<StripQuad> quads;
  float travelled = 0.0f;
  for (std::size_t i = 0; i + 1 < line.points.size(); ++i) {
    const math::vec2 a = line.points[i], b = line.points[i + 1];
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    const math::vec2 d((b.x - a.x) / length, (b.y - a.y) / length);
    const math::vec2 n(-d.y * line.halfWidth, d.x * line.halfWidth);
    for (float s = 0.0f; s < length; s += step) {
      const float e = std::min(s + step, length);
      const math::vec2 p0(a.x + d.x * s, a.y + d.y * s), p1(a.x + d.x * e, a.y + d.y * e);
      const math::vec2 flat[4] = {{p0.x - n.x, p0.y - n.y}, {p0.x + n.x, p0.y + n.y}, {p1.x + n.x, p1.y + n.y},
                                  {p1.x - n.x, p1.y - n.y}};
      StripQuad quad;
      bool dry = true;
      for (int k = 0; k < 4; ++k) {
        const float h = relief(flat[k].x, flat[k].y);
        dry = dry && h > 0.5f && !layout::OnBridge(flat[k].x, flat[k].y);
        quad.corners[k] = math::vec3(flat[k].x, h + lift, flat[k].y);
        quad.normals[k] = ReliefNormal(relief, flat[k].x, flat[k].y);
        const float along = (travelled + (k < 2 ? s : e)) / repeat;
        quad.uv[k] = math::vec2(along, k == 0 || k == 3 ? 0.0f : 1.0f);
      }
      if (dry) quads.push_back(quad);
    }
    travelled += length;
  }
  return quads;
}

// Every patch takes the quads whose centres lie on it, as one mesh of the texture.
void LayWorks(map::GameMap& map, const std::vector<StripQuad>& quads, const std::wstring& texture, int terrain) {
  std::map<int, map::ModifierMesh> meshes;
  for (const StripQuad& quad : quads) {
    const math::vec3 centre = (quad.corners[0] + quad.corners[2]) * 0.5f;
    const int slot = map.FindPatchIndex(centre.x, centre.z);
    if (slot < 0) continue;
    auto found = meshes.find(slot);
    if (found == meshes.end()) {
      found = meshes.emplace(slot, map::ModifierMesh()).first;
      found->second.vertices.Create(0x112, 0);
      found->second.type = geometry::TriangleList;
    }
    map::ModifierMesh& mesh = found->second;
    const int first = mesh.vertices.Count();
    for (int k = 0; k < 4; ++k) {
      const int v = mesh.vertices.AddVertex();
      mesh.vertices.Element<math::vec3>(v, geometry::SlotPosition) = quad.corners[k];
      mesh.vertices.Element<math::vec3>(v, geometry::SlotNormal) = quad.normals[k];
      mesh.vertices.Element<math::vec2>(v, geometry::SlotTexCoord0) = quad.uv[k];
    }
    // Facing up: the corners run round the quad clockwise seen from above.
    for (const int k : {0, 2, 1, 0, 3, 2}) mesh.indices.indices.push_back(static_cast<std::uint16_t>(first + k));
  }
  for (auto& [slot, mesh] : meshes) {
    mesh.UpdateDrawRange();
    mesh.Instance = std::make_shared<map::SplineEffectInstance>(texture);
    mesh.TerrainId = terrain;
    if (map::ModifierMeshContainer* modifiers = map.GetPatch(slot)->GetModifiers()) modifiers->Modifiers.push_back(mesh);
  }
}

// The roads and the railway's track over the valley's ground.
void LayValleyWorks(map::GameMap& map, Relief relief) {
  for (const layout::GroundLine& road : layout::Roads()) {
    LayWorks(map, Strip(road, relief, layout::RoadHeight, 8.0f), L"MapTextures/road.dds", layout::RoadTerrain);
  }
  LayWorks(map, Strip(layout::Railway(), relief, layout::TrackHeight, 4.0f), L"MapTextures/track.dds",
           layout::TrackTerrain);
}

// The missions' bridge over the river, as the map's preparation sees it: its deck's height over its
// span.
class BridgeDeck : public map::HeightSource {
 public:
  bool GetHeight(float x, float z, float& height) const override {
    if (!layout::OnBridge(x, z)) return false;
    height = layout::BridgeDeck;
    return true;
  }
};

// The terrain type the works give a path cell at (x, z), or -1 for none.
int WorksTerrain(float x, float z) {
  const layout::GroundLine railway = layout::Railway();
  if (std::abs(x - layout::RailwayX) <= railway.halfWidth && z >= layout::RailwayFromZ && z <= layout::RailwayToZ) {
    return layout::TrackTerrain;
  }
  for (const float road : {layout::SouthRoadZ, layout::NorthRoadZ}) {
    if (std::abs(z - road) <= layout::RoadHalfWidth && std::abs(x) <= 470.0f) return layout::RoadTerrain;
  }
  return -1;
}

// Terrain types of the path grid's cells.
constexpr std::int8_t GroundType = 3;
constexpr std::int8_t WaterType = layout::WaterTerrain;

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
  if (plan.works) LayValleyWorks(map, plan.relief);
  // The height tables take the works' tops where they lie over the ground, and the bridge's deck over
  // the river, as the map tools' preparation finds them.
  const BridgeDeck deck;
  for (int slot = 0; slot < map.GetPatchCount(); ++slot) {
    map.GetPatch(slot)->PrecomputeHeights(plan.works ? &deck : nullptr, nullptr);
  }
  // The path grid: one grid patch of 32 x 32 cells of 4 units per map patch.
  const float half = mapSize / 2.0f;
  std::vector<std::vector<map::Cell>> cells(static_cast<std::size_t>(patches * patches),
                                            std::vector<map::Cell>(CellsPerSide * CellsPerSide));
  for (int patch = 0; patch < patches * patches; ++patch) {
    for (int i = 0; i < CellsPerSide * CellsPerSide; ++i) {
      map::Cell& cell = cells[static_cast<std::size_t>(patch)][static_cast<std::size_t>(i)];
      cell.X = (patch % patches) * static_cast<int>(PatchSize) + (i % CellsPerSide) * CellSize + CellSize / 2;
      cell.Y = (patch / patches) * static_cast<int>(PatchSize) + (i / CellsPerSide) * CellSize + CellSize / 2;
      const float x = static_cast<float>(cell.X) - half, z = static_cast<float>(cell.Y) - half;
      float h = plan.relief(x, z);
      // The bridge's deck stands over the river as the map tools' preparation finds it.
      if (plan.works && layout::OnBridge(x, z)) h = std::max(h, layout::BridgeDeck);
      cell.MinHeight = h - 0.5f;
      cell.MaxHeight = h + 0.5f;
      cell.WaterDepth = std::max(0.0f, -h);
      const int works = plan.works ? WorksTerrain(x, z) : -1;
      cell.TerrainType = static_cast<std::int8_t>(h < 0.0f ? WaterType : works >= 0 ? works : GroundType);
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

// The modifier meshes the map's patches hold.
std::size_t WorksMeshes(map::GameMap& map) {
  std::size_t count = 0;
  for (int slot = 0; slot < map.GetPatchCount(); ++slot) {
    if (const map::ModifierMeshContainer* modifiers = map.GetPatch(slot)->GetModifiers()) count += modifiers->Modifiers.size();
  }
  return count;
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
       map::MapDescription{L"A valley between two ridges with a lake in its middle", L"Players: 2"}, true},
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
    const int works = plan.works ? WorksTerrain(x, z) : -1;
    if (works == layout::TrackTerrain) return Argb(0.3f, 0.27f, 0.24f);
    if (works == layout::RoadTerrain && (h >= 0.0f || layout::OnBridge(x, z))) return Argb(0.6f, 0.52f, 0.4f);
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
    const std::size_t works = WorksMeshes(map);
    if (plan.works && works == 0) throw SampleDataError("the works lie on no patch");
    map::MapWriter(poly::PolyContext().GetSubContext(std::wstring(L"MapsRoot/") + plan.name, true))
        .WriteMap(map, plan.description);
    map.Reset();
    WriteMiniMap(output, plan);

    map.Load(plan.name);
    map.LoadGridMap();
    if (map.GetPatchCount() != plan.patchesPerSide * plan.patchesPerSide || !map.IsPrepared() || Ground(map) != built ||
        WorksMeshes(map) != works ||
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
