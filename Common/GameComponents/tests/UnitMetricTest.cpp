#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Descs/objects/UnitDesc.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameObjects/Unit/PlaceCounts.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GameObjects/Unit/UnitPathMetric.h"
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
    unit.SetScanPosition(at);
    return unit;
  }

  // The unit's metric as the search reads it, asked about the step between the places of two cells,
  // out of the search's start or not.
  template <class Ask>
  auto AskMetric(Unit& unit, std::int32_t c0, std::int32_t r0, std::int32_t c1, std::int32_t r1, bool fromStart,
                 Ask ask) {
    const objects::UnitPathMetric metric(unit, grid_);
    const map::astar::Place from = objects::UnitPathMetric::PlaceOf(*At(grid_, c0, r0));
    const map::astar::Place to = objects::UnitPathMetric::PlaceOf(*At(grid_, c1, r1));
    return ask(metric, GridMap::Step{from, to, fromStart, nullptr, 0, 0, &grid_});
  }
  bool Step(Unit& unit, std::int32_t c0, std::int32_t r0, std::int32_t c1, std::int32_t r1, bool fromStart = false) {
    return AskMetric(unit, c0, r0, c1, r1, fromStart,
                     [](const objects::UnitPathMetric& metric, const GridMap::Step& step) { return metric.CanStep(step); });
  }
  bool Detour(Unit& unit, std::int32_t c0, std::int32_t r0, std::int32_t c1, std::int32_t r1, bool fromStart = false) {
    return AskMetric(unit, c0, r0, c1, r1, fromStart, [](const objects::UnitPathMetric& metric, const GridMap::Step& step) {
      return metric.CanStepDetour(step);
    });
  }
  std::int32_t Cost(Unit& unit, std::int32_t c0, std::int32_t r0, std::int32_t c1, std::int32_t r1) {
    return AskMetric(unit, c0, r0, c1, r1, false, [](const objects::UnitPathMetric& metric, const GridMap::Step& step) {
      return metric.StepCost(step.From, step.To);
    });
  }
  std::int32_t Estimate(Unit& unit, std::int32_t c0, std::int32_t r0, std::int32_t c1, std::int32_t r1) {
    return AskMetric(unit, c0, r0, c1, r1, false, [](const objects::UnitPathMetric& metric, const GridMap::Step& step) {
      return metric.Estimate(step.From, step.To);
    });
  }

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
  EXPECT_EQ(Estimate(tank, 0, 0, 3, 4), 2600);
  At(grid_, 3, 4)->Passability = 10;
  EXPECT_EQ(Estimate(tank, 0, 0, 3, 4), 2613);
}

TEST_F(UnitMetricTest, MissingCellsAndStandstillTerrainCostTheMostAndRefuse) {
  Unit& tank = Place(L"tank.dsc", 0, 0);
  EXPECT_FALSE(tank.CanPassCell(nullptr));
  // Both terrain speeds 0 (terrain 5): the largest int32, on every machine.
  At(grid_, 4, 4)->TerrainType = 5;
  At(grid_, 4, 5)->TerrainType = 5;
  EXPECT_EQ(Cost(tank, 4, 4, 4, 5), Never);
  EXPECT_EQ(Estimate(tank, 4, 4, 4, 5), Never);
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
  EXPECT_TRUE(Step(tank, 5, 5, 4, 5, true));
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
  EXPECT_TRUE(Step(tank, 8, 8, 9, 8, true));
  EXPECT_FALSE(Step(tank, 8, 8, 7, 8, true));
  EXPECT_FALSE(Step(tank, 8, 8, 8, 9, true));
  EXPECT_TRUE(Step(tank, 8, 8, 8, 7, true));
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
  tank.SetScanPosition(math::vec3(10.0f, 0.0f, 10.0f));
  EXPECT_EQ(Cost(tank, 10, 9, 10, 10), 100);
  tank.SetScanPosition(math::vec3(-30.0f, 0.0f, -30.0f));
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
  soldier.SetScanPosition(math::vec3(10.0f - 32.0f - 12.0f, 0.0f, 10.0f - 32.0f));
  EXPECT_EQ(Cost(soldier, 10, 9, 10, 10), 200 + 16000);
  EXPECT_EQ(Cost(soldier, 10, 10, 11, 10), 200);
  // Paths hold grid cells: they go before the grid does.
  for (Unit* unit : {&friendTank, &enemyTank, &friendSoldier}) unit->CurrentPath.reset();
}

