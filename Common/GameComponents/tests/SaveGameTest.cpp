// A running game saved and loaded into fresh managers: every field the records carry comes back, what
// the load rebuilds equals a fresh set-up, and saving the loaded game again gives the same archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Descs/objects/UnitDesc.h"
#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/Exception.h"
#include "Foundation/managers/TimeManager.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GroupManager/GroupManager.h"
#include "GameComponents/ObjectManager/MissionObjective.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/WayPointManager/WayPointManager.h"
#include "support/GridFixtures.h"
#include "SaveGameFixture.h"
#include "support/SavedGame.h"

namespace save_game_tests {

using objects::GameObject;
using objects::GameObjectPtr;
using objects::Unit;
using objects::testing::LoadGame;
using objects::testing::SaveGame;
namespace flags = objects::flags;

// What a loaded object must carry of the saved one.
struct ObjectFields {
  std::wstring Name;
  std::wstring DescName;
  std::wstring TypeName;
  std::wstring AdditionalScript;
  std::wstring DieEventName;
  std::int32_t OwnerId = 0;
  std::uint32_t Flags = 0;
  bool Controllable = false;
  float Health = 0.0f;
  float Fuel = 0.0f;
  std::int32_t Ammo = 0;
  math::mat4x4 Matrix;
  std::vector<models::ModelFrameState> Frames;
  std::vector<std::uint8_t> Zones;
  std::vector<std::int32_t> Crew;
  std::vector<std::int32_t> Passengers;
  std::int32_t Ammo1 = 0;
  std::int32_t Ammo2 = 0;
  std::wstring Group;

