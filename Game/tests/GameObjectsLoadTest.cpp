// The objects of a game folder: "Objects.xml" or, without XML files, "Objects.dat", written by the
// object container itself; objects whose set-up fails are counted and left out, a damaged file loads
// no mission.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Descs/descs/DescCache.h"
#include "Descs/objects/GameObjectDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "Game/Session/Game.h"
#include "Game/Session/GameFolders.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/Train/Train.h"
#include "GameComponents/ObjectManager/ObjectContainer.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Network/NetGame.h"
#include "Platform/Debug/Sinks.h"
#include "support/MapFolderFixture.h"
#include "support/Simulation.h"

namespace {

// Runs each test twice, with the parameter true for XML files and false for binary ones. The
// fixture changes state that outlives a test (the working folder, the mounts, the managers'
// singletons, the message box sink), so what one test leaves behind could reach the next unless
// the destructor undoes it.
class GameObjectsLoadTest : public ::testing::TestWithParam<bool> {
 protected:
  // The working folder is recorded in the initializer list, before the body moves to the temporary
  // one.
  GameObjectsLoadTest() : previous_(std::filesystem::current_path()) {
    for (const char* keep : {"Media/Games/.keep", "Media/Descs/.keep", "Media/Scripts/.keep"}) media.Write(keep);
    // "Common.ini" is read from the working folder.
    std::filesystem::current_path(media.Path());
    // Has to be written before LoadCommonSettings() below, which takes the file format for the
    // whole test from it.
    media.Write("Common.ini", Xml() ? "[Common]\nXmlFiles=1\n" : "[Common]\nXmlFiles=0\n");
    std::wstring base = media.Root();
    base.pop_back();
    InitFileSystem(poly::BuiltInMounts(), base + L'/');
    maps.emplace(false);
    Game::Instance().Reset();
    Game::Instance().LoadCommonSettings();
    managers::ObjectManager::Instance().Clear();
    // Capturing starts after the set-up, so Logged() searches only what the test itself causes.
    log.emplace();
    // The sink answers at once, so a failing load never waits for a user, and keeps each request
    // for the test to inspect. It holds `this` and must not outlive the fixture.
    previousBoxes_ = platform::SetMessageBoxSink([this](const platform::MessageBoxRequest& request) {
      boxes.push_back(request);
      return platform::IDOK;
    });
  }
  // The order matters: the sink goes first because it writes to `boxes`, and the working folder is
  // left before `media`, a member destroyed after this body, is destroyed.
  ~GameObjectsLoadTest() override {
    platform::SetMessageBoxSink(previousBoxes_);
    log.reset();
    Game::Instance().Reset();
    managers::ObjectManager::Instance().Clear();
    managers::TimeManager::Instance().Reset();
    network::NetGame::Instance().Reset();
    maps.reset();
    std::filesystem::current_path(previous_);
  }

  // The one switch for Common.ini, the descriptors and the object file. They have to agree, or the
  // loader would look for files in the other format.
  static bool Xml() { return GetParam(); }

  // The class name also serves as the descriptor's Name. The cast is to a reference, so a class
  // that is not a game object's throws std::bad_cast and does not write a bad file.
  void WriteDesc(const std::wstring& name, const std::wstring& className) const {
    const descs::BasicDescPtr desc = descs::DescCache::Instance().CreateDesc(className);
    dynamic_cast<objects::GameObjectDesc&>(*desc).Name = className;
    std::stringbuf bytes;
    if (Xml()) {
      descs::WriteDescXml(bytes, *desc);
    } else {
      descs::WriteDescBinary(bytes, *desc);
    }
    // Narrows the name character by character, which is right only for plain ASCII names.
    media.Write("Media/Descs/" + std::string(name.begin(), name.end()), bytes.str());
  }

