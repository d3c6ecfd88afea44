#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Descs/objects/UnitDesc.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "support/GridFixtures.h"
#include "support/Simulation.h"

namespace unit_metric_tests {

using map::Cell;
using map::GridMap;
using map::testing::At;
using objects::Unit;
using objects::UnitDesc;
using objects::testing::Simulation;

constexpr std::int32_t Never = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Side = 4;  // cell side; the 16 by 16 grid spans 64 units, half size 32

// Units on the map's 16 by 16 grid of flat, dry cells of terrain 1, where a tank drives 2 units a
// tick (terrain 3: 0.5, terrain 5: none) and a soldier 1.
class UnitMetricTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.WriteFixtures();
    map::testing::BuildGrid(grid_, 2, 8, Side, [](std::int32_t, std::int32_t, Cell&) {});
    WriteUnit(L"tank.dsc", L"Tank", [](UnitDesc& desc) { desc.TerrainDescriptors[2].MaxSpeed = 2.0f; });
    WriteUnit(L"private.dsc", L"Soldier", [](UnitDesc& desc) {
      for (auto& terrain : desc.TerrainDescriptors) terrain.MaxSpeed = 1.0f;
    });
  }

  template <class F>
  void WriteUnit(const std::wstring& name, const std::wstring& kind, F change) {
    auto desc = boost::intrusive_ptr<UnitDesc>(dynamic_cast<UnitDesc*>(Simulation::NewDesc(kind).get()));
    desc->TerrainDescriptors[1].MaxSpeed = 2.0f;
    desc->TerrainDescriptors[3].MaxSpeed = 0.5f;
    change(*desc);
    sim_.WriteDesc(name, *desc);
  }

  // A unit at the centre of a cell.
  Unit& Place(const std::wstring& desc, std::int32_t column, std::int32_t row) {
    const Cell& cell = *At(grid_, column, row);
    const math::vec3 at(float(cell.X - grid_.GetHalfSize()), 0.0f, float(cell.Y - grid_.GetHalfSize()));
    Unit& unit = dynamic_cast<Unit&>(*sim_.Place(desc, at));
    unit.ScanPosition = at;
    return unit;
  }

  bool Step(Unit& unit, std::int32_t c0, std::int32_t r0, std::int32_t c1, std::int32_t r1) {
    return unit.CanStep(At(grid_, c0, r0), At(grid_, c1, r1), map_, grid_);
  }
  bool Detour(Unit& unit, std::int32_t c0, std::int32_t r0, std::int32_t c1, std::int32_t r1) {
    return unit.CanStepDetour(At(grid_, c0, r0), At(grid_, c1, r1), map_, grid_);
  }
  std::int32_t Cost(Unit& unit, std::int32_t c0, std::int32_t r0, std::int32_t c1, std::int32_t r1) {
    return unit.PathStepCost(At(grid_, c0, r0), At(grid_, c1, r1), grid_);
  }

  // Marks the cell as the start of a search (its own parent) for the life of the object.
  struct StartCell {
    explicit StartCell(Cell* cell) : cell_(cell) { cell_->Parent = cell_; }
    ~StartCell() { cell_->Parent.reset(); }
    Cell* cell_;
  };

  static objects::PlayerPtr NewPlayer(const std::wstring& name) {
    managers::ObjectManager& manager = managers::ObjectManager::Instance();
    const objects::PlayerPtr player(new objects::Player(name));
    player->Id = manager.NewPlayerId();
    manager.AddPlayer(player);
    return player;
  }

  Simulation sim_;
  map::GameMap& map_ = map::GameMap::Instance();
  GridMap& grid_ = map_.GetGridMap();
};

