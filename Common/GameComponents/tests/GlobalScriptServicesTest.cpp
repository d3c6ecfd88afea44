// The global script functions over the real object model: making, moving and giving away objects,
// detonations, die events and the map's answers.
#include <gtest/gtest.h>

#include <string>

#include "Foundation/common/Format.h"
#include "Foundation/common/TextConversion.h"

#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/EffectObject/Detonation.h"
#include "GameComponents/GameMap/Zone.h"
#include "GameComponents/ObjectManager/GlobalScriptServices.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/WayPointManager/WayPointManager.h"
#include "Scripts/GlobalFunctions.h"
#include "Scripts/LuaApi.h"
#include "support/MapFixtures.h"
#include "support/Simulation.h"

namespace {

using objects::GameObjectPtr;
using objects::testing::LogCapture;
using objects::testing::Simulation;

// The Tank is placed first and the House second, so they hold the ids 1 and 2, and the first
// object a script makes gets 3.
class GlobalScriptServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.WriteFixtures();
    tank_ = sim_.Place(L"Tank.dsc", {10, 0, 20});
    house_ = sim_.Place(L"House.dsc", {50, 0, 50});
    mission_.Create();
    scripts::RegisterGlobalFunctions(mission_);
  }
  void TearDown() override { mission_.Close(); }

  // Runs a script that leaves its answer in the global result, and returns that answer as text.
  // The global is set to nil first, so that a script which sets nothing does not return the answer
  // of the call before.
  std::string Eval(const std::wstring& script) {
    lua_State* L = mission_.GetState();
    const int top = lua_gettop(L);
    mission_.DoString(L"result = nil " + script, L"=mission");
    lua_getglobal(L, "tostring");
    lua_getglobal(L, "result");
    lua_call(L, 1, 1);
    // Copied before the stack is cut back to top, since Lua may collect a string that nothing
    // refers to any more.
    const std::string value = lua_tostring(L, -1);
    lua_settop(L, top);
    return value;
  }

  // Members are destroyed in reverse order: the Lua state and the object pointers go before the
  // simulation, and the log capture, built first, is still there while the simulation shuts down.
  LogCapture log_;
  Simulation sim_;
  GameObjectPtr tank_;
  GameObjectPtr house_;
  scripts::LuaState mission_;
};

TEST_F(GlobalScriptServicesTest, CreatedObjectsAreStartedAndOnTheMap) {
  const std::string id = Eval(L"result = GetObjectId(CreateObject('Tank.dsc', {5, 0, 6}, 1.5))");
  ASSERT_EQ(id, "3");
  const GameObjectPtr made = map::GameMap::Instance().GetObjectById(3);
  ASSERT_EQ(made->GetId(), 3);
  EXPECT_EQ(made->DescName, L"Tank.dsc");
  EXPECT_FLOAT_EQ(made->CurrentState().GetPosition().x, 5.0f);
  EXPECT_FLOAT_EQ(made->CurrentState().GetPosition().z, 6.0f);
  EXPECT_FLOAT_EQ(made->CurrentState().Yaw, 1.5f);

  // select('#') counts the values returned, so 0 means that nothing came back; a returned nil
  // would count as 1.
  EXPECT_EQ(Eval(L"result = select('#', CreateObject('missing.dsc'))"), "0");
  EXPECT_TRUE(log_.Contains("Lua::CreateObject: Unable to create object(missing.dsc)"));
  // What bounds the objects scripts make: the map's objects.
  EXPECT_EQ(objects::GlobalScriptServices::Instance().GetObjectCount(), map::GameMap::Instance().GetObjects().Size());
}

TEST_F(GlobalScriptServicesTest, DetonationsAreSetOffOnTheTerrainType) {
  ASSERT_EQ(Eval(L"result = GetObjectId(CreateDetonation('Detonation.dsc', 4, {1, 0, 2}))"), "3");
  const auto detonation = boost::dynamic_pointer_cast<objects::Detonation>(map::GameMap::Instance().GetObjectById(3));
  ASSERT_TRUE(detonation);
  EXPECT_EQ(detonation->GetTerrainType(), 4);
  EXPECT_EQ(detonation->GetCaliber(), -1.0f);

  // Another class made through it is made all the same, and not set off.
  EXPECT_EQ(Eval(L"result = GetObjectId(CreateDetonation('Tank.dsc', 4, {1, 0, 2}))"), "4");
  EXPECT_EQ(Eval(L"result = select('#', CreateDetonation('missing.dsc', 4, {1, 0, 2}))"), "0");
  EXPECT_TRUE(log_.Contains("Lua::CreateDetonation: Unable to create object(missing.dsc)"));
}

