// The frame every unit leaf shares: creation words, the two states and their hand-over, the drawn
// placement, and the upright placement of guns and airfields.
#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <string>
#include <vector>

#include "Descs/objects/UnitDesc.h"

#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/GridMap.h"
#include "GameComponents/GameObjects/Airplane/Airfield.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/GameObjects/Unit/Cannon.h"
#include "GameComponents/GameObjects/Unit/Tank.h"
#include "GameComponents/GameObjects/Unit/Vehicle.h"
#include "support/GridFixtures.h"
#include "support/Simulation.h"

namespace unit_leaf_tests {

using objects::Transformation;
using objects::Unit;
using objects::UnitState;
using objects::testing::Simulation;

// Drives units through their public calls and checks the results in the two states each unit
// holds, on level ground at height 2. A test builds a unit with Make, sets flags or edits the next
// state by hand, runs one step such as ApplyChanges or FixPlacement, and reads the outcome through
// NextOf and CurrentOf. Flags are set right before the step under test, because they decide
// whether it acts at all. The handler table and the remains left by dying units are checked
// separately.
const math::vec3 LeafUp(0.0f, 1.0f, 0.0f);

// Set takes the normal first and the position last, the reverse of this helper's own order.
Transformation LeafPlacement(const math::vec3& position, const math::vec3& normal, float yaw) {
  Transformation t;
  t.Set(normal, yaw, position);
  return t;
}

// Members are destroyed in reverse order, so objects_ lets go of its units before sim_ is torn
// down. Keep sim_ declared first.
class UnitLeafTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.WriteFixtures();
    // Level ground at height 2 under the whole map.
    map::testing::BuildGrid(map::GameMap::Instance().GetGridMap(), 2, 8, 4,
                            [](std::int32_t, std::int32_t, map::Cell& cell) {
                              // Equal lowest and highest heights make each cell flat, so the
                              // placement tests can expect exactly 2 wherever a unit stands on the
                              // map.
                              cell.MinHeight = 2.0f;
                              cell.MaxHeight = 2.0f;
                            });
  }

  // The reference stays valid for the whole test: objects_ holds the object, and growth of the
  // vector moves only the pointers. A description that yields something other than a Unit makes
  // the cast throw std::bad_cast.
  Unit& Make(const std::wstring& descName, const Transformation& placement) {
    objects_.push_back(objects::CreateObject(descName, placement));
    return dynamic_cast<Unit&>(*objects_.back());
  }

  // The cast is unchecked, so it relies on a unit's states really being UnitState objects.
  static const UnitState& NextOf(const Unit& unit) { return static_cast<const UnitState&>(unit.NextState()); }
  static const UnitState& CurrentOf(const Unit& unit) {
    return static_cast<const UnitState&>(unit.CurrentState());
  }

  Simulation sim_;
  std::vector<objects::GameObjectPtr> objects_;
};

TEST_F(UnitLeafTest, LeavesCarryTheirIdsAndWords) {
  struct Case {
    const wchar_t* desc;
    int leafId;
    std::uint32_t flags;
  };
  for (const Case& c : {Case{L"Airfield.dsc", 1, objects::flags::Strategic | objects::flags::VehicleType},
                        Case{L"Cannon.dsc", 4, objects::flags::VehicleType},
                        Case{L"Tank.dsc", 16, objects::flags::VehicleType},
                        Case{L"Vehicle.dsc", 23, objects::flags::VehicleType}}) {
    SCOPED_TRACE(std::string(c.desc, c.desc + std::wcslen(c.desc)));
    const Unit& unit = Make(c.desc, Transformation());
    EXPECT_EQ(unit.GetLeafId(), c.leafId);
    // Comparing with the full mask demands every listed bit, so an airfield with only one of its
    // two flags fails. Additional flags are tolerated.
    EXPECT_EQ(unit.GetFlags() & c.flags, c.flags);
    EXPECT_EQ(unit.Name, unit.GetDesc()->Name);
  }
}

TEST_F(UnitLeafTest, NoPlayerMaySelectOrCommandAnAirfield) {
  EXPECT_FALSE(Make(L"Airfield.dsc", Transformation()).GetOptions() & objects::options::Controllable);
  EXPECT_TRUE(Make(L"Tank.dsc", Transformation()).GetOptions() & objects::options::Controllable);
}

