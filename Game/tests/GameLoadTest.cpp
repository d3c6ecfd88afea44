// Game folders written by the session's own record writer, with maps written by the map writer, loaded
// back through the loader; damaged and refused folders leave no mission.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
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
#include "Game/Session/Game.h"
#include "Game/Session/GameFolders.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GroupManager/GroupManager.h"
#include "GameComponents/ObjectManager/ObjectContainer.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/WayPointManager/WayPointManager.h"
#include "Network/NetGame.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/sound/AudioDevice.h"
#include "GameComponents/GameMap/ViewCache.h"
#include "Platform/Debug/Sinks.h"
#include "support/MapFolderFixture.h"
#include "support/Simulation.h"
#include "GameFolderWriter.h"
#include "NetworkRole.h"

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
    previousBoxes_ = platform::SetMessageBoxSink([this](const platform::MessageBoxRequest& request) {
      boxes.push_back(request);
      return platform::IDOK;
    });
  }
  ~GameLoadTest() override {
    platform::SetMessageBoxSink(previousBoxes_);
    Game::Instance().Reset();
    managers::ObjectManager::Instance().Clear();
    managers::TimeManager::Instance().Reset();
    network::NetGame::Instance().Reset();
    maps.reset();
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
  std::vector<platform::MessageBoxRequest> boxes;

 private:
  platform::MessageBoxSink previousBoxes_;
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
  // The frames clear to the fog's colour: the far view fades into the sky.
  EXPECT_EQ(game.GetClearColor(), render::ColorValue(0.5f, 0.6f, 0.7f, 1.0f));
  game.GetFog().Enable = false;
  EXPECT_EQ(game.GetClearColor(), render::ColorValue{});
  game.GetFog().Enable = true;
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  ASSERT_EQ(manager.GetPlayers().size(), 2u);
  EXPECT_EQ(manager.GetObjectIds(), 41);
  EXPECT_EQ(manager.GetCurrentPlayer()->Name, L"Player");
  EXPECT_TRUE(manager.GetCurrentPlayer()->IsHumanControlled);
  EXPECT_FALSE(manager.FindPlayerByName(L"Enemy")->IsHumanControlled);
  EXPECT_EQ(managers::WayPointManager::Instance().GetWayPoints().size(), 2u);
  EXPECT_EQ(managers::WayPointManager::Instance().Find(L"Ford").Coords.z, 20.0f);
  EXPECT_TRUE(managers::GroupManager::Instance().GetGroup(L"Scouts"));
  // The loaded camera has no zoom anchored yet and the zoom range of factor 0.
  const map::MapCamera& camera = game.GetCamera();
  EXPECT_EQ(camera.GetZoomFactor(), -1.0f);
  EXPECT_EQ(camera.GetNearDistance(), camera.Settings.MinDistance);
  EXPECT_EQ(camera.GetFarDistance(), camera.Settings.MaxDistance);

  game.Clear();
  EXPECT_TRUE(managers::WayPointManager::Instance().GetWayPoints().empty());
  EXPECT_TRUE(managers::GroupManager::Instance().GetGroups().empty());
  EXPECT_EQ(game.GetClearColor(), render::ColorValue{});
}

TEST_F(GameLoadTest, AMissionLoadedOnAJoiningMachinePlaysEnemyUnderTheNetworkRules) {
  maps->Write(L"Hills", map::testing::PreparedPicture());
  WriteGameFolder(L"Bridge", L"Hills");
  OtherHost host;
  TakeRole(Role::Joining, host.Port());
  Game& game = Game::Instance();
  ASSERT_TRUE(game.LoadSavedGame(L"Bridge"));
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  EXPECT_EQ(manager.GetCurrentPlayer()->Name, L"Enemy");
  EXPECT_TRUE(manager.FindPlayerByName(L"Player")->IsHumanControlled);
  EXPECT_TRUE(manager.FindPlayerByName(L"Enemy")->IsHumanControlled);
  // Loading cleared the object manager; the rules were set again for this mission.
  EXPECT_TRUE(manager.IsNetworkGame());
  LeaveRole();
  // Alone, the same folder is played by "Player" with the rules off.
  ASSERT_TRUE(game.LoadSavedGame(L"Bridge"));
  EXPECT_EQ(manager.GetCurrentPlayer()->Name, L"Player");
  EXPECT_FALSE(manager.IsNetworkGame());
}

