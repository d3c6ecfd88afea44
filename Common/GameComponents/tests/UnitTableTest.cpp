// The script table "unit", one group of functions at a time (movement orders, the side's lists,
// guns and aiming, crew and ammunition, supply needs, waypoints), the arguments that give nothing,
// the behaviour hooks and the unit's debug text.
#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <string>
#include <vector>

#include "Descs/objects/ArmamentDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Soldier/Soldier.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GroupManager/Group.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "Scripts/LuaBind.h"
#include "Scripts/LuaRunScope.h"
#include "support/LevelMapTest.h"
#include "support/Players.h"
#include "support/ScriptTestSupport.h"

namespace unit_table_tests {

using objects::GameObjectCommand;
using objects::GameObjectPtr;
using objects::Unit;
using objects::UnitDesc;
using objects::testing::LogCapture;
using objects::testing::RecordingScreen;
using objects::testing::Results;
using objects::testing::Simulation;

// A soldier that dies of any damage at least its health.
class Frail : public objects::Soldier {
 public:
  // Passes a fixed descriptor name and an identity placement to the base, so a test only has to
  // supply an id, taken from the object manager so that it clashes with no placed object.
  explicit Frail(std::int32_t id) : Soldier(L"Soldier.dsc", id, objects::Transformation()) {}
  // Compares one hit with the health and keeps no running total in this override, so small hits do
  // not add up here. The crew tests pass 1 for a hit that is survived and 1000 for one that kills.
  void CheckDamage(float damage) override {
    if (damage >= GetHealth()) SetFlags(objects::flags::Dying);
  }
};

// A scripted tank "Caller" at (0, 5, 0) on the level map, facing +X, with the helper P(p) that
// prints a position rounded to tenths.
class UnitTableTest : public objects::testing::LevelMapTest {
 protected:
  // The order matters: the base prepares the level map, the model must exist before a descriptor
  // that names it is placed, and both descriptors are written before the caller is placed. Derived
  // fixtures call this first because their helpers need caller_ and its script state.
  void SetUp() override {
    LevelMapTest::SetUp();
    // The box is given as centre and half extent. Its centre (0, 1, 0) comes back as the point of
    // the attack order in OrdersArePostedAsScriptOrders.
    sim_.AddModel(L"tank.mdl").Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(3.0f, 1.0f, 1.5f));
    WriteUnit(L"caller.dsc", Script(), [](UnitDesc&) {});
    WriteUnit(L"plain.dsc", "", [](UnitDesc&) {});
    // The caller is the first object placed, which is why ConstantsAndSharedFunctions can expect
    // id 1.
    caller_ = &Place(L"caller.dsc", math::vec3(0.0f, 5.0f, 0.0f));
  }

  // Virtual so that a derived fixture can add functions to the caller's script. SetUp runs after
  // the whole fixture is constructed, so its call reaches the override.
  virtual std::string Script() const {
    // A value that is no table gives the text nil, so a call that found no point still yields
    // printable text. Rounding adds a half before the floor: 5.04 becomes 50.9, then 50, then 5.
    return "function P(p) if type(p) ~= 'table' then return 'nil' end"
           " local function r(v) return math.floor(v * 10 + 0.5) / 10 end"
           " return r(p[1]) .. ' ' .. r(p[2]) .. ' ' .. r(p[3]) end";
  }

  // Writes a tank descriptor with the fixture's defaults and, unless the text is empty, a script
  // file named after it. Nothing is placed here; the caller does that with Place under the same
  // name.
  template <class F>
  void WriteUnit(const std::wstring& name, const std::string& script, F change) {
    // The temporary pointer from NewDesc lives to the end of the statement, so desc takes its own
    // reference before the first one is dropped.
    auto desc = boost::intrusive_ptr<UnitDesc>(dynamic_cast<UnitDesc*>(Simulation::NewDesc(L"Tank").get()));
    desc->Name = L"Caller";
    desc->ModelFile = L"tank.mdl";
    // The entry for terrain 2 and the turn speed below make the tank mobile and turnable; without
    // them the movement tests would have a unit that cannot carry out an order.
    desc->TerrainDescriptors[2] = {1.0f, 0.25f, 0.0f, 0.0f};
    desc->MaxTurnSpeed = 0.1f;
    if (!script.empty()) {
      const std::wstring scriptName = name + L".lua";
      sim_.WriteScript(scriptName, script);
      desc->LuaScriptName = scriptName;
    }
    // Runs after all defaults and before the file is written, so a test can override any of them,
    // as the hull gun test does with the model file.
    change(*desc);
    sim_.WriteDesc(name, *desc);
  }

  // A placed object that is no unit throws std::bad_cast here. The returned reference keeps
  // nothing alive, so the object must stay held elsewhere while the test uses it.
  Unit& Place(const std::wstring& desc, const math::vec3& at) { return dynamic_cast<Unit&>(*sim_.Place(desc, at)); }

  // The values come back as one text joined by commas. A call that returns nothing is told apart
  // from one that returns nil by wrapping it in select('#', ...), which counts the values: 0 for
  // nothing, 1 for nil.
  std::string Call(const std::wstring& expressions) { return Results(*caller_, expressions); }
  // The handle is pushed on the caller's own script stack and then taken off it under the given
  // name. It exists only in that script state, so a test that replaces caller_ has to set its
  // handles afterwards.
  void SetHandle(const char* name, const objects::GameObject& object) {
    scripts::PushObjectHandle(caller_->GetScriptState(), &object);
    caller_->GetScriptState().SetGlobal(name);
  }