  bool operator==(const ObjectFields& o) const {
    return Name == o.Name && DescName == o.DescName && TypeName == o.TypeName &&
           AdditionalScript == o.AdditionalScript && DieEventName == o.DieEventName && OwnerId == o.OwnerId &&
           Flags == o.Flags && Controllable == o.Controllable && Health == o.Health && Fuel == o.Fuel &&
           Ammo == o.Ammo && Matrix.Equals(o.Matrix, 0.0f) && Frames == o.Frames && Zones == o.Zones &&
           Crew == o.Crew && Passengers == o.Passengers && Ammo1 == o.Ammo1 && Ammo2 == o.Ammo2 && Group == o.Group;
  }
};

std::vector<std::int32_t> Ids(const objects::Cargo& cargo) {
  std::vector<std::int32_t> ids;
  for (const GameObjectPtr& member : cargo.Members()) ids.push_back(member->GetId());
  return ids;
}

// The saved flags: placed, strategic, changed frames and zones, inside a carrier.
constexpr std::uint32_t SavedFlags =
    flags::Placed | flags::Strategic | flags::FramesChanged | flags::ZonesChanged | flags::Cargo;

ObjectFields Fields(const GameObject& object) {
  ObjectFields fields;
  fields.Name = object.Name;
  fields.DescName = object.DescName;
  fields.TypeName = object.GetObjectTypeName();
  fields.AdditionalScript = object.AdditionalScript;
  fields.DieEventName = object.DieEventName;
  fields.OwnerId = object.GetOwnerId();
  fields.Flags = object.GetFlags() & SavedFlags;
  fields.Controllable = (object.GetOptions() & objects::options::Controllable) != 0;
  fields.Health = object.GetHealth();
  fields.Fuel = object.GetFuel();
  fields.Ammo = object.GetAmmo();
  fields.Matrix = object.CurrentState().Matrix;
  fields.Frames = object.GetModel().GetState().FrameStates;
  fields.Zones = object.GetModel().GetState().ZoneActive;
  if (const auto* unit = dynamic_cast<const Unit*>(&object)) {
    fields.Crew = Ids(unit->GetCrew());
    fields.Passengers = Ids(unit->GetPassengers());
    fields.Ammo1 = unit->GetAmmo1();
    fields.Ammo2 = unit->GetAmmo2();
    if (unit->GetGroup()) fields.Group = unit->GetGroup()->Name;
  }
  return fields;
}

// Every object of the game by id: those on the map and those inside them.
void Collect(const GameObject& object, std::map<std::int32_t, ObjectFields>& out) {
  out[object.GetId()] = Fields(object);
  if (const auto* unit = dynamic_cast<const Unit*>(&object)) {
    for (const GameObjectPtr& member : unit->GetCrew().Members()) Collect(*member, out);
    for (const GameObjectPtr& member : unit->GetPassengers().Members()) Collect(*member, out);
  }
}

std::map<std::int32_t, ObjectFields> GameFields() {
  std::map<std::int32_t, ObjectFields> fields;
  for (const GameObjectPtr& object : map::GameMap::Instance().GetObjects()) Collect(*object, fields);
  return fields;
}

class SaveGameTest : public objects::testing::SaveGameFixture {};

TEST_F(SaveGameTest, ARunningGameSurvivesASaveAndALoadFieldByField) {
  for (const bool xml : {false, true}) {
    SCOPED_TRACE(xml ? "XML" : "binary");
    BuildRunningGame();
    const std::map<std::int32_t, ObjectFields> before = GameFields();
    const std::string saved = SaveGame(xml);
    const std::int32_t epoch = managers::TimeManager::Instance().GetTick();

    ResetToFreshManagers();
    ASSERT_EQ(LoadGame(saved, xml), 0);

    const std::map<std::int32_t, ObjectFields> after = GameFields();
    ASSERT_EQ(after.size(), before.size());
    for (const auto& entry : before) {
      SCOPED_TRACE(entry.first);
      ASSERT_EQ(after.count(entry.first), 1u);
      const ObjectFields& loaded = after.at(entry.first);
      EXPECT_EQ(loaded.Name, entry.second.Name);
      EXPECT_EQ(loaded.OwnerId, entry.second.OwnerId);
      EXPECT_EQ(loaded.Health, entry.second.Health);
      EXPECT_EQ(loaded.Fuel, entry.second.Fuel);
      EXPECT_EQ(loaded.Ammo1, entry.second.Ammo1);
      EXPECT_TRUE(loaded == entry.second);
    }
    EXPECT_EQ(managers::TimeManager::Instance().GetTick(), epoch);
    ExpectRestoredWorld();

    // Saving the loaded game again writes the same archive.
    EXPECT_EQ(SaveGame(xml), saved);
  }
}

TEST_F(SaveGameTest, WhatTheLoadRebuildsEqualsAFreshSetUp) {
  BuildRunningGame();
  const std::string saved = SaveGame(false);
  ResetToFreshManagers();
  ASSERT_EQ(LoadGame(saved, false), 0);

  Unit& tank = dynamic_cast<Unit&>(*map::GameMap::Instance().GetObjectById(TankId()));
  // The movement record starts at rest, the generator from its seed, no order runs.
  EXPECT_EQ(tank.CurrentUnitState().MoveState, Unit::Stopped);
  EXPECT_EQ(tank.CurrentUnitState().GetSpeed(), 0.0f);
  EXPECT_EQ(tank.NextUnitState().MoveState, Unit::Stopped);
  EXPECT_TRUE(tank.MoveCommands.empty());
  math::RandomGenerator fresh(static_cast<std::uint32_t>(TankId() + managers::ObjectManager::SeedBase));
  EXPECT_EQ(tank.GetRandomGenerator().Next(), fresh.Next());
  EXPECT_EQ(tank.Armament.Guns.size(), tank.GetUnitDesc()->Armament.GunDescs.size());
  // The next state starts as the current one.
  EXPECT_TRUE(tank.NextState().Matrix.Equals(tank.CurrentState().Matrix, 0.0f));
}

TEST_F(SaveGameTest, ScriptsRunAgainWithTheirSavedDataAndWithoutInitialize) {
  BuildRunningGame();
  const std::string saved = SaveGame(false);
  ResetToFreshManagers();
  ASSERT_EQ(LoadGame(saved, false), 0);

  GameObject& tank = *map::GameMap::Instance().GetObjectById(TankId());
  EXPECT_EQ(ScriptNumber(tank, "restored"), 7.0);   // "PostLoad" got what "PreSave" returned
  EXPECT_EQ(ScriptNumber(tank, "initialized"), 0.0);  // "Initialize" did not run again
  EXPECT_EQ(ScriptNumber(tank, "extra"), 1.0);      // the additional script ran
  EXPECT_TRUE(tank.GetScriptFlags() & objects::scriptflags::Main);
  EXPECT_TRUE(tank.GetScriptFlags() & objects::scriptflags::CheckDamage);
  const double ticks = ScriptNumber(tank, "ticks");
  Run(2);
  EXPECT_EQ(ScriptNumber(tank, "ticks"), ticks + 2.0);
}

TEST_F(SaveGameTest, ADamagedSaveLeavesNothingOfTheGame) {
  BuildRunningGame();
  const std::string saved = SaveGame(false);
  std::string unknownKey = SaveGame(false);
  const std::size_t key = unknownKey.find("Tank");
  ASSERT_NE(key, std::string::npos);
  unknownKey.replace(key, 4, "Tonk");
  std::string xml = SaveGame(true);
  const std::size_t version = xml.find("version=\"6\"");
  ASSERT_NE(version, std::string::npos);
  xml.replace(version, 11, "version=\"9\"");

  struct Case {
    const char* what;
    std::string bytes;
    bool xml;
  };
  const Case cases[] = {
      {"cut short", saved.substr(0, saved.size() * 2 / 3), false},
      {"cut in the objects", saved.substr(0, saved.find("Tank") + 200), false},
      {"unknown export key", unknownKey, false},
      {"newer class version", xml, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetToFreshManagers();
    try {
      LoadGame(c.bytes, c.xml, L"Broken.sav");
      ADD_FAILURE() << "the load succeeded";
    } catch (const common::archive_error& error) {
      EXPECT_EQ(error.path(), L"Broken.sav");
    }
    EXPECT_TRUE(map::GameMap::Instance().GetObjects().Empty());
    EXPECT_TRUE(managers::ObjectManager::Instance().GetPlayers().empty());
    EXPECT_TRUE(managers::ObjectManager::Instance().GetNullPlayer()->Units.empty());
    EXPECT_TRUE(managers::GroupManager::Instance().GetGroups().empty());
    EXPECT_TRUE(managers::WayPointManager::Instance().GetWayPoints().empty());
  }
}

TEST_F(SaveGameTest, AnObjectWhoseSetUpFailsIsLeftOutAndCounted) {
  BuildRunningGame();
  std::string saved = SaveGame(false);
  ResetToFreshManagers();
  // The house's descriptor is gone since the save.
  RemoveDesc(L"House.dsc");
  objects::testing::LogCapture log;
  EXPECT_EQ(LoadGame(saved, false), 1);
  // The file's error names its reason and path.
  const std::vector<std::string> lines = log.Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.rfind("ObjectInitError: House (FileOpen error: ", 0) == 0 &&
                                   line.find("House.dsc)") != std::string::npos;
                          }),
            1);
  EXPECT_TRUE(map::GameMap::Instance().GetObjectById(TankId()));
  EXPECT_EQ(map::GameMap::Instance().GetObjectById(HouseId())->GetId(), 0);
}

}  // namespace save_game_tests

