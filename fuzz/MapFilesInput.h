#pragma once
// One input of the map-files target: the first byte picks a file of a sound map folder (2 x 2
// patches, written by the map writer into a temporary folder mounted as "MapsRoot/"), the rest
// replaces that file; the folder is then loaded as the game loads it, its grid and decals read, its
// ground asked, a view streamed over it and an edited patch saved to "Temp/", and the map unloaded.
// Every failure must be one of the errors the loaders name; the file is put back afterwards.
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/Exception.h"
#include "Foundation/geometry/BaseCamera.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "GameComponents/Decal/Decal.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameMap/MapWriter.h"
#include "GameComponents/GameMap/ReliefPatch.h"

namespace fuzz {

class MapFolderInput {
 public:
  // The files an input can replace, by its first byte (modulo the count).
  static constexpr const wchar_t* Files[] = {L"Params.dat", L"Map.dat", L"Patches/patch00001.dat", L"Paths.dat",
                                             L"Decals.dat", L"Heights/hm00002.dat"};
  static constexpr int FileCount = sizeof Files / sizeof Files[0];

  MapFolderInput() : root_(std::filesystem::temp_directory_path() / ("fuzz-map-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(root_ / "Fuzz");
    poly::CreateRootContext()->Mount(L"MapsRoot/", poly::PolyContext_Impl_CRT::Create(root_.wstring() + L"/"));
    WriteSoundMap();
    for (int i = 0; i < FileCount; ++i) sound_[i] = ReadNative(Files[i]);
  }
  ~MapFolderInput() {
    map::GameMap::Instance().Reset();
    map::MapInfoData::Instance().Reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // The bytes of a sound file, as a seed for the input `index`.
  std::string Seed(int index) const { return std::string(1, static_cast<char>(index)) + sound_[index]; }

  // Whether the folder loaded with the input in place.
  bool Read(const std::string& data) {
    if (data.empty()) return false;
    const int index = static_cast<unsigned char>(data[0]) % FileCount;
    WriteNative(Files[index], data.substr(1));
    map::GameMap& map = map::GameMap::Instance();
    bool loaded = false;
    try {
      map.Load(L"Fuzz");
      loaded = true;
      Use(map);
    } catch (const common::exception&) {
    } catch (const common::archive_error&) {
    }
    map.Reset();
    WriteNative(Files[index], sound_[index]);
    SetParameters();
    return loaded;
  }

 private:
  static void SetParameters() {
    map::MapInfoData& p = map::MapInfoData::Instance();
    p.Reset();
    p.MapSize = 256.0f;
    p.PatchSize = 128.0f;
    p.ReliefDetail = 8.0f;
    p.TerrainDetail = 4.0f;
    p.UpdateDerived();
  }

  void WriteSoundMap() {
    SetParameters();
    map::GameMap& map = map::GameMap::Instance();
    {
      map::MapBuilder builder(map);
      builder.Map().GetLayers().Layers = {map::TerrainLayer{0, L"Grass", 0.1f, 0.0f, 3, {}}};
      for (int slot = 0; slot < builder.GetPatchCount(); ++slot) {
        if (slot == 3) {
          builder.SetPatch(slot, map::PatchPtr(new map::OceanPatch));
          continue;
        }
        map::PatchPtr patch(new map::ReliefPatch(map::MapInfoData::Instance()));
        patch->SetBounds(builder.GetPatchBox(slot));
        patch->InitFlat(2.0f + static_cast<float>(slot), 0);
        builder.SetPatch(slot, patch);
      }
      builder.Finish();
    }
    for (int slot = 0; slot < map.GetPatchCount(); ++slot) map.GetPatch(slot)->PrecomputeHeights(nullptr, nullptr);
    map::GridMap& grid = map.GetGridMap();
    std::vector<std::vector<map::Cell>> cells(4, std::vector<map::Cell>(16 * 16));
    for (int patch = 0; patch < 4; ++patch) {
      for (int i = 0; i < 256; ++i) {
        map::Cell& cell = cells[static_cast<std::size_t>(patch)][static_cast<std::size_t>(i)];
        cell.X = (patch % 2) * 128 + (i % 16) * 8 + 4;
        cell.Y = (patch / 2) * 128 + (i / 16) * 8 + 4;
        cell.MaxHeight = 4.0f;
      }
    }
    grid.SetMapSize(256);
    grid.SetMaxCellSize(8);
    grid.GetGrid().SetCells(std::move(cells), 2, 16);
    grid.GetGrid().SetCellSize(8);
    const map::MapWriter writer(poly::PolyContext().GetSubContext(L"MapsRoot/Fuzz"));
    writer.WriteMap(map, map::MapDescription{L"Fuzz", L"2 x 2"});
    // No descriptor is mounted: the record is read whole, then dropped for its descriptor.
    map::Decal decal(nullptr, 0);
    decal.SetSize(4.0f);
    decal.Position = math::vec3(-60.0f, 3.0f, -60.0f);
    decal.Rotation = 0.5f;
    writer.WriteDecals({{L"crater", &decal}});
    map.Reset();
  }

  static void Use(map::GameMap& map) {
    try {
      map.LoadGridMap();
    } catch (const common::failure&) {
    }
    float h = 0.0f;
    for (float x = -130.0f; x <= 130.0f; x += 37.0f) {
      for (float z = -130.0f; z <= 130.0f; z += 41.0f) {
        map.GetGroundHeight(math::vec3(x, 0.0f, z), h);
        map.GetTerrainType(math::vec3(x, 0.0f, z));
      }
    }
    math::vec3 hit;
    map.IntersectRay(math::ray(math::vec3(-100.0f, 200.0f, -90.0f), math::Normalize(math::vec3(0.3f, -0.9f, 0.3f))), hit,
                     0);
    math::BaseCamera camera;
    camera.SetViewNormalized(math::vec3(0.0f, 150.0f, 0.0f), math::vec3(0.0f, -1.0f, 0.0f), math::vec3(0.0f, 0.0f, 1.0f));
    const int view = map.RegisterView(&camera);
    map.StreamVisiblePatches(map.GetCacheEntry(view));
    map.UpdateVisiblePatches(map.GetCacheEntry(view));
    map.GetCacheClock().SetManualStep(true);
    for (int slot = 0; slot < map.GetPatchCount(); ++slot) map.GetPatch(slot)->Changed = 1;
    camera.SetViewNormalized(math::vec3(900.0f, 150.0f, 900.0f), math::vec3(0.0f, -1.0f, 0.0f),
                             math::vec3(0.0f, 0.0f, 1.0f));
    map.StreamVisiblePatches(map.GetCacheEntry(view));
    for (int frame = 0; frame < 3; ++frame) {
      map.GetCacheClock().Step(2.0f);
      map.UpdatePatchCacheSaving();
    }
  }

  std::filesystem::path Native(const wchar_t* file) const { return root_ / "Fuzz" / std::filesystem::path(file); }
  std::string ReadNative(const wchar_t* file) const {
    std::ifstream in(Native(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void WriteNative(const wchar_t* file, const std::string& bytes) const {
    std::ofstream(Native(file), std::ios::binary | std::ios::trunc) << bytes;
  }

  std::filesystem::path root_;
  std::string sound_[FileCount];
};

}  // namespace fuzz