  // Gives the caller guns described by the fixture's armament.
  void Arm(std::size_t guns) {
    // Descriptors and live guns are resized together because a gun's number indexes both. Growing
    // from one gun to two keeps the first as it was.
    armament_.GunDescs.resize(guns);
    // The unit points at the fixture's member and not at a copy, so a test may go on changing
    // armament_ after Arm and the gun queries see the new values.
    caller_->Armament.Desc = &armament_;
    caller_->Armament.Guns.resize(guns);
    // The caller was set up from a descriptor without guns, so the armed bit has to be added by
    // hand; the other capability bits stay.
    caller_->Capabilities |= Unit::CapArmed;
  }

  static objects::PlayerPtr NewPlayer(std::int32_t alliance) {
    return objects::testing::AddPlayer(L"P" + std::to_wstring(alliance), alliance);
  }

  // The point of the last move order.
  math::vec3 LastMove() const {
    // The queue must not be empty, as back() has no check of its own, so the tests compare the
    // size first. A last order of another kind throws std::bad_cast instead of giving a wrong
    // point.
    return dynamic_cast<const objects::MoveToCommand&>(*caller_->MoveCommands.back()).Point;
  }

  objects::ArmamentDesc armament_;
  // The helpers above act on whatever unit this points to. Some tests and fixtures redirect it to
  // a unit of their own, and must do so before they call Arm, SetHandle or Call.
  Unit* caller_ = nullptr;
};

TEST_F(UnitTableTest, ConstantsAndSharedFunctions) {
  EXPECT_EQ(Call(L"unit.StandStill, unit.MovingFree, unit.HoldFire, unit.FiringFree, unit.Prone, unit.Crouch,"
                 L" unit.Stand"),
            "1,2,1,2,1,2,3");
  // Lua compares functions by identity, so true means that both names lead to the same function
  // and not merely to two that behave alike.
  EXPECT_EQ(Call(L"unit.FireTo == unit.AttackPlace, unit.FireToObject == unit.AttackObject"), "true,true");
  // The object table is there as well.
  EXPECT_EQ(Call(L"object.GetObjectId()"), "1");
}

// The orders a script gives and what it sets on a unit are in every tick's check (the scripts' changes),
// with their values; what it reads adds nothing.
TEST_F(UnitTableTest, OrdersAndWhatAScriptSetsOnAUnitAreInTheCheck) {
  // Clears the record, runs one call and reads the digest, so the result covers that call alone. A
  // digest of 0 stands for no recorded change.
  const auto after = [&](const wchar_t* call) {
    scripts::ResetScriptChanges();
    caller_->DoScript(call, L"=test");
    return scripts::LuaState::ChangesDigest();
  };
  for (const wchar_t* call : {L"unit.MoveTo({5, 0, 5})", L"unit.AppendWaypoint({5, 0, 5})", L"unit.Stop()",
                              L"unit.ChangeBattleState(true)", L"unit.DisableMove()", L"unit.SetAmmo1(3)",
                              L"unit.AddExperience(1)", L"unit.FireTo({5, 0, 5})", L"unit.UnloadAll()"}) {
    // The pair of pointers narrows each wide character by itself, which is enough for these plain
    // ASCII calls; the text only labels a failure.
    EXPECT_NE(after(call), 0u) << std::string(call, call + std::wcslen(call));
  }
  for (const wchar_t* call : {L"unit.IsStopped()", L"unit.GetAmmo1()", L"unit.GetMovingBehaviour()",
                              L"unit.GetCrewNumber()", L"unit.GetExperience()"}) {
    EXPECT_EQ(after(call), 0u) << std::string(call, call + std::wcslen(call));
  }
  // The digest must depend on the argument values as well as on the function called: first the
  // same order with 5 and 6, then two functions with the same value 3.
  EXPECT_NE(after(L"unit.MoveTo({5, 0, 5})"), after(L"unit.MoveTo({5, 0, 6})"));
  EXPECT_NE(after(L"unit.SetAmmo1(3)"), after(L"unit.SetAmmo2(3)"));
  // The record is not tied to this fixture's unit, so it is cleared again before other tests run.
  scripts::ResetScriptChanges();
}

// ---- Movement orders ----------------------------------------------------------------------------

TEST_F(UnitTableTest, MoveToGoesAtMostTheGivenDistanceAndTurnsTheWay) {
  struct Case {
    const wchar_t* call;
    math::vec3 goal;
  };
  // The caller stands at (0, 5, 0). A goal 25 away with a limit of 10 is cut to x = 10, while one
  // 5 away stays as it is. The goal may also come as three plain numbers, with the limit fourth.
  // The last argument counts half turns, so 0.5 takes the way along +X to -Z.
  const Case cases[] = {
      {L"unit.MoveTo({25, 5, 0})", {25.0f, 5.0f, 0.0f}},
      {L"unit.MoveTo({25, 5, 0}, 10)", {10.0f, 5.0f, 0.0f}},
      {L"unit.MoveTo({5, 5, 0}, 10)", {5.0f, 5.0f, 0.0f}},
      {L"unit.MoveTo(0, 5, 30, 15)", {0.0f, 5.0f, 15.0f}},
      // A quarter turn about the unit's up axis.
      {L"unit.MoveTo({10, 5, 0}, 100, 0.5)", {0.0f, 5.0f, -10.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call, c.call + std::wcslen(c.call)));
    // MoveTo leaves replaced orders in the queue as cancelled, so without this the size check of
    // the second case would already count two.
    caller_->MoveCommands.clear();
    EXPECT_EQ(Call(c.call), "true");
    ASSERT_EQ(caller_->MoveCommands.size(), 1u);
    // Cutting the way and turning it are float arithmetic, hence a tolerance instead of equality.
    EXPECT_TRUE(LastMove().Equals(c.goal, 1e-3f));
    EXPECT_FALSE(caller_->MoveCommands.back()->IsHuman);
  }
}

