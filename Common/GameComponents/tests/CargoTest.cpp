/*
 * Checks a container of game objects on its own, without a unit around it: how its capacity bounds
 * the list, how order survives insertion and removal, and which per-tick calls reach the members.
 * Most tests fill a container with freshly created objects and compare the ids left in it, in list
 * order. Those ids are literals counted from 1 in creation order, so an extra object created
 * earlier in a test shifts the expected values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameComponents/GameObjects/Cargo/Cargo.h"
#include "GameComponents/GameObjects/Unit/Tank.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "support/Simulation.h"

namespace cargo_tests {

using objects::Cargo;
using objects::GameObjectPtr;
using objects::testing::Simulation;

// A tank that notes which of its operations the container forwarded to it.
class Member : public objects::Tank {
 public:
  Member(std::int32_t id, std::vector<std::string>& calls)
      : Tank(L"Tank.dsc", id, objects::Transformation()), calls_(calls) {}
  // None of these overrides calls the Tank version, so a forwarded call leaves only its line in
  // the record.
  void Live(int) override { calls_.push_back("Live " + std::to_string(GetId())); }
  void ApplyChanges() override { calls_.push_back("ApplyChanges " + std::to_string(GetId())); }
  void Render() override { calls_.push_back("Render " + std::to_string(GetId())); }

 private:
  // Held by reference: the vector has to outlive the member, so a test declares it before the
  // container.
  std::vector<std::string>& calls_;
};

class CargoTest : public ::testing::Test {
 protected:
  void SetUp() override { sim_.WriteFixtures(); }

  GameObjectPtr Make(const wchar_t* kind) {
    return objects::CreateObject(std::wstring(kind) + L".dsc", objects::Transformation());
  }
  std::vector<std::int32_t> Ids(const Cargo& cargo) {
    std::vector<std::int32_t> ids;
    for (const GameObjectPtr& member : cargo.Members()) ids.push_back(member->GetId());
    return ids;
  }

  // Built anew for each test, as googletest makes a fresh fixture object every time.
  Simulation sim_;
};

TEST_F(CargoTest, CapacityBoundsTheMembersAndIsNeverNegative) {
  Cargo cargo;
  // A new container has capacity 0, so it is full and empty at once.
  EXPECT_TRUE(cargo.IsFull());
  cargo.SetCapacity(3);
  for (int i = 0; i < 3; ++i) cargo.Insert(Make(L"Soldier"), -1);
  EXPECT_TRUE(cargo.IsFull());
  // Shrinking drops members from the end: of 1, 2, 3 the last goes.
  cargo.SetCapacity(2);
  EXPECT_EQ(Ids(cargo), (std::vector<std::int32_t>{1, 2}));
  cargo.SetCapacity(-1);
  EXPECT_EQ(cargo.GetCapacity(), 0);
  EXPECT_TRUE(cargo.IsEmpty());
}

TEST_F(CargoTest, InsertRemoveAndRemoveLastKeepTheOrder) {
  Cargo cargo;
  cargo.SetCapacity(10);
  const GameObjectPtr a = Make(L"Soldier"), b = Make(L"Soldier"), c = Make(L"Soldier"), d = Make(L"Soldier");
  cargo.Insert(a, -1);
  cargo.Insert(b, 5);   // past the end: appended
  cargo.Insert(c, 0);   // first
  // The list goes 1, then 1 2, then 3 1 2, and index 2 puts the second entry of a between 1 and 2.
  cargo.Insert(a, 2);   // twice
  EXPECT_EQ(Ids(cargo), (std::vector<std::int32_t>{3, 1, 1, 2}));
  EXPECT_TRUE(cargo.Contains(*a));
  EXPECT_FALSE(cargo.Contains(*d));
  // One call takes out both entries of a.
  cargo.Remove(*a);
  EXPECT_EQ(Ids(cargo), (std::vector<std::int32_t>{3, 2}));
  EXPECT_EQ(cargo.First(), c);
  EXPECT_EQ(cargo.Last(), b);
  cargo.RemoveLast(0);
  EXPECT_EQ(cargo.Size(), 2u);
  // Asking for more than the two left empties the list.
  cargo.RemoveLast(3);
  EXPECT_TRUE(cargo.IsEmpty());
}

TEST_F(CargoTest, TakeFirstSoldierTakesOnlySoldiers) {
  Cargo cargo;
  cargo.SetCapacity(4);
  cargo.Insert(Make(L"Vehicle"), -1);
  cargo.Insert(Make(L"Tank"), -1);
  // With no soldier aboard the result is null and the list stays as it was.
  EXPECT_FALSE(cargo.TakeFirstSoldier());
  EXPECT_EQ(cargo.Size(), 2u);
  const GameObjectPtr soldier = Make(L"Soldier");
  cargo.Insert(soldier, -1);
  cargo.Insert(Make(L"Soldier"), -1);
  EXPECT_EQ(cargo.TakeFirstSoldier(), soldier);
  EXPECT_EQ(Ids(cargo), (std::vector<std::int32_t>{1, 2, 4}));
}

TEST_F(CargoTest, OnlySeatedMembersLiveAndAreDrawnButAllAreApplied) {
  std::vector<std::string> calls;
  Cargo cargo;
  cargo.SetCapacity(3);
  for (std::int32_t id : {7, 8, 9}) cargo.Insert(GameObjectPtr(new Member(id, calls)), -1);
  // Locator 2 seats member 7, while -1 leaves 8 without a seat.
  const Cargo::Locators seats = {2, -1};  // the third position has no entry: no seat either
  cargo.Live(seats, 5);
  cargo.Render(seats);
  cargo.ApplyChanges();
  EXPECT_EQ(calls, (std::vector<std::string>{"Live 7", "Render 7", "ApplyChanges 7", "ApplyChanges 8",
                                              "ApplyChanges 9"}));
}

TEST_F(CargoTest, LoadedMembersAreMarkedAsCarried) {
  Cargo cargo;
  cargo.SetCapacity(2);
  const GameObjectPtr soldier = Make(L"Soldier");
  cargo.Insert(soldier, -1);
  EXPECT_FALSE(soldier->HasFlags(objects::flags::Cargo));
  cargo.PostLoad();
  EXPECT_TRUE(soldier->HasFlags(objects::flags::Cargo));
}

TEST_F(CargoTest, SeatedMembersAreTransformedToTheirLocators) {
  models::Model& model = sim_.AddModel(L"seats.mdl");
  model.Locators.resize(2);
  model.Locators[1].Transform = math::mat4x4::Translation(math::vec3(0.0f, 2.0f, 0.0f));
  objects::ModelInstance instance;
  instance.SetModel(models::ModelPtr(&model), 0);
  Cargo cargo;
  cargo.SetCapacity(3);
  for (int i = 0; i < 3; ++i) cargo.Insert(Make(L"Soldier"), -1);
  const math::mat4x4 owner = math::mat4x4::Translation(math::vec3(10.0f, 0.0f, 0.0f));
  // The first seat combines both translations: locator (0, 2, 0) and owner (10, 0, 0) give (10, 2,
  // 0). Index 7 lies beyond the two locators.
  cargo.UpdateTransforms(instance, {1, -1, 7}, owner);
  EXPECT_EQ(cargo[0]->NextState().GetPosition().y, 2.0f);
  EXPECT_EQ(cargo[0]->NextState().GetPosition().x, 10.0f);
  EXPECT_EQ(cargo[1]->NextState().GetPosition().y, 0.0f);  // no seat: the owner's place
  EXPECT_EQ(cargo[2]->NextState().GetPosition().x, 10.0f);  // a seat the model lacks: likewise
}

}  // namespace cargo_tests