TEST_F(UnitMetricTest, CostsAndEstimatesFollowTerrainSpeedsAndPassability) {
  Unit& tank = Place(L"tank.dsc", 0, 0);
  Unit& soldier = Place(L"private.dsc", 0, 1);
  At(grid_, 1, 0)->Passability = 5;
  At(grid_, 1, 0)->HumanPassability = 2;
  At(grid_, 2, 2)->TerrainType = 3;
  struct Case {
    const char* what;
    Unit* unit;
    std::int32_t c0, r0, c1, r1;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"straight", &tank, 0, 1, 0, 2, 100},             // (1 * 4 / (2 + 2)) * 100
      {"diagonal", &tank, 0, 1, 1, 2, 140},
      {"vehicle passability", &tank, 0, 0, 1, 0, 150},  // + 5 * 10
      {"infantry passability", &soldier, 0, 0, 1, 0, 220},  // + 2 * 10 + 4 / (1 + 1) * 100
      {"slow terrain", &tank, 2, 1, 2, 2, 160},         // 4 / (2 + 0.5) * 100
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Cost(*c.unit, c.c0, c.r0, c.c1, c.r1), c.expected);
  }
  // Goal (3, 4) cells away: distance 20 units; ((20 * 4 / 4) * 100 + 0) * 1.3 + 0.5.
  EXPECT_EQ(tank.PathEstimate(At(grid_, 0, 0), At(grid_, 3, 4), grid_), 2600);
  At(grid_, 3, 4)->Passability = 10;
  EXPECT_EQ(tank.PathEstimate(At(grid_, 0, 0), At(grid_, 3, 4), grid_), 2613);
}

TEST_F(UnitMetricTest, MissingCellsAndStandstillTerrainCostTheMostAndRefuse) {
  Unit& tank = Place(L"tank.dsc", 0, 0);
  Cell* cell = At(grid_, 1, 1);
  EXPECT_EQ(tank.PathEstimate(nullptr, cell, grid_), Never);
  EXPECT_EQ(tank.PathStepCost(cell, nullptr, grid_), Never);
  EXPECT_FALSE(tank.CanStep(nullptr, cell, map_, grid_));
  EXPECT_FALSE(tank.CanStepDetour(cell, nullptr, map_, grid_));
  EXPECT_FALSE(tank.CanPassCell(nullptr));
  // Both terrain speeds 0 (terrain 5): the largest int32, on every machine.
  At(grid_, 4, 4)->TerrainType = 5;
  At(grid_, 4, 5)->TerrainType = 5;
  EXPECT_EQ(Cost(tank, 4, 4, 4, 5), Never);
  EXPECT_EQ(tank.PathEstimate(At(grid_, 4, 4), At(grid_, 4, 5), grid_), Never);
  // A standstill cell is refused while the unit may move; with SpeedFactor 0 it is not.
  EXPECT_FALSE(tank.CanPassCell(At(grid_, 4, 4)));
  tank.SpeedFactor = 0.0f;
  EXPECT_TRUE(tank.CanPassCell(At(grid_, 4, 4)));
}

TEST_F(UnitMetricTest, ADiagonalStepMayNotCutAnImpassableCorner) {
  Unit& tank = Place(L"tank.dsc", 0, 0);
  At(grid_, 3, 2)->Passability = 100;
  EXPECT_FALSE(Step(tank, 2, 2, 3, 3));
  EXPECT_FALSE(Step(tank, 3, 3, 2, 2));
  EXPECT_TRUE(Step(tank, 2, 2, 2, 3));
  EXPECT_TRUE(Step(tank, 2, 3, 3, 3));
  EXPECT_TRUE(Step(tank, 2, 2, 1, 1));
  EXPECT_FALSE(Step(tank, 2, 2, 3, 2));
}

TEST_F(UnitMetricTest, SteepStepsAreRefusedBothWaysExceptOutOfTheStart) {
  Unit& tank = Place(L"tank.dsc", 0, 0);
  At(grid_, 5, 5)->MaxHeight = 3.0f;  // (3 - 0) / 4 = 0.75
  At(grid_, 5, 7)->MaxHeight = 2.8f;  // exactly 0.7
  EXPECT_FALSE(Step(tank, 4, 5, 5, 5));
  EXPECT_FALSE(Step(tank, 5, 5, 4, 5));
  EXPECT_TRUE(Step(tank, 4, 7, 5, 7));
  StartCell start(At(grid_, 5, 5));
  EXPECT_TRUE(Step(tank, 5, 5, 4, 5));
}

