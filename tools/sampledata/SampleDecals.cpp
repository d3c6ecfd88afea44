// The decals of the sample mission's map "Maps/Valley": a few scorch marks on the valley floor,
// written into the map's "Decals.dat" by the map writer, each cut out of the ground it lies on as the
// game cuts a new decal. Their descriptor "Decals/scorch.xml" is hand-written (data/); its textures
// are drawn here: "Decals/scorch.dds" (a dark round mark fading out at its edge) and the flat bump
// texture every descriptor names by default, "Decals/null_bump.dds".
//
// Runs after the maps are written ("maps" sorts before "maps_decals") and reads the map back with
// its decals.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/poly/PolyContext.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapWriter.h"
#include "SampleData.h"

namespace sampledata {

namespace {

const wchar_t* const DecalMapName = L"Valley";
const wchar_t* const ScorchDesc = L"scorch.xml";

// On the valley floor between the two sides and on the lake's western shore, as decals are exchanged
// between the map tools (the height is the ground's, found when they are placed).
const map::DecalExchangeStruct Marks[] = {
    {ScorchDesc, {-150.0f, 0.0f, -30.0f}, 14.0f, 0.0f}, {ScorchDesc, {-100.0f, 0.0f, 25.0f}, 10.0f, 0.7f},
    {ScorchDesc, {-60.0f, 0.0f, -60.0f}, 18.0f, 1.9f},  {ScorchDesc, {150.0f, 0.0f, 20.0f}, 12.0f, 2.5f},
    {ScorchDesc, {200.0f, 0.0f, -45.0f}, 16.0f, 4.0f},
};

void WriteDds(const Output& output, const char* name, const image::Image& picture) {
  WriteDdsFile(output.Root() / "Media/Decals" / name, picture, std::string("Decals/") + name);
}

void WriteTextures(const Output& output) {
  std::filesystem::create_directories(output.Root() / "Media/Decals");
  WriteDds(output, "scorch.dds", DrawImage(64, [](float x, float y) {
             const float d = std::sqrt((x - 0.5f) * (x - 0.5f) + (y - 0.5f) * (y - 0.5f)) * 2.0f;
             const float alpha = std::clamp(1.0f - d * d, 0.0f, 1.0f);
             // A little unevenness, so the mark does not look stamped.
             const float shade = 0.12f + 0.05f * std::sin(x * 23.0f) * std::cos(y * 19.0f);
             const auto grey = std::uint32_t(std::clamp(shade, 0.0f, 1.0f) * 255.0f);
             return (std::uint32_t(alpha * 255.0f) << 24) | (grey << 16) | (grey << 8) | grey;
           }));
  // Normals straight up: (0.5, 0.5, 1) as colour.
  WriteDds(output, "null_bump.dds", DrawImage(4, [](float, float) { return 0xFF8080FFu; }));
}

// The decals of every patch, each once, in the order they were made.
std::vector<const map::Decal*> MapDecals(map::GameMap& map) {
  std::set<const map::Decal*> seen;
  std::vector<const map::Decal*> decals;
  for (int patch = 0; patch < map.GetPatchCount(); ++patch) {
    for (const map::Decal* decal : map.GetDecals().GetPatchDecals(patch)) {
      if (seen.insert(decal).second) decals.push_back(decal);
    }
  }
  std::sort(decals.begin(), decals.end(), [](const map::Decal* a, const map::Decal* b) { return a->Serial < b->Serial; });
  return decals;
}

void WriteSampleDecals(const Output& output) {
  output.Mount(L"MapsRoot/", "Media/Maps");
  output.Mount(L"Decals/", "Media/Decals");
  WriteTextures(output);

  // The map is placed from bare ground: decals of an earlier run are not read in again.
  std::filesystem::remove(output.Root() / "Media/Maps" / DecalMapName / "Decals.dat");
  map::GameMap& map = map::GameMap::Instance();
  // Whatever happens below, the map is left empty (its decals point into its patches).
  struct Unload {
    map::GameMap& map;
    ~Unload() { map.Reset(); }
  } unload{map};
  map.Load(DecalMapName);
  map.LoadGridMap();
  for (map::DecalExchangeStruct mark : Marks) {
    map.GetGroundHeight(mark.Position, mark.Position.y);
    map.AddDecal(mark);
  }
  while (map.GetPendingDecalCount() > 0) map.BuildPendingDecals(0.0f, false);
  std::vector<std::pair<std::wstring, const map::Decal*>> records;
  for (const map::Decal* decal : MapDecals(map)) {
    if (decal->Mesh.vertices.Count() == 0) throw SampleDataError("Maps/Valley: a scorch mark lies on no ground");
    records.emplace_back(decal->Desc->Name, decal);
  }
  if (records.size() != std::size(Marks)) throw SampleDataError("Maps/Valley: not every scorch mark was placed");
  map::MapWriter(poly::PolyContext().GetSubContext(std::wstring(L"MapsRoot/") + DecalMapName, false)).WriteDecals(records);
  map.Reset();

  map.Load(DecalMapName);
  const std::size_t read = map.GetDecals().GetStoredCount();
  if (read != std::size(Marks)) throw SampleDataError("Maps/Valley/Decals.dat reads back wrong");
}

}  // namespace

SAMPLEDATA_GENERATOR("maps_decals", WriteSampleDecals);

}  // namespace sampledata