TEST_F(UnitTableTest, MoveOrdersThatCannotBeGivenGiveNothing) {
  // Three ways to fail: no argument, one of the wrong type, and a point at x = 900 that the unit
  // may not be sent to. All three order functions are covered by the last kind.
  const wchar_t* calls[] = {L"unit.MoveTo()", L"unit.MoveTo('x')", L"unit.MoveTo({900, 0, 0})",
                            L"unit.AppendWaypoint()", L"unit.AppendWaypoint({900, 0, 0})",
                            L"unit.TurnTo({900, 0, 0})"};
  for (const wchar_t* call : calls) {
    // Counting with select makes sure that no value at all comes back; a returned nil or false
    // would count as 1.
    EXPECT_EQ(Call(std::wstring(L"select('#', ") + call + L")"), "0");
  }
  EXPECT_TRUE(caller_->MoveCommands.empty());
  // Without its crew the tank cannot move.
  caller_->Crew.SetCapacity(2);
  // The caller now has two seats with nobody in them. Its descriptor gave it no seats, and in that
  // state the same kind of order was accepted in the tests above.
  EXPECT_EQ(Call(L"select('#', unit.MoveTo({20, 5, 0}))"), "0");
  EXPECT_EQ(Call(L"select('#', unit.GetRandomWaypoint({20, 5, 0}, 10))"), "0");
  EXPECT_TRUE(caller_->MoveCommands.empty());
}

TEST_F(UnitTableTest, AppendWaypointKeepsTheQueueAndMoveToReplacesIt) {
  EXPECT_EQ(Call(L"unit.MoveTo({20, 5, 0})"), "true");
  EXPECT_EQ(Call(L"unit.AppendWaypoint({20, 5, 20})"), "true");
  // Appending adds to the back and cancels nothing, so the first order is still new and waits to
  // be carried out.
  ASSERT_EQ(caller_->MoveCommands.size(), 2u);
  EXPECT_EQ(caller_->MoveCommands.front()->State, GameObjectCommand::New);
  EXPECT_EQ(Call(L"unit.MoveTo({0, 5, 20})"), "true");
  // Replacing does not remove anything: the earlier orders stay, the front one marked cancelled,
  // and the new one is added behind them. So the size goes from 2 to 3, and LastMove reads the new
  // goal.
  ASSERT_EQ(caller_->MoveCommands.size(), 3u);
  EXPECT_EQ(caller_->MoveCommands.front()->State, GameObjectCommand::Cancelled);
  EXPECT_EQ(LastMove(), math::vec3(0.0f, 5.0f, 20.0f));
}

TEST_F(UnitTableTest, OrdersArePostedAsScriptOrders) {
  Unit& other = Place(L"plain.dsc", math::vec3(30.0f, 5.0f, 0.0f));
  SetHandle("other", other);
  Call(L"unit.FollowObject(other, 7)");
  ASSERT_EQ(caller_->MoveCommands.size(), 1u);
  const auto& follow = dynamic_cast<const objects::FollowCommand&>(*caller_->MoveCommands.back());
  EXPECT_EQ(follow.Target.get(), &other);
  EXPECT_EQ(follow.Distance, 7.0f);
  // The distance is required; an id is no distance.
  caller_->MoveCommands.clear();
  // The first two calls lack a distance. The third has one, but no object with id 99 was placed,
  // so it orders nothing either.
  Call(L"unit.FollowObject(other), unit.FollowObject(2), unit.FollowObject(99, 3)");
  EXPECT_TRUE(caller_->MoveCommands.empty());

  Call(L"unit.AttackObject(other)");
  ASSERT_EQ(caller_->AttackCommands.size(), 1u);
  const auto& attack = dynamic_cast<const objects::AttackObjectCommand&>(*caller_->AttackCommands.back());
  // The point is in the target's own space: it is the centre of the box of tank.mdl, not the
  // target's place (30, 5, 0) on the map.
  EXPECT_EQ(attack.Point, math::vec3(0.0f, 1.0f, 0.0f));
  EXPECT_FALSE(attack.IsHuman);
  Call(L"unit.FireTo({10, 5, 10})");
  EXPECT_TRUE(dynamic_cast<const objects::AttackPlaceCommand*>(caller_->AttackCommands.back().get()));
  // As with moves, a new attack cancels the one before it and leaves it in the queue, so the
  // object attack is still at the front.
  EXPECT_EQ(caller_->AttackCommands.front()->State, GameObjectCommand::Cancelled);

  // The orders are counted as a difference, so any state orders queued before this point do not
  // disturb the check.
  const std::size_t before = caller_->StateCommands.size();
  // Nine calls that should give eight orders, since the one with a number in place of a boolean is
  // refused. Load stands last because the check below looks for it at the back of the queue.
  Call(L"unit.ChangeBattleState(false), unit.ChangeBattleState(1), unit.Supply(other), unit.Heal(other),"
       L" unit.UnloadAll(), unit.UnloadCargo(), unit.EnableMove(), unit.DisableMove(), unit.Load(other)");
  // ChangeBattleState(1) is no boolean; each later order replaced the one before.
  EXPECT_EQ(caller_->StateCommands.size(), before + 8);
  EXPECT_TRUE(dynamic_cast<const objects::LoadCommand*>(caller_->StateCommands.back().get()));
  for (const auto& command : caller_->StateCommands) EXPECT_FALSE(command->IsHuman);
  caller_->StateCommands.clear();
  caller_->AttackCommands.clear();
}