TEST_F(UnitMetricTest, AUnitMayLeaveACellItCouldNotEnter) {
  Unit& tank = Place(L"tank.dsc", 0, 0);
  Cell* trapped = At(grid_, 8, 8);
  trapped->Passability = 100;
  trapped->WaterDepth = 2.0f;
  At(grid_, 9, 8)->WaterDepth = 1.0f;   // shallower: may be left towards, even at the passability limit
  At(grid_, 9, 8)->Passability = 100;
  At(grid_, 7, 8)->WaterDepth = 3.0f;   // deeper: not
  At(grid_, 8, 9)->TerrainType = 5;     // as deep, without speed: not
  At(grid_, 8, 9)->WaterDepth = 2.0f;
  At(grid_, 8, 7)->WaterDepth = 2.0f;   // as deep, passable: yes
  EXPECT_FALSE(Step(tank, 9, 9, 8, 8));
  StartCell start(trapped);
  EXPECT_TRUE(Step(tank, 8, 8, 9, 8));
  EXPECT_FALSE(Step(tank, 8, 8, 7, 8));
  EXPECT_FALSE(Step(tank, 8, 8, 8, 9));
  EXPECT_TRUE(Step(tank, 8, 8, 8, 7));
}

TEST_F(UnitMetricTest, WaterDepthLimitsTheUnitAndTheGunItTows) {
  WriteUnit(L"gun.dsc", L"Cannon", [](UnitDesc& desc) { desc.WaterDepth = 0.2f; });
  Unit& tank = Place(L"tank.dsc", 0, 0);
  At(grid_, 1, 1)->WaterDepth = 0.6f;
  At(grid_, 2, 2)->WaterDepth = 0.3f;
  EXPECT_FALSE(tank.CanPassCell(At(grid_, 1, 1)));
  EXPECT_TRUE(tank.CanPassCell(At(grid_, 2, 2)));
  Unit& gun = Place(L"gun.dsc", 0, 1);
  tank.Towing = &gun;
  gun.TowedBy = &tank;
  EXPECT_FALSE(tank.CanPassCell(At(grid_, 2, 2)));
  tank.ReleaseLinks();
}

TEST_F(UnitMetricTest, AnAmphibianSwimsRegardlessOfSlopeAndPassability) {
  WriteUnit(L"amphibian.dsc", L"Vehicle", [](UnitDesc& desc) {
    desc.IsAmphibian = true;
    desc.WaterDepth = 50.0f;
  });
  Unit& amphibian = Place(L"amphibian.dsc", 0, 0);
  amphibian.WaterlineHeight = 1.0f;
  for (std::int32_t column = 4; column <= 6; ++column) {
    Cell* cell = At(grid_, column, 4);
    cell->WaterDepth = 5.0f;
    cell->Passability = 100;
    cell->MinHeight = -float(column) * 4.0f;
  }
  EXPECT_TRUE(Step(amphibian, 4, 4, 5, 4));
  EXPECT_TRUE(Step(amphibian, 6, 4, 5, 4));
  // Out onto the shore the bed counts from the sea level: a bed 20 units down is no cliff.
  map::MapInfoData::Instance().SeaLevel = 0.0f;
  EXPECT_TRUE(Step(amphibian, 5, 4, 5, 5));
  At(grid_, 5, 5)->MaxHeight = 3.5f;
  EXPECT_FALSE(Step(amphibian, 5, 4, 5, 5));
  // A tank meets the same cells as walls.
  Unit& tank = Place(L"tank.dsc", 0, 1);
  EXPECT_FALSE(Step(tank, 4, 4, 5, 4));
}

