#pragma once
// Path grids built in memory for tests and benchmarks of the search, with a metric of their own that
// needs no unit: walls refuse steps, straight steps cost 10 and diagonal ones 14, the estimate is ten
// times the larger of the column and row distances. Each part of the metric can be replaced.
//
//   map::GridMap grid;
//   map::testing::BuildGrid(grid, {"S.#",
//                                  ".##",
//                                  "..G"});       // '#' wall (Passability 100), '.' open, letters open
//   grid.ResetSearchBudget();
//   map::testing::TestStrategy strategy(grid);     // the grid's budget, counter 350
//   map::PathPtr path = grid.Search(*At(grid, 0, 0), *At(grid, 2, 2), strategy);
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "GameComponents/GameMap/GridMap.h"

namespace map::testing {

// A grid of full patches, patchCount * patchCount of patchSize * patchSize cells each, whose cells
// fill() sets up after their centres are placed. The map size covers the patches exactly. The search
// budget is left to the tick (or the test).
inline void BuildGrid(GridMap& grid, std::int32_t patchCount, std::int32_t patchSize, std::int32_t cellSize,
                      const std::function<void(std::int32_t column, std::int32_t row, Cell& cell)>& fill) {
  std::vector<std::vector<Cell>> patches(static_cast<std::size_t>(patchCount) * patchCount);
  for (std::int32_t pr = 0; pr < patchCount; ++pr) {
    for (std::int32_t pc = 0; pc < patchCount; ++pc) {
      std::vector<Cell>& patch = patches[static_cast<std::size_t>(pr) * patchCount + pc];
      patch.resize(static_cast<std::size_t>(patchSize) * patchSize);
      for (std::int32_t r = 0; r < patchSize; ++r) {
        for (std::int32_t c = 0; c < patchSize; ++c) {
          Cell& cell = patch[static_cast<std::size_t>(r) * patchSize + c];
          const std::int32_t column = pc * patchSize + c;
          const std::int32_t row = pr * patchSize + r;
          cell.X = column * cellSize + cellSize / 2;
          cell.Y = row * cellSize + cellSize / 2;
          cell.InclineCosine = 1.0f;
          cell.TerrainType = 1;
          fill(column, row, cell);
        }
      }
    }
  }
  grid.Clear();
  grid.SetMapSize(patchCount * patchSize * cellSize);
  grid.SetMaxCellSize(cellSize);
  grid.GetGrid().SetCells(std::move(patches), patchCount, patchSize);
  grid.GetGrid().SetDimension(patchCount * patchSize);
  grid.GetGrid().SetCellSize(cellSize);
}

// A grid from a picture, one string per row, in one patch as large as the picture is wide (the rows
// must be as many as the columns): '#' a wall, anything else open ground.
inline void BuildGrid(GridMap& grid, const std::vector<std::string>& picture, std::int32_t cellSize = 4) {
  const auto side = static_cast<std::int32_t>(picture.size());
  BuildGrid(grid, 1, side, cellSize, [&](std::int32_t column, std::int32_t row, Cell& cell) {
    cell.Passability = picture[row][column] == '#' ? 100 : 0;
  });
}

// The stored cell at a column and row.
inline Cell* At(GridMap& grid, std::int32_t column, std::int32_t row) { return grid.GetCellAt(column, row).get(); }

inline bool IsDiagonal(const astar::Place& from, const astar::Place& to) { return from.X != to.X && from.Y != to.Y; }

class TestStrategy {
 public:
  using Cost = std::function<std::int32_t(const astar::Place& from, const astar::Place& to)>;
  using Test = std::function<bool(const astar::Place& from, const astar::Place& to)>;

  explicit TestStrategy(GridMap& grid, std::int32_t counter = GridMap::SearchExpansionLimit)
      : BudgetLeft(grid.GetSearchBudget()), Counter(&count_), side_(grid.GetGrid().GetCellSize()), count_(counter) {}
  TestStrategy(const TestStrategy&) = delete;
  TestStrategy& operator=(const TestStrategy&) = delete;

  std::int32_t Estimate(const astar::Place& cell, const astar::Place& goal) {
    ++estimates;
    if (estimate) return estimate(cell, goal);
    return 10 * std::max(std::abs(goal.X - cell.X), std::abs(goal.Y - cell.Y)) / side_;
  }
  std::int32_t StepCost(const astar::Place& from, const astar::Place& to) {
    if (stepCost) return stepCost(from, to);
    return IsDiagonal(from, to) ? 14 : 10;
  }
  bool CanStep(const GridMap::Step& step) {
    if (canStep) return canStep(step.From, step.To);
    return step.To.Ground->Passability < 100;
  }
  std::int32_t CounterLeft() const { return count_; }

  std::int32_t BudgetLeft;
  std::int32_t* Counter;
  Cost estimate;
  Cost stepCost;
  Test canStep;
  int estimates = 0;

 private:
  std::int32_t side_;
  std::int32_t count_;
};

}  // namespace map::testing
