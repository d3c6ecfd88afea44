// Field guns: crewed by any soldier, never driving, switching between march and battle with their
// animations, and dying in two phases.
#include <gtest/gtest.h>

#include <string>

#include "Descs/objects/CannonDesc.h"
#include "Descs/objects/SoldierDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Unit/Cannon.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "support/LevelMapTest.h"

namespace cannon_tests {

using objects::Cannon;
using objects::GameObjectCommand;
using objects::GameObjectCommandPtr;
using objects::GameObjectPtr;
using objects::Unit;
using objects::testing::Simulation;
namespace flags = objects::flags;

class CannonTest : public objects::testing::LevelMapTest {
 protected:
  // A gun on a model with the named animations of the given lengths (seconds; none when negative).
  boost::intrusive_ptr<Cannon> MakeGun(float toBattle, float toMarch, float death, int battleState = 1) {
    const std::wstring name = L"gun" + std::to_wstring(++made_);
    models::Model& model = sim_.AddModel(name + L".mdl");
    const auto track = [&](const wchar_t* trackName, float seconds) {
      if (seconds < 0.0f) return;
      model.Animation.Tracks.emplace_back();
      model.Animation.Tracks.back().Name = trackName;
      model.Animation.Tracks.back().TrackTime = seconds;
    };
    track(L"march_to_battle", toBattle);
    track(L"battle_to_march", toMarch);
    track(L"dying", death);
    auto desc = boost::dynamic_pointer_cast<objects::CannonDesc>(Simulation::NewDesc(L"Cannon"));
    desc->Name = L"Gun";
    desc->ModelFile = name + L".mdl";
    desc->DeadAnimation = death < 0.0f ? -1 : static_cast<int>(model.Animation.Tracks.size()) - 1;
    desc->RuinDescs = {L"Ruine.dsc"};
    desc->UnitBattleState = battleState;
    desc->Crew = 1;
    desc->CrewLocators = {-1};
    sim_.WriteDesc(name + L".dsc", *desc);
    return boost::dynamic_pointer_cast<Cannon>(sim_.Place(name + L".dsc", math::vec3(4.0f, 5.0f, 4.0f)));
  }

  // Ticks until the switching order is done.
  int TicksToSwitch(Cannon& gun, GameObjectCommand* order) {
    const GameObjectCommandPtr keep(order);
    sim_.Queue(GameObjectPtr(&gun), order, GameObjectCommand::Replace);
    int ticks = 0;
    do {
      sim_.Run(1);
      ++ticks;
    } while ((order->State == GameObjectCommand::New || order->State == GameObjectCommand::Running) && ticks < 50);
    return ticks;
  }