TEST_F(UnitMetricTest, FriendlyPlannedPathsCostVehiclesFarFromThemselves) {
  const objects::PlayerPtr blue = NewPlayer(L"Blue");
  const objects::PlayerPtr red = NewPlayer(L"Red");
  red->AllianceId = 1;
  Unit& tank = Place(L"tank.dsc", 0, 0);
  Unit& friendTank = Place(L"tank.dsc", 1, 0);
  Unit& enemyTank = Place(L"tank.dsc", 2, 0);
  Unit& friendSoldier = Place(L"private.dsc", 3, 0);
  Unit& soldier = Place(L"private.dsc", 0, 1);
  for (Unit* unit : {&tank, &friendTank, &friendSoldier, &soldier}) unit->SetPlayer(blue);
  enemyTank.SetPlayer(red);
  // Each neighbour plans through cell (10, 10).
  for (Unit* unit : {&friendTank, &enemyTank, &friendSoldier}) {
    unit->CurrentPath = new map::Path;
    unit->CurrentPath->PushBack(math::vec3(), At(grid_, 10, 10));
  }
  tank.NearbyUnits = {&friendTank};
  EXPECT_EQ(Cost(tank, 10, 9, 10, 10), 100 + 8000);
  // Near itself (within 6 cells) a unit ignores the plans of others.
  tank.ScanPosition = math::vec3(10.0f, 0.0f, 10.0f);
  EXPECT_EQ(Cost(tank, 10, 9, 10, 10), 100);
  tank.ScanPosition = math::vec3(-30.0f, 0.0f, -30.0f);
  // Enemies' plans and soldiers' plans do not count for a vehicle, one penalty per friend that does.
  tank.NearbyUnits = {&enemyTank, &friendSoldier};
  EXPECT_EQ(Cost(tank, 10, 9, 10, 10), 100);
  tank.NearbyUnits = {&friendTank, &friendTank};
  EXPECT_EQ(Cost(tank, 10, 9, 10, 10), 100 + 16000);
  // Any other moving style plans without the penalty.
  tank.MovingStyle = 1;
  EXPECT_EQ(Cost(tank, 10, 9, 10, 10), 100);

  // Infantry regards everybody, but only paths through the very cell; 3 cells is far enough.
  soldier.NearbyUnits = {&friendTank, &friendSoldier};
  soldier.ScanPosition = math::vec3(10.0f - 32.0f - 12.0f, 0.0f, 10.0f - 32.0f);
  EXPECT_EQ(Cost(soldier, 10, 9, 10, 10), 200 + 16000);
  EXPECT_EQ(Cost(soldier, 10, 10, 11, 10), 200);
  // Paths hold grid cells: they go before the grid does.
  for (Unit* unit : {&friendTank, &enemyTank, &friendSoldier}) unit->CurrentPath.reset();
}

TEST_F(UnitMetricTest, StandingUnitsBlockTheCellsAroundThem) {
  Unit& tank = Place(L"tank.dsc", 5, 5);
  Unit& other = Place(L"tank.dsc", 7, 5);
  tank.Radius = 2.0f;
  other.Radius = 2.0f;
  tank.NearbyUnits = {&other};
  // (7, 5) lies 0 away from the standing tank, (7, 7) 8 away.
  EXPECT_FALSE(Detour(tank, 6, 5, 7, 5));
  EXPECT_TRUE(Detour(tank, 6, 6, 7, 7));
  // A moving unit blocks only the first step.
  static_cast<objects::UnitState&>(other.CurrentStateRef()).MoveState = Unit::Moving;
  EXPECT_TRUE(Detour(tank, 6, 5, 7, 5));
  {
    StartCell start(At(grid_, 6, 5));
    EXPECT_FALSE(Detour(tank, 6, 5, 7, 5));
  }
  other.MoveFlags |= Unit::Suspended;
  EXPECT_FALSE(Detour(tank, 6, 5, 7, 5));
  // Style 1 plans straight through; the unit's own towed gun never blocks it.
  tank.MovingStyle = 1;
  EXPECT_TRUE(Detour(tank, 6, 5, 7, 5));
  tank.MovingStyle = 0;
  tank.Towing = &other;
  EXPECT_TRUE(Detour(tank, 6, 5, 7, 5));
  tank.Towing.reset();
  // Beyond 20 cells of the unit, nothing is checked.
  tank.ScanPosition = math::vec3(200.0f, 0.0f, 0.0f);
  EXPECT_TRUE(Detour(tank, 6, 5, 7, 5));
}