// ---- The side's lists -------------------------------------------------------------------------------

class UnitListTest : public UnitTableTest {
 protected:
  // Places near and twin both exactly 10 from the caller, along +X and +Z, and far at 100. The
  // distance tie is used by the closest search, and the order of placing fixes the ids by which
  // the unit lists are sorted.
  void SetUp() override {
    UnitTableTest::SetUp();
    own_ = NewPlayer(1);
    caller_->SetPlayer(own_);
    near_ = &Place(L"plain.dsc", math::vec3(10.0f, 5.0f, 0.0f));
    twin_ = &Place(L"plain.dsc", math::vec3(0.0f, 5.0f, 10.0f));
    far_ = &Place(L"plain.dsc", math::vec3(100.0f, 5.0f, 0.0f));
    SetHandle("near", *near_);
    SetHandle("twin", *twin_);
    SetHandle("far", *far_);
  }

  void Enemies(const std::vector<Unit*>& units) {
    // Fills the player's list directly, with no sight computed. The order given here is kept, and
    // the closest search depends on it when two units are equally far.
    own_->SeenEnemies.assign(units.begin(), units.end());
  }

  objects::PlayerPtr own_;
  Unit* near_ = nullptr;
  Unit* twin_ = nullptr;
  Unit* far_ = nullptr;
};

TEST_F(UnitListTest, ClosestSearches) {
  EXPECT_EQ(Call(L"select('#', unit.GetClosestEnemy())"), "0");
  Enemies({far_, near_, twin_});
  // Equal distances: the earlier in the list.
  EXPECT_EQ(Call(L"unit.GetClosestEnemy() == near, select(2, unit.GetClosestEnemy())"), "true,10");
  // The nil leaves the point of view with the caller, so the second argument can set the radius.
  // Nearest is 10, so 5 finds nothing and 10.5 finds near.
  EXPECT_EQ(Call(L"select('#', unit.GetClosestEnemy(nil, 5))"), "0");
  EXPECT_EQ(Call(L"unit.GetClosestEnemy(nil, 10.5) == near"), "true");
  Enemies({far_, twin_, near_});
  EXPECT_EQ(Call(L"unit.GetClosestEnemy() == twin"), "true");
  // A dying unit is found all the same.
  twin_->SetFlags(objects::flags::Dying);
  EXPECT_EQ(Call(L"unit.GetClosestEnemy() == twin"), "true");

  // From another unit's view: its owner's lists, itself left out.
  near_->SetPlayer(own_);
  // The caller and near are both in the list, so each search must pass over the unit that it
  // starts from, which would otherwise win at distance 0.
  own_->Friends = {GameObjectPtr(caller_), GameObjectPtr(near_), GameObjectPtr(far_)};
  // The script global named caller is set only by the next statement, so the second comparison is
  // against nil. Its false still says something: a search that found nothing would compare nil
  // with nil and give true.
  EXPECT_EQ(Call(L"unit.GetClosestAlly() == near, unit.GetClosestAlly(near) == caller"), "true,false");
  SetHandle("caller", *caller_);
  EXPECT_EQ(Call(L"unit.GetClosestAlly(near) == caller, select(2, unit.FindClosestAlly(near))"), "true,10");
}

TEST_F(UnitListTest, ListsAndCountersWithARadiusAroundTheCaller) {
  Enemies({far_, near_, twin_});
  own_->Friends = {GameObjectPtr(near_)};
  // The radius of 50 drops far, which is 100 away, and keeps the two at 10.
  EXPECT_EQ(Call(L"#unit.GetEnemyList(), #unit.GetEnemyList(nil, 50), #unit.GetAllyList()"), "3,2,1");
  EXPECT_EQ(Call(L"unit.GetVisibleCounters()"), "3,1");
  // The radius itself is outside: near and twin are exactly 10 away, so 10 counts neither of them,
  // while 10.5 counts both and the one ally.
  EXPECT_EQ(Call(L"unit.GetVisibleCounters(nil, 10)"), "0,0");
  EXPECT_EQ(Call(L"unit.GetVisibleCounters(nil, 10.5)"), "2,1");
  // The lists leave a dying unit out, so three enemies become two, whereas the closest search in
  // the test above still finds it.
  twin_->SetFlags(objects::flags::Dying);
  EXPECT_EQ(Call(L"#unit.GetEnemyList(), #unit.GetEnemyPlanes(), #unit.GetAllyPlanes()"), "2,0,0");
  // Unit lists come in id order.
  EXPECT_EQ(Call(L"unit.GetEnemyList()[1] == near"), "true");
}

// ---- Guns -------------------------------------------------------------------------------------------

