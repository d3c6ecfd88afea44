/*
 * Checks how the object manager hands out ids, finds players, resets itself and decides that a
 * player is defeated. The manager is a single instance shared by the whole process, so every test
 * works on the same one through the fixture, which first fills it with three players. Lookups that
 * fail are expected to yield the neutral player with id 0 rather than a null pointer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "Foundation/common/Exception.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "support/Simulation.h"

namespace {

using objects::PlayerPtr;
using objects::testing::Simulation;

class ObjectManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.WriteFixtures();
    // The repeated name is deliberate: the players get ids 1, 2 and 3, and a search for "Player"
    // has two candidates, of which the first added must win.
    for (const wchar_t* name : {L"Player", L"Enemy", L"Player"}) {
      PlayerPtr player(new objects::Player(name));
      player->Id = manager_.NewPlayerId();
      manager_.AddPlayer(player);
    }
  }

  Simulation sim_;
  managers::ObjectManager& manager_ = managers::ObjectManager::Instance();
};

TEST_F(ObjectManagerTest, NeutralPlayerStandsInForEveryMissingPlayer) {
  const PlayerPtr neutral = objects::GetNullPlayer();
  EXPECT_EQ(neutral->Name, L"Neutral");
  EXPECT_EQ(neutral->Id, 0);
  EXPECT_EQ(objects::GetCurrentPlayer(), neutral);

  EXPECT_EQ(objects::FindPlayerByName(L"Player"), manager_.GetPlayers()[0]);
  // Names match exactly, so a different case or a trailing space finds nobody.
  EXPECT_EQ(objects::FindPlayerByName(L"player"), neutral);
  EXPECT_EQ(objects::FindPlayerByName(L"Player "), neutral);
  EXPECT_EQ(objects::FindPlayerById(2), manager_.GetPlayers()[1]);
  EXPECT_EQ(objects::FindPlayerById(0), neutral);
  EXPECT_EQ(manager_.GetPlayer(7), neutral);
}

TEST_F(ObjectManagerTest, CurrentPlayerIsSetByExactName) {
  // A failed call leaves the current player as it was, here still the neutral one.
  EXPECT_FALSE(manager_.SetCurrentPlayerByName(L"Nobody"));
  EXPECT_EQ(objects::GetCurrentPlayer(), objects::GetNullPlayer());
  EXPECT_TRUE(manager_.SetCurrentPlayerByName(L"Player"));
  EXPECT_EQ(objects::GetCurrentPlayer()->Id, 1);
}

TEST_F(ObjectManagerTest, ClearEndsTheMissionAndIdsStartAgainAtOne) {
  manager_.SetCurrentPlayerByName(L"Enemy");
  const objects::GameObjectPtr tank = sim_.Place(L"Tank.dsc");
  tank->SetPlayer(manager_.GetPlayers()[1]);
  sim_.Place(L"House.dsc");
  // The counter holds the last id given out, so two placed objects leave it at 2.
  EXPECT_EQ(manager_.GetObjectIds(), 2);

  manager_.Clear();
  EXPECT_TRUE(manager_.GetPlayers().empty());
  EXPECT_EQ(objects::GetCurrentPlayer(), objects::GetNullPlayer());
  // The test's own pointer keeps the tank alive past the clear, but its owner falls back to the
  // neutral id.
  EXPECT_EQ(tank->GetOwnerId(), 0);
  EXPECT_EQ(manager_.GetPlayerIds(), 0);
  EXPECT_EQ(objects::CreateObject(L"Tank.dsc", objects::Transformation())->GetId(), 1);
}

// A record may set the id counter to the largest int: a new object is then refused, never given a
// wrapped id; an object of that id itself is made (its generator seeded without overflow).
TEST_F(ObjectManagerTest, IdsEndAtTheLargestInt) {
  // One below the limit leaves exactly one id: the first creation takes it and the second throws,
  // leaving the counter unchanged.
  manager_.SetIds(std::numeric_limits<std::int32_t>::max() - 1, 3, 0, 0);
  const objects::GameObjectPtr last = objects::CreateObject(L"Tank.dsc", objects::Transformation());
  EXPECT_EQ(last->GetId(), std::numeric_limits<std::int32_t>::max());
  last->Start();
  EXPECT_THROW(objects::CreateObject(L"Tank.dsc", objects::Transformation()), common::failure);
  EXPECT_EQ(manager_.GetObjectIds(), std::numeric_limits<std::int32_t>::max());
}

TEST_F(ObjectManagerTest, ObjectsWithoutIdNeverCountAsUnits) {
  const PlayerPtr player = manager_.GetPlayers()[0];
  // Id 0 marks an object without an id; owning it does not keep the player from being defeated,
  // while the placed tank below does until it dies.
  objects::GameObjectPtr loaded = manager_.Create(L"Tank.dsc", 0, objects::Transformation());
  loaded->SetPlayer(player);
  EXPECT_TRUE(player->IsDefeated());
  const objects::GameObjectPtr tank = sim_.Place(L"Tank.dsc");
  tank->SetPlayer(player);
  EXPECT_FALSE(player->IsDefeated());
  tank->Die();
  EXPECT_TRUE(player->IsDefeated());
  loaded->ReleaseLinks();
}

}  // namespace
