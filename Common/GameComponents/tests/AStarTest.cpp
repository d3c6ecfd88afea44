#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "GameComponents/GameMap/GridMap.h"
#include "support/GridFixtures.h"

namespace {

using map::Cell;
using map::CellPtr;
using map::GridMap;
using map::PathPtr;
using map::astar::Place;
using map::testing::At;
using map::testing::TestStrategy;

// ---- The open list ------------------------------------------------------------------------------

class OpenListTest : public ::testing::Test {
 protected:
  void Push(int node, std::int32_t f) {
    open_.Push(places_, node, f);
    ExpectIndicesKept();
  }

  std::vector<int> PopAll() {
    std::vector<int> order;
    while (!open_.Empty()) {
      const map::astar::OpenList::Entry top = open_.PopFront(places_);
      EXPECT_EQ(places_[top.Node], -1);
      order.push_back(top.Node);
      ExpectIndicesKept();
    }
    return order;
  }

  void ExpectIndicesKept() const {
    const auto& entries = open_.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(places_[entries[i].Node], static_cast<std::int32_t>(i));
      if (i > 0) {
        EXPECT_LE(entries[(i - 1) / 2].F, entries[i].F);
      }
    }
  }

  std::int32_t places_[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  map::astar::OpenList open_;
};

TEST_F(OpenListTest, EqualEntriesRiseAboveTheirParentsAndSinkBelowTheirChildren) {
  // Pushed 0, 1, 2, 3 with one F: each rises to the top; taking the top out lets the last entry
  // sink below children of equal F, always through the left one.
  for (int i = 0; i < 4; ++i) Push(i, 5);
  EXPECT_EQ(PopAll(), (std::vector<int>{3, 2, 0, 1}));
}

TEST_F(OpenListTest, TheRightChildIsTakenOnlyWhenStrictlySmaller) {
  Push(0, 3);
  Push(1, 5);
  Push(2, 5);
  Push(3, 7);
  EXPECT_EQ(PopAll(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(OpenListTest, PopsInOrderOfF) {
  const std::int32_t fs[] = {9, 4, 7, 1, 8, 2, 6, 3};
  for (int i = 0; i < 8; ++i) Push(i, fs[i]);
  EXPECT_EQ(PopAll(), (std::vector<int>{3, 5, 7, 1, 6, 2, 4, 0}));
}

TEST_F(OpenListTest, ADecreasedEntryRisesFromItsPlace) {
  for (int i = 0; i < 6; ++i) Push(i, 10 + i);
  // Equal to the top: rises above it, as a push would.
  open_.Decreased(places_, static_cast<std::size_t>(places_[5]), 10);
  ExpectIndicesKept();
  EXPECT_EQ(PopAll(), (std::vector<int>{5, 0, 1, 2, 3, 4}));
}

TEST_F(OpenListTest, RemovingInTheMiddleKeepsTheOrder) {
  const std::int32_t fs[] = {1, 10, 2, 11, 12, 3, 4};
  for (int i = 0; i < 7; ++i) Push(i, fs[i]);
  // The last entry (6) moves into the place of 3, below 1 of F 10, and rises above it.
  open_.RemoveAt(places_, static_cast<std::size_t>(places_[3]));
  EXPECT_EQ(places_[3], -1);
  EXPECT_EQ(places_[6], 1);
  ExpectIndicesKept();
  EXPECT_EQ(PopAll(), (std::vector<int>{0, 2, 5, 6, 1, 4}));
}

// ---- The search ---------------------------------------------------------------------------------

class SearchTest : public ::testing::Test {
 protected:
  void Build(const std::vector<std::string>& picture) {
    map::testing::BuildGrid(grid_, picture);
    grid_.ResetSearchBudget();
  }

  PathPtr Search(std::int32_t fromColumn, std::int32_t fromRow, std::int32_t toColumn, std::int32_t toRow,
                 TestStrategy& strategy) {
    const CellPtr from = grid_.GetCellAt(fromColumn, fromRow);
    const CellPtr to = grid_.GetCellAt(toColumn, toRow);
    return grid_.Search(*from, *to, strategy);
  }

  static std::vector<std::pair<int, int>> Cells(const PathPtr& path, std::int32_t side = 4) {
    std::vector<std::pair<int, int>> cells;
    if (!path) return cells;
    for (const map::PathPoint& point : *path) cells.emplace_back(point.Cell->X / side, point.Cell->Y / side);
    return cells;
  }

  // What the last search knew of the cell at the column and row.
  std::optional<GridMap::SearchRecord> Record(std::int32_t column, std::int32_t row) {
    return grid_.GetSearchRecord(*At(grid_, column, row));
  }

  GridMap grid_;
};

using CellList = std::vector<std::pair<int, int>>;

TEST_F(SearchTest, FindsTheCheapestRouteFromTheStartsSuccessorToTheGoal) {
  Build({"S...",
         "###.",
         "G...",
         "...."});
  TestStrategy strategy(grid_);
  const PathPtr path = Search(0, 0, 0, 2, strategy);
  ASSERT_TRUE(path);
  EXPECT_EQ(Cells(path), (CellList{{1, 0}, {2, 0}, {3, 1}, {2, 2}, {1, 2}, {0, 2}}));
  EXPECT_FALSE(path->IsComplete());
  // On the cell centres (map size 16, half size 8), at the water surface.
  EXPECT_EQ(path->Front().Position.x, -2.0f);
  EXPECT_EQ(path->Front().Position.z, -6.0f);
  EXPECT_EQ(path->Front().Position.y, 0.0f);
  // The search's record of a place lasts until the next search: the goal closed, the wall never
  // reached.
  ASSERT_TRUE(Record(0, 2));
  EXPECT_TRUE(Record(0, 2)->Closed);
  EXPECT_FALSE(Record(0, 1));
}

TEST_F(SearchTest, PointsStandOnTheWaterSurfaceOfTheirCells) {
  Build({"S.G.",
         "....",
         "....",
         "...."});
  At(grid_, 1, 0)->MaxHeight = 2.5f;
  At(grid_, 1, 0)->WaterDepth = 1.25f;
  TestStrategy strategy(grid_);
  const PathPtr path = Search(0, 0, 2, 0, strategy);
  ASSERT_TRUE(path);
  ASSERT_EQ(Cells(path), (CellList{{1, 0}, {2, 0}}));
  EXPECT_EQ(path->Front().Position.y, 3.75f);
}

TEST_F(SearchTest, TheSameStartAndGoalGiveNoPath) {
  Build({"....", "....", "....", "...."});
  TestStrategy strategy(grid_);
  EXPECT_FALSE(Search(1, 1, 1, 1, strategy));
  EXPECT_EQ(strategy.estimates, 0);
  EXPECT_FALSE(Record(1, 1));
}

TEST_F(SearchTest, ACheaperRouteToAnOpenCellKeepsItInTheSearch) {
  // The diagonal step into N costs 100, the way round through A 20: N, first reached dearly, is
  // reached again cheaply while still open. It is the only way on to G.
  Build({"SA##",
         "#N##",
         "#.##",
         "#G##"});
  TestStrategy strategy(grid_);
  strategy.stepCost = [](const Place& from, const Place& to) {
    if (from.X / 4 == 0 && from.Y / 4 == 0 && to.X / 4 == 1 && to.Y / 4 == 1) return 100;
    return map::testing::IsDiagonal(from, to) ? 14 : 10;
  };
  const PathPtr path = Search(0, 0, 1, 3, strategy);
  ASSERT_TRUE(path);
  EXPECT_EQ(Cells(path), (CellList{{1, 0}, {1, 1}, {1, 2}, {1, 3}}));
  ASSERT_TRUE(Record(1, 3));
  EXPECT_EQ(Record(1, 3)->G, 40);
}

TEST_F(SearchTest, EqualFPopsTheLaterPushedFirstAndKeepsTheEarlierBest) {
  // From S both A and B (pushed in that order) beat S with equal F, and both are dead ends: B is
  // closed first and stays the best.
  Build({"#S##",
         "A#B#",
         "####",
         ".G.."});
  TestStrategy strategy(grid_);
  strategy.estimate = [](const Place& cell, const Place& goal) {
    return 100 * std::max(std::abs(goal.X - cell.X), std::abs(goal.Y - cell.Y)) / 4;
  };
  const PathPtr path = Search(1, 0, 1, 3, strategy);
  ASSERT_TRUE(path);
  EXPECT_EQ(Cells(path), (CellList{{2, 1}}));
  EXPECT_EQ(grid_.GetLastExpansions(), 3);
}

class WallSearchTest : public SearchTest {
 protected:
  // 32 by 32 cells with a wall across column 20; start in front of it, goal behind it.
  void SetUp() override {
    map::testing::BuildGrid(grid_, 2, 16, 4, [](std::int32_t column, std::int32_t, Cell& cell) {
      cell.Passability = column == 20 ? 100 : 0;
    });
    grid_.ResetSearchBudget();
  }

  // A weighted estimate, as the game's: F falls towards the goal, so the search has a best cell.
  static void Weigh(TestStrategy& strategy) {
    strategy.estimate = [](const Place& cell, const Place& goal) {
      return 20 * std::max(std::abs(goal.X - cell.X), std::abs(goal.Y - cell.Y)) / 4;
    };
  }
};

TEST_F(WallSearchTest, AGoalBehindAWallGivesAPathToTheBestClosedCellAfter350Expansions) {
  TestStrategy strategy(grid_);
  Weigh(strategy);
  const PathPtr path = Search(2, 16, 28, 16, strategy);
  ASSERT_TRUE(path);
  EXPECT_EQ(grid_.GetLastExpansions(), 350);
  EXPECT_EQ(strategy.CounterLeft(), -1);
  EXPECT_EQ(strategy.BudgetLeft, 1050 - 351);

  // The search's record stays until the next search: the 351 closed places can be told.
  std::int32_t closed = 0;
  std::int32_t smallestF = std::numeric_limits<std::int32_t>::max();
  for (const auto& patch : grid_.GetGrid().GetCells()) {
    for (const Cell& cell : patch) {
      const auto record = grid_.GetSearchRecord(cell);
      if (!record || !record->Closed) continue;
      ++closed;
      smallestF = std::min(smallestF, record->F);
    }
  }
  EXPECT_EQ(closed, 351);
  ASSERT_TRUE(grid_.GetSearchRecord(*path->Back().Cell));
  EXPECT_EQ(grid_.GetSearchRecord(*path->Back().Cell)->F, smallestF);
  EXPECT_EQ(path->Back().Cell->X / 4, 19);
}

TEST_F(WallSearchTest, BudgetAndCounterEachStopTheSearch) {
  struct Case {
    std::int32_t budget, counter, expansions;
  };
  const Case cases[] = {{1050, 350, 350}, {5, 350, 5}, {1050, 3, 3}, {0, 350, 0}, {1, 1, 1}};
  for (const Case& c : cases) {
    TestStrategy strategy(grid_, c.counter);
    Weigh(strategy);
    strategy.BudgetLeft = c.budget;
    const PathPtr path = Search(2, 16, 28, 16, strategy);
    EXPECT_EQ(grid_.GetLastExpansions(), c.expansions) << c.budget << " " << c.counter;
    // With no expansion nothing beat the start.
    EXPECT_EQ(path != nullptr, c.expansions > 0) << c.budget << " " << c.counter;
  }
}

TEST_F(WallSearchTest, NoSearchRunsWhileTheGridsBudgetIsBelowOne) {
  for (std::int32_t budget : {0, -5}) {
    grid_.SetSearchBudget(budget);
    TestStrategy strategy(grid_);
    EXPECT_FALSE(Search(2, 16, 5, 16, strategy));
    EXPECT_EQ(strategy.estimates, 0);
  }
  // At 1 the search runs, and its strategy starts from that budget: one expansion.
  grid_.SetSearchBudget(1);
  TestStrategy strategy(grid_);
  EXPECT_TRUE(Search(2, 16, 3, 16, strategy));
  EXPECT_EQ(grid_.GetLastExpansions(), 1);
}

TEST_F(WallSearchTest, RepeatedSearchesFindTheSamePath) {
  TestStrategy first(grid_);
  Weigh(first);
  const CellList expected = Cells(Search(2, 3, 28, 29, first));
  ASSERT_FALSE(expected.empty());
  for (int i = 0; i < 3; ++i) {
    TestStrategy again(grid_);
    Weigh(again);
    EXPECT_EQ(Cells(Search(2, 3, 28, 29, again)), expected);
    TestStrategy elsewhere(grid_);
    EXPECT_TRUE(Search(10, 10, 12, 1, elsewhere));
  }
}

TEST_F(SearchTest, SearchesReachAndLeaveCellsOutsideTheGrid) {
  Build({"....", "....", "....", "...."});
  {
    TestStrategy strategy(grid_);
    strategy.canStep = [](const Place&, const Place&) { return true; };
    const PathPtr path = Search(1, 1, 7, 1, strategy);
    ASSERT_TRUE(path);
    EXPECT_EQ(Cells(path), (CellList{{2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}));
    EXPECT_FALSE(path->Back().Cell->IsStatic());
    EXPECT_EQ(grid_.GetCachedCellCount(), 4u);  // the path's cells beyond the grid
  }
  EXPECT_EQ(grid_.GetCachedCellCount(), 0u);
  {
    // The default cell refuses units: the goal is out of reach.
    TestStrategy strategy(grid_);
    EXPECT_FALSE(Search(1, 1, 7, 1, strategy));  // and nothing beat the start
    EXPECT_EQ(grid_.GetCachedCellCount(), 0u);
    TestStrategy greedy(grid_);
    greedy.estimate = [](const Place& cell, const Place& goal) { return 30 * std::abs(goal.X - cell.X) / 4; };
    const PathPtr partial = Search(1, 1, 7, 1, greedy);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->Back().Cell->X / 4, 3);
  }
  EXPECT_EQ(grid_.GetCachedCellCount(), 0u);
}

TEST_F(SearchTest, AStrategyThatThrowsLeavesNoCellsBehind) {
  Build({"....", "....", "....", "...."});
  TestStrategy strategy(grid_);
  int steps = 0;
  strategy.canStep = [&steps](const Place&, const Place&) {
    if (++steps == 30) throw std::runtime_error("metric failed");
    return true;
  };
  EXPECT_THROW(Search(0, 0, 9, 9, strategy), std::runtime_error);
  EXPECT_EQ(grid_.GetCachedCellCount(), 0u);
  TestStrategy sound(grid_);
  EXPECT_EQ(Cells(Search(0, 0, 2, 2, sound)), (CellList{{1, 1}, {2, 2}}));
}

TEST_F(SearchTest, HugeCostsSaturateInsteadOfWrapping) {
  Build({"....", "....", "....", "...."});
  TestStrategy strategy(grid_);
  strategy.stepCost = [](const Place&, const Place&) { return std::numeric_limits<std::int32_t>::max() - 5; };
  strategy.estimate = [](const Place&, const Place&) { return std::numeric_limits<std::int32_t>::max() / 2; };
  const PathPtr path = Search(0, 0, 0, 2, strategy);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->Back().Cell->X / 4, 0);
  EXPECT_EQ(path->Back().Cell->Y / 4, 2);
}

TEST_F(SearchTest, StepsBeyondTheLowEdgeLeadBackIntoTheFirstColumnAndRow) {
  // Grid coordinates just below 0 fall into column (or row) 0: the "outward" neighbours of an edge
  // cell are the edge cells themselves, so a search along the low edges never leaves the grid, and
  // a cell is never offered a step onto itself (it is closed by then).
  Build({"....", "....", "....", "...."});
  TestStrategy strategy(grid_);
  int outside = 0;
  int selfSteps = 0;
  strategy.canStep = [&](const Place& from, const Place& to) {
    if (to.Ground == &grid_.GetGrid().GetDefaultCell()) ++outside;
    if (from.Node == to.Node) ++selfSteps;
    return true;
  };
  const PathPtr path = Search(2, 0, 0, 2, strategy);
  ASSERT_TRUE(path);
  EXPECT_EQ(Cells(path), (CellList{{1, 1}, {0, 2}}));
  TestStrategy along(grid_);
  along.canStep = strategy.canStep;
  EXPECT_EQ(Cells(Search(2, 0, 0, 0, along)), (CellList{{1, 0}, {0, 0}}));
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(selfSteps, 0);
}

}  // namespace