TEST_F(UnitTableTest, GunQueriesNeedAGunOfTheUnit) {
  EXPECT_EQ(Call(L"select('#', unit.IsShotDone()), select('#', unit.IsGunIdle())"), "0,0");
  Arm(2);
  // Gun 0 keeps its initial state, which reads as idle; state 10 on gun 1 reads as ready and not
  // idle. Guns are numbered from 0, and a call without a number asks gun 0, whose finished burst
  // makes IsShotDone true.
  caller_->Armament.Guns[1].Live.State = 10;
  caller_->Armament.Guns[0].BurstDone = 1;
  EXPECT_EQ(Call(L"unit.IsGunIdle(), unit.IsGunReady(), unit.IsGunIdle(1), unit.IsGunReady(1), unit.IsShotDone()"),
            "true,false,false,true,true");
  // With two guns only 0 and 1 are valid, so a number past the end and a negative one both give no
  // value.
  EXPECT_EQ(Call(L"select('#', unit.IsGunIdle(5)), select('#', unit.IsGunReady(-1))"), "0,0");
  Unit& other = Place(L"plain.dsc", math::vec3(30.0f, 5.0f, 40.0f));
  SetHandle("other", other);
  // The other unit is 30 and 40 away along the two ground axes, so the distance is the square root
  // of 900 + 1600, which is 50. These guns have no turret, so both measure from the same point.
  EXPECT_EQ(Call(L"unit.GetTargetDistance(other), unit.GetTargetDistance(other, 1)"), "50,50");
  EXPECT_EQ(Call(L"select('#', unit.GetTargetDistance(other, 2)), select('#', unit.GetAimAngle(other, 7))"), "0,0");
  EXPECT_EQ(Call(L"select('#', unit.GetTargetDistance(99))"), "0");
}

TEST_F(UnitTableTest, TurretGunsMeasureFromTheirTurret) {
  Arm(1);
  // The turret's descriptor and its live part must both exist before a query, because TurretNumber
  // 0 of the gun indexes them.
  armament_.TurretDescs.resize(1);
  armament_.GunDescs[0].TurretNumber = 0;
  caller_->Armament.Turrets.resize(1);
  // The base lies 10 behind the unit's origin, so the target at x = 30 is 40 away from the turret
  // and not 30.
  caller_->Armament.Turrets[0].BasePosition = math::vec3(-10.0f, 0.0f, 0.0f);
  Unit& other = Place(L"plain.dsc", math::vec3(30.0f, 5.0f, 0.0f));
  SetHandle("other", other);
  EXPECT_EQ(Call(L"unit.GetTargetDistance(other)"), "40");
  // Straight ahead of the turret and of the turret's rest angle: no turn.
  EXPECT_EQ(Call(L"unit.GetAimAngle(other)"), "0");
  caller_->Armament.Turrets[0].Angle = math::HalfPi;
  // Angles are given in half turns: the turret is turned by half pi while the target is still
  // straight ahead, which leaves a quarter turn, or 0.5.
  EXPECT_EQ(Call(L"unit.GetAimAngle(other)"), "0.5");
}

TEST_F(UnitTableTest, AHullGunAimsAlongItsLocatorsDirection) {
  models::Model& model = sim_.AddModel(L"hull.mdl");
  model.Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(3.0f, 1.0f, 1.5f));
  model.Locators.resize(1);
  model.Locators[0].Name = L"muzzle";
  // Ahead and to the right: a short offset that the angle must not depend on.
  model.Locators[0].Transform = math::mat4x4::Translation(math::vec3(0.5f, 1.0f, 0.0f));
  WriteUnit(L"hull.dsc", Script(), [](UnitDesc& desc) { desc.ModelFile = L"hull.mdl"; });
  // From here the helpers work on the new unit, so Arm and SetHandle must follow this line. The
  // fixture's first caller stays on the map.
  caller_ = &Place(L"hull.dsc", math::vec3(0.0f, 5.0f, 0.0f));
  Arm(1);
  // The gun fires from locator 0 of the model, the one named muzzle. Its direction gives the aim,
  // so a target ahead needs 0 and one behind needs a half turn, 1.
  armament_.GunDescs[0].FireLocators = {0};
  Unit& ahead = Place(L"plain.dsc", math::vec3(30.0f, 5.0f, 0.0f));
  Unit& behind = Place(L"plain.dsc", math::vec3(-30.0f, 5.0f, 0.0f));
  SetHandle("ahead", ahead);
  SetHandle("behind", behind);
  EXPECT_EQ(Call(L"unit.GetAimAngle(ahead), unit.GetAimAngle(behind)"), "0,1");
}

TEST_F(UnitTableTest, MoveAndTargetAngles) {
  Unit& ahead = Place(L"plain.dsc", math::vec3(30.0f, 5.0f, 0.0f));
  Unit& behind = Place(L"plain.dsc", math::vec3(-30.0f, 5.0f, 0.0f));
  SetHandle("ahead", ahead);
  SetHandle("behind", behind);
  // The caller's own handle covers the case without any offset between the two units; the expected
  // answer is then the middle value 0.5.
  SetHandle("me", *caller_);
  // Both face +X: the caller is straight behind the one ahead and straight in front of the one behind.
  EXPECT_EQ(Call(L"unit.GetMoveAngle(ahead), unit.GetMoveAngle(behind), unit.GetMoveAngle(me)"), "0,1,0.5");
  EXPECT_EQ(Call(L"unit.GetTargetAngle(ahead), unit.GetTargetAngle(behind)"), "0,1");
}

TEST_F(UnitTableTest, FireSecondaryNeedsASecondGun) {
  // Has to exist before the call whose message it is to catch.
  LogCapture log;
  Arm(1);
  EXPECT_EQ(Call(L"select('#', unit.FireSecondary({10, 5, 10}))"), "0");
  EXPECT_TRUE(caller_->AttackCommands.empty());
  bool reported = false;
  for (const std::string& line : log.Lines()) {
    // The message must name the descriptor, so that a script's mistake can be traced to its unit.
    // A substring search allows for whatever else the log puts on the line.
    reported = reported || line.find("Invalid gun index for (caller.dsc)") != std::string::npos;
  }
  EXPECT_TRUE(reported);
  // With a second gun the same call goes through and posts its own kind of order.
  Arm(2);
  Call(L"unit.FireSecondary({10, 5, 10})");
  ASSERT_EQ(caller_->AttackCommands.size(), 1u);
  EXPECT_TRUE(dynamic_cast<const objects::SecondaryFireToCommand*>(caller_->AttackCommands.back().get()));
  caller_->AttackCommands.clear();
}