TEST_F(UnitMetricTest, StandingUnitsBlockTheCellsAroundThem) {
  Unit& tank = Place(L"tank.dsc", 5, 5);
  Unit& other = Place(L"tank.dsc", 7, 5);
  tank.SetRadius(2.0f);
  other.SetRadius(2.0f);
  tank.NearbyUnits = {&other};
  // (7, 5) lies 0 away from the standing tank, (7, 7) 8 away.
  EXPECT_FALSE(Detour(tank, 6, 5, 7, 5));
  EXPECT_TRUE(Detour(tank, 6, 6, 7, 7));
  // A moving unit blocks only the first step.
  static_cast<objects::UnitState&>(other.CurrentStateRef()).MoveState = Unit::Moving;
  EXPECT_TRUE(Detour(tank, 6, 5, 7, 5));
  EXPECT_FALSE(Detour(tank, 6, 5, 7, 5, true));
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
  tank.SetScanPosition(math::vec3(200.0f, 0.0f, 0.0f));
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
    unit->SetRadius(3.0f);  // a standing unit keeps the search out of the cells around its own
  }
  static_cast<objects::UnitState&>(moving.CurrentStateRef()).MoveState = Unit::Moving;
  // The friend plans across the way, far from the tank.
  friendTank.CurrentPath = new map::Path;
  for (std::int32_t column = 4; column < 16; ++column) {
    friendTank.CurrentPath->PushBack(math::vec3(), At(grid_, column, 12));
  }
  sim_.Run(1);
  const Cell& goalCell = *At(grid_, 13, 14);
  const math::vec3 from = tank.GetScanPosition();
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
  // The search reads the ground from the grid's table.
  grid_.GetGrid().RefreshGround();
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


// ---- The search as the game runs it ------------------------------------------------------------

// The search as the game runs it for a unit (the unit's metric read once into a UnitPathMetric, the
// ground read from the grid's table by place, the steps out of a place read from the step tables the
// grid keeps for the metric's rules) against the same search asking the metric about every step on
// its own: on rough ground with walls, water, slopes, slow and impassable terrain, templates standing
// for uniform and missing patches and places beyond the grid, for vehicles, infantry, an amphibian
// and a tractor with its gun, among standing, moving and planning units, both give the same paths
// after the same expansions.
class UnitSearchTest : public UnitMetricTest {
 protected:
  static constexpr std::int32_t PatchSize = 16;
  static constexpr std::int32_t Patches = 4;  // 64 x 64 cells, half size 128

  void SetUp() override {
    UnitMetricTest::SetUp();
    BuildGround();
    WriteUnit(L"private.dsc", L"Soldier", [](UnitDesc& desc) {
      for (auto& terrain : desc.TerrainDescriptors) terrain.MaxSpeed = 1.0f;
      desc.TerrainDescriptors[5].MaxSpeed = 0.0f;
    });
    // An amphibian that swims in any depth, beyond the grid too.
    WriteUnit(L"amphibian.dsc", L"Vehicle", [](UnitDesc& desc) {
      desc.IsAmphibian = 1;
      desc.WaterDepth = 500.0f;
      desc.TerrainDescriptors[9].MaxSpeed = 1.5f;
    });
    WriteUnit(L"gun.dsc", L"Cannon", [](UnitDesc& desc) { desc.WaterDepth = 0.3f; });
    blue_ = NewPlayer(L"Blue");
    sim_.Run(1);
  }

  // The same small generator the game uses, so the ground is the same on every machine.
  static std::uint32_t Next(std::uint32_t& seed) {
    seed = seed * 214013u + 2531011u;
    return (seed >> 16) & 0x7fffu;
  }

