// Game folders written by the session's own record writer, with maps written by the map writer, loaded
// back through the loader; damaged and refused folders leave no mission.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/SerializeIntrusivePtr.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "Game/Game.h"
#include "Game/GameFolders.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GroupManager/GroupManager.h"
#include "GameComponents/ObjectManager/ObjectContainer.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/WayPointManager/WayPointManager.h"
#include "Network/NetGame.h"
#include "support/MapFolderFixture.h"

namespace {

// A session record as the older tools wrote it: the same members, then the label mode and a copy of
// the script, at class version 0.
struct OldGameRecord {
  std::wstring mapName;
  std::int32_t renderMode = 2;
  std::wstring script = L"function Main() end";

  template <class Archive>
  void serialize(Archive& archive, unsigned /*version*/) {
    using boost::serialization::make_nvp;
    Game& game = Game::Instance();
    archive << make_nvp("MapName", mapName);
    archive << make_nvp("MainCamera", game.GetCamera());
    archive << make_nvp("MainLight", game.GetMainLight());
    archive << make_nvp("FogParameters", game.GetFog());
    std::int32_t ids = 5;
    archive << make_nvp("OIDs", ids) << make_nvp("PIDs", ids) << make_nvp("AIDs", ids) << make_nvp("MIDs", ids);
    const std::vector<objects::PlayerPtr> players(1, objects::PlayerPtr(new objects::Player(L"Player")));
    archive << make_nvp("Players", players);
    const objects::PlayerPtr current = players.front();
    archive << make_nvp("CurrentPlayer", current);
    archive << make_nvp("LabelRender", renderMode);
    archive << make_nvp("LuaScript", script);
  }
};

}  // namespace

BOOST_CLASS_VERSION(OldGameRecord, 0)

namespace {

class GameLoadTest : public ::testing::Test {
 protected:
  GameLoadTest() {
    for (const char* keep : {"Media/Games/.keep", "Media/Descs/.keep", "Media/Scripts/.keep"}) media.Write(keep);
    std::wstring base = media.Root();
    base.pop_back();
    InitFileSystem(poly::BuiltInMounts(), base + L'/');
    maps.emplace(false);
    Game::Instance().Reset();
    managers::ObjectManager::Instance().Clear();
  }
  ~GameLoadTest() override {
    Game::Instance().Reset();
    managers::ObjectManager::Instance().Clear();
    managers::TimeManager::Instance().Reset();
    network::NetGame::Instance().Reset();
    maps.reset();
  }

  // A folder's objects: none.
  static void WriteObjects(const poly::PolyContext& folder) {
    common::SaveArchive<common::XmlOArchiveFile>(managers::ObjectContainer(), "Objects", L"Objects.xml", folder);
  }

  // The session's state as a mission of two players on the map, written as the folder `name`.
  void WriteGameFolder(const std::wstring& name, const std::wstring& mapName) {
    Game& game = Game::Instance();
    managers::ObjectManager& manager = managers::ObjectManager::Instance();
    manager.Clear();
    for (const wchar_t* playerName : {L"Player", L"Enemy"}) {
      const objects::PlayerPtr player(new objects::Player(playerName));
      player->Id = manager.NewPlayerId();
      manager.AddPlayer(player);
    }
    manager.SetIds(41, 2, 3, 4);
    try {
      game.SetMapName(mapName);
    } catch (const common::exception&) {
      // A folder naming a missing map is written all the same.
    }
    game.GetFog().Density = 0.25f;
    game.GetFog().Enable = true;
    game.SetGameFolder(name, true);
    common::SaveArchive<common::BinaryOArchiveFile>(game, "Game", L"Game.dat", game.GetGameFolder());
    WriteObjects(game.GetGameFolder());
    game.Reset();
    manager.Clear();
    map::GameMap::Instance().Unload();
  }

  // "Mission.dat" with no zones, one group and two waypoints, and "Splines.dat" with none, written by
  // the managers' own records.
  void WriteMissionData(const std::wstring& name) {
    const poly::PolyContext folder = poly::PolyContext().GetSubContext(L"Games/" + name);
    managers::WayPointManager& wayPoints = managers::WayPointManager::Instance();
    wayPoints.Clear();
    wayPoints.Add({L"Ford", math::vec3(10.0f, 0.0f, 20.0f), 0});
    wayPoints.Add({L"Hill", math::vec3(-5.0f, 0.0f, 7.0f), 1});
    managers::GroupManager::Instance().AddGroup(L"Scouts");
    {
      common::BinaryOArchiveFile file(L"Mission.dat", folder);
      common::SaveItem(file, "Zones", map::GameMap::Instance().GetZones());
      managers::GroupManager::Instance().Save(file.archive);
      common::SaveItem(file, "WayPoints", wayPoints);
      file.Close();
    }
    common::SaveArchive<common::BinaryOArchiveFile>(map::GameMap::Instance().GetSplines(), "Splines", L"Splines.dat", folder);
    wayPoints.Clear();
    managers::GroupManager::Instance().Clear();
  }