TEST_F(UnitTableTest, ObsoleteGunReadersWarnAndStillAnswer) {
  RecordingScreen screen;
  Arm(1);
  armament_.GunDescs[0].DirectDeadZone = 4.0f;
  armament_.GunDescs[0].BallisticMaxRadius = 300.0f;
  EXPECT_EQ(Call(L"unit.GetGunDirectDeadZone(), unit.GetGunBallisticMaxRadius(0), unit.GetGunRange()"), "4,300,100");
  // Both calls answer nothing, the first because gun 3 does not exist, but they still warn: the
  // warning does not depend on a valid gun.
  EXPECT_EQ(Call(L"select('#', unit.GetGunDirectMaxRadius(3)), select('#', unit.ReverseGun())"), "0,0");
  const std::vector<std::wstring> expected = {
      L"warning:unit.GetGunDirectDeadZone OBSOLETE!!!", L"warning:unit.GetGunBallisticMaxRadius OBSOLETE!!!",
      L"warning:unit.GetGunRange OBSOLETE!!!", L"warning:unit.GetGunDirectMaxRadius OBSOLETE!!!",
      L"warning:unit.ReverseGun is OBSOLETE!!!"};
  // Comparing the whole list also checks that every call warns exactly once, in call order, and
  // that nothing else was printed.
  EXPECT_EQ(screen.Lines, expected);
}

// ---- Crew and ammunition ----------------------------------------------------------------------------

class UnitCrewTest : public UnitTableTest {
 protected:
  void SetUp() override {
    UnitTableTest::SetUp();
    WriteUnit(L"crewed.dsc", Script(), [](UnitDesc& desc) {
      desc.Crew = 3;
      // The table must have as many entries as there are seats, or placing the unit fails. An
      // entry of -1 is a seat without a place on the model.
      desc.CrewLocators.assign(3, -1);
      desc.Passengers = 2;
      desc.PassengersLocators.assign(2, -1);
    });
    caller_ = &Place(L"crewed.dsc", math::vec3(0.0f, 5.0f, 0.0f));
    owner_ = NewPlayer(1);
    caller_->SetPlayer(owner_);
    managers::ObjectManager& manager = managers::ObjectManager::Instance();
    // Two of the three crew seats and one of the two passenger seats get filled. The members are
    // handed over as they are made, so the unit's compartments keep them alive.
    for (int i = 0; i < 2; ++i) caller_->AddCrewMember(new Frail(manager.NewObjectId()), -1);
    caller_->AddPassenger(new Frail(manager.NewObjectId()), -1);
  }

  objects::PlayerPtr owner_;
};

TEST_F(UnitCrewTest, KillingCrewMembersStopsWhenTheCrewIsGone) {
  EXPECT_EQ(Call(L"unit.GetCrewNumber()"), "2");
  // Without a count one member dies, so two become one. The later call asks for five with one left
  // and must stop at an empty crew.
  Call(L"unit.KillCrewMembers()");
  EXPECT_EQ(Call(L"unit.GetCrewNumber()"), "1");
  Call(L"unit.KillCrewMembers(5)");
  EXPECT_EQ(Call(L"unit.GetCrewNumber()"), "0");
}

TEST_F(UnitCrewTest, DamagedMembersLeaveWhenTheyDieAndTheLastCrewMemberTakesTheOwnerAlong) {
  // Keeps the member alive after it leaves the crew, so that Contains can still be asked about it.
  const GameObjectPtr first = caller_->Crew.First();
  // None of these calls may remove anyone: a hit of 1 is survived, index 2 is past the two
  // members, the third call has no damage, and the last gives its index as text.
  Call(L"unit.DoCrewDamage(0, 1), unit.DoCrewDamage(2, 1000), unit.DoCrewDamage(0), unit.DoCrewDamage('0', 1000)");
  EXPECT_EQ(caller_->Crew.Size(), 2u);
  Call(L"unit.DoPassengerDamage(0, 1000)");
  EXPECT_TRUE(caller_->Passengers.IsEmpty());
  EXPECT_EQ(caller_->GetOwnerId(), owner_->Id);
  // When the first member leaves, the second moves up to index 0, so the same call made twice
  // empties the crew.
  Call(L"unit.DoCrewDamage(0, 1000)");
  EXPECT_FALSE(caller_->Crew.Contains(*first));
  EXPECT_EQ(caller_->GetOwnerId(), owner_->Id);
  Call(L"unit.DoCrewDamage(0, 1000)");
  EXPECT_TRUE(caller_->Crew.IsEmpty());
  EXPECT_EQ(caller_->GetOwnerId(), 0);
}

TEST_F(UnitCrewTest, UnloadLastAnswersTheFirstPassenger) {
  const std::int32_t first = caller_->Passengers.First()->GetId();
  EXPECT_EQ(Call(L"unit.UnloadLast()"), std::to_string(first));
  caller_->Passengers.Clear();
  EXPECT_EQ(Call(L"select('#', unit.UnloadLast())"), "0");
  caller_->StateCommands.clear();
}