  // Rough ground: walls, passability, four terrains (3 slow, 5 without speed for infantry, 9 water),
  // water depths and heights that make some steps too steep. Patch (1, 2) is uniform, (3, 3) missing.
  void BuildGround() {
    std::uint32_t seed = 11;
    std::vector<std::vector<Cell>> patches(Patches * Patches);
    for (std::int32_t patch = 0; patch < Patches * Patches; ++patch) {
      const std::int32_t pc = patch % Patches;
      const std::int32_t pr = patch / Patches;
      if (pc == 3 && pr == 3) continue;
      const std::int32_t count = pc == 1 && pr == 2 ? 1 : PatchSize * PatchSize;
      patches[patch].resize(static_cast<std::size_t>(count));
      for (std::int32_t i = 0; i < count; ++i) {
        Cell& cell = patches[patch][static_cast<std::size_t>(i)];
        const std::int32_t column = pc * PatchSize + i % PatchSize;
        const std::int32_t row = pr * PatchSize + i / PatchSize;
        cell.X = column * Side + Side / 2;
        cell.Y = row * Side + Side / 2;
        const std::uint32_t roll = Next(seed) % 100;
        cell.TerrainType = roll < 8 ? 3 : roll < 11 ? 5 : roll < 16 ? 9 : 1;
        cell.Passability = static_cast<std::int8_t>(roll >= 90 ? 100 : roll >= 80 ? 30 : 0);
        cell.HumanPassability = static_cast<std::int8_t>(roll >= 95 ? 100 : Next(seed) % 20);
        cell.WaterDepth = cell.TerrainType == 9 ? 0.2f + static_cast<float>(Next(seed) % 30) / 10.0f : 0.0f;
        cell.MinHeight = static_cast<float>(Next(seed) % 12) * 0.25f;
        cell.MaxHeight = cell.MinHeight + static_cast<float>(Next(seed) % 8) * 0.25f;
      }
    }
    GridMap& grid = map_.GetGridMap();
    grid.Clear();
    grid.SetMapSize(Patches * PatchSize * Side);
    grid.SetMaxCellSize(Side);
    grid.GetGrid().SetCells(std::move(patches), Patches, PatchSize);
    grid.GetGrid().SetDimension(Patches * PatchSize);
    grid.GetGrid().SetCellSize(Side);
  }

  Unit& PlaceBlue(const std::wstring& desc, std::int32_t column, std::int32_t row) {
    const float half = static_cast<float>(grid_.GetHalfSize());
    const math::vec3 at(float(column * Side + Side / 2) - half, 0.0f, float(row * Side + Side / 2) - half);
    Unit& unit = dynamic_cast<Unit&>(*sim_.Place(desc, at));
    unit.SetScanPosition(at);
    unit.SetRadius(3.0f);
    unit.SetPlayer(blue_);
    return unit;
  }

  struct Result {
    std::vector<std::pair<std::int32_t, std::int32_t>> cells;
    std::int32_t expansions = 0;
    std::int32_t budgetLeft = 0;
    std::int32_t counterLeft = 0;
  };

  static std::vector<std::pair<std::int32_t, std::int32_t>> Cells(const map::PathPtr& path) {
    std::vector<std::pair<std::int32_t, std::int32_t>> cells;
    if (path) {
      for (const map::PathPoint& point : *path) cells.emplace_back(point.Cell->X, point.Cell->Y);
    }
    return cells;
  }

  // The search as FindPath runs it for the unit.
  Result ByMetric(Unit& unit, Cell& from, Cell& to) {
    std::int32_t counter = GridMap::SearchExpansionLimit;
    const objects::UnitPathMetric metric(unit, grid_);
    objects::UnitPathMetric::Strategy strategy(metric, grid_.GetSearchBudget(), &counter);
    const map::PathPtr path = grid_.Search(from, to, strategy);
    return Result{Cells(path), grid_.GetLastExpansions(), strategy.BudgetLeft, counter};
  }