// Each side starts where the record puts its camera: the mission's own for a player without one, the
// player's own (its default camera position) for one that has it, kept within the camera's limits
// along its view; a camera that is no view (its up along its direction, a coordinate not a number)
// leaves the mission's, with a line in the log.
TEST_F(GameLoadTest, EachSideStartsAtTheCameraTheRecordGivesIt) {
  maps->Write(L"Hills", map::testing::PreparedPicture());
  Game& game = Game::Instance();
  const map::MapCamera& camera = game.GetCamera();
  // The folder with the player "Enemy" given the view; loaded alone, then on a joining machine. The
  // camera each load starts with.
  struct Start {
    math::vec3 eye, dir, centre;
  };
  const auto load = [&](const math::CameraPosition& enemyView, Role role) {
    // The record's camera is the session's: the same for every folder written (no map loaded).
    game.Clear();
    game.Reset();
    WriteGameFolder(L"Bridge", L"Hills", [&enemyView](managers::ObjectManager& manager) {
      manager.FindPlayerByName(L"Enemy")->DefaultCameraPosition = enemyView;
    });
    std::optional<OtherHost> host;
    if (role == Role::Joining) {
      host.emplace();
      TakeRole(role, host->Port());
    }
    EXPECT_TRUE(game.LoadSavedGame(L"Bridge"));
    EXPECT_EQ(managers::ObjectManager::Instance().GetCurrentPlayer()->Name, role == Role::Joining ? L"Enemy" : L"Player");
    const Start start{camera.eye, camera.dir, game.GetViewCenter()};
    LeaveRole();
    return start;
  };
  const Start mission = load(math::CameraPosition{}, Role::Alone);
  // The other side's view: from across the mission's view centre, looking back at it.
  const math::vec3 otherEye(2.0f * mission.centre.x - mission.eye.x, mission.eye.y, 2.0f * mission.centre.z - mission.eye.z);
  const math::vec3 otherDir = math::Normalize(mission.centre - otherEye);
  const math::vec3 right = math::Normalize(math::vec3(otherDir.z, 0.0f, -otherDir.x));
  const math::CameraPosition other{otherEye, otherDir, math::Cross(otherDir, right)};
  const auto expectStart = [](const Start& got, const Start& expected) {
    EXPECT_NEAR(math::Length(got.dir - expected.dir), 0.0f, 1e-4f);
    EXPECT_NEAR(math::Length(got.centre - expected.centre), 0.0f, 0.5f);
  };
  {
    SCOPED_TRACE("alone: the mission's camera");
    const Start alone = load(other, Role::Alone);
    expectStart(alone, mission);
    EXPECT_NEAR(math::Length(alone.eye - mission.eye), 0.0f, 1e-3f);
  }
  {
    SCOPED_TRACE("joined: the camera of \"Enemy\", looking at the same point from the other side");
    expectStart(load(other, Role::Joining), Start{otherEye, otherDir, mission.centre});
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const math::CameraPosition& broken :
       {math::CameraPosition{otherEye, otherDir, otherDir}, math::CameraPosition{math::vec3(nan, 0.0f, 0.0f), otherDir, other.Up}}) {
    SCOPED_TRACE("no view");
    objects::testing::LogCapture log;
    expectStart(load(broken, Role::Joining), mission);
    bool named = false;
    for (const std::string& line : log.Lines()) {
      named = named || line.find("the start camera of the player \"Enemy\" is no view") != std::string::npos;
    }
    EXPECT_TRUE(named);
  }
}

TEST_F(GameLoadTest, AFolderWithoutMissionDataLoadsWithNoneOfIt) {
  maps->Write(L"Hills", map::testing::PreparedPicture());
  WriteGameFolder(L"Bare", L"Hills");
  Game& game = Game::Instance();
  objects::testing::LogCapture log;
  ASSERT_TRUE(game.LoadSavedGame(L"Bare"));
  EXPECT_FALSE(game.HasScripts());
  // Not a word would tell a script that went missing: the log says the mission plays without one.
  const std::vector<std::string> lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Mission \"Bare\": no script Games/Bare/Script.lua, it plays without one"),
            lines.end());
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
  WriteNoObjects(game.GetGameFolder());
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
    boxes.clear();
    EXPECT_FALSE(Game::Instance().LoadSavedGame(name));
    ExpectNoMission();
    // Shown to the player, in an information box without a caption.
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().caption, L"");
    EXPECT_EQ(boxes.back().type, platform::MB_OK | platform::MB_ICONINFORMATION);
  }
}