TEST_F(UnitTableTest, AmmunitionCountsAndCapacities) {
  armament_.Ammo1 = 100;
  caller_->Armament.Desc = &armament_;
  caller_->Armament.Ammo1 = 40;
  struct Case {
    const wchar_t* call;
    const char* result;
  };
  // The cases run in order on one unit holding 40 of 100 shots of the first kind, and the later
  // ones change it. With 3 held the second kind exists despite having no capacity, and the first
  // kind, once empty, gives 0 and not -1 because its capacity remains.
  const Case cases[] = {
      {L"unit.GetAmmo(0), unit.GetAmmo1()", "40,40"},
      // No capacity and none held: the kind does not exist.
      {L"unit.GetAmmo(1), unit.GetAmmo2()", "-1,-1"},
      {L"select('#', unit.GetAmmo(2)), select('#', unit.GetAmmo('x'))", "0,0"},
      {L"unit.GetAmmo()", "0"},
      {L"unit.SetAmmo2(3), unit.GetAmmo2()", "nil,3"},
      {L"unit.SetAmmo1(0), unit.GetAmmo1()", "nil,0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.call), c.result) << std::string(c.call, c.call + std::wcslen(c.call));
  }
}

TEST_F(UnitTableTest, SupplyNeedsByPercent) {
  armament_.Ammo1 = 100;
  caller_->Armament.Desc = &armament_;
  caller_->Armament.Ammo1 = 40;
  WriteUnit(L"thirsty.dsc", "", [](UnitDesc& desc) { desc.Fuel = 80; });
  Unit& thirsty = Place(L"thirsty.dsc", math::vec3(20.0f, 5.0f, 0.0f));
  thirsty.ConsumeFuel(50.0f);  // 30 of 80 left
  SetHandle("thirsty", thirsty);
  struct Case {
    const wchar_t* call;
    const char* result;
  };
  // The need is there only strictly below the percentage. The caller holds 40 of 100 shots, so 50
  // says yes and 40 says no. The other unit has 30 of 80 fuel, or 37.5 percent, so 50 says yes and
  // 30 no.
  const Case cases[] = {
      {L"unit.NeedAmmo(1, 50), unit.NeedAmmo(1, 40), unit.NeedAmmo(1, 0)", "true,false,false"},
      {L"select('#', unit.NeedAmmo(nil, 50)), select('#', unit.NeedAmmo(1)), select('#', unit.NeedAmmo(1, 'x'))",
       "0,0,0"},
      {L"unit.NeedFuel(thirsty, 50), unit.NeedFuel(thirsty, 30), unit.NeedFuel(1, 50)", "true,false,false"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.call), c.result) << std::string(c.call, c.call + std::wcslen(c.call));
  }
}

// ---- Waypoints, groups, flags ----------------------------------------------------------------------

TEST_F(UnitTableTest, RandomWaypointsLieOnTheCircleAtGridHeight) {
  EXPECT_EQ(Call(L"select('#', unit.GetRandomWaypoint({0, 5, 0}, 0)), select('#', unit.GetRandomWaypoint({0, 5, 0}))"),
            "0,0");
  const std::string point = Call(L"P(unit.GetRandomWaypoint({0, 0, 0}, 10))");
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  // If no waypoint was found, P gives the text nil, which scans no number and stops the test here
  // instead of checking zeros.
  ASSERT_EQ(std::sscanf(point.c_str(), "%f %f %f", &x, &y, &z), 3) << point;
  // P rounds each coordinate to tenths, so x and z may each be off by 0.05 and the radius by about
  // 0.07, which the tolerance of 0.1 covers.
  EXPECT_NEAR(std::sqrt(x * x + z * z), 10.0f, 0.1f);
  // The centre was given with y = 0, so the 5 shows that the height comes from the map and not
  // from the argument.
  EXPECT_EQ(y, 5.0f);
  // Every candidate off the map: five tries, then nothing.
  EXPECT_EQ(Call(L"select('#', unit.GetRandomWaypoint({2000, 0, 0}, 10))"), "0");
}

TEST_F(UnitTableTest, FlagsBehavioursAndGroup) {
  // A unit that is still on its way to being suspended already counts as suspended.
  caller_->MoveFlags = Unit::Suspending;
  caller_->OrderOrigin = 2;
  EXPECT_EQ(Call(L"unit.IsSuspended(), unit.IsHumanAttack(), unit.IsHumanMoving()"), "true,false,true");
  // Two values come back from this one call, which is why the expected text has two parts.
  EXPECT_EQ(Call(L"unit.IsStopped()"), "true,false");
  EXPECT_EQ(Call(L"unit.GetMovingBehaviour(), unit.GetFiringBehaviour()"), "2,2");
  EXPECT_EQ(Call(L"select('#', unit.GetGroupName()), select('#', unit.GetGroup()), select('#', unit.GetZoneId())"),
            "0,0,0");
  const scripts::GroupPtr group(new scripts::Group(L"Alpha"));
  caller_->SetGroup(group);
  EXPECT_EQ(Call(L"unit.GetGroupName(), type(unit.GetGroup())"), "Alpha,table");
  // The group's member list and the unit refer to each other, so the link is undone before the
  // test lets go of the group.
  caller_->SetGroup(nullptr);
  EXPECT_EQ(Call(L"select('#', unit.UpdateVisibility(1, 2)), unit.GetExperience()"), "0,0");
}

// ---- Hooks and debug text ----------------------------------------------------------------------------

