// Game folders: the load of a folder with its session record (8 players), its map (4 x 4 patches),
// its script and a "Mission.dat" of 2,000 waypoints, time per load. Game objects are not part of the
// folder yet.
#include <benchmark/benchmark.h>

#include <string>

#include <boost/archive/binary_oarchive.hpp>

#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "Game/Game.h"
#include "Game/GameFolders.h"
#include "GameComponents/GroupManager/GroupManager.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/WayPointManager/WayPointManager.h"
#include "support/MapFolderFixture.h"

namespace {

void BM_LoadGameFolder(benchmark::State& state) {
  TempFolder media;
  for (const char* keep : {"Media/Games/.keep", "Media/Descs/.keep", "Media/Scripts/.keep"}) media.Write(keep);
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
    game.Reset();
  }
}
BENCHMARK(BM_LoadGameFolder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