TEST_F(GlobalScriptServicesTest, PositionsAreReadFromTheCurrentStateAndWrittenToTheNext) {
  EXPECT_EQ(Eval(L"local p = GetPosition('Tank') result = p[1] .. ',' .. p[3]"), "10,20");
  // Cleared beforehand, so that finding the flag set below proves that SetPosition raised it.
  tank_->SetFlags(objects::flags::Changed, false);
  Eval(L"SetPosition(1, {7, 0, 8})");
  EXPECT_FLOAT_EQ(tank_->NextState().GetPosition().x, 7.0f);
  EXPECT_FLOAT_EQ(tank_->NextState().GetPosition().z, 8.0f);
  // The inverse matrix must follow the move at once: a shift of 7 in x inverts to -7.
  EXPECT_FLOAT_EQ(tank_->NextState().Inverse.GetTranslation().x, -7.0f);
  EXPECT_TRUE(tank_->HasFlags(objects::flags::Changed));
  // No ApplyChanges has run, so the current state still holds the 10 from SetUp.
  EXPECT_FLOAT_EQ(tank_->CurrentState().GetPosition().x, 10.0f);
}

TEST_F(GlobalScriptServicesTest, OwnersChangeOnlyForObjectsScriptsMayGiveAway) {
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  const objects::PlayerPtr red(new objects::Player(L"Red"));
  red->Id = manager.NewPlayerId();
  manager.AddPlayer(red);
  Eval(L"AssignPlayer('Tank', 'Red') AssignPlayer('House', 'Red')");
  EXPECT_EQ(tank_->GetOwnerPlayer(), red);
  EXPECT_EQ(house_->GetOwnerPlayer(), objects::GetNullPlayer());
  // No player has the id 99; the Tank then falls to the null player and does not stay with Red.
  Eval(L"AssignPlayer(1, 99)");
  EXPECT_EQ(tank_->GetOwnerPlayer(), objects::GetNullPlayer());
}

TEST_F(GlobalScriptServicesTest, DieEventsAndObjectScripts) {
  // The Tank is given by id and takes its event; the House is given by name and its event name
  // stays empty, although AssignPlayer does accept a name.
  Eval(L"SetupDieEvent(1, 'TankLost') SetupDieEvent('House', 'ByName')");
  EXPECT_EQ(tank_->DieEventName, L"TankLost");
  EXPECT_EQ(house_->DieEventName, L"");
  // An object without a script runs nothing and reports nothing.
  const std::size_t lines = log_.Lines().size();
  Eval(L"DoObjectScript('Tank', 'error(1)')");
  EXPECT_EQ(log_.Lines().size(), lines);
}

TEST_F(GlobalScriptServicesTest, MapAnswersWithoutATerrain) {
  EXPECT_EQ(Eval(L"result = GetMapSize()"), "1024");
  EXPECT_EQ(Eval(L"result = GetTerrainType({-5, 0, -5})"), "0");
  // With a map size of 1024 the map ends at 512 from its centre, so no point within 1 of x = -5000
  // lies on it, and the function returns no values.
  EXPECT_EQ(Eval(L"result = select('#', GetRandomRadiusPoint({-5000, 0, 0}, 1))"), "0");
  EXPECT_EQ(Eval(L"result = #GetTerrainPoint({1, 9, 2}, true)"), "3");
}