TEST_F(UnitLeafTest, AnUnchangedTickKeepsTheCurrentStateButMovesItsTick) {
  Unit& tank = Make(L"Tank.dsc", LeafPlacement(math::vec3(1.0f, 2.0f, 3.0f), LeafUp, 0.0f));
  // With Changed clear, ApplyChanges must pass on the tick alone: 7 arrives, while the matrix at
  // (9, 9, 9) stays behind in the next state.
  tank.SetFlags(objects::flags::Changed, false);
  tank.NextStateRef().Tick = 7;
  tank.NextStateRef().Matrix = math::mat4x4::Translation(math::vec3(9.0f, 9.0f, 9.0f));
  tank.ApplyChanges();
  EXPECT_EQ(CurrentOf(tank).Tick, 7);
  EXPECT_EQ(CurrentOf(tank).GetPosition(), math::vec3(1.0f, 2.0f, 3.0f));

  // Nothing is written again here. The matrix set before the first ApplyChanges must have survived
  // in the next state to arrive now, and applying it clears the flag.
  tank.SetFlags(objects::flags::Changed);
  tank.ApplyChanges();
  EXPECT_EQ(CurrentOf(tank).GetPosition(), math::vec3(9.0f, 9.0f, 9.0f));
  EXPECT_FALSE(tank.HasFlags(objects::flags::Changed));
}

TEST_F(UnitLeafTest, TheDrawnPlacementIsResetSetAndCommitted) {
  Unit& tank = Make(L"Tank.dsc", LeafPlacement(math::vec3(1.0f, 2.0f, 3.0f), LeafUp, 0.5f));
  tank.ResetPlacementTransform();
  EXPECT_EQ(NextOf(tank).Render.GetPosition(), math::vec3(1.0f, 2.0f, 3.0f));
  EXPECT_FLOAT_EQ(NextOf(tank).Render.Yaw, 0.5f);

  const Transformation tilted = LeafPlacement(math::vec3(4.0f, 5.0f, 6.0f), math::Normalize(math::vec3(0.0f, 1.0f, 0.2f)), 1.0f);
  // Only the matrix is handed over, so the normal has to be recovered from it; hence the
  // comparison of z, about 0.196, with a tolerance.
  tank.SetPlacementTransform(tilted.Matrix);
  EXPECT_EQ(NextOf(tank).Render.GetPosition(), math::vec3(4.0f, 5.0f, 6.0f));
  EXPECT_NEAR(NextOf(tank).Render.Normal.z, tilted.Normal.z, 1e-5f);
  // The current state keeps the drawn placement the unit was made with until the next one is committed.
  EXPECT_EQ(CurrentOf(tank).Render.GetPosition(), math::vec3(1.0f, 2.0f, 3.0f));

  tank.CommitPlacementTransform();
  EXPECT_EQ(CurrentOf(tank).Render.GetPosition(), math::vec3(4.0f, 5.0f, 6.0f));
}

// A height 0.02 off the ground is kept, while 5 and -1 are both drawn to 2. The normal becomes
// upright in either case, and x, z and yaw must survive.
TEST_F(UnitLeafTest, GunsAndAirfieldsStandUprightOnTheGrid) {
  const math::vec3 leaning = math::Normalize(math::vec3(0.3f, 1.0f, 0.0f));
  struct Case {
    const char* name;
    float height;
    math::vec3 normal;
    float expectedHeight;
  };
  const Case cases[] = {
      {"within tolerance, upright", 2.02f, LeafUp, 2.02f},
      {"within tolerance, leaning", 1.98f, leaning, 1.98f},
      {"above the ground, upright", 5.0f, LeafUp, 2.0f},
      {"below the ground, leaning", -1.0f, leaning, 2.0f},
  };
  for (const wchar_t* desc : {L"Cannon.dsc", L"Airfield.dsc"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Unit& unit = Make(desc, LeafPlacement(math::vec3(3.0f, c.height, -5.0f), c.normal, 0.7f));
      // This puts the unit in the state of one still waiting to be placed. Changed is cleared as
      // well, so finding it set afterwards proves that FixPlacement set it.
      unit.SetFlags(objects::flags::Placed, false);
      unit.SetFlags(objects::flags::PlacementPending);
      unit.SetFlags(objects::flags::Changed, false);
      unit.FixPlacement();
      const UnitState& next = NextOf(unit);
      EXPECT_FLOAT_EQ(next.GetPosition().y, c.expectedHeight);
      EXPECT_FLOAT_EQ(next.GetPosition().x, 3.0f);
      EXPECT_FLOAT_EQ(next.GetPosition().z, -5.0f);
      // The leaning normal has a y of about 0.958, so this tolerance tells a straightened unit
      // from one left as it was.
      EXPECT_NEAR(next.Normal.y, 1.0f, 1e-6f);
      EXPECT_NEAR(next.Yaw, 0.7f, 1e-5f);
      EXPECT_TRUE(unit.HasFlags(objects::flags::Changed));
    }
  }
}