// No mission named (a key of the settings file spelt wrong, say), or one that is not there: the player
// reads which mission was looked for, where its name is set and which missions there are.
TEST_F(GameLoadTest, AMissionNotNamedOrNotThereSaysWhereItsNameIsSetAndWhichMissionsThereAre) {
  maps->Write(L"Hills", map::testing::PreparedPicture());
  WriteGameFolder(L"Bridge", L"Hills");
  WriteGameFolder(L"Alpha", L"Hills");
  media.Write("Media/Games/NoRecord/Script.lua", "x = 1\n");
  struct Case {
    const wchar_t* name;
    const wchar_t* begins;
  };
  for (const Case& c : {Case{L"", L"No mission to load: none is named. "},
                        Case{L"Smaple", L"Error with file \"Smaple\" (Path not found): no mission \"Smaple\" here. "}}) {
    SCOPED_TRACE(std::string(c.name, c.name + std::wcslen(c.name)));
    boxes.clear();
    EXPECT_FALSE(Game::Instance().LoadSavedGame(c.name));
    ExpectNoMission();
    ASSERT_EQ(boxes.size(), 1u);
    const std::wstring& text = boxes[0].text;
    EXPECT_EQ(text.rfind(c.begins, 0), 0u) << std::string(text.begin(), text.end());
    EXPECT_NE(text.find(L"The mission to play is named by the \"Name\" key of the [Game] section of "), std::wstring::npos);
    // A folder without a record is no mission.
    EXPECT_NE(text.find(L"VRK.ini: the name of its folder in Media/Games (the missions there: Alpha, Bridge)."), std::wstring::npos)
        << std::string(text.begin(), text.end());
  }
}

TEST_F(GameLoadTest, WithoutMessageBoxesFailuresGoToTheLog) {
  WriteGameFolder(L"NoMap", L"Nowhere");
  boxes.clear();
  objects::testing::LogCapture log;
  Game& game = Game::Instance();
  game.SetMessageBoxes(false);
  EXPECT_FALSE(game.LoadSavedGame(L"NoMap"));
  EXPECT_TRUE(boxes.empty());
  bool mapLine = false;
  for (const std::string& line : log.Lines()) mapLine = mapLine || line.find("Unable to load map (") == 0;
  EXPECT_TRUE(mapLine);
}

TEST_F(GameLoadTest, ALoadedMissionHasItsMapViewAndACameraAtRest) {
  maps->Write(L"Hills", map::testing::PreparedPicture());
  WriteGameFolder(L"Bridge", L"Hills");
  Game& game = Game::Instance();
  game.GetCamera().Settings.MinDistance2 = 20.0f;
  ASSERT_TRUE(game.LoadSavedGame(L"Bridge"));
  map::MapCamera& camera = game.GetCamera();
  ASSERT_NE(game.GetMapView(), nullptr);
  EXPECT_EQ(game.GetMapView()->Camera, &camera);
  EXPECT_TRUE(game.IsCameraMoved());
  EXPECT_EQ(camera.GetSpeedFactor(), 0.0f);
  // The zoom range of the record's settings at factor 0.
  EXPECT_EQ(camera.GetNearDistance(), camera.Settings.MinDistance);
  EXPECT_EQ(camera.GetFarDistance(), camera.Settings.MaxDistance);

  // The listener follows the camera of a running mission, from the view's next refresh.
  game.LookAt(math::vec3(30.0f, 0.0f, -40.0f));
  game.UpdateView(false);
  EXPECT_EQ(sound::Listener::Instance().Position, camera.eye);
  EXPECT_EQ(sound::Listener::Instance().Forward, camera.dir);

  game.Clear();
  EXPECT_EQ(game.GetMapView(), nullptr);
}

TEST_F(GameLoadTest, TheBriefingPictureIsTheFoldersOrElseTheMinimap) {
  maps->Write(L"Hills", map::testing::PreparedPicture());
  WriteGameFolder(L"Plain", L"Hills");
  WriteGameFolder(L"Briefed", L"Hills");
  media.Write("Media/Games/Briefed/briefing.dds", "DDS ");
  Game& game = Game::Instance();
  struct Case {
    const wchar_t* folder;
    const wchar_t* picture;
  };
  for (const Case& c : {Case{L"Plain", L"MiniMap.dds"}, Case{L"Briefed", L"briefing.dds"}}) {
    ASSERT_TRUE(game.LoadSavedGame(c.folder));
    const render::TexturePtr texture = game.GetBriefingTexture();
    ASSERT_TRUE(texture);
    ASSERT_TRUE(texture->GetData());
    EXPECT_EQ(texture->GetData()->GetName(), c.picture);
  }
}

}  // namespace