TEST_F(GlobalScriptServicesTest, PlayersZonesAndWaypoints) {
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  const objects::PlayerPtr red(new objects::Player(L"Red"));
  red->Id = manager.NewPlayerId();
  manager.AddPlayer(red);
  EXPECT_EQ(Eval(L"local p = FindPlayer('Red') result = p.Name .. p.Id"), "Red1");
  EXPECT_EQ(Eval(L"local p = FindPlayer(1) result = p.Name"), "Red");
  // An unknown name gives a player with Id 0 and not nil, so a script can index the answer without
  // a check.
  EXPECT_EQ(Eval(L"result = FindPlayer('Blue').Id"), "0");

  scripts::WayPoint bridge;
  bridge.Name = L"Bridge";
  bridge.Coords = math::vec3(4, 5, 6);
  managers::WayPointManager::Instance().Add(bridge);
  EXPECT_EQ(Eval(L"result = table.concat(GetWayPoint('Bridge'), ',')"), "4,5,6");
  EXPECT_EQ(Eval(L"result = select('#', GetWayPoint('Ford'))"), "0");
  EXPECT_NE(log_.Lines().back().find("Unknown waypoint name(Ford)"), std::string::npos) << log_.Lines().back();
  managers::WayPointManager::Instance().Clear();
}

TEST_F(GlobalScriptServicesTest, ZoneObjectsAreThePlayersLiveObjectsInTheZonesLeaves) {
  map::testing::SetSmallMapParameters();
  map::GameMap& gameMap = map::GameMap::Instance();
  map::testing::BuildMap(gameMap, {"rrrr", "rrrr", "rrrr", "rrrr"}, map::testing::Level);
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  const objects::PlayerPtr red(new objects::Player(L"Red"));
  red->Id = manager.NewPlayerId();
  manager.AddPlayer(red);
  // Two leaves of the zone, units of Red in both (the later one made first), one outside, one dead,
  // and one of another owner.
  const GameObjectPtr second = sim_.Place(L"Tank.dsc", {40, 0, 10});
  const GameObjectPtr first = sim_.Place(L"Tank.dsc", {10, 0, 10});
  const GameObjectPtr outside = sim_.Place(L"Tank.dsc", {100, 0, 100});
  const GameObjectPtr dead = sim_.Place(L"Tank.dsc", {12, 0, 12});
  for (const GameObjectPtr& unit : {second, first, outside, dead}) unit->SetPlayer(red);
  dead->SetFlags(objects::flags::Dead);
  map::Zone camp;
  camp.Id = 1;
  camp.Name = L"Camp";
  // The leaf at (10, 10) is listed twice and 99999 is added as well: the first must not double a
  // unit, and the second must add nothing.
  camp.Leaves = {gameMap.GetLeafIndex(10, 10), gameMap.GetLeafIndex(40, 10), gameMap.GetLeafIndex(10, 10), 99999};
  gameMap.GetZones().Insert(camp);
  gameMap.GetZones().RebuildNameIndex();

  const std::wstring list = L"local t = GetZoneObjects('Camp', %s) local ids = {} for i, o in ipairs(t) do"
                            L" ids[i] = GetObjectId(o) end result = table.concat(ids, ',')";
  // second was made before first and is expected ahead of it, although its leaf comes later in
  // Leaves: the answer does not follow the order of the leaves.
  const std::string expected = std::to_string(second->GetId()) + "," + std::to_string(first->GetId());
  // A player may be given by name, by id or by the pointer in its script table, with the same
  // answer.
  for (const wchar_t* player : {L"'Red'", L"1", L"FindPlayer('Red').__Pointer"}) {
    EXPECT_EQ(Eval((common::format(list) % player).str()), expected) << common::WideToNarrow(player);
  }
  // 0 is the Id an unknown player name gives. The answer is an empty table, which concat turns
  // into an empty string, while the unknown zone below returns no value at all.
  EXPECT_EQ(Eval((common::format(list) % L"0").str()), "");
  EXPECT_EQ(Eval(L"result = select('#', GetZoneObjects('Nowhere', 'Red'))"), "0");
  // A handle is no player.
  Eval(L"GetZoneObjects('Camp', GetObjectId and CreateObject('Tank.dsc'))");
  // GetObjectId is a function and so counts as true in Lua; the "and" therefore passes on what
  // CreateObject returned, an object handle, as the player argument.
  EXPECT_NE(log_.Lines().back().find("Incorrect player"), std::string::npos) << log_.Lines().back();
  gameMap.Unload();
}

}  // namespace