  static void ExpectNoMission() {
    Game& game = Game::Instance();
    EXPECT_FALSE(game.HasName());
    EXPECT_FALSE(game.HasScripts());
    EXPECT_FALSE(map::GameMap::Instance().IsLoaded());
    EXPECT_TRUE(managers::ObjectManager::Instance().GetPlayers().empty());
  }

  TempFolder media;
  std::optional<map::testing::MapFolders> maps;
};

TEST_F(GameLoadTest, AFolderLoadsItsRecordScriptMapAndPlayers) {
  maps->Write(L"Hills", map::testing::PreparedPicture());
  WriteGameFolder(L"Bridge", L"Hills");
  media.Write("Media/Games/Bridge/Script.lua", "function Main() ticks = (ticks or 0) + 1 end\n");
  WriteMissionData(L"Bridge");

  Game& game = Game::Instance();
  ASSERT_TRUE(game.LoadSavedGame(L"Bridge"));
  EXPECT_EQ(game.GetName(), L"Bridge");
  EXPECT_EQ(game.GetMapName(), L"Hills");
  EXPECT_TRUE(map::GameMap::Instance().IsLoaded());
  EXPECT_TRUE(game.HasScripts());
  EXPECT_FLOAT_EQ(game.GetFog().Density, 0.25f);
  EXPECT_TRUE(game.GetFog().Enable);
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  ASSERT_EQ(manager.GetPlayers().size(), 2u);
  EXPECT_EQ(manager.GetObjectIds(), 41);
  EXPECT_EQ(manager.GetCurrentPlayer()->Name, L"Player");
  EXPECT_TRUE(manager.GetCurrentPlayer()->IsHumanControlled);
  EXPECT_FALSE(manager.FindPlayerByName(L"Enemy")->IsHumanControlled);
  EXPECT_EQ(managers::WayPointManager::Instance().GetWayPoints().size(), 2u);
  EXPECT_EQ(managers::WayPointManager::Instance().Find(L"Ford").Coords.z, 20.0f);
  EXPECT_TRUE(managers::GroupManager::Instance().GetGroup(L"Scouts"));

  game.Clear();
  EXPECT_TRUE(managers::WayPointManager::Instance().GetWayPoints().empty());
  EXPECT_TRUE(managers::GroupManager::Instance().GetGroups().empty());
}

TEST_F(GameLoadTest, AFolderWithoutMissionDataLoadsWithNoneOfIt) {
  maps->Write(L"Hills", map::testing::PreparedPicture());
  WriteGameFolder(L"Bare", L"Hills");
  Game& game = Game::Instance();
  ASSERT_TRUE(game.LoadSavedGame(L"Bare"));
  EXPECT_FALSE(game.HasScripts());
  EXPECT_TRUE(managers::WayPointManager::Instance().GetWayPoints().empty());
  EXPECT_TRUE(managers::GroupManager::Instance().GetGroups().empty());
}

TEST_F(GameLoadTest, AnOldRecordDropsItsLabelModeAndScriptCopy) {
  maps->Write(L"Hills", map::testing::PreparedPicture());
  Game& game = Game::Instance();
  game.SetGameFolder(L"Old", true);
  OldGameRecord old;
  old.mapName = L"Hills";
  common::SaveArchive<common::BinaryOArchiveFile>(old, "Game", L"Game.dat", game.GetGameFolder());
  WriteObjects(game.GetGameFolder());
  game.Reset();

  ASSERT_TRUE(game.LoadSavedGame(L"Old"));
  EXPECT_EQ(game.GetMapName(), L"Hills");
  EXPECT_FALSE(game.HasScripts());
  EXPECT_EQ(managers::ObjectManager::Instance().GetObjectIds(), 5);
  EXPECT_EQ(managers::ObjectManager::Instance().GetCurrentPlayer()->Name, L"Player");
}

TEST_F(GameLoadTest, FailedLoadsLeaveNoMission) {
  maps->Write(L"Hills", map::testing::PreparedPicture());
  WriteGameFolder(L"NoMap", L"Nowhere");
  WriteGameFolder(L"Escape", L"../Hills");
  WriteGameFolder(L"Short", L"Hills");
  const auto shortFile = media.Path() / "Media" / "Games" / "Short" / "Game.dat";
  std::filesystem::resize_file(shortFile, std::filesystem::file_size(shortFile) / 2);
  media.Write("Media/Games/Empty/Script.lua", "x = 1\n");
  WriteGameFolder(L"BadMission", L"Hills");
  media.Write("Media/Games/BadMission/Mission.dat", "not an archive");

  for (const wchar_t* name : {L"NoMap", L"Escape", L"Short", L"Empty", L"BadMission", L"Missing", L"../Games/Short"}) {
    SCOPED_TRACE(std::string(name, name + std::wcslen(name)));
    EXPECT_FALSE(Game::Instance().LoadSavedGame(name));
    ExpectNoMission();
  }
}

}  // namespace
