/*
 * Runs armed units on a small map and checks how they aim, pay for a shot, fire, reload and do
 * damage. A typical test writes a descriptor with WriteTank, puts units down with Place, gives an
 * attack with Order, advances with sim_.Run and reads ammunition, gun state and map objects;
 * others call one firing step directly or set gun state by hand. Models and descriptors must be
 * there before the first unit using them, as descriptors are cached by name. The units share one
 * map, so cases inside a test keep apart by position, name or the Dead flag. Two tests repeat
 * whole fights and compare the runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Descs/objects/DetonationDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/math/Transcendental.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/EffectObject/Detonation.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/ShellObject/Shell.h"
#include "GameComponents/GameObjects/ShellObject/ShellObject.h"
#include "GameComponents/GameObjects/Unit/Tank.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GameObjects/Unit/UnitGeometry.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "Particles/ParticleSystem.h"
#include "support/Failures.h"
#include "support/MapFixtures.h"
#include "support/MapObjects.h"
#include "support/Players.h"
#include "support/Simulation.h"

namespace unit_fire_tests {

using objects::ArmamentDesc;
using objects::GameObjectCommand;
using objects::GameObjectPtr;
using objects::GunState;
using objects::Unit;
using objects::UnitDesc;
using objects::testing::EndsWith;
using objects::testing::FailureOf;
using objects::testing::AddPlayer;
using objects::testing::LogCapture;
using objects::testing::Simulation;

// Locators of the gun model: the muzzle on the barrel, the turret base, the stock and the barrel on
// their bones, a muzzle fixed to the hull, and one that moves with no bone.
enum Locator { Muzzle = 0, Base = 1, Stock = 2, Barrel = 3, HullMuzzle = 4, Loose = 5 };

// A tank that notes the direct hits it takes.
class Target : public objects::Tank {
 public:
  // Tied to "target.dsc", which must be written before a Target is made. That is the unarmed tank
  // of SetUp unless the test has written another under this name.
  Target(std::int32_t id, const objects::Transformation& placement) : Tank(L"target.dsc", id, placement) {}
  // Notes the call without passing it on to Tank, so the tank's own handling of the damage does
  // not run and one target can take hit after hit. The zone number becomes a float just to fit
  // into the row.
  void CheckDirectDamage(float damage, float caliber, int zone, const math::vec3& point, float distance) override {
    Hits.push_back({damage, caliber, static_cast<float>(zone), point.x, distance});
  }
  // Keeps how many zones were hit and not which ones: a row is damage, caliber, zone count, radius
  // of the sphere.
  void CheckSplashDamage(float damage, float caliber, const std::vector<objects::DamageZoneHit>& zones,
                         const math::sphere& sphere) override {
    Splashes.push_back({damage, caliber, static_cast<float>(zones.size()), sphere.radius});
  }
  std::vector<std::vector<float>> Hits;
  std::vector<std::vector<float>> Splashes;
};

// A tank that keeps moving: its next state always has speed.
class Mover : public objects::Tank {
 public:
  Mover(std::int32_t id, const objects::Transformation& placement) : Tank(L"gunner.dsc", id, placement) {}
  // Gives the next state its speed again whenever movement is updated, so the unit counts as
  // moving without any move order. Nothing here changes its position.
  void UpdateMovement() override { NextUnitStateRef().SetSpeed(1.0f); }
};

// Units on the small level map (ground at 5, x and z from 0 to 512) with a model of a hull, a turret
// bone, a stock bone on it and a barrel bone on that.
// The gun model: a hull, a turret bone, a stock bone on it and a barrel bone on that.
void BuildGunModel(models::Model& model) {
  // Has to agree with the number of bones made below. The ids are the indices in the list, and the
  // locators name their parent bone by the same numbers.
  model.BoneCount = 4;
  std::vector<models::BonePtr> bones;
  for (int id = 0; id < 4; ++id) {
    bones.emplace_back(new models::Bone);
    bones.back()->Id = id;
    // Hangs each bone on the one before it: 0, 1, 2, 3. Turning turret bone 1 therefore carries
    // stock and barrel along, and raising stock bone 2 carries the barrel.
    if (id > 0) bones[static_cast<std::size_t>(id - 1)]->Childs.push_back(bones.back());
  }
  // The offsets add up along the chain: the turret base lies at (0, 1, 0), the stock at (0.5, 1.3,
  // 0), and the muzzle, 2 further on, at (2.5, 1.3, 0) while the gun rests. Over ground at 5 the
  // turret base is thus at height 6, where many tests put their target points.
  bones[1]->DefTransform = math::mat4x4::Translation(math::vec3(0.0f, 1.0f, 0.0f));
  bones[2]->DefTransform = math::mat4x4::Translation(math::vec3(0.5f, 0.3f, 0.0f));
  model.RootBone = bones[0];
  // The rows stand in the order of the Locator enum, because descriptors name a locator by its
  // index; a row added or moved here needs the same change there. Bone -1 leaves a locator without
  // a frame that could turn.
  const struct {
    const wchar_t* name;
    int bone;
    math::vec3 at;
  } locators[] = {{L"muzzle", 3, {2.0f, 0.0f, 0.0f}}, {L"base", 1, {}},  {L"stock", 2, {}},
                  {L"barrel", 3, {}},                   {L"hull", -1, {3.0f, 1.0f, 0.0f}}, {L"loose", -1, {}}};
  for (const auto& l : locators) {
    model.Locators.emplace_back();
    model.Locators.back().Name = l.name;
    model.Locators.back().ParentBone = l.bone;
    model.Locators.back().Type = l.bone >= 0 ? 0 : 2;
    model.Locators.back().Transform = math::mat4x4::Translation(l.at);
  }
  // Centre and half extents: the hull reaches 3 ahead of its middle, so a target standing at x =
  // 255 is hit from the front at x = 252.
  model.Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(3.0f, 1.0f, 1.5f));
}

// Units on the small level map (ground at 5) with the gun model.
class UnitFireTest : public ::testing::Test {
 public:
  // Fixtures, ground and model come first, as a unit can be placed only when all it refers to is
  // there. The target's armament is emptied, so it can be shot at but has no gun to answer with.
  void SetUp() override {
    sim_.WriteFixtures();
    map::testing::BuildLevelMap(map_);
    BuildGunModel(sim_.AddModel(L"gun.mdl"));
    WriteTank(L"target.dsc", [](UnitDesc& desc) { desc.Armament = ArmamentDesc(); });
  }

  // A turret tank: one turret on the base bone turning 0.2 a tick, its gun with stock and barrel
  // firing instant single shots straight (accuracy 0) up to 100 units, 100 rounds; the change last.
  template <class F>
  void WriteTank(const std::wstring& name, F change) {
    // Starts from the default tank and sets what the tests count on. As change runs after all of
    // it, a test can override single values or replace the whole armament; the file is written
    // last and holds the outcome.
    auto desc = boost::intrusive_ptr<UnitDesc>(dynamic_cast<UnitDesc*>(Simulation::NewDesc(L"Tank").get()));
    desc->ModelFile = L"gun.mdl";
    desc->TerrainDescriptors[1] = {1.0f, 0.25f, 0.0f, 0.0f};
    desc->TerrainDescriptors[2] = {1.0f, 0.25f, 0.0f, 0.0f};
    // The hull turns at most 0.1 a tick. Tests lower this to 0 for a unit that cannot turn to its
    // target and to 0.005 for one that is too slow to do it in time.
    desc->MaxTurnSpeed = 0.1f;
    desc->TurnAcceleration = 0.05f;
    ArmamentDesc& armament = desc->Armament;
    armament.TurretDescs.resize(1);
    armament.TurretDescs[0].BaseLocator = Base;
    armament.TurretDescs[0].RotationSpeed = 0.2f;
    armament.GunDescs.resize(1);
    ArmamentDesc::GunDescriptor& gun = armament.GunDescs[0];
    gun.TurretNumber = 0;
    gun.FireLocators = {Muzzle};
    gun.StockLocator = Stock;
    gun.BarrelLocator = Barrel;
    gun.StockRotationSpeed = 0.1f;
    // Two separate waits: 2 ticks between the shots of a burst, and 10 after its last shot. A
    // single shot is a burst of one, so the longer wait follows it.
    gun.ReloadTime = 2;
    gun.BurstReloadTime = 10;
    gun.DetonationDesc = L"Detonation.dsc";
    gun.Caliber = 76.0f;
    gun.Damage = 40.0f;
    // A row holds one weight per gun, here for the one gun. Tests that want a choice between
    // several guns assign rows with as many columns.
    armament.PriorityTable.assign(ArmamentDesc::PriorityRows, std::vector<float>{1.0f});
    armament.Ammo1 = 100;
    armament.Ammo2 = 10;
    change(*desc);
    sim_.WriteDesc(name, *desc);
  }

  // "gunner.dsc" with bursts of the size from its gun, whose sector reaches as far to both sides.
  void WriteBurstGunner(int shots, float sector) {
    // Both arguments are captured by value. The sector is an angle to either side of the gun's
    // direction, in radians: with 0.3, a soldier at 0.54 off the line is left alone.
    WriteTank(L"gunner.dsc", [=](UnitDesc& desc) {
      ArmamentDesc::GunDescriptor& gun = desc.Armament.GunDescs[0];
      gun.BurstShots = shots;
      gun.LeftFiringSector = gun.RightFiringSector = sector;
    });
  }

  Unit& Place(const std::wstring& desc, const math::vec3& at, float yaw = 0.0f) {
    // A cast to a reference throws when the descriptor makes something other than a Unit, so a
    // wrong name ends the test here and not at some later check.
    return dynamic_cast<Unit&>(*sim_.Place(desc, at, yaw));
  }

  // A target noting the hits it takes (id 700), standing on the map at the point.
  boost::intrusive_ptr<Target> PlaceTarget(const math::vec3& at) {
    // Built directly, since placing the descriptor would give a plain Tank that notes nothing. The
    // id is fixed, so a test can have one such target. It is started before the map gets it.
    objects::Transformation placement;
    placement.SetTranslation(at);
    const boost::intrusive_ptr<Target> target(new Target(700, placement));
    target->SetFlags(objects::flags::Changed);
    target->Start();
    map_.AddObject(target);
    return target;
  }

  void Order(Unit& unit, GameObjectCommand* command) {
    // The command is only queued here; the ticks that follow carry it out, so there is nothing to
    // check before sim_.Run. A test that reads the command's State afterwards keeps its own
    // GameObjectCommandPtr to it.
    sim_.Queue(GameObjectPtr(&unit), command, GameObjectCommand::Replace);
  }

  // The ticks (counted from the call) at which the unit spent rounds of Ammo1.
  std::vector<int> ShotTicks(Unit& unit, int ticks) {
    // Runs one tick at a time and compares the rounds before and after it. A tick that spends two
    // rounds is listed twice, a tick without a shot not at all, so shots on ticks 4, 7 and 10 give
    // {4, 7, 10}.
    std::vector<int> shots;
    for (int i = 1; i <= ticks; ++i) {
      const std::int32_t before = unit.GetAmmo1();
      sim_.Run(1);
      for (std::int32_t n = unit.GetAmmo1(); n < before; ++n) shots.push_back(i);
    }
    return shots;
  }

  template <class T>
  std::vector<boost::intrusive_ptr<T>> ObjectsOf() {
    // The pointers share ownership, so an object picked from the list can still be read after the
    // map has let it go. Tests on shells and detonations depend on that.
    return objects::testing::MapObjectsOf<T>();
  }

  Simulation sim_;
  map::GameMap& map_ = map::GameMap::Instance();
};

// ---- Set-up -----------------------------------------------------------------------------------

// The change that makes the first gun fire ballistic shells of that descriptor.
std::function<void(ArmamentDesc&)> Ballistic(const std::wstring& shell) {
  // The name is captured by value because the change runs later, from WriteTank, when the
  // parameter is gone.
  return [shell](ArmamentDesc& a) {
    a.GunDescs[0].CanFireBallistic = true;
    a.GunDescs[0].ShellDesc = shell;
  };
}

TEST_F(UnitFireTest, SetUpChecksTheArmamentAgainstTheModel) {
  struct Case {
    const char* what;
    std::function<void(ArmamentDesc&)> change;
    std::string failure;  // the end of the message; empty: the unit is armed
  };
  // The model's locators run from 0 to 5, so 9, 12 and 7 do not exist. Loose and HullMuzzle do
  // exist but hang on no bone: a turret base or a barrel needs a frame to turn or move, while a
  // muzzle may sit on the hull, as the last case shows.
  const Case cases[] = {
      {"the fixture", [](ArmamentDesc&) {}, ""},
      {"17 priority rows", [](ArmamentDesc& a) { a.PriorityTable.resize(17, {1.0f}); },
       "Incorrect PriorityTable size in bad.dsc"},
      {"no turret base frame", [](ArmamentDesc& a) { a.TurretDescs[0].BaseLocator = Loose; },
       "Incorrect BaseLocator(5) in bad.dsc"},
      {"missing turret base", [](ArmamentDesc& a) { a.TurretDescs[0].BaseLocator = 9; },
       "Incorrect BaseLocator(9) in bad.dsc"},
      {"no barrel frame", [](ArmamentDesc& a) { a.GunDescs[0].BarrelLocator = HullMuzzle; },
       "Incorrect BarrelLocator(4) in bad.dsc"},
      {"missing stock", [](ArmamentDesc& a) { a.GunDescs[0].StockLocator = 12; }, "Incorrect StockLocator(12) in bad.dsc"},
      {"missing muzzle", [](ArmamentDesc& a) { a.GunDescs[0].FireLocators = {Muzzle, 7}; },
       "Incorrect PartSysLocator(7) in bad.dsc"},
      {"ballistic without shell", Ballistic(L""), "Empty ShellDesc for Gun(0)"},
      {"ballistic with a missing shell", Ballistic(L"Nowhere.dsc"), "Incorrect ShellDesc Nowhere.dsc"},
      {"ballistic with a tank for a shell", Ballistic(L"Tank.dsc"), "Incorrect ShellDesc Tank.dsc"},
      {"ballistic with a shell", Ballistic(L"Shell.dsc"), ""},
      {"a hull gun without stock and barrel",
       [](ArmamentDesc& a) {
         // The whole gun is replaced, because the fixture's gun names a turret, a stock and a
         // barrel, and all three must go together.
         a.GunDescs[0] = ArmamentDesc::GunDescriptor();
         a.GunDescs[0].FireLocators = {HullMuzzle};
       },
       ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case its own descriptor: the cache keeps the first one read under a name.
    const std::wstring name = L"bad" + std::to_wstring(n++) + L".dsc";
    WriteTank(name, [&](UnitDesc& desc) { c.change(desc.Armament); });
    GameObjectPtr made;
    // The armament is checked when the unit is placed, not when the file is written. A failure
    // becomes its message here, an empty one meaning success; the assignment to made is then
    // skipped, which is what the check for an empty pointer below relies on.
    const std::string failure = FailureOf([&] { made = sim_.Place(name, math::vec3(100, 5, 100)); });
    if (c.failure.empty()) {
      ASSERT_EQ(failure, "");
      EXPECT_TRUE(dynamic_cast<Unit&>(*made).Capabilities & Unit::CapArmed);
    } else {
      std::string expected = c.failure;
      // The table says bad.dsc throughout, while each file carries its case number. For the third
      // case "Incorrect BaseLocator(5) in bad.dsc" becomes "Incorrect BaseLocator(5) in bad2.dsc";
      // the 7 is the length of "bad.dsc". Messages that name no such file are compared as they
      // stand.
      const std::size_t at = expected.find("bad.dsc");
      if (at != std::string::npos) expected.replace(at, 7, common::WideToNarrow(name));
      EXPECT_TRUE(EndsWith(failure, expected)) << failure;
      EXPECT_FALSE(made);
    }
  }
}

TEST_F(UnitFireTest, TheArmamentStartsFromTheDescriptorAndTheModel) {
  WriteTank(L"gunner.dsc", [](UnitDesc& desc) {
    desc.Armament.TurretDescs.resize(2);
    desc.Armament.TurretDescs[1].BaseLocator = -1;
    desc.Armament.GunDescs.resize(2);
    desc.Armament.GunDescs[1].FireLocators = {HullMuzzle};
    desc.Armament.GunDescs[1].StockLocator = 0;  // "none" in old files
    desc.Armament.GunDescs[1].DefaultFireType = 3;
  });
  Unit& tank = Place(L"gunner.dsc", math::vec3(100, 5, 100));
  ASSERT_EQ(tank.Armament.Guns.size(), 2u);
  ASSERT_EQ(tank.Armament.Turrets.size(), 2u);
  EXPECT_EQ(tank.GetAmmo1(), 100);
  EXPECT_EQ(tank.GetAmmo2(), 10);
  EXPECT_EQ(tank.GetMaxAmmo2(), 10);
  // Equal numbers reached in two ways: turret 0 takes the place of its base locator's bone, turret
  // 1 has no locator and falls back on the model's box, whose centre happens to be the same point.
  EXPECT_EQ(tank.Armament.Turrets[0].BasePosition, math::vec3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(tank.Armament.Turrets[1].BasePosition, math::vec3(0.0f, 1.0f, 0.0f));  // the box centre
  EXPECT_EQ(tank.TurretFrameIds, (std::vector<std::int32_t>{1, -1}));
  // Stock locator 0 is a locator like any other to the frame check.
  EXPECT_EQ(tank.StockFrameIds, (std::vector<std::int32_t>{2, 3}));
  // A frame id is the parent bone of the locator. Gun 1's stock locator 0 is Muzzle, on bone 3,
  // hence the 3 above; its barrel locator was left unset and gives -1.
  EXPECT_EQ(tank.BarrelFrameIds, (std::vector<std::int32_t>{3, -1}));
  EXPECT_EQ(tank.Armament.Guns[1].Live.FireType, Unit::Bombardment);
  EXPECT_EQ(tank.Armament.Guns[1].Live.Elevation, 0.0f);
  for (const GunState& gun : tank.Armament.Guns) {
    EXPECT_TRUE(gun.Ready);
    // A gun without a target points to an object with id 0, not to null. Tests therefore ask for
    // the id when they want to know whether a gun has let go of its target.
    EXPECT_EQ(gun.Target->GetId(), 0);
  }
  EXPECT_TRUE(tank.HasDirectFireGun());
  // Gun 1 starts with the fire type Bombardment, yet that does not make it a ballistic gun: this
  // answer depends on what the descriptor allows.
  EXPECT_FALSE(tank.HasBallisticGun());
}

TEST_F(UnitFireTest, AStockTurnedUpwardsGivesTheRestElevation) {
  models::Model& raised = sim_.AddModel(L"raised.mdl");
  // Has to come before the stock locator is changed, as the locators are only appended by this
  // call.
  BuildGunModel(raised);
  raised.Locators[Stock].Transform.RotationAxis(math::AxisZ, 0.3f);
  WriteTank(L"raised.dsc", [](UnitDesc& desc) { desc.ModelFile = L"raised.mdl"; });
  Unit& tank = Place(L"raised.dsc", math::vec3(100, 5, 100));
  // The check is on the size of the angle and leaves its sign open. The saved elevation is
  // compared exactly, because it is taken from the rest elevation and not worked out a second
  // time.
  EXPECT_NEAR(std::fabs(tank.Armament.Guns[0].RestElevation), 0.3f, 1e-5f);
  EXPECT_EQ(tank.Armament.Guns[0].Saved.Elevation, tank.Armament.Guns[0].RestElevation);
}

TEST_F(UnitFireTest, TurretAndStockFramesTakeTheAnglesAtOnceAndAreInterpolatedOnlyWhereDrawn) {
  WriteTank(L"gunner.dsc", [](UnitDesc&) {});
  Unit& tank = Place(L"gunner.dsc", math::vec3(100, 5, 100));
  // Reads the pose the simulation sees, afresh on each call, so the same lambda serves before and
  // after the angles change.
  const auto muzzle = [&tank] {
    math::vec3 direction;
    tank.GetModel().GetLocatorDirection(direction, Muzzle);
    return direction;
  };
  tank.Armament.Turrets[0].Angle = 0.4f;
  tank.Armament.Guns[0].Live.Elevation = 0.2f;
  tank.ApplyChanges();
  // The barrel points along +X at rest, so the turret's angle shows as the heading. A unit
  // direction raised by 0.2 has the height sin(0.2), about 0.199, whatever the heading is.
  EXPECT_NEAR(objects::HorizontalAngle(muzzle()), 0.4f, 1e-4f);
  EXPECT_NEAR(std::fabs(muzzle().y), math::Sin(0.2f), 1e-4f);
  tank.Armament.Turrets[0].Angle = 0.8f;
  tank.Armament.Guns[0].Live.Elevation = 0.4f;
  // A frame half a tick on: from the applied 0.4 and 0.2 towards the new 0.8 and 0.4 it draws 0.6
  // and 0.3. Were the simulation's pose to move too, the results would depend on when frames are
  // drawn.
  tank.DoUpdateAnimation(0.5f);
  // Drawn halfway between the ticks; what the simulation reads stays where the tick put it.
  const math::mat4x4 drawn = tank.GetModel().GetDrawnLocatorMatrix(Muzzle);
  // The first row of the matrix is the direction of the locator's own X axis, along which the
  // barrel points.
  const math::vec3 drawnDirection(drawn.m[0][0], drawn.m[0][1], drawn.m[0][2]);
  EXPECT_NEAR(objects::HorizontalAngle(drawnDirection), 0.6f, 1e-4f);
  EXPECT_NEAR(std::fabs(drawnDirection.y), math::Sin(0.3f), 1e-4f);
  EXPECT_NEAR(objects::HorizontalAngle(muzzle()), 0.4f, 1e-4f);
  EXPECT_NEAR(std::fabs(muzzle().y), math::Sin(0.2f), 1e-4f);
  tank.ApplyChanges();
  EXPECT_NEAR(objects::HorizontalAngle(muzzle()), 0.8f, 1e-4f);
}

TEST_F(UnitFireTest, AnAngleKeptOverTheTickIsPosedAgainAfterDrawingMovedTheBones) {
  WriteTank(L"gunner.dsc", [](UnitDesc&) {});
  Unit& tank = Place(L"gunner.dsc", math::vec3(100, 5, 100));
  const auto drawnAngle = [&tank] {
    const math::mat4x4 drawn = tank.GetModel().GetDrawnLocatorMatrix(Muzzle);
    return objects::HorizontalAngle(math::vec3(drawn.m[0][0], drawn.m[0][1], drawn.m[0][2]));
  };
  tank.Armament.Turrets[0].Angle = 0.4f;
  tank.ApplyChanges();
  EXPECT_NEAR(drawnAngle(), 0.4f, 1e-4f);
  // The turret swings out and back within a tick while a frame is drawn halfway: the tick ends on
  // the angle it began with, and the drawn pose comes back to it too.
  tank.Armament.Turrets[0].Angle = 0.8f;
  tank.DoUpdateAnimation(0.5f);
  EXPECT_NEAR(drawnAngle(), 0.6f, 1e-4f);
  tank.Armament.Turrets[0].Angle = 0.4f;
  tank.ApplyChanges();
  EXPECT_NEAR(drawnAngle(), 0.4f, 1e-4f);
  // So after a recoil that moved the barrel: the next tick poses the turret's angle again.
  tank.GetModel().SetFramePosition(3, math::vec3(-0.5f, 0.0f, 0.0f));
  // Turns the turret bone without the armament knowing: its angle is still 0.4, as at the last
  // ApplyChanges. If an unchanged angle were taken as a reason to leave the bones alone, the
  // turret would stay drawn at 1.0.
  tank.GetModel().SetFrameRotation(1, math::AxisY, 1.0f);
  tank.ApplyChanges();
  EXPECT_NEAR(drawnAngle(), 0.4f, 1e-4f);
}

// ---- Questions about guns ---------------------------------------------------------------------

TEST_F(UnitFireTest, AGunReachesPointsBeyondItsDeadZones) {
  struct Case {
    const char* what;
    bool direct, ballistic, zenith;
    float distance;
    bool expected;
  };
  // The dead zones are the descriptor's defaults. The cases place the end of the direct one
  // between 8 and 30 and that of the ballistic one between 60 and 120; zenith fire has none at 2.
  // The ballistic point at 120 also lies beyond the 100 that straight shots reach.
  const Case cases[] = {
      {"direct beyond", true, false, false, 30.0f, true},
      {"direct inside", true, false, false, 8.0f, false},
      {"ballistic inside its zone", false, true, false, 60.0f, false},
      {"ballistic beyond", false, true, false, 120.0f, true},
      {"zenith anywhere", false, false, true, 2.0f, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring name = L"reach" + std::to_wstring(n++) + L".dsc";
    WriteTank(name, [&](UnitDesc& desc) {
      ArmamentDesc::GunDescriptor& gun = desc.Armament.GunDescs[0];
      // All three flags are written for each case, so one kind of fire is left to decide the
      // answer. The shell is named throughout, though set-up asks for it only when the gun can
      // fire ballistic.
      gun.CanFireDirect = c.direct;
      gun.CanFireBallistic = c.ballistic;
      gun.CanFireZenith = c.zenith;
      gun.ShellDesc = L"Shell.dsc";
    });
    Unit& tank = Place(name, math::vec3(100, 5, 100));
    // Measured from the turret base (0, 1, 0) in the unit's frame.
    EXPECT_EQ(tank.CanGunTargetPoint(math::vec3(100.0f + c.distance, 6.0f, 100.0f), 0), c.expected);
    // The unit has gun 0 alone. An index past the end and a negative one both answer no instead of
    // reading outside the list, even for a point 50 away.
    EXPECT_FALSE(tank.CanGunTargetPoint(math::vec3(150.0f, 6.0f, 100.0f), 1));
    EXPECT_FALSE(tank.CanGunTargetPoint(math::vec3(150.0f, 6.0f, 100.0f), -1));
  }
}

TEST_F(UnitFireTest, ThePriorityTableChoosesTheGun) {
  WriteTank(L"gunner.dsc", [](UnitDesc& desc) {
    ArmamentDesc& a = desc.Armament;
    // Gun 0 stays on the turret. Guns 1 and 2 are fixed to the hull, so a busy turret does not
    // hold them back, and gun 2 is the one paying from Ammo2.
    a.GunDescs.resize(3, a.GunDescs[0]);
    a.GunDescs[1].TurretNumber = -1;
    a.GunDescs[1].FireLocators = {HullMuzzle};
    a.GunDescs[1].StockLocator = a.GunDescs[1].BarrelLocator = -1;
    a.GunDescs[2] = a.GunDescs[1];
    a.GunDescs[2].UseAmmo = 1;
    a.GunDescs[2].BurstShots = 4;
    a.GunDescs[2].BurstDispersion = 5;  // needs 4 + 5 / 2 = 6 rounds
    a.PriorityTable.assign(ArmamentDesc::PriorityRows, {1.0f, 3.0f, 3.0f});
    // Row 2 is the one used once the target's TargetType is 2; the remaining rows keep 1, 3, 3,
    // which the first choice goes by.
    a.PriorityTable[2] = {5.0f, 3.0f, 9.0f};
  });
  Unit& tank = Place(L"gunner.dsc", math::vec3(100, 5, 100));
  Unit& target = Place(L"target.dsc", math::vec3(150, 5, 100));
  // Equal largest weights: the first of them.
  EXPECT_EQ(tank.ChooseGun(target), 1);
  // A gun that cannot pay for its burst weighs nothing.
  const_cast<objects::GameObjectDesc&>(*target.GetDesc()).TargetType = 2;
  // Row 2 gives 5, 3, 9, and the 10 rounds of Ammo2 cover the 6 that a burst of gun 2 may need.
  EXPECT_EQ(tank.ChooseGun(target), 2);
  tank.Armament.Ammo2 = 5;
  // Five rounds are one short of the six, so the 9 falls to nothing: 5, 3, 0 leaves gun 0 on top.
  EXPECT_EQ(tank.ChooseGun(target), 0);
  // A busy turret, then a turret claimed for aiming: all weigh nothing and gun 0 is taken.
  tank.Armament.Turrets[0].Busy = 1;
  // Gun 0 sits on the busy turret, so the weights are 0, 3, 0 and the hull gun with rounds to
  // spend wins.
  EXPECT_EQ(tank.ChooseGun(target), 1);
  tank.TurretAiming = 1;
  // The claim stops the hull gun as well: 0, 0, 0. Gun 0 is also the answer when no gun is free,
  // so the returned index by itself does not tell a caller that the gun can fire.
  EXPECT_EQ(tank.ChooseGun(target), 0);
}

// A unit of two guns whose table prefers the second, on its turret, to the first, fixed to the hull
// (a boat's deck gun and its torpedo tube): every attack on an object takes the turret's gun, the
// first and each one after, since the attack before has freed the turret and the unit aims none.
TEST_F(UnitFireTest, EveryAttackAfterATurretsOwnChoosesItsGunByThePriorityTableAgain) {
  WriteTank(L"gunner.dsc", [](UnitDesc& desc) {
    ArmamentDesc& a = desc.Armament;
    // Put in front, so the turret's gun becomes gun 1 while its descriptor still names turret 0.
    a.GunDescs.insert(a.GunDescs.begin(), ArmamentDesc::GunDescriptor());
    a.GunDescs[0].FireLocators = {HullMuzzle};
    a.PriorityTable.assign(ArmamentDesc::PriorityRows, {0.0f, 1.0f});
  });
  Unit& tank = Place(L"gunner.dsc", math::vec3(100, 5, 100));
  const boost::intrusive_ptr<Target> target = PlaceTarget(math::vec3(100, 5, 150));
  for (int attack = 1; attack <= 3; ++attack) {
    SCOPED_TRACE(attack);
    Order(tank, new objects::AttackObjectCommand(target, {}, false));
    sim_.Run(1);
    EXPECT_EQ(tank.AttackGun, 1);
    // Waits in two steps: until this attack's round is spent, which leaves 99 after the first,
    // then until the attack has ended and the turret is free again. Both stop after 100 ticks, so
    // a stuck attack fails the checks below and does not hang the test.
    for (int i = 0; i < 100 && tank.GetAmmo1() > 100 - attack; ++i) sim_.Run(1);
    for (int i = 0; i < 100 && (tank.FireState & Unit::AttackRunning); ++i) sim_.Run(1);
    EXPECT_EQ(tank.GetAmmo1(), 100 - attack);
    EXPECT_FALSE(tank.FireState & Unit::AttackRunning);
    EXPECT_FALSE(tank.Armament.Turrets[0].Busy);
    EXPECT_FALSE(tank.TurretAiming);
  }
  // One hit per attack. The target only notes the damage, so it still stands for the third.
  EXPECT_EQ(target->Hits.size(), 3u);
}

TEST_F(UnitFireTest, ATurretTakesTargetsInItsSectorAndTheHullTheOthers) {
  WriteTank(L"gunner.dsc", [](UnitDesc& desc) {
    desc.Armament.TurretDescs[0].TurnLeftAngle = 0.5f;
    desc.Armament.TurretDescs[0].TurnRightAngle = 0.5f;
  });
  WriteTank(L"fixed.dsc", [](UnitDesc& desc) {
    desc.MaxTurnSpeed = 0.0f;
    desc.Armament.TurretDescs[0].TurnLeftAngle = 0.5f;
    desc.Armament.TurretDescs[0].TurnRightAngle = 0.5f;
  });
  const math::vec3 at(100, 5, 100);
  // Angles from +X as a turn about +Y carries it: positive towards -z.
  const auto point = [&](float angle) { return at + math::vec3(50.0f * math::Cos(angle), 1.0f, -50.0f * math::Sin(angle)); };
  Unit& tank = Place(L"gunner.dsc", at);
  math::vec3 out;
  // An angle of 0.45 is within the 0.5 the turret may turn, so the turret takes the target. From
  // then on it is busy and the unit counts as aiming a turret.
  EXPECT_TRUE(tank.AimTurret(0, point(0.45f), out));
  EXPECT_TRUE(tank.Armament.Guns[0].TurretAim);
  EXPECT_TRUE(tank.Armament.Turrets[0].Busy);
  EXPECT_TRUE(tank.TurretAiming);
  EXPECT_EQ(out, point(0.45f));
  // Just beyond the left limit: the whole unit turns, the gun looking straight ahead.
  EXPECT_TRUE(tank.AimTurret(0, point(0.55f), out));
  EXPECT_FALSE(tank.Armament.Guns[0].TurretAim);
  EXPECT_EQ(out, point(0.55f));
  Unit& fixed = Place(L"fixed.dsc", at);
  // With a MaxTurnSpeed of 0 the hull cannot help out, and a point outside the sector is refused.
  // The point at -0.45 lies in the sector on the other side, where the turret needs no help. Gun 3
  // does not exist, which is a refusal too.
  EXPECT_FALSE(fixed.AimTurret(0, point(0.55f), out));
  EXPECT_TRUE(fixed.AimTurret(0, point(-0.45f), out));
  EXPECT_FALSE(fixed.AimTurret(3, point(0.0f), out));
}

// ---- Bursts ---------------------------------------------------------------------------------

TEST_F(UnitFireTest, ABurstOfFiveWithDispersionThreeLastsFiveToSevenShotsReloadTimeApart) {
  WriteTank(L"gunner.dsc", [](UnitDesc& desc) {
    desc.Armament.GunDescs[0].BurstShots = 5;
    // A dispersion of 3 adds 0, 1 or 2 shots to the 5, hence at most 7 and not 8.
    desc.Armament.GunDescs[0].BurstDispersion = 3;
    desc.Armament.GunDescs[0].ReloadTime = 3;
  });
  std::vector<std::size_t> sizes;
  for (int i = 0; i < 8; ++i) {
    Unit& tank = Place(L"gunner.dsc", math::vec3(40.0f + 25.0f * static_cast<float>(i), 5, 100));
    // Seeds of 3, 20, 37 and so on: different from tank to tank so that the burst sizes can
    // differ, but fixed so that the test gives the same sizes each time.
    tank.GetRandomGenerator().SetSeed(static_cast<std::uint32_t>(17 * i + 3));
    // The tanks stand 25 apart along x and fire along +z, so their lines of fire run side by side
    // and none crosses another tank.
    Order(tank, new objects::AttackPlaceCommand(tank.CurrentState().GetPosition() + math::vec3(0, 0, 40), false));
    const std::vector<int> shots = ShotTicks(tank, 80);
    ASSERT_FALSE(shots.empty());
    // Also catches a second burst within the 80 ticks, since the longer wait between bursts would
    // show as a gap other than 3.
    for (std::size_t s = 1; s < shots.size(); ++s) EXPECT_EQ(shots[s] - shots[s - 1], 3);
    sizes.push_back(shots.size());
    EXPECT_TRUE(tank.AttackCommands.empty());
  }
  for (const std::size_t size : sizes) {
    EXPECT_GE(size, 5u);
    EXPECT_LE(size, 7u);
  }
  // Without this, a gun that ignored the dispersion and fired five shots every time would pass the
  // range check above.
  EXPECT_GT(*std::max_element(sizes.begin(), sizes.end()), *std::min_element(sizes.begin(), sizes.end()));
}

TEST_F(UnitFireTest, ABurstIsPaidForBeforeItStarts) {
  struct Case {
    std::int32_t ammo;
    bool fires;
  };
  // A burst of 3 shots at 2 rounds each costs 6. Five rounds would pay for two shots, yet none is
  // fired and the order fails; six are enough and the burst leaves 0.
  for (const Case c : {Case{5, false}, Case{6, true}}) {
    SCOPED_TRACE(c.ammo);
    const std::wstring name = L"paying" + std::to_wstring(c.ammo) + L".dsc";
    WriteTank(name, [&](UnitDesc& desc) {
      desc.Armament.Ammo1 = c.ammo;
      desc.Armament.GunDescs[0].BurstShots = 3;
      desc.Armament.GunDescs[0].AmmoAmount = 2;
    });
    Unit& tank = Place(name, math::vec3(100, 5, 60.0f + 20.0f * static_cast<float>(c.ammo)));
    // Held by the test itself, because its State is read after the unit has finished with the
    // order.
    const objects::GameObjectCommandPtr order(
        new objects::AttackPlaceCommand(tank.CurrentState().GetPosition() + math::vec3(40, 0, 0), true));
    Order(tank, order.get());
    sim_.Run(40);
    EXPECT_EQ(tank.GetAmmo1(), c.fires ? 0 : c.ammo);
    EXPECT_EQ(order->State, c.fires ? GameObjectCommand::Done : GameObjectCommand::Failed);
  }
}

TEST_F(UnitFireTest, AnAttackWithoutTriesLeftFailsWithItsLogLine) {
  for (const int tries : {0, 1}) {
    SCOPED_TRACE(tries);
    const std::wstring name = L"tries" + std::to_wstring(tries) + L".dsc";
    WriteTank(name, [&](UnitDesc& desc) { desc.Armament.NumberOfTries = tries; });
    Unit& tank = Place(name, math::vec3(100, 5, 60.0f + 60.0f * static_cast<float>(tries)));
    tank.SetFlags(objects::flags::Logged);
    LogCapture log;
    Order(tank, new objects::AttackPlaceCommand(tank.CurrentState().GetPosition() + math::vec3(40, 0, 0), true));
    sim_.Run(30);
    const std::string line = "Unit (" + std::to_string(tank.GetId()) + ") firing failed";
    // With no tries the attack ends before a shot and leaves the line; with one it fires, spends a
    // round, and the line must be absent.
    EXPECT_EQ(log.Contains(line), tries == 0);
    EXPECT_EQ(tank.GetAmmo1(), tries == 0 ? 100 : 99);
    EXPECT_FALSE(tank.FireState & Unit::AttackRunning);
  }
}

TEST_F(UnitFireTest, AfterTheShotTheBarrelRecoilsTheGunReloadsAndTheTurretReturns) {
  // There is no such particle file. The shot has to go off all the same, with nothing but a log
  // line to show for it.
  WriteTank(L"gunner.dsc", [](UnitDesc& desc) { desc.Armament.GunDescs[0].Particles = {L"nothere.ps"}; });
  Unit& tank = Place(L"gunner.dsc", math::vec3(100, 5, 100));
  tank.SetFlags(objects::flags::Logged);
  LogCapture log;
  // Off to the side: the turret turns to it.
  Order(tank, new objects::AttackPlaceCommand(math::vec3(130, 5, 70), true));
  std::vector<std::int32_t> states;
  float largestAngle = 0.0f;
  bool reloaded = false;
  // The detonation burns out soon after it went off: keep each one seen.
  std::vector<boost::intrusive_ptr<objects::Detonation>> detonations;
  for (int i = 0; i < 80; ++i) {
    sim_.Run(1);
    for (const auto& detonation : ObjectsOf<objects::Detonation>()) {
      // Compared by address. The list keeps each detonation alive, so a new one cannot be made at
      // the address of an old one and be taken for it.
      if (std::find(detonations.begin(), detonations.end(), detonation) == detonations.end()) {
        detonations.push_back(detonation);
      }
    }
    const GunState& gun = tank.Armament.Guns[0];
    // Notes a state only when it differs from the last one, so the list is the path through the
    // states and says nothing of how long each lasts. A state entered and left within one tick
    // would not appear.
    if (states.empty() || states.back() != gun.Live.State) states.push_back(gun.Live.State);
    largestAngle = std::max(largestAngle, std::fabs(tank.Armament.Turrets[0].Angle));
    if (gun.ReloadStarted && !reloaded) {
      reloaded = true;
      // Read on the first tick the reload is seen. The count is the BurstReloadTime of 10 and not
      // the ReloadTime of 2, as this shot was the last of its burst.
      EXPECT_EQ(gun.ReloadCountdown, 10);
    }
  }
  EXPECT_EQ(states, (std::vector<std::int32_t>{Unit::GS_Idle, Unit::GS_StockDirect, Unit::GS_Aim, Unit::GS_Ready, Unit::GS_Fire,
                                               Unit::GS_Recoil, Unit::GS_Reverse, Unit::GS_Idle}));
  // From (100, 100) to (130, 70) is 30 ahead and 30 towards -z, a turn of pi / 4 or about 0.785.
  // At 0.2 a tick the turret gets there on the fourth step, the last one being shorter.
  EXPECT_NEAR(largestAngle, math::Pi / 4.0f, 0.05f);
  EXPECT_EQ(tank.Armament.Turrets[0].Angle, 0.0f);
  EXPECT_FALSE(tank.Armament.Turrets[0].Busy);
  EXPECT_TRUE(tank.AttackCommands.empty());
  EXPECT_EQ(tank.GetAmmo1(), 99);
  const std::string id = std::to_string(tank.GetId());
  EXPECT_TRUE(log.Contains("Unit " + id + ", gun 0 is recoiled"));
  EXPECT_TRUE(log.Contains("Unit " + id + " , gun 0, in state GS_Reverse"));
  EXPECT_TRUE(log.Contains("Incorrect partsysname(gunner.dsc): nothere.ps"));
  // The shot landed: a detonation where the ground was hit.
  ASSERT_EQ(detonations.size(), 1u);
  // The ground gives 2 at this place. A shot that strikes a unit leaves a detonation of type 14
  // instead, as the test of the instant shot shows.
  EXPECT_EQ(detonations[0]->GetTerrainType(), 2);
  EXPECT_EQ(detonations[0]->GetCaliber(), 76.0f);
}

// A gun's numbers are data and may be anything: a shot, its reload, the turret's way back and the
// detonation's delay stay within the integer range (the sanitizer build checks every conversion and
// sum), and the rounds never go below zero (a negative cost gives rounds, as it always did).
TEST_F(UnitFireTest, ExtremeNumbersOfAGunStayWithinTheRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    std::function<void(ArmamentDesc&)> change;
  } cases[] = {
      {"AmmoAmount INT_MIN", [](ArmamentDesc& a) { a.GunDescs[0].AmmoAmount = std::numeric_limits<int>::min(); }},
      {"AmmoAmount INT_MAX", [](ArmamentDesc& a) { a.GunDescs[0].AmmoAmount = std::numeric_limits<int>::max(); }},
      {"BurstReloadDecCoef NaN", [=](ArmamentDesc& a) { a.BurstReloadDecCoef = nan; }},
      {"Speed NaN", [=](ArmamentDesc& a) { a.GunDescs[0].Speed = nan; }},
      {"Speed 1e-38", [](ArmamentDesc& a) { a.GunDescs[0].Speed = 1.0e-38f; }},
  };
  int placed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring name = L"extreme" + std::to_wstring(placed) + L".dsc";
    WriteTank(name, [&](UnitDesc& desc) { c.change(desc.Armament); });
    Unit& tank = Place(name, math::vec3(100, 5, 40.0f + 30.0f * static_cast<float>(placed++)));
    Order(tank, new objects::AttackPlaceCommand(tank.CurrentState().GetPosition() + math::vec3(30, 0, -30), true));
    sim_.Run(80);
    // The test leaves open whether the shot goes off; what counts is that the ticks run through
    // and the rounds do not fall below zero. A speed of 1e-38 is a hard case for the delay, which
    // divides by the speed: 10 / 1e-38 is 1e39, more than a float can hold.
    EXPECT_GE(tank.GetAmmo1(), 0);
  }
}

TEST_F(UnitFireTest, AHullGunTurnsTheWholeUnitToItsTarget) {
  WriteTank(L"hullgun.dsc", [](UnitDesc& desc) {
    // With the turret list empty the gun may not name a turret, and its stock and barrel go as
    // well, since their bones hang on the turret's.
    desc.Armament.TurretDescs.clear();
    ArmamentDesc::GunDescriptor& gun = desc.Armament.GunDescs[0];
    gun.TurretNumber = -1;
    gun.FireLocators = {HullMuzzle};
    gun.StockLocator = gun.BarrelLocator = -1;
  });
  Unit& tank = Place(L"hullgun.dsc", math::vec3(100, 5, 100));
  const math::vec3 place(130, 5, 70);
  Order(tank, new objects::AttackPlaceCommand(place, true));
  std::vector<std::int32_t> aiming;
  int i = 0;
  // Ends on the tick that spends the round, before the aiming state falls back to 0, so the list
  // shows the way up to the shot. The limit of 200 ticks keeps a gun that does not fire from
  // running the test forever.
  while (tank.GetAmmo1() == 100 && i++ < 200) {
    sim_.Run(1);
    if (aiming.empty() || aiming.back() != tank.AimingWholeUnitState) aiming.push_back(tank.AimingWholeUnitState);
  }
  ASSERT_EQ(tank.GetAmmo1(), 99);
  EXPECT_EQ(aiming, (std::vector<std::int32_t>{0, 1, 2}));
  // Facing the place (the heading a turn of pi/4 gives), within what the turn leaves.
  EXPECT_NEAR(tank.CurrentState().Yaw, math::Pi / 4.0f, 0.1f);
  sim_.Run(20);
  EXPECT_EQ(tank.AimingWholeUnitState, 0);
  EXPECT_FALSE(tank.FireState & Unit::AttackRunning);
  // Aiming with the hull suspends the unit once, as the slow gun below shows with a count of 1
  // while it turns. The count has to be back at 0 when the attack ends, or the suspension would
  // outlast it.
  EXPECT_EQ(tank.SuspendCount, 0);
  EXPECT_TRUE(tank.AttackCommands.empty());
}

TEST_F(UnitFireTest, AHullGunThatDoesNotComeToBearInTimeGivesTheAttackUp) {
  WriteTank(L"slowgun.dsc", [](UnitDesc& desc) {
    // Half a turn at 0.005 a tick takes pi / 0.005, some 628 ticks. In the 120 run here the hull
    // turns by 0.6 at the most, so the gun cannot come to bear.
    desc.MaxTurnSpeed = 0.005f;
    desc.TurnAcceleration = 0.001f;
    desc.Armament.TurretDescs.clear();
    ArmamentDesc::GunDescriptor& gun = desc.Armament.GunDescs[0];
    gun.TurretNumber = -1;
    gun.FireLocators = {HullMuzzle};
    gun.StockLocator = gun.BarrelLocator = -1;
  });
  Unit& tank = Place(L"slowgun.dsc", math::vec3(100, 5, 100));
  // Behind it: half a turn at 0.005 a tick.
  Order(tank, new objects::AttackPlaceCommand(math::vec3(60, 5, 100), true));
  sim_.Run(60);
  // The time limit lies between the two checks: after 60 ticks the unit is still turning, after
  // 120 it has given up. Giving up has to undo what aiming took: the gun is idle, the suspension
  // released, the order gone and no round spent.
  EXPECT_TRUE(tank.FireState & Unit::AttackRunning);
  EXPECT_EQ(tank.SuspendCount, 1);
  sim_.Run(60);
  EXPECT_FALSE(tank.FireState & Unit::AttackRunning);
  EXPECT_EQ(tank.Armament.Guns[0].Live.State, Unit::GS_Idle);
  EXPECT_EQ(tank.SuspendCount, 0);
  EXPECT_EQ(tank.GetAmmo1(), 100);
  EXPECT_TRUE(tank.AttackCommands.empty());
}

TEST_F(UnitFireTest, AGroundUnitFiresOnlyStandingAndAnAerialOneAlsoMoving) {
  WriteBurstGunner(3, 0.5f);
  const objects::PlayerPtr red = AddPlayer(L"red", 1);
  const objects::PlayerPtr blue = AddPlayer(L"blue", 2);
  struct Case {
    const char* what;
    bool moving;
    bool aerial;
    bool fires;
  };
  const Case cases[] = {{"standing", false, false, true}, {"moving", true, false, false}, {"flying", true, true, true}};
  float z = 20.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    z += 60.0f;
    objects::Transformation placement;
    placement.SetTranslation(math::vec3(100, 5, z));
    boost::intrusive_ptr<Unit> tank;
    if (c.moving) {
      // A standing unit can come from Place, but only a Mover keeps its speed without an order, so
      // this one is made by hand.
      tank = new Mover(900 + static_cast<int>(z), placement);
    } else {
      tank = &Place(L"gunner.dsc", math::vec3(100, 5, z));
    }
    if (c.aerial) tank->SetFlags(objects::flags::Aerial);
    tank->SetPlayer(red);
    // Place has already started and added the standing unit. The Mover gets its Aerial flag and
    // its player first and is started and handed to the map here.
    if (c.moving) {
      tank->SetFlags(objects::flags::Changed);
      tank->Start();
      map_.AddObject(tank);
    }
    // 40 ahead and 5 to the side is an angle of about 0.12, well within the sector of 0.5.
    Unit& soldier = Place(L"Soldier.dsc", math::vec3(140, 5, z + 5));
    soldier.SetPlayer(blue);
    std::int32_t fired = 0;
    for (int i = 0; i < 20; ++i) {
      // The soldier is put in sight by hand before every tick, so the outcome rests on whether the
      // unit stands, moves or flies and not on how enemies are spotted. There is no attack order:
      // the gun opens fire by itself.
      red->SeenEnemies = {GameObjectPtr(&soldier)};
      const std::int32_t before = tank->GetAmmo1();
      sim_.Run(1);
      fired += before - tank->GetAmmo1();
    }
    EXPECT_EQ(fired, c.fires ? 3 : 0);
    soldier.SetFlags(objects::flags::Dead);
  }
}

TEST_F(UnitFireTest, AutomaticBurstsTakeOnlyEnemySoldiersInTheSectorAndRange) {
  WriteBurstGunner(2, 0.3f);
  const objects::PlayerPtr red = AddPlayer(L"red", 1);
  const objects::PlayerPtr blue = AddPlayer(L"blue", 2);
  // Shares the number 1 with red, which makes the two allies; blue has 2 and is the enemy.
  const objects::PlayerPtr pink = AddPlayer(L"pink", 1);
  Unit& tank = Place(L"gunner.dsc", math::vec3(100, 5, 100));
  tank.SetPlayer(red);
  struct Case {
    const char* what;
    math::vec3 at;
    objects::PlayerPtr owner;
    bool found;
  };
  // The two cases at the side are 50 ahead and 30 off, an angle of atan(30 / 50) or 0.54 against a
  // sector of 0.3. At 5 the soldier is inside the dead zone, at 130 beyond the reach of 100. The
  // ally stands where the first soldier was found.
  const Case cases[] = {
      {"ahead", {150, 5, 100}, blue, true},
      {"left of the sector", {150, 5, 130}, blue, false},
      {"right of the sector", {150, 5, 70}, blue, false},
      {"too near", {105, 5, 100}, blue, false},
      {"too far", {230, 5, 100}, blue, false},
      {"an ally", {150, 5, 100}, pink, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& soldier = Place(L"Soldier.dsc", c.at);
    soldier.SetPlayer(c.owner);
    // The soldier is the only candidate, the ally included. Being on the list is not enough, then:
    // the search has to look at the owner itself.
    red->SeenEnemies = {GameObjectPtr(&soldier)};
    math::vec3 found;
    EXPECT_EQ(tank.FindBurstTarget(0, found), c.found);
    if (c.found) {
      EXPECT_EQ(found, c.at);
    }
    soldier.SetFlags(objects::flags::Dead);
  }
  Unit& tankTarget = Place(L"target.dsc", math::vec3(150, 5, 100));
  tankTarget.SetPlayer(blue);
  red->SeenEnemies = {GameObjectPtr(&tankTarget)};
  math::vec3 found;
  // A hostile tank on the very spot where a soldier was found. Place, range and side all fit, so
  // what rules it out is that it is no soldier.
  EXPECT_FALSE(tank.FindBurstTarget(0, found));
}

TEST_F(UnitFireTest, ATargetThatDiesMidBurstEndsTheAttackAfterTheLastShot) {
  WriteTank(L"gunner.dsc", [](UnitDesc& desc) {
    desc.Armament.GunDescs[0].BurstShots = 4;
    desc.Armament.GunDescs[0].ReloadTime = 3;
  });
  Unit& tank = Place(L"gunner.dsc", math::vec3(100, 5, 100));
  Unit& target = Place(L"target.dsc", math::vec3(150, 5, 100));
  const objects::GameObjectCommandPtr order(new objects::AttackObjectCommand(GameObjectPtr(&target), {}, false));
  Order(tank, order.get());
  int i = 0;
  while (tank.GetAmmo1() == 100 && i++ < 40) sim_.Run(1);
  ASSERT_EQ(tank.GetAmmo1(), 99);
  // Done is reached with the first shot and does not mean that the burst is over: three shots are
  // still to come, and the unit goes on firing after its order is complete.
  EXPECT_EQ(order->State, GameObjectCommand::Done);
  target.SetFlags(objects::flags::Dying);
  // The counter goes on from the loop before, so both waits share the 40 ticks. The target is
  // checked only while shots are left, because the gun may let go of it after the last.
  while (tank.Armament.Guns[0].ShotsLeft > 0 && i++ < 40) {
    sim_.Run(1);
    if (tank.Armament.Guns[0].ShotsLeft > 0) {
      EXPECT_EQ(tank.Armament.Guns[0].Target->GetId(), target.GetId());
    }
  }
  // All four rounds are spent although the target was dying from the second shot on. On the tick
  // of the last shot the attack still runs; the one after it drops the target and ends the attack.
  EXPECT_EQ(tank.GetAmmo1(), 96);
  EXPECT_TRUE(tank.FireState & Unit::AttackRunning);
  sim_.Run(1);
  EXPECT_EQ(tank.Armament.Guns[0].Target->GetId(), 0);
  EXPECT_FALSE(tank.FireState & Unit::AttackRunning);
}

TEST_F(UnitFireTest, WhenTheFirstGunsTargetDiesTheSecondGunIsNotRefreshed) {
  WriteTank(L"gunner.dsc", [](UnitDesc& desc) { desc.Armament.GunDescs.resize(2, desc.Armament.GunDescs[0]); });
  Unit& tank = Place(L"gunner.dsc", math::vec3(100, 5, 100));
  Unit& target = Place(L"target.dsc", math::vec3(150, 5, 100));
  // Set by hand without an order. Gun 0 gets a target it can lose, gun 1 a bare point, which each
  // tick turns into the unit's frame: (100, 5, 150) seen from (100, 5, 100) is (0, 0, 50).
  tank.Armament.Guns[0].Target = GameObjectPtr(&target);
  tank.Armament.Guns[0].Active = 1;
  tank.Armament.Guns[1].TargetPoint = math::vec3(100, 5, 150);
  sim_.Run(1);
  EXPECT_TRUE(tank.Armament.Guns[1].TargetInUnit.Equals(math::vec3(0, 0, 50), 1e-3f));
  target.SetFlags(objects::flags::Dying);
  tank.Armament.Guns[1].TargetPoint = math::vec3(100, 5, 170);
  sim_.Run(1);
  EXPECT_EQ(tank.Armament.Guns[0].Target->GetId(), 0);
  // The tick that takes the target from gun 0 does not reach gun 1: its point has moved to z =
  // 170, but the frame still says 50. The next tick brings it to 70. A change to the way the guns
  // are gone through would show here.
  EXPECT_TRUE(tank.Armament.Guns[1].TargetInUnit.Equals(math::vec3(0, 0, 50), 1e-3f));
  sim_.Run(1);
  EXPECT_TRUE(tank.Armament.Guns[1].TargetInUnit.Equals(math::vec3(0, 0, 70), 1e-3f));
}

TEST_F(UnitFireTest, ZenithFireAcceptsATurretErrorOfAStepAndATwentiethOfPi) {
  struct Case {
    std::int32_t fireType;
    float error;
    bool aimed;
  };
  const float step = 0.2f;
  WriteTank(L"gunner.dsc", [](UnitDesc&) {});
  // For zenith fire the limit is 0.2 + pi / 20, about 0.357, so 0.35 passes and 0.37 does not.
  // Direct fire allows one step alone: 0.19 passes and 0.21 does not.
  const Case cases[] = {{Unit::ZenithFire, step + 0.15f, true},
                        {Unit::ZenithFire, step + 0.17f, false},
                        {Unit::DirectFire, step - 0.01f, true},
                        {Unit::DirectFire, step + 0.01f, false}};
  float z = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    z += 60.0f;
    Unit& gunner = Place(L"gunner.dsc", math::vec3(100, 5, z));
    // The gun is put straight into the aiming state with its turret at 0, so the error is the
    // whole angle to the target and a single tick decides.
    GunState& gun = gunner.Armament.Guns[0];
    gun.TurretAim = 1;
    gun.Live.State = Unit::GS_Aim;
    gun.Live.FireType = c.fireType;
    gun.TargetPoint = math::vec3(100, 6, z) + math::vec3(40.0f * math::Cos(c.error), 0.0f, -40.0f * math::Sin(c.error));
    sim_.Run(1);
    EXPECT_EQ(gun.Live.State, c.aimed ? Unit::GS_Ready : Unit::GS_Aim);
    // An aimed turret stands on the target's angle at once, even at 0.35, which is more than a
    // step away. Otherwise it has made one step of 0.2 and goes on aiming.
    EXPECT_NEAR(gunner.Armament.Turrets[0].Angle, c.aimed ? c.error : step, 1e-4f);
  }
}

// ---- Shots ----------------------------------------------------------------------------------

TEST_F(UnitFireTest, AnInstantShotAt500LandsFiveTicksLater) {
  WriteTank(L"gunner.dsc", [](UnitDesc&) {});
  Unit& tank = Place(L"gunner.dsc", math::vec3(-251, 5, 100));
  const boost::intrusive_ptr<Target> target = PlaceTarget(math::vec3(255, 5, 100));
  sim_.Run(1);
  const math::vec3 start(-250, 6, 100);
  // Called directly, so no order or aiming plays a part. The line runs on to x = 300 at height 6
  // and meets the front of the target's box at 255 - 3 = 252, which is 502 from the start.
  ASSERT_TRUE(tank.FireInstantShot(0, start, math::vec3(300, 6, 100), false));
  EXPECT_EQ(tank.Armament.Guns[0].FlightDelay, 5);
  for (int i = 1; i <= 5; ++i) {
    // The hit is worked out when the shot is fired, but the damage waits for the flight: after
    // four ticks there is still none, the fifth brings it.
    EXPECT_TRUE(target->Hits.empty()) << i;
    sim_.Run(1);
  }
  ASSERT_EQ(target->Hits.size(), 1u);
  // Damage and caliber are the gun's. The zone is -1 because this model has no damage zones; then
  // come the x of the point that was hit and the distance flown.
  const std::vector<float> expected = {40.0f, 76.0f, -1.0f, 252.0f, 502.0f};
  for (std::size_t v = 0; v < expected.size(); ++v) EXPECT_NEAR(target->Hits[0][v], expected[v], 1e-3f) << v;
  const auto detonations = ObjectsOf<objects::Detonation>();
  ASSERT_EQ(detonations.size(), 1u);
  EXPECT_EQ(detonations[0]->GetTerrainType(), 14);
  // A line that meets nothing is no hit.
  EXPECT_FALSE(tank.FireInstantShot(0, math::vec3(5, 60, 10), math::vec3(40, 60, 10), false));
}

// Two units ordered against each other name each other in their orders: once the map lets go of
// them, nothing holds either any more.
TEST_F(UnitFireTest, UnitsOrderedAgainstEachOtherAreLetGoWithTheMap) {
  WriteTank(L"gunner.dsc", [](UnitDesc&) {});
  // Pointers of the test's own, so the units can still be asked for their counts after the map has
  // dropped them.
  const GameObjectPtr first(&Place(L"gunner.dsc", math::vec3(100, 5, 100)));
  const GameObjectPtr second(&Place(L"gunner.dsc", math::vec3(150, 5, 100)));
  Order(static_cast<Unit&>(*first), new objects::AttackObjectCommand(second, math::vec3(0.0f, 1.0f, 0.0f), false));
  Order(static_cast<Unit&>(*second), new objects::AttackObjectCommand(first, math::vec3(0.0f, 1.0f, 0.0f), false));
  sim_.Run(2);
  ASSERT_FALSE(first->AttackCommands.empty());
  ASSERT_FALSE(second->AttackCommands.empty());
  map::GameMap::Instance().Unload();
  // The one reference left is the test's. Each unit holds an order that holds the other unit, a
  // ring that counted pointers cannot free by themselves, so unloading the map has to break it.
  EXPECT_EQ(first->use_count(), 1);
  EXPECT_EQ(second->use_count(), 1);
}

TEST_F(UnitFireTest, ABallisticShotLaunchesAShellAtThePlace) {
  WriteTank(L"gunner.dsc", [](UnitDesc& desc) {
    ArmamentDesc::GunDescriptor& gun = desc.Armament.GunDescs[0];
    gun.CanFireBallistic = true;
    gun.ShellDesc = L"Shell.dsc";
    gun.BallisticDeadZone = 50.0f;
    gun.StockBallisticAngle = 0.5f;
  });
  Unit& tank = Place(L"gunner.dsc", math::vec3(100, 5, 100));
  // 150 away: too far for a straight shot, which reaches 100, and well beyond the ballistic dead
  // zone of 50, so the gun has to raise its stock and launch a shell.
  const math::vec3 place(250, 5, 100);
  Order(tank, new objects::AttackPlaceCommand(place, true));
  // The shell lands and goes: keep it when it appears.
  std::vector<boost::intrusive_ptr<objects::ShellObject>> shells;
  for (int i = 0; i < 60; ++i) {
    sim_.Run(1);
    if (shells.empty()) shells = ObjectsOf<objects::ShellObject>();
  }
  EXPECT_EQ(tank.GetAmmo1(), 99);
  ASSERT_EQ(shells.size(), 1u);
  const objects::ShellObject& shell = *shells[0];
  EXPECT_TRUE(shell.IsLaunched());
  EXPECT_EQ(shell.GetLauncherId(), tank.GetId());
  EXPECT_EQ(shell.GetGun(), 0);
  EXPECT_EQ(shell.GetDetonationDesc(), L"Detonation.dsc");
  EXPECT_TRUE(shell.GetAimPoint().Equals(place, 1e-3f));
  // The height sin(0.5) is set beside a level part of 1 and not of cos(0.5). Made to unit length
  // this is about (0.902, 0.432, 0), a climb of 0.447 and so a little flatter than the stock's
  // 0.5.
  const math::vec3 expected = math::Normalize(math::vec3(1.0f, math::Sin(0.5f), 0.0f));
  EXPECT_TRUE(shell.GetDirection().Equals(expected, 1e-3f));
  EXPECT_TRUE(shell.IsDyingOrDead());
  EXPECT_TRUE(tank.AttackCommands.empty());
}

// A gun whose shells are torpedoes or tracers launches them as it launches shells: none stays behind
// at the muzzle, each goes towards the place, and neither leaves a detonation. A tracer goes at its
// impact; a torpedo runs at sea level, here under dry ground, as far as nothing stops it.
TEST_F(UnitFireTest, TorpedoesAndTracersAreLaunchedAsShellsAreAndLeaveTheMuzzle) {
  sim_.AddModel(L"torpedo.mdl").Box = math::box(math::vec3(), math::vec3(1.0f, 0.2f, 0.2f));
  float z = -100.0f;
  for (const wchar_t* projectile : {L"Tracer.dsc", L"Torpedo.dsc"}) {
    SCOPED_TRACE(common::WideToNarrow(projectile));
    z += 60.0f;
    WriteTank(L"launcher.dsc", [projectile](UnitDesc& desc) {
      ArmamentDesc::GunDescriptor& gun = desc.Armament.GunDescs[0];
      gun.CanFireBallistic = true;
      gun.ShellDesc = projectile;
      gun.BallisticDeadZone = 50.0f;
      gun.StockBallisticAngle = 0.5f;
    });
    Unit& tank = Place(L"launcher.dsc", math::vec3(100, 5, z));
    Order(tank, new objects::AttackPlaceCommand(math::vec3(250, 5, z), true));
    boost::intrusive_ptr<objects::ShellObject> fired;
    for (int i = 0; i < 80; ++i) {
      sim_.Run(1);
      // Looks on through all the ticks. Once seen, the projectile is kept alive by this pointer,
      // so its last position and state can be read even after it has left the map. The launcher's
      // id leaves out what other tanks have fired.
      for (const auto& shell : ObjectsOf<objects::ShellObject>()) {
        if (shell->GetLauncherId() == tank.GetId()) fired = shell;
      }
    }
    ASSERT_TRUE(fired);
    EXPECT_TRUE(fired->IsLaunched());
    // The muzzle is near x = 102.5 when the gun looks ahead, so a position past 120 shows that the
    // projectile has travelled.
    EXPECT_GT(fired->NextState().GetPosition().x, 120.0f);
    if (std::wstring(projectile) == L"Tracer.dsc") {
      EXPECT_TRUE(fired->IsDyingOrDead());
    }
    EXPECT_TRUE(ObjectsOf<objects::Detonation>().empty());
  }
}

TEST_F(UnitFireTest, BrokenDescriptorsWhileFiringAreLoggedAndTheShotIsLost) {
  WriteTank(L"gunner.dsc", [](UnitDesc& desc) { desc.Armament.GunDescs[0].Speed = 50.0f; });
  Unit& tank = Place(L"gunner.dsc", math::vec3(100, 5, 100));
  LogCapture log;
  // Called directly, since set-up turns away a ballistic gun whose shell is missing and an order
  // could not lead here. At set-up such a name fails the placing; during fire it costs the shot
  // and a log line.
  tank.FireShell(0, L"Missing.dsc", L"Detonation.dsc", math::mat4x4());
  EXPECT_TRUE(log.Contains("Incorrect ShellDesc(Missing.dsc) for Gun(0)"));
  tank.SpawnImpactExplosion(0, L"", math::vec3(120, 5, 100), 100.0f, 2);
  EXPECT_TRUE(log.Contains("Empty ExplosionDesc for(gunner.dsc)"));
  tank.SpawnImpactExplosion(0, L"Missing.dsc", math::vec3(120, 5, 100), 100.0f, 2);
  const std::vector<std::string> lines = log.Lines();
  // Compares the start of the line alone, as what follows the colon is the reason for the failure,
  // which the test leaves open.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("Incorrect ExplosionDesc(Missing.dsc): ", 0) == 0;
  }));
  EXPECT_TRUE(ObjectsOf<objects::ShellObject>().empty());
  EXPECT_TRUE(ObjectsOf<objects::Detonation>().empty());
  // A good one is delayed by the shell's travel: 10 ticks a second / 50 a tick x 100.
  tank.SpawnImpactExplosion(0, L"Detonation.dsc", math::vec3(120, 5, 100), 100.0f, 3);
  const auto detonations = ObjectsOf<objects::Detonation>();
  ASSERT_EQ(detonations.size(), 1u);
  EXPECT_EQ(detonations[0]->GetDelay(), 20);
  EXPECT_EQ(detonations[0]->GetTerrainType(), 3);
}

// ---- Attack orders --------------------------------------------------------------------------

TEST_F(UnitFireTest, AnAttackOnAnObjectStartsApproachesOrFails) {
  WriteTank(L"gunner.dsc", [](UnitDesc& desc) { desc.AlarmRange = 120.0f; });
  struct Case {
    const char* what;
    float distance;
    bool human;
    std::int32_t ammo;
    std::int32_t state;  // of the order after five ticks
    bool approaching;
  };
  // Straight shots reach 100, and the alarm range of 120 limits how far the unit goes after a
  // target without a player's word. At 110 it drives up, at 150 it declines, but the same 150 from
  // a player is followed. Missing rounds fail the order even within range and even from a player.
  const Case cases[] = {
      {"in range", 50.0f, false, 100, GameObjectCommand::Done, false},
      {"beyond range, within the alarm range", 110.0f, false, 100, GameObjectCommand::Running, true},
      {"beyond the alarm range", 150.0f, false, 100, GameObjectCommand::Failed, false},
      {"beyond range, from a player", 150.0f, true, 100, GameObjectCommand::Running, true},
      {"no ammunition", 50.0f, true, 0, GameObjectCommand::Failed, false},
  };
  float z = 10.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    z += 45.0f;
    Unit& tank = Place(L"gunner.dsc", math::vec3(100, 5, z));
    tank.Armament.Ammo1 = c.ammo;
    Unit& target = Place(L"target.dsc", math::vec3(100.0f + c.distance, 5, z));
    const objects::GameObjectCommandPtr order(new objects::AttackObjectCommand(GameObjectPtr(&target), {}, c.human));
    Order(tank, order.get());
    sim_.Run(5);
    EXPECT_EQ(order->State, c.state);
    // While it drives up, the unit has its target as Leader, so this tells an approach from an
    // attack that has started or failed.
    EXPECT_EQ(tank.Leader == GameObjectPtr(&target), c.approaching);
    target.SetFlags(objects::flags::Dead);
    tank.SetFlags(objects::flags::Dead);
  }
}

TEST_F(UnitFireTest, AnAttackBeyondRangeDrivesIntoRangeAndFires) {
  WriteTank(L"gunner.dsc", [](UnitDesc&) {});
  for (const bool atPlace : {false, true}) {
    SCOPED_TRACE(atPlace ? "a place" : "an object");
    const float z = atPlace ? 60.0f : 160.0f;
    Unit& tank = Place(L"gunner.dsc", math::vec3(-100, 5, z));
    Unit& target = Place(L"target.dsc", math::vec3(60, 5, z));
    // A target stands on the place in both cases, but the second order names just the point and
    // not the unit.
    GameObjectCommand* order = atPlace ? static_cast<GameObjectCommand*>(new objects::AttackPlaceCommand(math::vec3(60, 5, z), true))
                                       : new objects::AttackObjectCommand(GameObjectPtr(&target), {}, true);
    Order(tank, order);
    int i = 0;
    while (tank.GetAmmo1() == 100 && i++ < 400) sim_.Run(1);
    EXPECT_EQ(tank.GetAmmo1(), 99);
    // Fired from within reach, having driven towards the target.
    const float distance = math::Distance(tank.CurrentState().GetPosition(), math::vec3(60, 5, z));
    // The way is 160 at the start, 60 too long for the gun. The distance is taken between the
    // positions after the tick of the shot, so it gets 5 of slack; more than 50 left shows that
    // the unit did not drive right up to the target.
    EXPECT_LT(distance, 100.0f + 5.0f);
    EXPECT_GT(distance, 50.0f);
    target.SetFlags(objects::flags::Dead);
  }
}

TEST_F(UnitFireTest, ASecondaryWeaponThrowsOneShellAtThePlace) {
  WriteTank(L"grenadier.dsc", [](UnitDesc& desc) {
    ArmamentDesc& a = desc.Armament;
    // Starts as a copy of gun 0 and is then cut loose from the turret, so both guns agree in all
    // that is not set below.
    a.GunDescs.resize(2, a.GunDescs[0]);
    ArmamentDesc::GunDescriptor& secondary = a.GunDescs[1];
    secondary.TurretNumber = -1;
    secondary.FireLocators = {HullMuzzle};
    secondary.StockLocator = secondary.BarrelLocator = -1;
    secondary.CanFireBallistic = true;
    secondary.ShellDesc = L"Shell.dsc";
    secondary.BallisticDeadZone = 10.0f;
    secondary.UseAmmo = 1;
    // Equal weights, where the table's choice would be gun 0 as the first of the largest.
    a.PriorityTable.assign(ArmamentDesc::PriorityRows, {1.0f, 1.0f});
  });
  Unit& tank = Place(L"grenadier.dsc", math::vec3(100, 5, 100));
  const objects::GameObjectCommandPtr order(new objects::SecondaryFireToCommand(math::vec3(160, 5, 100), true));
  Order(tank, order.get());
  std::vector<boost::intrusive_ptr<objects::ShellObject>> shells;
  for (int i = 0; i < 30; ++i) {
    sim_.Run(1);
    if (shells.empty()) shells = ObjectsOf<objects::ShellObject>();
  }
  EXPECT_EQ(order->State, GameObjectCommand::Done);
  EXPECT_EQ(tank.GetAmmo2(), 9);
  ASSERT_EQ(shells.size(), 1u);
  // Gun 1 fired although the table would not have chosen it: this command picks the secondary
  // weapon without asking the table.
  EXPECT_EQ(shells[0]->GetGun(), 1);
  EXPECT_FALSE(tank.FireState & Unit::AttackRunning);
  // Too near for the secondary weapon.
  const objects::GameObjectCommandPtr near(new objects::SecondaryFireToCommand(math::vec3(105, 5, 100), true));
  Order(tank, near.get());
  sim_.Run(2);
  EXPECT_EQ(near->State, GameObjectCommand::Failed);
}

TEST(UnitFireDeterminism, TheSameAttacksGiveTheSameStates) {
  std::vector<std::uint64_t> runs[2];
  for (std::vector<std::uint64_t>& digests : runs) {
    // TestBody is pure virtual in the test class, so an empty one makes the fixture usable as a
    // plain object. Each pass gets a new one with its own simulation, which is destroyed before
    // the next pass begins.
    struct Fixture : UnitFireTest {
      void TestBody() override {}
    } fixture;
    fixture.SetUp();
    fixture.WriteTank(L"gunner.dsc", [](UnitDesc& desc) {
      // Burst length and accuracy both bring chance into the shots, so equal runs also show that
      // the random numbers start from the same point.
      desc.Armament.GunDescs[0].BurstShots = 4;
      desc.Armament.GunDescs[0].BurstDispersion = 3;
      desc.Armament.GunDescs[0].Accuracy = 0.1f;
    });
    Unit& a = fixture.Place(L"gunner.dsc", math::vec3(100, 5, 100));
    Unit& b = fixture.Place(L"gunner.dsc", math::vec3(100, 5, 180));
    fixture.Order(a, new objects::AttackObjectCommand(GameObjectPtr(&b), {}, false));
    fixture.Order(b, new objects::AttackPlaceCommand(math::vec3(160, 5, 150), false));
    fixture.sim_.Run(60);
    digests = fixture.sim_.Digests();
    // Equal states would prove little if nobody had fired, so both units must have spent rounds.
    EXPECT_LT(a.GetAmmo1(), 100);
    EXPECT_LT(b.GetAmmo1(), 100);
  }
  EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(UnitFireTest, TheWorkedLaunchReachesTheAimPointAtTheFlightTime) {
  WriteTank(L"gunner.dsc", [](UnitDesc&) {});
  auto shellDesc = boost::intrusive_ptr<objects::ShellDesc>(
      dynamic_cast<objects::ShellDesc*>(Simulation::NewDesc(L"Shell").get()));
  shellDesc->Speed = 10.0f;
  sim_.WriteDesc(L"Slow.dsc", *shellDesc);
  Unit& tank = Place(L"gunner.dsc", math::vec3(100, 5, 100));
  const auto shell = boost::dynamic_pointer_cast<objects::ShellObject>(sim_.Place(L"Slow.dsc", math::vec3(0, 0, 0)));
  ASSERT_TRUE(shell);
  shell->Launch(tank, 0, L"Detonation.dsc", math::vec3(1, 0, 0), math::vec3(100, 1, 0));
  EXPECT_TRUE(shell->GetStartPosition().Equals(math::vec3(0, 1, 0)));
  // At a speed of 10 the 100 to the aim point take 10 ticks. The climb of 2.5 and the pull of 0.25
  // cancel out after just that time: 2.5 x 10 - 0.25 x 10 x 10 = 0, which brings the shell back to
  // its starting height of 1.
  EXPECT_TRUE(shell->GetVelocity().Equals(math::vec3(10, 2.5f, 0), 1e-4f));
  EXPECT_TRUE(shell->GetAcceleration().Equals(math::vec3(0, -0.25f, 0)));
  // The acceleration counts with the full square of the time, without the usual half: 1 + 2.5 x 5
  // - 0.25 x 25 = 7.25. Taking half of it would give about 10.4.
  EXPECT_TRUE(shell->PositionAt(5.0f).Equals(math::vec3(50, 7.25f, 0), 1e-3f));
  EXPECT_TRUE(shell->PositionAt(10.0f).Equals(math::vec3(100, 1, 0), 1e-3f));
}

// ---- Shells end to end ---------------------------------------------------------------------------

// "shelling.dsc" fires ballistic shells (a stock raised by 0.5, dead zone 50) that leave "Splash.dsc":
// damage 30 in a radius of 6, with 0.4 s of particles. Targets ("target.dsc") use the gun model with
// one damage zone over its box.
void WriteShelling(UnitFireTest& test) {
  // A model of its own, so that "gun.mdl" stays without damage zones for the tests that expect
  // none. The zone copies the box, which BuildGunModel has to set first.
  models::Model& zoned = test.sim_.AddModel(L"zoned.mdl");
  BuildGunModel(zoned);
  zoned.DamageZones.emplace_back();
  zoned.DamageZones.back().Box = zoned.Box;
  // Takes the place of the target that SetUp wrote. It has to happen before the first target is
  // placed, as the cache would go on handing out the earlier one.
  test.WriteTank(L"target.dsc", [](UnitDesc& desc) {
    desc.Armament = ArmamentDesc();
    desc.ModelFile = L"zoned.mdl";
  });
  test.WriteTank(L"shelling.dsc", [](UnitDesc& desc) {
    ArmamentDesc::GunDescriptor& gun = desc.Armament.GunDescs[0];
    gun.CanFireBallistic = true;
    gun.ShellDesc = L"Shell.dsc";
    gun.BallisticDeadZone = 50.0f;
    gun.StockBallisticAngle = 0.5f;
    gun.DetonationDesc = L"Splash.dsc";
    gun.ReloadTime = 15;
  });
  partsys::ParticleSystem smoke;
  // The two 0.2 add up to the 0.4 s of particles, which at 10 ticks a second are the 4 burn ticks
  // the next test expects.
  smoke.AddEmitterTiming({0.0f, 0.2f, false, 0.2f, 0.0f});
  test.sim_.WriteParticleSystem(L"smoke.psy", smoke);
  auto splash = boost::intrusive_ptr<objects::DetonationDesc>(
      dynamic_cast<objects::DetonationDesc*>(Simulation::NewDesc(L"Detonation").get()));
  splash->Damage = 30.0f;
  splash->Radius = 6.0f;
  // The same smoke for each terrain and for objects, so the burning time does not depend on what
  // the shell strikes.
  for (objects::DetonationDesc::TerrainDescriptor& terrain : splash->Terrains) terrain.Particles = {L"smoke.psy"};
  splash->ObjectParticles = {L"smoke.psy"};
  test.sim_.WriteDesc(L"Splash.dsc", *splash);
}

TEST_F(UnitFireTest, ATanksShellFliesHitsAndItsDetonationDamagesTheTargetOnceThenBurnsOut) {
  WriteShelling(*this);
  Unit& tank = Place(L"shelling.dsc", math::vec3(100, 5, 100));
  const boost::intrusive_ptr<Target> target = PlaceTarget(math::vec3(250, 5, 100));
  // Beyond the gun's reach of 100 for straight shots.
  Order(tank, new objects::AttackPlaceCommand(math::vec3(250, 5, 100), true));

  boost::intrusive_ptr<objects::ShellObject> shell;
  boost::intrusive_ptr<objects::Detonation> detonation;
  int exploded = 0;
  for (int tick = 1; tick <= 60 && !(detonation && detonation->IsDyingOrDead()); ++tick) {
    sim_.Run(1);
    // Looked for before the detonation, so the shell is already in hand when the detonation turns
    // up and can be shown to have ended with it.
    if (!shell && !ObjectsOf<objects::ShellObject>().empty()) shell = ObjectsOf<objects::ShellObject>()[0];
    if (!detonation && !ObjectsOf<objects::Detonation>().empty()) {
      detonation = ObjectsOf<objects::Detonation>()[0];
      exploded = tick;
      ASSERT_TRUE(shell);
      EXPECT_TRUE(shell->IsDyingOrDead());
      EXPECT_TRUE(target->Splashes.empty());
      // The shell may go off on the hull, which reaches 3 ahead, 1.5 to the side and 2 up from the
      // aim point. Its farthest corner is sqrt(9 + 2.25 + 4) or 3.9 away, just within the 4
      // allowed.
      EXPECT_NEAR(math::Distance(detonation->CurrentState().GetPosition(), math::vec3(250, 5, 100)), 0.0f, 4.0f);
      EXPECT_EQ(detonation->GetBurnTicks(), 4);
    }
  }
  ASSERT_TRUE(detonation);
  EXPECT_TRUE(detonation->IsDyingOrDead());
  EXPECT_EQ(tank.GetAmmo1(), 99);
  // Damaged once, two ticks after the impact; dead once its particles' 0.4 s have passed.
  ASSERT_EQ(target->Splashes.size(), 1u);
  EXPECT_FLOAT_EQ(target->Splashes[0][0], 30.0f);
  EXPECT_FLOAT_EQ(target->Splashes[0][2], 1.0f);
  EXPECT_FLOAT_EQ(target->Splashes[0][3], 6.0f);
  // Being dead and being gone from the map are separate steps. These ticks let the map drop both
  // objects, while the test's own pointers still hold them.
  sim_.Run(3);
  EXPECT_TRUE(ObjectsOf<objects::Detonation>().empty());
  EXPECT_TRUE(ObjectsOf<objects::ShellObject>().empty());
  EXPECT_GT(exploded, 1);
}

// Two shelling tanks and a third unit, beyond straight-shot reach of one another, ordered anew every
// 20 ticks: shells, impacts, splashes and burning out.
TEST(ShellFireFightDeterminism, TwoRunsGiveBitIdenticalStatesAfterEveryTick) {
  std::vector<std::vector<std::uint8_t>> runs[2];
  for (std::vector<std::vector<std::uint8_t>>& checks : runs) {
    struct Fixture : UnitFireTest {
      void TestBody() override {}
    } fixture;
    fixture.SetUp();
    WriteShelling(fixture);
    // The shots go over 151 from the first tank to the second and 150 from there to the third
    // unit, beyond the 100 of straight shots, so the shells have to be ballistic.
    Unit& a = fixture.Place(L"shelling.dsc", math::vec3(60, 5, 100));
    Unit& b = fixture.Place(L"shelling.dsc", math::vec3(210, 5, 120), math::Pi);
    Unit& c = fixture.Place(L"target.dsc", math::vec3(90, 5, 210));
    int detonations = 0;
    for (int tick = 0; tick < 80; ++tick) {
      if (tick % 20 == 0) {
        fixture.Order(a, new objects::AttackPlaceCommand(b.CurrentState().GetPosition(), true));
        fixture.Order(b, new objects::AttackPlaceCommand(c.CurrentState().GetPosition(), true));
      }
      fixture.sim_.Run(1);
      // Adds up what is on the map after each tick, so a detonation counts once for every tick it
      // lasts. The sum is good only for telling that there were any.
      detonations += static_cast<int>(fixture.ObjectsOf<objects::Detonation>().size());
    }
    checks = fixture.sim_.Checks();
    // Orders are given on ticks 0, 20, 40 and 60. Fewer than 98 rounds left means that at least
    // three shots were fired, so the comparison covers repeated firing and reloading.
    EXPECT_LT(a.GetAmmo1(), 98);
    EXPECT_LT(b.GetAmmo1(), 98);
    EXPECT_GT(detonations, 0);
  }
  // Ends the test when the lengths differ, which keeps the index into the second run within its
  // range. In the loop below, the first tick reported is the one where the runs part.
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (std::size_t tick = 0; tick < runs[0].size(); ++tick) EXPECT_EQ(runs[0][tick], runs[1][tick]) << tick;
}

TEST(DetonationDelayTest, ADelayBelowOneCountsAsOne) {
  const struct {
    std::int32_t ticks;
    std::int32_t delay;
  } cases[] = {{5, 5}, {1, 1}, {0, 1}, {-3, 1}};
  for (const auto& c : cases) {
    // Made without a descriptor or a map, so the first check sees the built-in delay and the
    // second what the setter makes of the number: 5 stays 5, while 0 and -3 are both raised to 1.
    objects::Detonation detonation;
    EXPECT_EQ(detonation.GetDelay(), objects::Detonation::DefaultDelay);
    detonation.SetDelay(c.ticks);
    EXPECT_EQ(detonation.GetDelay(), c.delay) << c.ticks;
  }
}

}  // namespace unit_fire_tests