class UnitHookTest : public UnitTableTest {
 protected:
  // Each hook adds its letter and the new value to trace, and the first two also add what the
  // getter returns at that moment in parentheses. The leading space keeps the base script's final
  // end apart from the next word. SetMovingStyle raises an error on purpose.
  std::string Script() const override {
    return UnitTableTest::Script() +
           " trace = ''"
           " function SetMovingBehaviour(v) trace = trace .. 'M' .. v .. '(' .. unit.GetMovingBehaviour() .. ')' end"
           " function SetFiringBehaviour(v) trace = trace .. 'F' .. v .. '(' .. unit.GetFiringBehaviour() .. ')' end"
           " function SetSoldierBehaviour(v) trace = trace .. 'S' .. v end"
           " function SetMovingStyle(v) error('style') end"
           " function ResetIdle() trace = trace .. 'I' end";
  }
};

TEST_F(UnitHookTest, TheStartCallsTheThreeHooksInOrder) { EXPECT_EQ(Call(L"trace"), "M2(2)F2(2)S3"); }

TEST_F(UnitHookTest, HooksSeeThePreviousValueAndTheValueIsStoredAfterwards) {
  // Call evaluates expressions, and an assignment is a statement in Lua, so it is wrapped in a
  // function that is called at once.
  Call(L"(function() trace = '' end)()");
  caller_->SetMovingBehaviour(1);
  caller_->SetFiringBehaviour(1);
  caller_->ResetIdle();
  // M1(2) means that the hook was given 1 while the getter still returned 2, so the value is
  // stored only after the hook has run.
  EXPECT_EQ(Call(L"trace"), "M1(2)F1(2)I");
  EXPECT_EQ(caller_->MovingBehaviour, 1);
  EXPECT_EQ(Call(L"unit.GetMovingBehaviour(), unit.GetFiringBehaviour()"), "1,1");
  // A failing hook still lets the value be stored.
  caller_->SetMovingStyle(4);
  EXPECT_EQ(caller_->MovingStyle, 4);
  // Through the orders.
  objects::ChangeSoldierBehaviourCommand stance(1, false);
  caller_->ChangeSoldierBehaviour(stance, 1);
  // The order runs the same hook as the direct setter and adds S1. The failed style hook left
  // nothing in the trace.
  EXPECT_EQ(Call(L"trace"), "M1(2)F1(2)IS1");
}

TEST_F(UnitTableTest, AUnitWithoutScriptStoresTheValue) {
  Unit& plain = Place(L"plain.dsc", math::vec3(20.0f, 5.0f, 0.0f));
  plain.SetSoldierBehaviour(1);
  // There is no script to call here, so this must simply do nothing.
  plain.ResetIdle();
  EXPECT_EQ(plain.SoldierBehaviour, 1);
}

TEST_F(UnitHookTest, AHumanSidesUnitStandsStillFromTheStart) {
  const objects::PlayerPtr human = NewPlayer(1);
  human->IsHumanControlled = true;
  caller_->SetPlayer(human);
  // Emptied after the change of owner, so that only what the second start does is recorded.
  Call(L"(function() trace = '' end)()");
  caller_->Start();
  // Only the moving value depends on the human owner, 1 instead of 2. The parentheses show the
  // values left by the first start, when the unit had no such owner.
  EXPECT_EQ(Call(L"trace"), "M1(2)F2(2)S3");
}

TEST_F(UnitTableTest, DebugTextOfAUnit) {
  RecordingScreen screen;
  Call(L"object.Debug()");
  // Without guns the gun lines are left out.
  std::vector<std::wstring> lines(screen.Lines.begin() + 3, screen.Lines.end());
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"error:Unit not suspended", L"error:AttackTimer = 0",
                                              L"error:Moving state: UMS_Stopped", L"error:MovingFlags: 0x00000000",
                                              L"error:GameObjectFlags: 0x" + [&] {
                                                // The flags are read from the unit, so the test does
                                                // not depend on which ones placing has set. Eight
                                                // digits and the end mark fit well within 16.
                                                wchar_t text[16];
                                                std::swprintf(text, 16, L"%08x", caller_->GetFlags());
                                                return std::wstring(text);
                                              }(),
                                              L"error:AimingWholeUnitState: 0"}));

  Arm(1);
  Unit& target = Place(L"plain.dsc", math::vec3(20.0f, 5.0f, 0.0f));
  caller_->Armament.Guns[0].Live.State = 6;
  caller_->Armament.Guns[0].Target = &target;
  caller_->MoveFlags = Unit::Suspended;
  // The orders are put into the queues directly and no tick is run, so their states stay as set
  // here: 0 for the new move, 1 for the running attack.
  caller_->MoveCommands.push_back(new objects::MoveToCommand(math::vec3(), false, 0.0f));
  caller_->AttackCommands.push_back(new objects::AttackPlaceCommand(math::vec3(), false));
  caller_->AttackCommands.front()->State = GameObjectCommand::Running;
  screen.Lines.clear();
  Call(L"object.Debug()");
  lines.assign(screen.Lines.begin() + 3, screen.Lines.end());
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], L"error:Unit suspended");
  EXPECT_EQ(lines[2], L"error:Gun state: GS_Aiming");
  EXPECT_EQ(lines[7], L"error:TargetObject Id: " + std::to_wstring(target.GetId()));
  EXPECT_EQ(lines[8], L"error:Move command state: 0");
  EXPECT_EQ(lines[9], L"error:Move command size 1");
  EXPECT_EQ(lines[10], L"error:Attack command state: 1");
  // State 3 has no name in the debug text, so the line ends after its label.
  caller_->Armament.Guns[0].Live.State = 3;
  screen.Lines.clear();
  Call(L"object.Debug()");
  // The first three lines are not cut off here, so index 5 is the same line as lines[2] above.
  EXPECT_EQ(screen.Lines[5], L"error:Gun state: ");
  caller_->MoveCommands.clear();
  caller_->AttackCommands.clear();
}

}  // namespace unit_table_tests
