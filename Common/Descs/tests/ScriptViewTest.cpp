/*
 * Checks how descriptor fields travel to a Lua table and back. The tests fill a descriptor in C++,
 * wrap it in a ScriptView, which publishes the table as the global d, and compare what scripts
 * see; after ReadBack they compare the C++ side again. Some numbers are scaled by ten or turned
 * from radians to degrees on the way, so the expected values differ between the two sides.
 */
#include <gtest/gtest.h>

#include "Descs/objects/AirplaneDesc.h"
#include "Descs/objects/ShipDesc.h"
#include "Descs/objects/SoldierDesc.h"
#include "Descs/objects/TankDesc.h"
#include "Foundation/common/Exception.h"
#include "ObjectDescSupport.h"

namespace {

using objects::testing::ModelLibrary;
using objects::testing::ScriptView;

TEST(GameObjectDescView, ShowsAndReadsBackTheSharedFields) {
  ModelLibrary library;
  library.Add(L"a.mdl", L"a");
  boost::intrusive_ptr<objects::TankDesc> tank(new objects::TankDesc);  // the script table holds it too
  tank->ModelFile = L"a.mdl";
  tank->Passability = 30;
  tank->RuinDescs = {L"r1.dsc", L"r2.dsc"};
  tank->DecalDescs = {L"d.dcd"};
  tank->GameObjectSound.IdleSound = L"idle";
  tank->UnloadDelay = 2;
  // Loads the model now, so that the later check on a changed model name has something to drop.
  ASSERT_TRUE(tank->GetModel());

  // The view keeps a plain reference to the descriptor, so it is declared after the pointer and
  // destroyed before it.
  ScriptView view(*tank);
  EXPECT_EQ(view.Eval("d.Class"), "Tank");
  // Scripts see the file name a.mdl here, not the model's own name, a.
  EXPECT_EQ(view.Eval("d.ModelName"), "a.mdl");
  EXPECT_EQ(view.Eval("d.VehiclePassability"), "30");
  EXPECT_EQ(view.Eval("d.RuinDescs[0] .. d.RuinDescs[1]"), "r1.dscr2.dsc");
  EXPECT_EQ(view.Eval("d.Sounds.Idle"), "idle");
  // The field counts tenths: 2 is shown as 0.2.
  EXPECT_NEAR(view.Number("d.UnloadDelay"), 0.2, 1e-6);

  // Each edit tries a different rule. EffectDescs stops at the number in slot 1, so f.dsc in slot
  // 2 is not reached, while the empty RuinDescs table clears its list. UnloadDelay 0.26 makes 2.6
  // tenths and is cut to 2.
  view.Run("d.ModelName = 'b.mdl' d.DecalDescs = 'not a table' d.EffectDescs = {[0] = 'e.dsc', [1] = 5, [2] = 'f.dsc'}"
           " d.RuinDescs = {} d.Sounds.Death = 'boom' d.UnloadDelay = 0.26 d.BoundingRadius = 9");
  view.ReadBack();
  EXPECT_EQ(tank->ModelFile, L"b.mdl");
  EXPECT_FALSE(tank->model) << "a new model name drops the model";
  EXPECT_TRUE(tank->RuinDescs.empty());
  EXPECT_EQ(tank->DecalDescs, std::vector<std::wstring>{L"d.dcd"}) << "a value that is no table changes nothing";
  EXPECT_EQ(tank->EffectDescs, std::vector<std::wstring>{L"e.dsc"}) << "up to the first non-string";
  EXPECT_EQ(tank->GameObjectSound.DeathSound, L"boom");
  EXPECT_EQ(tank->GameObjectSound.IdleSound, L"idle");
  EXPECT_EQ(tank->UnloadDelay, 2);
  EXPECT_EQ(tank->BoundingRadius, 9.0f);
  EXPECT_EQ(tank->DefaultBox.half.x, 0.5f) << "the box follows only a read of the file";
}

// Reading back without any edit must not lose data, including fields the script table doesn't show
// and lists that are built again from it.
TEST(UnitDescView, AnUnchangedTableLeavesTheDescriptorAsItWas) {
  boost::intrusive_ptr<objects::TankDesc> tank(new objects::TankDesc);  // the script table holds it too
  tank->FuelRate = 0.25f;
  tank->SupplyingRate = 0.5f;
  tank->Crew = 2;
  tank->CrewLocators = {4, 5};
  tank->Passengers = 1;
  tank->PassengersLocators = {7};
  tank->AcknowledgeSound.FirePointAccepted = L"point";
  tank->UnitSound.Moving = L"engine";
  tank->Armor.Side = 6.0f;
  // The speed 0.5 appears in the script as 5.0. The side speed 0.7 has no script field, so it
  // survives only if the read leaves that member of the entry alone.
  tank->TerrainDescriptors[3] = {0.5f, 0.1f, 0.7f, 0.8f};
  tank->Traces = {{L"track", 2, {}}};
  tank->Traces[0].ParticleSystems[4] = L"dust.psy";
  tank->Exhausts = {{L"pipe", 3, L"smoke.psy"}};
  objects::ArmamentDesc::GunDescriptor gun;
  // Shown as 2.5 and expected back as exactly 25; a product slightly under 25 cut to an integer
  // would give 24.
  gun.ReloadTime = 25;
  gun.StockZenithAngle = 0.5f;
  gun.FireLocators = {1, 2};
  gun.Particles = {L"flash.psy"};
  tank->Armament.GunDescs = {gun};
  tank->Armament.TurretDescs.resize(1);
  // Sixteen rows of one column, so the last value is PriorityTable[15][0] in the script, where
  // both indices start at 0.
  tank->Armament.PriorityTable.assign(16, {2.0f});
  tank->Armament.BurstReloadDecCoef = 0.5f;

  ScriptView view(*tank);
  EXPECT_EQ(view.Eval("d.Sounds.Acknowledges.FirePointFailed"), "point");
  EXPECT_EQ(view.Eval("d.Sounds.Moving"), "engine");
  EXPECT_EQ(view.Eval("d.Sounds.Idle"), "") << "the game object's sounds stay";
  EXPECT_NEAR(view.Number("d.SupplyRate"), 5.0, 1e-6);
  EXPECT_NEAR(view.Number("d.TerrainSpeeds[3].Speed"), 5.0, 1e-6);
  EXPECT_NEAR(view.Number("d.TerrainSpeeds.Turn.Speed"), 0.5, 1e-6);
  EXPECT_EQ(view.Eval("d.Traces[0].PartSysNames[4]"), "dust.psy");
  EXPECT_EQ(view.Eval("d.Exhausts[0].PartSysName"), "smoke.psy");
  EXPECT_NEAR(view.Number("d.Armament.Guns[0].ReloadTime"), 2.5, 1e-6);
  // Unlike a gun's ReloadTime, this value is shown without scaling.
  EXPECT_EQ(view.Eval("d.Armament.BurstReloadTime"), "0.5");
  EXPECT_EQ(view.Eval("d.Armament.PriorityTable[15][0]"), "2");

  view.ReadBack();
  EXPECT_FLOAT_EQ(tank->FuelRate, 0.25f);
  EXPECT_FLOAT_EQ(tank->SupplyingRate, 0.5f);
  EXPECT_EQ(tank->CrewLocators, (std::vector<int>{4, 5}));
  EXPECT_EQ(tank->PassengersLocators, std::vector<int>{7});
  EXPECT_EQ(tank->AcknowledgeSound.FirePointAccepted, L"point");
  EXPECT_EQ(tank->Armor.Side, 6.0f);
  EXPECT_FLOAT_EQ(tank->TerrainDescriptors[3].MaxSpeed, 0.5f);
  EXPECT_FLOAT_EQ(tank->TerrainDescriptors[3].MaxSideSpeed, 0.7f) << "not shown, kept";
  ASSERT_EQ(tank->Traces.size(), 1u);
  EXPECT_EQ(tank->Traces[0].ParticleSystems[4], L"dust.psy");
  ASSERT_EQ(tank->Exhausts.size(), 1u);
  EXPECT_EQ(tank->Exhausts[0].Locator, 3);
  ASSERT_EQ(tank->Armament.GunDescs.size(), 1u);
  EXPECT_EQ(tank->Armament.GunDescs[0].ReloadTime, 25);
  EXPECT_FLOAT_EQ(tank->Armament.GunDescs[0].StockZenithAngle, 0.5f);
  EXPECT_EQ(tank->Armament.GunDescs[0].FireLocators, (std::vector<int>{1, 2}));
  EXPECT_EQ(tank->Armament.GunDescs[0].Particles, std::vector<std::wstring>{L"flash.psy"});
  EXPECT_EQ(tank->Armament.TurretDescs.size(), 1u);
  EXPECT_EQ(tank->Armament.PriorityTable, std::vector<std::vector<float>>(16, {2.0f}));
  EXPECT_EQ(tank->Armament.BurstReloadDecCoef, 0.5f);
}

TEST(UnitDescView, ListsAreRebuiltFromTheTable) {
  boost::intrusive_ptr<objects::TankDesc> tank(new objects::TankDesc);  // the script table holds it too
  tank->CrewLocators = {4};
  tank->Traces.resize(1);
  tank->Traces[0].ParticleSystems.fill(L"x");
  tank->Armament.GunDescs.resize(2);
  tank->Armament.TurretDescs.resize(1);
  // The two negative angles behave differently. AngleToDestination is shown as -1 whatever its
  // size and read back as -1 degree, about -0.01745 radians. BackMovingAngle is shown in true
  // degrees, -28.65, but any negative comes back as -1.
  tank->AngleToDestination = -0.5f;
  tank->BackMovingAngle = -0.5f;

  ScriptView view(*tank);
  EXPECT_EQ(view.Eval("d.AngleToDestination"), "-1");
  EXPECT_NEAR(view.Number("d.BackMovingAngle"), -28.647888, 1e-5);
  // Without a locator table, Crew = 2 yields two places of -1. The names fill slots 0 to 8, one
  // short of the ten required, so the whole set is blanked rather than partly filled. Removing
  // Guns empties the guns but leaves the turrets.
  view.Run("d.Crew = 2 d.CrewLocators = nil"
           " d.Traces[0].PartSysNames = {[0]='a','b','c','d','e','f','g','h','i'}"
           " d.Armament.Guns = nil");
  view.ReadBack();
  EXPECT_EQ(tank->CrewLocators, (std::vector<int>{-1, -1}));
  ASSERT_EQ(tank->Traces.size(), 1u);
  EXPECT_EQ(tank->Traces[0].ParticleSystems[0], L"") << "nine names give ten empty ones";
  EXPECT_TRUE(tank->Armament.GunDescs.empty());
  EXPECT_EQ(tank->Armament.TurretDescs.size(), 1u);
  EXPECT_FLOAT_EQ(tank->AngleToDestination, -0.0174532924f);
  EXPECT_EQ(tank->BackMovingAngle, -1.0f);

  // A missing table has no single meaning: it leaves Armament untouched but empties Traces.
  view.Run("d.Armament = nil d.Traces = nil d.Crew = 'three'");
  view.ReadBack();
  EXPECT_EQ(tank->Armament.TurretDescs.size(), 1u) << "no armament table changes nothing";
  EXPECT_TRUE(tank->Traces.empty()) << "no traces table empties the list";
  EXPECT_EQ(tank->Crew, 2) << "a value of the wrong type is skipped";

  // Two billion still fits a 32-bit integer, so the conversion doesn't clamp it and the refusal
  // must come from the check on the number of places. That check has to run before Crew or its
  // locators change, as the last two expectations show.
  view.Run("d.Crew = 2000000000");
  try {
    view.ReadBack();
    ADD_FAILURE() << "two billion crew places";
  } catch (const common::failure& e) {
    EXPECT_NE(e.message().find(L"Crew 2000000000 is no number of places"), std::wstring::npos);
  }
  EXPECT_EQ(tank->Crew, 2) << "refused, not taken";
  EXPECT_EQ(tank->CrewLocators, (std::vector<int>{-1, -1}));
}

TEST(UnitDescView, LeavesAddTheirOwnFields) {
  boost::intrusive_ptr<objects::AirplaneDesc> plane(new objects::AirplaneDesc);  // the script table holds it too
  plane->HeightSpeed = 0.3f;
  ScriptView planeView(*plane);
  EXPECT_NEAR(planeView.Number("d.HeightSpeed"), 3.0, 1e-6);
  EXPECT_EQ(planeView.Eval("d.Armament ~= nil"), "true");
  // Scaled the other way on reading: 2 in the script is stored as 0.2.
  planeView.Run("d.HeightAcceleration = 2");
  planeView.ReadBack();
  EXPECT_FLOAT_EQ(plane->HeightAcceleration, 0.2f);

  boost::intrusive_ptr<objects::ShipDesc> ship(new objects::ShipDesc);  // the script table holds it too
  ship->ShipTurrets = {{L"gun1.dsc"}, {L"gun2.dsc"}};
  ScriptView shipView(*ship);
  EXPECT_EQ(shipView.Eval("d.ShipTurrets[1].DescName"), "gun2.dsc");
  // Lua numbers the unkeyed items from 1, so 'stop' lands in slot 2 and ends the list before c.dsc
  // in slot 3. The entry in slot 1 still counts, but its numeric DescName isn't accepted as text
  // and leaves the name empty.
  shipView.Run("d.ShipTurrets = {[0] = {DescName = 'a.dsc'}, {DescName = 7}, 'stop', {DescName = 'c.dsc'}}");
  shipView.ReadBack();
  ASSERT_EQ(ship->ShipTurrets.size(), 2u);
  EXPECT_EQ(ship->ShipTurrets[0].DescName, L"a.dsc");
  EXPECT_EQ(ship->ShipTurrets[1].DescName, L"");
  shipView.Run("d.ShipTurrets = nil");
  shipView.ReadBack();
  EXPECT_TRUE(ship->ShipTurrets.empty());

  boost::intrusive_ptr<objects::SoldierDesc> soldier(new objects::SoldierDesc);  // the script table holds it too
  ScriptView soldierView(*soldier);
  EXPECT_EQ(soldierView.Eval("d.CanBeCrew"), "false");
  // The number 1 is true in a Lua condition, but a flag here needs a real boolean, so CanBePilot
  // stays false.
  soldierView.Run("d.CanBeCrew = true d.CanBePilot = 1 d.Experience = 12");
  soldierView.ReadBack();
  EXPECT_TRUE(soldier->CanBeCrew);
  EXPECT_FALSE(soldier->CanBePilot);
  EXPECT_EQ(soldier->Experience, 12.0f);
}

}  // namespace