// The unit's path request runs the search with the metric's per-search tables; they change no path.
TEST_F(UnitMetricTest, APathRequestFindsThePathOfTheMetricAlone) {
  const objects::PlayerPtr blue = NewPlayer(L"Blue");
  Unit& tank = Place(L"tank.dsc", 2, 2);
  Unit& standing = Place(L"tank.dsc", 4, 3);
  Unit& moving = Place(L"tank.dsc", 3, 1);
  Unit& friendTank = Place(L"tank.dsc", 1, 4);
  for (Unit* unit : {&tank, &standing, &moving, &friendTank}) {
    unit->SetPlayer(blue);
    unit->Radius = 3.0f;  // a standing unit keeps the search out of the cells around its own
  }
  static_cast<objects::UnitState&>(moving.CurrentStateRef()).MoveState = Unit::Moving;
  // The friend plans across the way, far from the tank.
  friendTank.CurrentPath = new map::Path;
  for (std::int32_t column = 4; column < 16; ++column) {
    friendTank.CurrentPath->PushBack(math::vec3(), At(grid_, column, 12));
  }
  sim_.Run(1);
  const Cell& goalCell = *At(grid_, 13, 14);
  const math::vec3 from = tank.ScanPosition;
  const math::vec3 to(float(goalCell.X - grid_.GetHalfSize()), 0.0f, float(goalCell.Y - grid_.GetHalfSize()));
  tank.NextUnitScan = 0;
  ASSERT_TRUE(tank.RefreshNearbyUnits());
  ASSERT_EQ(tank.NearbyUnits.size(), 3u);
  const map::PathPtr alone = grid_.FindPath(tank, from, to);
  // The request scans no more this tick: it searches among the same units.
  const map::PathPtr requested = tank.RequestPath(from, to);
  ASSERT_TRUE(alone && requested);
  std::vector<const Cell*> expected;
  for (const map::PathPoint& point : *alone) expected.push_back(point.Cell.get());
  // The request drops a first point within a cell of the unit.
  if (expected.size() > requested->Size()) expected.erase(expected.begin());
  std::vector<const Cell*> cells;
  for (const map::PathPoint& point : *requested) cells.push_back(point.Cell.get());
  EXPECT_EQ(cells, expected);
  EXPECT_TRUE(requested->IsComplete());
  friendTank.CurrentPath.reset();
}

TEST_F(UnitMetricTest, PathsGoRoundSlowGroundAndWalls) {
  // A wall across the middle with a gap at its right end, and a band of slow ground before it that
  // leaves a fast lane to the gap.
  for (std::int32_t column = 0; column < 14; ++column) At(grid_, column, 8)->Passability = 100;
  for (std::int32_t row = 3; row <= 6; ++row) {
    for (std::int32_t column = 0; column < 13; ++column) At(grid_, column, row)->TerrainType = 3;
  }
  Unit& tank = Place(L"tank.dsc", 1, 1);
  sim_.Run(1);
  const math::vec3 from(-30.0f, 0.0f, -30.0f);
  const math::vec3 to(-30.0f, 0.0f, 30.0f);
  const map::PathPtr path = grid_.FindPath(tank, from, to);
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->IsComplete());
  bool crossedRow8 = false;
  for (const map::PathPoint& point : *path) {
    const std::int32_t column = point.Cell->X / Side;
    const std::int32_t row = point.Cell->Y / Side;
    EXPECT_NE(point.Cell->Passability, 100);
    EXPECT_NE(point.Cell->TerrainType, 3) << "through slow ground at " << column << ", " << row;
    if (row == 8) crossedRow8 = column >= 14;
  }
  EXPECT_TRUE(crossedRow8);
}

}  // namespace unit_metric_tests