  // A folder of two players and three objects: a tank of "Player", a house, and a tree whose
  // descriptor is removed once the folder is written.
  void WriteGameFolder(const std::wstring& name) {
    maps->Write(L"Hills", map::testing::PreparedPicture());
    WriteDesc(L"tank.dsc", L"Tank");
    WriteDesc(L"house.dsc", L"House");
    WriteDesc(L"gone.dsc", L"Tree");
    Game& game = Game::Instance();
    managers::ObjectManager& manager = managers::ObjectManager::Instance();
    for (const wchar_t* playerName : {L"Player", L"Enemy"}) {
      const objects::PlayerPtr player(new objects::Player(playerName));
      player->Id = manager.NewPlayerId();
      manager.AddPlayer(player);
    }
    game.SetMapName(L"Hills");
    game.SetGameFolder(name, true);
    managers::ObjectContainer container;
    for (const wchar_t* desc : {L"tank.dsc", L"house.dsc", L"gone.dsc"}) {
      objects::Transformation placement;
      // Uses the count of objects so far, which spaces them along x at 0, 5 and 10, all with z =
      // 3.
      placement.SetTranslation(math::vec3(5.0f * static_cast<float>(container.Objects.size()), 0.0f, 3.0f));
      container.Objects.push_back(objects::CreateObject(desc, placement));
    }
    // Only the tank gets an owner and a health of its own; the load test reads both back to show
    // that they survive the file.
    container.Objects[0]->SetPlayer(manager.GetPlayers()[0]);
    container.Objects[0]->SetHealth(42.0f);
    common::SaveArchive<common::BinaryOArchiveFile>(game, "Game", L"Game.dat", game.GetGameFolder());
    if (Xml()) {
      common::SaveArchive<common::XmlOArchiveFile>(container, "Objects", L"Objects.xml", game.GetGameFolder());
    } else {
      common::SaveArchive<common::BinaryOArchiveFile>(container, "Objects", L"Objects.dat", game.GetGameFolder());
    }
    for (const objects::GameObjectPtr& object : container.Objects) object->ReleaseLinks();
    // Empties the session after the saves, so whatever a test finds after loading came from the
    // folder and not from this set-up.
    game.Reset();
    manager.Clear();
    map::GameMap::Instance().Unload();
    // The object file still names this descriptor, which is what makes the third object fail when
    // the folder is loaded.
    std::filesystem::remove(media / "Media/Descs/gone.dsc");
  }

  std::string ObjectsFile(const std::string& game) const {
    return "Media/Games/" + game + (Xml() ? "/Objects.xml" : "/Objects.dat");
  }

  // Matches only at the start of a line. Lines of earlier loads in the same test count too, as the
  // capture is not cleared between them.
  bool Logged(const std::string& start) const {
    for (const std::string& line : log->Lines()) {
      if (line.rfind(start, 0) == 0) return true;
    }
    return false;
  }

  std::filesystem::path previous_;
  std::vector<platform::MessageBoxRequest> boxes;
  platform::MessageBoxSink previousBoxes_;
  testing_support::TempFolder media;
  // Optional, so that the constructor can create it once the file system is set up and the
  // destructor can drop it before the working folder is restored.
  std::optional<map::testing::MapFolders> maps;
  std::optional<objects::testing::LogCapture> log;
};

TEST_P(GameObjectsLoadTest, ObjectsLoadOntoTheMapAndFailuresAreCounted) {
  WriteGameFolder(L"Field");
  Game& game = Game::Instance();
  ASSERT_TRUE(game.LoadSavedGame(L"Field"));
  const map::GameMap& gameMap = map::GameMap::Instance();
  EXPECT_EQ(gameMap.GetObjects().Size(), 2u);
  // The loaded objects have the ids 1 and 2 in the order of the file. An id that is not there
  // gives an object with id 0, not a null pointer, hence the check of the id before the rest and
  // the 0 expected for id 3.
  const objects::GameObjectPtr tank = gameMap.GetObjectById(1);
  ASSERT_EQ(tank->GetId(), 1);
  EXPECT_EQ(tank->GetObjectTypeName(), L"Tank");
  EXPECT_EQ(tank->GetOwnerPlayer()->Name, L"Player");
  EXPECT_EQ(tank->GetHealth(), 42.0f);
  EXPECT_EQ(gameMap.GetObjectById(2)->GetObjectTypeName(), L"House");
  EXPECT_EQ(gameMap.GetObjectById(3)->GetId(), 0);
  EXPECT_TRUE(Logged("ObjectInitError: Tree ("));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"1 errors while loading: see log for details");
  EXPECT_TRUE(boxes[0].caption.empty());
  EXPECT_EQ(boxes[0].type, platform::MB_OK | platform::MB_ICONINFORMATION);

  // Without message boxes the count goes to the log.
  game.SetMessageBoxes(false);
  ASSERT_TRUE(game.LoadSavedGame(L"Field"));
  // Still the box of the first load: `boxes` was not cleared, so a second box would make it 2.
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(Logged("1 errors while loading: see log for details"));
}