namespace save_game_tests {

// Every object class goes through the base pointer under its own export key, comes back as itself and
// is saved again as it was.
TEST_F(SaveGameTest, EveryObjectClassRoundTripsUnderItsTypeName) {
  for (const std::wstring& className : sim_.WriteFixtures()) {
    if (className == L"Walker") continue;
    SCOPED_TRACE(std::string(className.begin(), className.end()));
    for (const bool xml : {false, true}) {
      ResetToFreshManagers();
      // Rail cars stand on a rail line.
      map::GameMap::Instance().GetRails().Set(1, 1, {math::vec3(-9.0f, 0.0f, 0.0f), math::vec3(-3.0f, 0.0f, 0.0f),
                                                      math::vec3(3.0f, 0.0f, 0.0f), math::vec3(9.0f, 0.0f, 0.0f)});
      const GameObjectPtr object = sim_.Place(className + L".dsc", math::vec3(3.0f, 0.0f, 4.0f), 1.0f);
      const std::string saved = SaveGame(xml);
      if (!xml) {
        EXPECT_NE(saved.find(std::string(className.begin(), className.end())), std::string::npos);
      }
      ResetToFreshManagers();
      ASSERT_EQ(LoadGame(saved, xml), 0);
      const GameObjectPtr loaded = map::GameMap::Instance().GetObjectById(object->GetId());
      ASSERT_EQ(loaded->GetId(), object->GetId());
      EXPECT_EQ(loaded->GetObjectTypeName(), className);
      EXPECT_TRUE(loaded->CurrentState().Matrix.Equals(object->CurrentState().Matrix, 0.0f));
      // Saving the loaded object again writes the same bytes.
      EXPECT_EQ(SaveGame(xml), saved);
    }
  }
}

}  // namespace save_game_tests

namespace save_game_tests {

// A mission's objects may hold ids beyond the counter its record saved (a hand-made mission, a
// damaged record): objects made afterwards get ids beyond every one read, so no two share an id (a
// script's handle, an order's record and the map find objects by id), and an object read with the
// largest id leaves no id to hand out: every creation fails.
TEST_F(SaveGameTest, ObjectsMadeAfterALoadGetIdsBeyondEveryOneRead) {
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  manager.SetIds(std::numeric_limits<std::int32_t>::max() - 1, manager.GetPlayerIds(), manager.GetAllianceIds(),
                 manager.GetObjectiveIds());
  const GameObjectPtr last = sim_.Place(L"Tank.dsc");
  ASSERT_EQ(last->GetId(), std::numeric_limits<std::int32_t>::max());
  for (const std::int32_t saved : {0, TankId()}) {
    manager.SetIds(saved, manager.GetPlayerIds(), manager.GetAllianceIds(), manager.GetObjectiveIds());
    const std::string bytes = SaveGame(true);
    ResetToFreshManagers();
    ASSERT_EQ(LoadGame(bytes, true), 0);
    EXPECT_EQ(manager.GetObjectIds(), std::numeric_limits<std::int32_t>::max());
    EXPECT_THROW(objects::CreateObject(L"Tank.dsc", objects::Transformation()), common::failure);
  }
  map::GameMap::Instance().RemoveObject(map::GameMap::Instance().GetObjectById(last->GetId()));
  map::GameMap::Instance().FlushRemovedObjects();
  manager.SetIds(0, manager.GetPlayerIds(), manager.GetAllianceIds(), manager.GetObjectiveIds());
  const std::string bytes = SaveGame(true);
  ResetToFreshManagers();
  ASSERT_EQ(LoadGame(bytes, true), 0);
  const GameObjectPtr made = objects::CreateObject(L"Tank.dsc", objects::Transformation());
  EXPECT_GT(made->GetId(), std::max(TankId(), HouseId()));
}

}  // namespace save_game_tests
