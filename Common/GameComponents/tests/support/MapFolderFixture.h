#pragma once
// Map folders written by the engine's own writer into a temporary folder mounted as "MapsRoot/":
// the maps of MapFixtures.h stored as the map tools store them, then read back through GameMap::Load.
//
//   map::testing::MapFolders folders;                       // "MapsRoot/" on a fresh folder
//   folders.Write(L"Hills", {"tttt", "tttt", "tttt", "tttt"});  // a prepared map with its grid
//   map::GameMap::Instance().Load(L"Hills");
#include <filesystem>
#include <string>
#include <vector>

#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "GameComponents/GameMap/MapWriter.h"
#include "support/DecalDescs.h"
#include "support/MapFixtures.h"

namespace map::testing {

// A prepared 4 x 4 map: every patch with its height table.
inline const std::vector<std::string>& PreparedPicture() {
  static const std::vector<std::string> picture = {"tttt", "tttt", "tttt", "tttt"};
  return picture;
}

class MapFolders {
 public:
  // On a new file-system root, or beside the mounts of the one there is (a Simulation's).
  explicit MapFolders(bool newRoot = true) {
    GameMap::Instance().Reset();
    SetSmallMapParameters();
    auto folder = poly::PolyContext_Impl_CRT::Create(folder_.Root());
    if (newRoot) {
      poly::CreateRootContext()->Mount(L"MapsRoot/", folder);
    } else {
      poly::PolyContext()->Mount(L"MapsRoot/", folder);
    }
    MountDecalDescs(folder_.Path() / "DecalDescs");
  }
  ~MapFolders() {
    GameMap::Instance().Reset();
    SetMapLayers(nullptr);
    MapInfoData::Instance().Reset();
    poly::CreateRootContext();
  }
  MapFolders(const MapFolders&) = delete;
  MapFolders& operator=(const MapFolders&) = delete;

  // Builds the map of the picture (MapFixtures.h) with a path grid and writes it as the folder
  // `name`; the map is unloaded again, the parameters stay those of the small map.
  void Write(const std::wstring& name, const std::vector<std::string>& picture, const HeightField& field = Hills) {
    GameMap& map = GameMap::Instance();
    BuildMap(map, picture, field);
    BuildMapGrid(map, field);
    Writer(name).WriteMap(map, MapDescription{L"A map of " + name, L"Players: 2"});
    map.Reset();
    SetSmallMapParameters();
  }
  MapWriter Writer(const std::wstring& name) const {
    return MapWriter(poly::PolyContext().GetSubContext(L"MapsRoot", false).GetSubContext(name, true));
  }
  std::filesystem::path Native(const std::wstring& name) const { return folder_.Path() / std::filesystem::path(name); }
  const TempFolder& Folder() const { return folder_; }

 private:
  TempFolder folder_;
};

}  // namespace map::testing