  // The search asking the metric at every step, by place alone: no step tables, the units near
  // tested at every step, the friendly paths looked up by the centres of the places.
  Result StepByStep(Unit& unit, Cell& from, Cell& to) {
    struct Plain {
      static map::astar::Place ByCentre(const map::astar::Place& place) {
        return map::astar::Place{place.Ground, place.X, place.Y, -1};
      }
      std::int32_t Estimate(const map::astar::Place& cell, const map::astar::Place& goal) {
        return Metric.Estimate(ByCentre(cell), ByCentre(goal));
      }
      std::int32_t StepCost(const map::astar::Place& a, const map::astar::Place& b) {
        return Metric.StepCost(ByCentre(a), ByCentre(b));
      }
      bool CanStep(const GridMap::Step& step) { return Metric.CanStepDetour(step); }

      const objects::UnitPathMetric& Metric;
      std::int32_t BudgetLeft;
      std::int32_t* Counter;
    };
    std::int32_t counter = GridMap::SearchExpansionLimit;
    const objects::UnitPathMetric metric(unit, grid_);
    Plain plain{metric, grid_.GetSearchBudget(), &counter};
    const map::PathPtr path = grid_.Search(from, to, plain);
    return Result{Cells(path), grid_.GetLastExpansions(), plain.BudgetLeft, counter};
  }

  // Returns the cells of all the paths found.
  std::vector<std::pair<std::int32_t, std::int32_t>> ExpectSameSearches(Unit& unit, const char* what) {
    std::vector<std::pair<std::int32_t, std::int32_t>> all;
    // Starts and goals over the grid, at its edges, in the uniform and the missing patch, beyond it.
    const std::pair<std::int32_t, std::int32_t> ends[][2] = {
        {{10, 12}, {50, 40}}, {{2, 60}, {60, 2}},  {{0, 0}, {63, 63}},  {{5, 33}, {20, 40}},
        {{33, 33}, {1, 1}},   {{40, 10}, {55, 58}}, {{62, 20}, {70, 20}}, {{30, 0}, {30, -6}},
        {{12, 12}, {13, 13}}};
    for (const auto& end : ends) {
      SCOPED_TRACE(std::string(what) + " from " + std::to_string(end[0].first) + ", " +
                   std::to_string(end[0].second) + " to " + std::to_string(end[1].first) + ", " +
                   std::to_string(end[1].second));
      const map::CellPtr from = grid_.GetCellAt(end[0].first, end[0].second);
      const map::CellPtr to = grid_.GetCellAt(end[1].first, end[1].second);
      EXPECT_TRUE(from && to);
      if (!from || !to) continue;
      const Result metric = ByMetric(unit, *from, *to);
      const Result plain = StepByStep(unit, *from, *to);
      EXPECT_EQ(metric.cells, plain.cells);
      EXPECT_EQ(metric.expansions, plain.expansions);
      EXPECT_EQ(metric.budgetLeft, plain.budgetLeft);
      EXPECT_EQ(metric.counterLeft, plain.counterLeft);
      all.insert(all.end(), metric.cells.begin(), metric.cells.end());
    }
    return all;
  }

  // Whether a cell lies at the place of a template (the uniform or the missing patch) or beyond the
  // grid.
  static bool OnTemplate(const std::pair<std::int32_t, std::int32_t>& cell) {
    const std::int32_t column = (cell.first - Side / 2) / Side;
    const std::int32_t row = (cell.second - Side / 2) / Side;
    const bool beyond = cell.first < 0 || cell.second < 0 || column >= Patches * PatchSize || row >= Patches * PatchSize;
    return beyond || (column / PatchSize == 1 && row / PatchSize == 2) || (column / PatchSize == 3 && row / PatchSize == 3);
  }

  objects::PlayerPtr blue_;
};

