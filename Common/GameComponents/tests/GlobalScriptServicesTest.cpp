// The global script functions over the real object model: making, moving and giving away objects,
// detonations, die events and the map's answers.
#include <gtest/gtest.h>

#include <string>

#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/EffectObject/Detonation.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Scripts/GlobalFunctions.h"
#include "Scripts/LuaApi.h"
#include "support/Simulation.h"

namespace {

using objects::GameObjectPtr;
using objects::testing::LogCapture;
using objects::testing::Simulation;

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

  std::string Eval(const std::wstring& script) {
    lua_State* L = mission_.GetState();
    const int top = lua_gettop(L);
    mission_.DoString(L"result = nil " + script, L"=mission");
    lua_getglobal(L, "tostring");
    lua_getglobal(L, "result");
    lua_call(L, 1, 1);
    const std::string value = lua_tostring(L, -1);
    lua_settop(L, top);
    return value;
  }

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

  EXPECT_EQ(Eval(L"result = select('#', CreateObject('missing.dsc'))"), "0");
  EXPECT_TRUE(log_.Contains("Lua::CreateObject: Unable to create object(missing.dsc)"));
}

TEST_F(GlobalScriptServicesTest, DetonationsAreSetOffOnTheTerrainType) {
  ASSERT_EQ(Eval(L"result = GetObjectId(CreateDetonation('Detonation.dsc', 4, {1, 0, 2}))"), "3");
  const auto detonation = boost::dynamic_pointer_cast<objects::Detonation>(map::GameMap::Instance().GetObjectById(3));
  ASSERT_TRUE(detonation);
  EXPECT_EQ(detonation->GetTerrainType(), 4);
  EXPECT_EQ(detonation->GetValue(), -1.0f);

  // Another class made through it is made all the same, and not set off.
  EXPECT_EQ(Eval(L"result = GetObjectId(CreateDetonation('Tank.dsc', 4, {1, 0, 2}))"), "4");
  EXPECT_EQ(Eval(L"result = select('#', CreateDetonation('missing.dsc', 4, {1, 0, 2}))"), "0");
  EXPECT_TRUE(log_.Contains("Lua::CreateDetonation: Unable to create object(missing.dsc)"));
}

TEST_F(GlobalScriptServicesTest, PositionsAreReadFromTheCurrentStateAndWrittenToTheNext) {
  EXPECT_EQ(Eval(L"local p = GetPosition('Tank') result = p[1] .. ',' .. p[3]"), "10,20");
  tank_->SetFlags(objects::flags::Changed, false);
  Eval(L"SetPosition(1, {7, 0, 8})");
  EXPECT_FLOAT_EQ(tank_->NextState().GetPosition().x, 7.0f);
  EXPECT_FLOAT_EQ(tank_->NextState().GetPosition().z, 8.0f);
  EXPECT_FLOAT_EQ(tank_->NextState().Inverse.GetTranslation().x, -7.0f);
  EXPECT_TRUE(tank_->HasFlags(objects::flags::Changed));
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
  Eval(L"AssignPlayer(1, 99)");
  EXPECT_EQ(tank_->GetOwnerPlayer(), objects::GetNullPlayer());
}

TEST_F(GlobalScriptServicesTest, DieEventsAndObjectScripts) {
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
  EXPECT_EQ(Eval(L"result = select('#', GetRandomRadiusPoint({-5000, 0, 0}, 1))"), "0");
  EXPECT_EQ(Eval(L"result = #GetTerrainPoint({1, 9, 2}, true)"), "3");
}

}  // namespace
