// Game folders: the load of a folder with its session record (8 players), its map (4 x 4 patches),
// its script, 2,000 objects (every object class in turn, "Objects.xml" or, with binary files,
// "Objects.dat") and a "Mission.dat" of 2,000 waypoints, time per load.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>

#include <boost/archive/binary_oarchive.hpp>

#include "Descs/descs/DescCache.h"
#include "Descs/objects/GameObjectDesc.h"
#include "Descs/objects/MineDesc.h"
#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "Game/Session/Game.h"
#include "Game/Session/GameFolders.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GroupManager/GroupManager.h"
#include "GameComponents/ObjectManager/ObjectContainer.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/WayPointManager/WayPointManager.h"
#include "support/MapFolderFixture.h"

namespace {

constexpr int ObjectCount = 2000;

// One descriptor of every object class, named after it, in the files' form; the class names.
std::vector<std::wstring> WriteDescs(const TempFolder& media, bool xml) {
  std::vector<std::wstring> classes;
  for (const auto& entry : descs::DescCache::Instance().Factories()) {
    const descs::BasicDescPtr desc = entry.second();
    auto* objectDesc = dynamic_cast<objects::GameObjectDesc*>(desc.get());
    // The test unit class of the object model is no class of the game.
    if (!objectDesc || entry.first == L"Walker") continue;
    objectDesc->Name = entry.first;
    // A mine names the detonation it sets off: the one of the detonation class, written here too.
    if (auto* mine = dynamic_cast<objects::MineDesc*>(desc.get())) mine->DetonationDescName = L"Detonation.dsc";
    std::stringbuf bytes;
    if (xml) {
      descs::WriteDescXml(bytes, *desc);
    } else {
      descs::WriteDescBinary(bytes, *desc);
    }
    media.Write("Media/Descs/" + std::string(entry.first.begin(), entry.first.end()) + ".dsc", bytes.str());
    classes.push_back(entry.first);
  }
  return classes;
}

void BM_LoadGameFolder(benchmark::State& state) {
  const bool xml = state.range(0) != 0;
  TempFolder media;
  for (const char* keep : {"Media/Games/.keep", "Media/Descs/.keep", "Media/Scripts/.keep"}) media.Write(keep);
  // "Common.ini" is read from the working folder.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(media.Path());
  media.Write("Common.ini", xml ? "[Common]\nXmlFiles=1\n" : "[Common]\nXmlFiles=0\n");
  std::wstring base = media.Root();
  base.pop_back();
  InitFileSystem(poly::BuiltInMounts(), base + L'/');
  {
    map::testing::MapFolders maps(false);
    maps.Write(L"Hills", map::testing::PreparedPicture());
    Game& game = Game::Instance();
    managers::ObjectManager& manager = managers::ObjectManager::Instance();
    manager.Clear();
    for (int i = 0; i < 8; ++i) {
      const objects::PlayerPtr player(new objects::Player(i == 0 ? L"Player" : L"Side" + std::to_wstring(i)));
      player->Id = manager.NewPlayerId();
      manager.AddPlayer(player);
    }
    game.SetMapName(L"Hills");
    game.SetGameFolder(L"Bench", true);
    common::SaveArchive<common::BinaryOArchiveFile>(game, "Game", L"Game.dat", game.GetGameFolder());
    game.LoadCommonSettings();
    const std::vector<std::wstring> classes = WriteDescs(media, xml);
    managers::ObjectContainer objects;
    for (int i = 0; i < ObjectCount; ++i) {
      objects::Transformation placement;
      placement.SetTranslation(math::vec3(static_cast<float>(i % 50), 0.0f, static_cast<float>(i / 50)));
      objects.Objects.push_back(objects::CreateObject(classes[i % classes.size()] + L".dsc", placement));
    }
    if (xml) {
      common::SaveArchive<common::XmlOArchiveFile>(objects, "Objects", L"Objects.xml", game.GetGameFolder());
    } else {
      common::SaveArchive<common::BinaryOArchiveFile>(objects, "Objects", L"Objects.dat", game.GetGameFolder());
    }
    objects.Objects.clear();
    managers::WayPointManager& wayPoints = managers::WayPointManager::Instance();
    for (int i = 0; i < 2000; ++i) {
      wayPoints.Add({L"Point" + std::to_wstring(i), math::vec3(static_cast<float>(i % 50), 0.0f, static_cast<float>(i / 50)), 0});
    }
    {
      common::BinaryOArchiveFile file(L"Mission.dat", game.GetGameFolder());
      common::SaveItem(file, "Zones", map::GameMap::Instance().GetZones());
      managers::GroupManager::Instance().Save(file.archive);
      common::SaveItem(file, "WayPoints", wayPoints);
      file.Close();
    }
    media.Write("Media/Games/Bench/Script.lua", "function Main() end\n");
    game.Reset();

    for (auto _ : state) {
      if (!game.LoadSavedGame(L"Bench")) state.SkipWithError("the folder did not load");
    }
    state.counters["objects"] = static_cast<double>(map::GameMap::Instance().GetObjects().Size());
    game.Reset();
  }
  std::filesystem::current_path(previous);
}
BENCHMARK(BM_LoadGameFolder)->ArgName("xml")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
