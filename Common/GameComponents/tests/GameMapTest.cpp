/*
 * Checks how the map stores its objects. ObjectSet keeps them grouped by kind, in insertion order
 * within a kind, and stays walkable while objects join it. GameMap adds to that the set of
 * unindexed objects, change flags and a removal queue: a removed object stays findable until
 * FlushRemovedObjects, and adding it again before then cancels the removal. Lookups that find
 * nothing answer with the null object, not with a null pointer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Scripts/ScriptObject.h"
#include "support/Simulation.h"

namespace {

using objects::GameObjectPtr;
using objects::testing::Simulation;

// Lists the ids of a half-open range, so a test can compare a whole group with one expected
// vector.
std::vector<int> Ids(map::ObjectSet::iterator from, map::ObjectSet::iterator to) {
  std::vector<int> ids;
  for (auto it = from; it != to; ++it) ids.push_back((*it)->GetId());
  return ids;
}

std::vector<int> Ids(map::ObjectSet& set) { return Ids(set.begin(), set.end()); }

// Works on a set of its own, apart from the map's. Ids count up from 1 in each test, so the
// numbers in the expected lists are the order of the Make calls.
class ObjectSetTest : public ::testing::Test {
 protected:
  void SetUp() override { sim_.WriteFixtures(); }

  GameObjectPtr Make(const wchar_t* className) {
    return objects::CreateObject(std::wstring(className) + L".dsc", objects::Transformation());
  }

  Simulation sim_;
  map::ObjectSet set_;
};

TEST_F(ObjectSetTest, KeepsKindGroupsInInsertionOrder) {
  // Ids 1 to 7: tree, house, tank, shell, soldier, mine, stand.
  for (const wchar_t* name : {L"Tree", L"House", L"Tank", L"Shell", L"Soldier", L"Mine", L"Stand"}) {
    EXPECT_TRUE(set_.Insert(Make(name)));
  }
  // Groups follow the kind number: units 3 and 5 (kind 0), shell 4 (1), mine 6 (2), house 2 (4),
  // stand 7 (5), tree 1 (6).
  EXPECT_EQ(Ids(set_), (std::vector<int>{3, 5, 4, 6, 2, 7, 1}));
  EXPECT_EQ(Ids(set_.KindBegin(0), set_.KindBegin(1)), (std::vector<int>{3, 5}));
  // No object of kind 3 was added, so its begin is the begin of kind 4 and the range is empty.
  EXPECT_EQ(Ids(set_.KindBegin(3), set_.KindBegin(4)), std::vector<int>{});
  EXPECT_EQ(Ids(set_.KindBegin(4), set_.KindBegin(6)), (std::vector<int>{2, 7}));
  // Kind 6 is the last one, and KindBegin(7) serves as the end of the set.
  EXPECT_EQ(Ids(set_.KindBegin(6), set_.KindBegin(7)), std::vector<int>{1});
  EXPECT_EQ(set_.Find(4)->GetObjectTypeName(), L"Shell");
  EXPECT_EQ(set_.Find(99), objects::GetNullGameObject());
}

TEST_F(ObjectSetTest, RefusesASecondObjectOfTheSameIdAndKindsOutsideTheSet) {
  const GameObjectPtr tank = Make(L"Tank");
  EXPECT_TRUE(set_.Insert(tank));
  EXPECT_FALSE(set_.Insert(tank));
  // The null object's kind has no group in the set, so it is refused as well.
  EXPECT_FALSE(set_.Insert(objects::GetNullGameObject()));
  EXPECT_EQ(set_.Size(), 1u);
}

TEST_F(ObjectSetTest, ErasingTheFirstOfAGroupMovesItsPosition) {
  const GameObjectPtr tank = Make(L"Tank");
  const GameObjectPtr shell = Make(L"Shell");
  const GameObjectPtr house = Make(L"House");
  for (const auto& object : {tank, shell, house}) set_.Insert(object);
  EXPECT_TRUE(set_.Erase(*shell));
  EXPECT_FALSE(set_.Erase(*shell));
  // With the shell gone, kinds 1 to 3 are empty and their begins all fall on the house, the first
  // object of kind 4.
  EXPECT_EQ(Ids(set_.KindBegin(1), set_.KindBegin(4)), std::vector<int>{});
  EXPECT_EQ((*set_.KindBegin(1))->GetId(), house->GetId());
  EXPECT_TRUE(set_.Erase(*tank));
  EXPECT_EQ((*set_.KindBegin(0))->GetId(), house->GetId());
  // Inserted after the house, the shell still goes in front of it, because kind 1 comes before
  // kind 4.
  EXPECT_TRUE(set_.Insert(shell));
  EXPECT_EQ(Ids(set_), (std::vector<int>{2, 3}));
  EXPECT_FALSE(set_.Contains(1));
}

TEST_F(ObjectSetTest, AKindsRevisionChangesWithItsObjectsOnly) {
  const GameObjectPtr tank = Make(L"Tank");
  const GameObjectPtr shell = Make(L"Shell");
  const std::uint32_t units = set_.KindRevision(0);
  // A fresh set's revision is already nonzero, so a caller holding 0 sees its first look as a
  // change.
  EXPECT_NE(units, 0u);
  set_.Insert(shell);
  set_.Erase(*shell);
  // The shell came and went in kind 1, which leaves the revision of the units alone.
  EXPECT_EQ(set_.KindRevision(0), units);
  set_.Insert(tank);
  const std::uint32_t joined = set_.KindRevision(0);
  EXPECT_NE(joined, units);
  set_.Insert(tank);  // refused: no change
  EXPECT_EQ(set_.KindRevision(0), joined);
  set_.Erase(*tank);
  EXPECT_NE(set_.KindRevision(0), joined);
  const std::uint32_t before = set_.KindRevision(0);
  // The units are already empty here, yet Clear still changes their revision.
  set_.Clear();
  EXPECT_NE(set_.KindRevision(0), before);
}

TEST_F(ObjectSetTest, AWalkTakesInObjectsThatJoinAheadOfIt) {
  const GameObjectPtr tank = Make(L"Tank");
  const GameObjectPtr mine = Make(L"Mine");
  set_.Insert(tank);
  set_.Insert(mine);
  std::vector<int> visited;
  // The end is asked for again on each step, since inserts during the walk move the begin of kind
  // 6.
  for (auto it = set_.KindBegin(0); it != set_.KindBegin(6); ++it) {
    visited.push_back((*it)->GetId());
    if ((*it)->GetId() == tank->GetId()) {
      set_.Insert(Make(L"Shell"));  // kind 1: after the tank, visited
      set_.Insert(Make(L"Tank"));   // kind 0: joins the end of the units, right after the tank
      set_.Insert(Make(L"Tree"));   // kind 6: outside the walk
    }
    // The soldier joins the units, which the walk has already passed when it reaches the mine, so
    // it is not visited.
    if ((*it)->GetId() == mine->GetId()) set_.Insert(Make(L"Soldier"));  // a unit made by a mine: next walk
  }
  // Ids: tank 1, mine 2, then shell 3, second tank 4, tree 5 and soldier 6 made during the walk.
  EXPECT_EQ(visited, (std::vector<int>{1, 4, 3, 2}));
  EXPECT_EQ(Ids(set_), (std::vector<int>{1, 4, 6, 3, 2, 5}));
}

class GameMapTest : public ::testing::Test {
 protected:
  void SetUp() override { sim_.WriteFixtures(); }

  Simulation sim_;
  map::GameMap& map_ = map::GameMap::Instance();
};

TEST_F(GameMapTest, AddingTakesTheObjectInOnceAndAppliesItsState) {
  const GameObjectPtr tank = sim_.Place(L"Tank.dsc", math::vec3(1.0f, 2.0f, 3.0f));
  // Place has already added the tank, so this second add must change nothing.
  map_.AddObject(tank);
  EXPECT_EQ(map_.GetObjects().Size(), 1u);
  EXPECT_FALSE(tank->GetFlags() & (objects::flags::Changed | objects::flags::PlacementPending));
  EXPECT_EQ(map_.GetObjectById(tank->GetId()), tank);
  EXPECT_TRUE(map_.GetFlags() & map::GameMap::MovingSetChanged);
  EXPECT_FALSE(map_.GetFlags() & map::GameMap::StaticSetChanged);
  sim_.Place(L"House.dsc");
  // The tank raised only the moving flag; the house is what raises the static one.
  EXPECT_TRUE(map_.GetFlags() & map::GameMap::StaticSetChanged);
}

TEST_F(GameMapTest, AerialObjectsAreKeptOutOfTheIndex) {
  const GameObjectPtr shell = sim_.Place(L"Shell.dsc");
  const GameObjectPtr tank = sim_.Place(L"Tank.dsc");
  EXPECT_TRUE(map_.GetUnindexedObjects().Contains(shell->GetId()));
  EXPECT_FALSE(map_.GetUnindexedObjects().Contains(tank->GetId()));
  map_.RemoveObject(shell);
  // RemoveObject only queues; the shell leaves the unindexed set at the flush.
  map_.FlushRemovedObjects();
  EXPECT_TRUE(map_.GetUnindexedObjects().Empty());
}

TEST_F(GameMapTest, AnObjectRemovedTwiceLeavesOnceAtTheFlush) {
  const GameObjectPtr tank = sim_.Place(L"Tank.dsc");
  map_.RemoveObject(tank);
  map_.RemoveObject(tank);
  EXPECT_TRUE(tank->GetFlags() & objects::flags::RemovalQueued);
  // Until the flush a queued object can still be found by its id.
  EXPECT_EQ(map_.GetObjectById(tank->GetId()), tank);
  map_.FlushRemovedObjects();
  EXPECT_FALSE(tank->GetFlags() & objects::flags::RemovalQueued);
  EXPECT_FALSE(map_.GetFlags() & map::GameMap::RemovalsPending);
  EXPECT_EQ(map_.GetObjectById(tank->GetId()), objects::GetNullGameObject());
}

TEST_F(GameMapTest, AddingAnObjectAgainInTheTickOfItsRemovalKeepsItOnTheMap) {
  const GameObjectPtr tank = sim_.Place(L"Tank.dsc");
  const GameObjectPtr other = sim_.Place(L"Soldier.dsc");
  map_.RemoveObject(tank);
  map_.RemoveObject(other);
  // Queuing the tank twice around another object checks that one AddObject cancels the removal
  // completely.
  map_.RemoveObject(tank);
  map_.AddObject(tank);
  EXPECT_FALSE(tank->GetFlags() & objects::flags::RemovalQueued);
  // The soldier's removal is still waiting, so the pending flag must survive the cancellation.
  EXPECT_TRUE(map_.GetFlags() & map::GameMap::RemovalsPending);
  map_.FlushRemovedObjects();
  EXPECT_EQ(map_.GetObjectById(tank->GetId()), tank);
  EXPECT_EQ(map_.GetObjectById(other->GetId()), objects::GetNullGameObject());
  // Alone on the list, the cancelled removal leaves nothing pending.
  map_.RemoveObject(tank);
  map_.AddObject(tank);
  EXPECT_FALSE(map_.GetFlags() & map::GameMap::RemovalsPending);
  // A whole tick must not carry out the cancelled removal either.
  sim_.Run(1);
  EXPECT_EQ(map_.GetObjectById(tank->GetId()), tank);
}

TEST_F(GameMapTest, ScriptsFindObjectsThroughTheDirectory) {
  const GameObjectPtr tank = sim_.Place(L"Tank.dsc");
  tank->Name = L"Leader";
  scripts::ObjectDirectory* directory = scripts::GetObjectDirectory();
  ASSERT_NE(directory, nullptr);
  EXPECT_EQ(directory->GetObjectById(tank->GetId()), tank);
  EXPECT_EQ(directory->GetObjectByName(L"Leader"), tank);
  // Names are matched with their case; a miss gives an object with id 0.
  EXPECT_EQ(directory->GetObjectByName(L"leader")->GetObjectId(), 0);
  EXPECT_EQ(directory->GetObjectById(0), objects::GetNullGameObject());
  EXPECT_EQ(directory->GetNullObject(), objects::GetNullGameObject());
  EXPECT_EQ(directory->ResolveHandle(tank->GetId()), tank);
}

TEST_F(GameMapTest, ReinsertedObjectsReplaceTheMapsObjects) {
  const GameObjectPtr tank = sim_.Place(L"Tank.dsc");
  const GameObjectPtr loaded = objects::CreateObject(L"Tracer.dsc", objects::Transformation());
  // The given list replaces the contents: the tank is dropped, and the tracer also enters the
  // unindexed set.
  map_.ReinsertObjects({loaded});
  EXPECT_EQ(map_.GetObjects().Size(), 1u);
  EXPECT_EQ(map_.GetObjectById(loaded->GetId()), loaded);
  EXPECT_TRUE(map_.GetUnindexedObjects().Contains(loaded->GetId()));
}

}  // namespace