TEST_F(UnitSearchTest, TheSearchByStepTablesGivesThePathsOfTheMetricAskedStepByStep) {
  Unit& tank = PlaceBlue(L"tank.dsc", 10, 12);
  Unit& soldier = PlaceBlue(L"private.dsc", 11, 12);
  Unit& amphibian = PlaceBlue(L"amphibian.dsc", 30, 30);
  Unit& tractor = PlaceBlue(L"tank.dsc", 40, 10);
  Unit& gun = PlaceBlue(L"gun.dsc", 41, 10);
  tractor.Towing = &gun;
  // Standing and moving units near, friends planning across the ways.
  Unit& standing = PlaceBlue(L"tank.dsc", 12, 14);
  Unit& moving = PlaceBlue(L"tank.dsc", 9, 13);
  static_cast<objects::UnitState&>(moving.CurrentStateRef()).MoveState = Unit::Moving;
  Unit& friendTank = PlaceBlue(L"tank.dsc", 20, 20);
  Unit& friendSoldier = PlaceBlue(L"private.dsc", 21, 20);
  for (Unit* planner : {&friendTank, &friendSoldier}) {
    planner->CurrentPath = new map::Path;
    for (std::int32_t i = 0; i < 40; ++i) {
      planner->CurrentPath->PushBack(math::vec3(), grid_.GetCellAt(14 + i, 30 - i / 2));
    }
  }
  for (Unit* unit : {&tank, &soldier, &amphibian, &tractor}) {
    unit->NearbyUnits = {&standing, &moving, &friendTank, &friendSoldier};
  }
  EXPECT_GT(ExpectSameSearches(tank, "tank").size(), 100u);
  EXPECT_GT(ExpectSameSearches(soldier, "soldier").size(), 100u);
  // The amphibian swims in the deep water the templates stand for, within the grid and beyond it.
  const auto swum = ExpectSameSearches(amphibian, "amphibian");
  EXPECT_NE(std::find_if(swum.begin(), swum.end(), OnTemplate), swum.end());
  EXPECT_GT(ExpectSameSearches(tractor, "tractor").size(), 100u);
  // Without the units near, and planning straight through them.
  tank.NearbyUnits.clear();
  ExpectSameSearches(tank, "tank alone");
  soldier.MovingStyle = 1;
  ExpectSameSearches(soldier, "soldier in style 1");
  // The ground changes under the ways searched above (a wall across them, a steep rise, deep water)
  // after the searches worked out their steps there: they work them out again.
  for (std::int32_t row = 5; row < 50; ++row) {
    const std::pair<std::int32_t, std::int32_t> changed[] = {{25, row}, {row, 35}, {row, row}};
    for (const auto& [column, r] : changed) {
      Cell* cell = grid_.FindStoredCell(column, r);
      if (!cell) continue;
      cell->Passability = static_cast<std::int8_t>(row % 3 == 0 ? 100 : 0);
      cell->HumanPassability = static_cast<std::int8_t>(row % 4 == 0 ? 100 : 0);
      cell->MaxHeight = cell->MinHeight + (row % 5 == 0 ? 9.0f : 0.0f);
      cell->WaterDepth = row % 7 == 0 ? 4.0f : cell->WaterDepth;
      grid_.GetGrid().RefreshGround(column, r);
    }
  }
  tank.NearbyUnits = {&standing, &moving, &friendTank, &friendSoldier};
  soldier.MovingStyle = 0;
  for (Unit* unit : {&tank, &soldier, &amphibian, &tractor}) ExpectSameSearches(*unit, "after the ground changed");
  // Paths hold grid cells: they go before the grid does.
  for (Unit* planner : {&friendTank, &friendSoldier}) planner->CurrentPath.reset();
  tractor.Towing.reset();
}