TEST_P(GameObjectsLoadTest, AMissingOrDamagedObjectFileLoadsNoMission) {
  WriteGameFolder(L"Cut");
  const auto cut = media / ObjectsFile("Cut");
  // Keeps the first two thirds, for example 600 bytes of 900. Game.dat stays whole, so the failure
  // comes from the objects alone.
  std::filesystem::resize_file(cut, std::filesystem::file_size(cut) * 2 / 3);
  WriteGameFolder(L"Missing");
  std::filesystem::remove(media / ObjectsFile("Missing"));
  for (const wchar_t* name : {L"Cut", L"Missing"}) {
    SCOPED_TRACE(std::string(name, name + std::wcslen(name)));
    EXPECT_FALSE(Game::Instance().LoadSavedGame(name));
    EXPECT_FALSE(Game::Instance().HasName());
    EXPECT_TRUE(map::GameMap::Instance().GetObjects().Empty());
    // The record with its two players is sound in both folders, so an empty list shows that a load
    // failing at the objects keeps nothing of it.
    EXPECT_TRUE(managers::ObjectManager::Instance().GetPlayers().empty());
  }
  ASSERT_EQ(boxes.size(), 2u);
  // The text is compared up to the dot, because the extension differs between the XML and the
  // binary run.
  EXPECT_EQ(boxes[0].text.rfind(L"Error with file \"Games/Cut/Objects.", 0), 0u);
}

