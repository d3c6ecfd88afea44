#pragma once
// The strategy through which the grid's search asks a unit for its metric: estimate, step cost and
// step test (see astar::Search for what a strategy offers). The unit kinds change the metric through
// their own virtual operations; the helper only forwards. Only DetourPathHelper, whose step test also
// keeps units from planning through the units standing near them, is used for the game's searches.
#include <cstdint>

namespace objects {
class Unit;
}  // namespace objects

namespace map {

class Cell;
class GameMap;
class GridMap;

namespace detail {

class PathHelper {
 public:
  // The budget is the grid's, as it is now; the counter is the search's own.
  PathHelper(objects::Unit& unit, GameMap& map, GridMap& grid, std::int32_t* counter);
  PathHelper(const PathHelper&) = delete;
  PathHelper& operator=(const PathHelper&) = delete;
  virtual ~PathHelper();

  // The unit's CanStep.
  virtual bool CanStep(const Cell& from, const Cell& to);
  // The unit's PathEstimate and PathStepCost.
  std::int32_t Estimate(const Cell& cell, const Cell& goal);
  std::int32_t StepCost(const Cell& from, const Cell& to);

  objects::Unit& Unit;
  GameMap& Map;
  GridMap& Grid;
  std::int32_t BudgetLeft;
  std::int32_t* Counter;
};

class DetourPathHelper final : public PathHelper {
 public:
  using PathHelper::PathHelper;

  // The unit's CanStepDetour.
  bool CanStep(const Cell& from, const Cell& to) override;
};

}  // namespace detail

}  // namespace map