TEST_F(UnitSearchTest, ASearchAskedAgainWhileNothingItReadsChangedIsNotRunAgain) {
  Unit& tank = PlaceBlue(L"tank.dsc", 10, 12);
  Unit& standing = PlaceBlue(L"tank.dsc", 12, 14);
  Unit& moving = PlaceBlue(L"tank.dsc", 9, 13);
  static_cast<objects::UnitState&>(moving.CurrentStateRef()).MoveState = Unit::Moving;
  Unit& friendTank = PlaceBlue(L"tank.dsc", 20, 20);
  friendTank.CurrentPath = new map::Path;
  for (std::int32_t i = 0; i < 40; ++i) friendTank.CurrentPath->PushBack(math::vec3(), grid_.GetCellAt(14 + i, 30 - i / 2));
  tank.NearbyUnits = {&standing, &moving, &friendTank};
  const float half = static_cast<float>(grid_.GetHalfSize());
  const auto at = [&](std::int32_t column, std::int32_t row) {
    return math::vec3(float(column * Side + Side / 2) - half, 0.0f, float(row * Side + Side / 2) - half);
  };
  const math::vec3 from = at(10, 12);
  const math::vec3 to = at(50, 40);
  // The path FindPath gives against a search run afresh, and whether FindPath ran one.
  const auto expectFresh = [&](const map::PathPtr& path, const std::string& what) {
    const map::CellPtr fromCell = grid_.GetCell(from);
    const map::CellPtr toCell = grid_.GetCell(to);
    EXPECT_EQ(Cells(path), ByMetric(tank, *fromCell, *toCell).cells) << what;
  };

  const map::PathPtr first = grid_.FindPath(tank, from, to);
  ASSERT_TRUE(first);
  std::uint64_t searches = grid_.GetSearchCount();
  const map::PathPtr again = grid_.FindPath(tank, from, to);
  EXPECT_EQ(grid_.GetSearchCount(), searches);
  ASSERT_TRUE(again);
  // A path of its own (its caller shortens it), point for point the first.
  EXPECT_NE(again.get(), first.get());
  ASSERT_EQ(again->Size(), first->Size());
  for (std::size_t i = 0; i < first->Size(); ++i) {
    EXPECT_EQ((*again)[i].Cell, (*first)[i].Cell);
    EXPECT_EQ((*again)[i].Position, (*first)[i].Position);
  }
  expectFresh(again, "asked again");

  // A stored cell the path crosses, to change the ground under it.
  map::Cell* crossed = nullptr;
  for (const map::PathPoint& point : *first) {
    crossed = grid_.FindStoredCell(point.Cell->X / Side, point.Cell->Y / Side);
    if (crossed && point.Cell.get() != first->Back().Cell.get()) break;
  }
  ASSERT_NE(crossed, nullptr);
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"a standing unit near moved", [&] { standing.SetScanPosition(standing.GetScanPosition() + math::vec3(1.0f, 0.0f, 0.0f)); }},
      {"a moving unit near stopped", [&] {
         static_cast<objects::UnitState&>(moving.CurrentStateRef()).MoveState = Unit::Stopped;
       }},
      {"a friend's planned path got shorter", [&] { friendTank.CurrentPath->PopFront(); }},
      {"the unit moved within its cell", [&] { tank.SetScanPosition(tank.GetScanPosition() + math::vec3(0.0f, 0.0f, 0.5f)); }},
      {"a unit near left", [&] { tank.NearbyUnits.erase(tank.NearbyUnits.begin()); }},
      {"the ground under the path changed", [&] {
         crossed->Passability = 100;
         grid_.GetGrid().RefreshGround(crossed->X / Side, crossed->Y / Side);
       }},
      {"the budget changed", [&] { grid_.SetSearchBudget(GridMap::TickSearchBudget - 1); }},
  };
  for (const auto& change : changes) {
    change.change();
    searches = grid_.GetSearchCount();
    const map::PathPtr path = grid_.FindPath(tank, from, to);
    EXPECT_EQ(grid_.GetSearchCount(), searches + 1) << change.what;
    expectFresh(path, change.what);
    searches = grid_.GetSearchCount();
    grid_.FindPath(tank, from, to);
    EXPECT_EQ(grid_.GetSearchCount(), searches) << change.what << ", asked again";
  }
  friendTank.CurrentPath.reset();
}

// The friendly paths' counts: a path through a place counts once however often it passes, and a table
// lent again (the same one, kept) starts with every count 0 whatever the last filling left.
TEST(PlaceCountsTest, EachPathCountsOnceAndALeaseStartsFromNothing) {
  {
    const objects::PlaceCounts::Lease counts = objects::PlaceCounts::Lend(16);
    counts->NextRound();
    for (const std::size_t place : {3u, 3u, 5u, 3u}) counts->Count(place);
    counts->NextRound();
    counts->Count(3);
    EXPECT_EQ(counts->Get(3), 2);
    EXPECT_EQ(counts->Get(5), 1);
    EXPECT_EQ(counts->Get(7), 0);
  }
  const objects::PlaceCounts::Lease counts = objects::PlaceCounts::Lend(16);
  EXPECT_EQ(counts->Get(3), 0);
  EXPECT_EQ(counts->Get(5), 0);
  counts->NextRound();
  counts->Count(3);
  counts->Count(3);
  EXPECT_EQ(counts->Get(3), 1);
  EXPECT_EQ(counts->Get(5), 0);
}

}  // namespace unit_metric_tests