// A mission whose splines give a rail: its locomotive, ordered along it by the mission script, runs
// the rail's points. A locomotive placed in a mission without rails cannot start, and that stops the
// mission's load: the log names the object, and the failure, naming the car's descriptor, goes to
// the one who started the mission (the menu reports it and starts nothing).
TEST_P(GameObjectsLoadTest, TrainsRunOnTheMissionsSplinesAndOneWithoutRailsStopsTheLoad) {
  maps->Write(L"Hills", map::testing::PreparedPicture());
  {
    // Built here and not by WriteDesc, which sets nothing but the name: the locomotive also gets a
    // top speed and an acceleration.
    const descs::BasicDescPtr desc = descs::DescCache::Instance().CreateDesc(L"Train");
    auto& loco = dynamic_cast<objects::UnitDesc&>(*desc);
    loco.Name = L"loco";
    loco.TerrainDescriptors[1].MaxSpeed = 1.5f;
    loco.TerrainDescriptors[1].MaxAcceleration = 0.2f;
    std::stringbuf bytes;
    if (Xml()) {
      descs::WriteDescXml(bytes, *desc);
    } else {
      descs::WriteDescBinary(bytes, *desc);
    }
    media.Write("Media/Descs/loco.dsc", bytes.str());
  }
  WriteDesc(L"tank.dsc", L"Tank");
  // Along z = 20 from x = -150 to 150, 10 apart, on the ground.
  map::GameSpline rail;
  rail.Id = 7;
  // Point 0 is at x = -150, point 20 at x = 50 and point 30 at x = 150.
  const auto railPoint = [](int i) { return math::vec3(-150.0f + 10.0f * static_cast<float>(i), 0.0f, 20.0f); };
  Game& game = Game::Instance();
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  // Writes two folders that differ in their splines: "Railway" holds the rail, "Siding" an empty
  // container.
  for (const bool withRails : {true, false}) {
    const std::wstring name = withRails ? L"Railway" : L"Siding";
    const objects::PlayerPtr player(new objects::Player(L"Player"));
    player->Id = manager.NewPlayerId();
    manager.AddPlayer(player);
    game.SetMapName(L"Hills");
    // Refilled on each pass, as `rail` lives outside the loop and would otherwise gain another 31
    // points. The map is named first because the heights are taken from its ground.
    rail.Points.clear();
    for (int i = 0; i < 31; ++i) {
      math::vec3 point = railPoint(i);
      map::GameMap::Instance().GetGroundHeight(point, point.y);
      rail.Points.push_back(point);
    }
    game.SetGameFolder(name, true);
    managers::ObjectContainer container;
    objects::Transformation placement;
    // Point 2 is at x = -130, so the locomotive stands at x = -128, closer to point 2 than to
    // point 3 at -120.
    placement.SetTranslation(rail.Points[2] + math::vec3(2.0f, 0.0f, 0.0f));
    container.Objects.push_back(objects::CreateObject(L"loco.dsc", placement));
    container.Objects.back()->Name = L"Loco";
    // A Lua comment alone orders nothing, so the order to move comes from Initialize() in the
    // mission script.
    container.Objects.back()->AdditionalScript = L"-- ordered by the mission\n";
    placement.SetTranslation(math::vec3(40.0f, 0.0f, -60.0f));
    container.Objects.push_back(objects::CreateObject(L"tank.dsc", placement));
    for (const objects::GameObjectPtr& object : container.Objects) object->SetPlayer(player);
    common::SaveArchive<common::BinaryOArchiveFile>(game, "Game", L"Game.dat", game.GetGameFolder());
    if (Xml()) {
      common::SaveArchive<common::XmlOArchiveFile>(container, "Objects", L"Objects.xml", game.GetGameFolder());
    } else {
      common::SaveArchive<common::BinaryOArchiveFile>(container, "Objects", L"Objects.dat", game.GetGameFolder());
    }
    map::GameSplineContainer splines;
    if (withRails) splines.Insert(rail);
    common::SaveArchive<common::BinaryOArchiveFile>(splines, "Splines", L"Splines.dat", game.GetGameFolder());
    const math::vec3 goal = rail.Points[20];
    // Two scripts in one: Initialize() builds a line of text with the goal's coordinates and has
    // it run for the object named "Loco". The goal is point 20, at x = 50.
    media.Write("Media/Games/" + std::string(name.begin(), name.end()) + "/Script.lua",
                "function Initialize()\n"
                "  DoObjectScript('Loco', string.format('unit.MoveTo({%f, %f, %f})', " +
                    std::to_string(goal.x) + ", " + std::to_string(goal.y) + ", " + std::to_string(goal.z) +
                    "))\n"
                "end\n");
    for (const objects::GameObjectPtr& object : container.Objects) object->ReleaseLinks();
    game.Reset();
    manager.Clear();
    map::GameMap::Instance().Unload();
  }

  map::GameMap& gameMap = map::GameMap::Instance();
  // As the game window starts a mission: the folder, the path grid, the start.
  ASSERT_TRUE(game.LoadSavedGame(L"Railway"));
  gameMap.LoadGridMap();
  ASSERT_EQ(gameMap.GetRails().Lines().size(), 1u);
  // The first key is the Id given to the spline above, and the car below carries the same pair, 7
  // and 0.
  EXPECT_TRUE(gameMap.GetRails().Find(7, 0));
  game.StartMission();
  EXPECT_TRUE(boxes.empty());
  const objects::GameObjectPtr loco = gameMap.GetObjectByName(L"Loco");
  ASSERT_NE(loco->GetId(), 0);
  const auto& car = dynamic_cast<const objects::Train&>(*loco);
  EXPECT_EQ(car.RailKeyA, 7);
  EXPECT_EQ(car.RailKeyB, 0);
  EXPECT_EQ(car.Next().RailIndex, 2);
  // Stops as soon as the car reaches point 19, one short of the goal; the limit of 250 ticks ends
  // the loop for a car that never gets there.
  for (int tick = 1; tick <= 250 && car.Current().RailIndex < 19; ++tick) game.GetTickDriver().Update(tick);
  // Along the rail's points, on the line they make.
  const math::vec3 at = loco->CurrentState().GetPosition();
  EXPECT_GE(car.Current().RailIndex, 19);
  // Point 19 is at x = 40, so the car must be past 39.5.
  EXPECT_GT(at.x, rail.Points[19].x - 0.5f);
  EXPECT_NEAR(at.z, 20.0f, 0.01f);

  boxes.clear();
  // Loading succeeds even without rails; the failure comes only from StartMission() below.
  ASSERT_TRUE(game.LoadSavedGame(L"Siding"));
  gameMap.LoadGridMap();
  // The rails of the mission before are gone with it.
  EXPECT_TRUE(gameMap.GetRails().Empty());
  EXPECT_TRUE(gameMap.GetSplines().GetSplines().empty());
  // Stays empty if nothing is thrown, so the search below then fails and prints that the mission
  // started.
  std::wstring failure;
  try {
    game.StartMission();
  } catch (const common::failure& error) {
    failure = error.message();
  }
  EXPECT_NE(failure.find(L"Train loco.dsc without rails!"), std::wstring::npos) << "the mission started";
  const std::vector<std::string> lines = log->Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("ObjectInitError: Loco (", 0) == 0 && line.find("Train loco.dsc without rails!)") != std::string::npos;
  }));
  // The failure reaches the caller as an exception and the log as a line, with no box shown on the
  // way.
  EXPECT_TRUE(boxes.empty());
}

// The names replace the default indices, so a failing test ends in "/Xml" or "/Binary".
INSTANTIATE_TEST_SUITE_P(Files, GameObjectsLoadTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Xml" : "Binary"; });

}  // namespace