  int made_ = 0;
};

TEST_F(CannonTest, AMoveOrderIsDoneAtOnceAndTheGunStays) {
  const boost::intrusive_ptr<Cannon> gun = MakeGun(-1.0f, -1.0f, -1.0f);
  const math::vec3 where = gun->CurrentState().GetPosition();
  const GameObjectCommandPtr order(new objects::MoveToCommand(math::vec3(40.0f, 5.0f, 40.0f), true, 0.0f));
  sim_.Queue(gun, order.get(), GameObjectCommand::Replace);
  sim_.Run(3);
  EXPECT_EQ(order->State, GameObjectCommand::Done);
  EXPECT_EQ(gun->CurrentState().GetPosition(), where);
  EXPECT_TRUE(gun->MoveCommands.empty());
}

TEST_F(CannonTest, AnySoldierServesAGunButOnlyCrewSoldiersATank) {
  const boost::intrusive_ptr<Cannon> gun = MakeGun(-1.0f, -1.0f, -1.0f);
  const auto tank = boost::dynamic_pointer_cast<Unit>(sim_.Place(L"Tank.dsc"));
  for (const bool canBeCrew : {false, true}) {
    SCOPED_TRACE(canBeCrew);
    auto desc = boost::dynamic_pointer_cast<objects::SoldierDesc>(Simulation::NewDesc(L"Soldier"));
    desc->Name = L"Man";
    desc->CanBeCrew = canBeCrew;
    const std::wstring name = canBeCrew ? L"crewman.dsc" : L"rifleman.dsc";
    sim_.WriteDesc(name, *desc);
    const GameObjectPtr soldier = sim_.Place(name);
    EXPECT_TRUE(gun->CanTakeAsCrew(*soldier));
    EXPECT_EQ(tank->CanTakeAsCrew(*soldier), canBeCrew);
  }
  EXPECT_FALSE(gun->CanTakeAsCrew(*tank));
}

TEST_F(CannonTest, ARiflemanBoardsTheGunAsItsCrew) {
  const boost::intrusive_ptr<Cannon> gun = MakeGun(-1.0f, -1.0f, -1.0f);
  auto desc = boost::dynamic_pointer_cast<objects::SoldierDesc>(Simulation::NewDesc(L"Soldier"));
  desc->Name = L"Rifleman";
  desc->CanBeCrew = false;
  sim_.WriteDesc(L"rifleman.dsc", *desc);
  const GameObjectPtr soldier = sim_.Place(L"rifleman.dsc", math::vec3(5.0f, 5.0f, 4.0f));
  const GameObjectCommandPtr order(new objects::BoardCommand(gun, false));
  sim_.Queue(soldier, order.get(), GameObjectCommand::Replace);
  sim_.Run(3);
  EXPECT_EQ(order->State, GameObjectCommand::Done);
  EXPECT_TRUE(gun->GetCrew().Contains(*soldier));
  // The crewman holds its finished order, which holds the gun, which holds the crewman: a seated
  // crewman does not tick, so nothing takes the order off its list but the end of the mission.
  soldier->StateCommands.clear();
  gun->ReleaseLinks();
}

TEST_F(CannonTest, SwitchingModesWaitsForTheAnimation) {
  struct Case {
    const char* what;
    float toBattle, toMarch;
    int battleTicks, marchTicks;
  };
  const Case cases[] = {
      // The order is taken on in the first tick and the switch reached once the animation's
      // ticks have passed. The order to battle follows the march order, whose finished record
      // leaves the list in a tick of its own first.
      {"half a second each way", 0.5f, 0.5f, 7, 6},
      {"a quick deployment", 0.15f, 1.0f, 4, 11},
      // Without the animations the switch is reached in the next tick.
      {"no animations", -1.0f, -1.0f, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const boost::intrusive_ptr<Cannon> gun = MakeGun(c.toBattle, c.toMarch, -1.0f, Unit::Battle);
    EXPECT_EQ(TicksToSwitch(*gun, new objects::ChangeBattleStateCommand(0, false)), c.marchTicks);
    EXPECT_EQ(gun->BattleState, Unit::ToMarch);
    gun->BattleState = Unit::March;
    EXPECT_EQ(TicksToSwitch(*gun, new objects::PrepareToBattleCommand(nullptr, false)), c.battleTicks);
    EXPECT_EQ(gun->BattleState, Unit::Battle);
  }
}

TEST_F(CannonTest, AGunDiesInTwoPhasesAndLeavesItsRemainsAfterItsAnimation) {
  struct Case {
    const char* what;
    float death;
    int ticks;  // ticks run until it dies for good, the last making its remains
  };
  // Killed between ticks, with its current state one tick behind: the animation's ticks.
  const Case cases[] = {
      {"a second of dying", 1.0f, 10},
      {"a short one", 0.25f, 3},
      {"no death animation: the next tick", -1.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const boost::intrusive_ptr<Cannon> gun = MakeGun(-1.0f, -1.0f, c.death);
    sim_.Run(1);
    objects::testing::LogCapture log;
    gun->SetFlags(flags::Logged);
    gun->Die();
    EXPECT_TRUE(gun->HasFlags(flags::Dead | flags::NoMoreCommands));
    EXPECT_EQ(gun->Next().CannonPhase, 4);
    EXPECT_EQ(gun->Current().CannonPhase, 0);
    // Before the phase reached the current state a second death starts again, without the line.
    gun->Die();
    EXPECT_FALSE(log.Contains("Already dead!!!"));
    const std::int32_t before = managers::ObjectManager::Instance().GetObjectIds();
    int ticks = 0;
    // Dead, it stays on the map without remains until its animation has played; then it dies as a
    // unit (dying, leaving the map) and its remains appear.
    while (!gun->HasFlags(flags::Dying) && ticks < 30) {
      EXPECT_EQ(managers::ObjectManager::Instance().GetObjectIds(), before);
      EXPECT_NE(map::GameMap::Instance().GetObjectById(gun->GetId())->GetId(), 0);
      sim_.Run(1);
      ++ticks;
      if (ticks == 1) {
        EXPECT_EQ(gun->Current().CannonPhase, 4);
        gun->Die();
        EXPECT_TRUE(log.Contains("Already dead!!!"));
      }
    }
    EXPECT_EQ(ticks, c.ticks);
    EXPECT_EQ(managers::ObjectManager::Instance().GetObjectIds(), before + 1);
    EXPECT_TRUE(log.Contains("Cannon::Die(" + std::to_string(gun->GetId()) + ", \"Gun\")"));
  }
}

TEST_F(CannonTest, TheDeathPhaseIsPartOfTheStateCheck) {
  const boost::intrusive_ptr<Cannon> gun = MakeGun(-1.0f, -1.0f, 2.0f);
  sim_.Run(1);
  const std::vector<std::uint8_t> alive = sim_.Check();
  gun->Die();
  sim_.Run(1);
  EXPECT_NE(sim_.Check(), alive);
}

}  // namespace cannon_tests