// At height 5 a living gun would be lowered to 2. A dead one keeps its height and is not marked as
// changed, yet its pending flag still goes, so the request does not linger.
TEST_F(UnitLeafTest, ADeadGunOnlyDropsItsPendingPlacement) {
  Unit& cannon = Make(L"Cannon.dsc", LeafPlacement(math::vec3(3.0f, 5.0f, -5.0f), LeafUp, 0.0f));
  cannon.SetFlags(objects::flags::Dead | objects::flags::PlacementPending);
  cannon.SetFlags(objects::flags::Placed | objects::flags::Changed, false);
  cannon.FixPlacement();
  EXPECT_FALSE(cannon.HasFlags(objects::flags::PlacementPending));
  EXPECT_FALSE(cannon.HasFlags(objects::flags::Changed));
  EXPECT_FLOAT_EQ(NextOf(cannon).GetPosition().y, 5.0f);
}

TEST_F(UnitLeafTest, DyingTanksVehiclesAndAirfieldsLeaveTheirRemains) {
  sim_.AddModel(L"plain.mdl");
  for (const wchar_t* kind : {L"Tank", L"Vehicle", L"Airfield"}) {
    const std::wstring name = std::wstring(kind) + L"WithRemains.dsc";
    descs::BasicDescPtr made = Simulation::NewDesc(kind);
    auto& desc = dynamic_cast<objects::GameObjectDesc&>(*made);
    desc.Name = kind;
    desc.RuinDescs = {L"Ruine.dsc"};
    desc.ModelFile = L"plain.mdl";
    sim_.WriteDesc(name, desc);
    objects::GameObjectPtr unit = sim_.Place(name, math::vec3(1.0f, 2.0f, 3.0f));
    // Read after Place, so the unit's own id is already included and the difference comes from Die
    // alone: one entry in RuinDescs, one new id.
    const std::int32_t before = managers::ObjectManager::Instance().GetObjectIds();
    unit->Die();
    EXPECT_EQ(managers::ObjectManager::Instance().GetObjectIds(), before + 1) << std::string(name.begin(), name.end());
  }
}

TEST(UnitStateTable, EveryMovementStateHasItsHandler) {
  using H = UnitState::Handler;
  // The position in this array is the state's number, so the order matters: entry 0 is the stopped
  // state and entry 13 is moving. States 7, 9, 10 and 16 share OnOtherState.
  const H expected[] = {&Unit::OnStoppedState,  &Unit::OnPathfinding,    &Unit::OnPathfindingFailed,
                        &Unit::OnPathBlocked,   &Unit::OnReachedGoal,    &Unit::OnAccelerating,
                        &Unit::OnSlowdown,      &Unit::OnOtherState,     &Unit::OnBraking,
                        &Unit::OnOtherState,    &Unit::OnOtherState,     &Unit::OnTurning,
                        &Unit::OnTurningOnPlace, &Unit::OnMoving,        &Unit::OnStartEscaping,
                        &Unit::OnEscaping,      &Unit::OnOtherState};
  for (std::int32_t state = 0; state < 17; ++state) {
    SCOPED_TRACE(state);
    EXPECT_TRUE(Unit::MoveStateHandler(state) == expected[state]);
  }
  // The values -1 and 17 lie just outside the valid range 0 to 16; such numbers must fall back to
  // OnOtherState instead of indexing past the table.
  for (const std::int32_t outside : {-1, 17, 1000}) EXPECT_TRUE(Unit::MoveStateHandler(outside) == &Unit::OnOtherState);
}

TEST_F(UnitLeafTest, StatesWithoutBehaviourChangeNothingInAnyLeaf) {
  for (const wchar_t* desc : {L"Tank.dsc", L"Vehicle.dsc", L"Cannon.dsc", L"Airfield.dsc"}) {
    Unit& unit = Make(desc, LeafPlacement(math::vec3(3.0f, 2.0f, -5.0f), LeafUp, 0.7f));
    for (const std::int32_t state : {Unit::NewCommand, Unit::SuspendedState, Unit::SuspendingState, Unit::IdleMoving}) {
      SCOPED_TRACE(state);
      // SetMoveState also selects the StateHandler called below. It runs before the first
      // snapshot, so the switch of state itself does not count as a difference.
      unit.SetMoveState(unit.NextUnitStateRef(), state);
      objects::StateWriter before;
      unit.WriteStateCheck(before);
      // MoveFlags is kept and compared separately from the written bytes, so a handler that
      // touches only these flags is caught too.
      const std::int32_t moveFlags = unit.MoveFlags;
      (unit.*NextOf(unit).StateHandler)(0.3f, 4.0f);
      objects::StateWriter after;
      unit.WriteStateCheck(after);
      EXPECT_EQ(after.Bytes(), before.Bytes());
      EXPECT_EQ(unit.MoveFlags, moveFlags);
    }
  }
}

}  // namespace unit_leaf_tests
