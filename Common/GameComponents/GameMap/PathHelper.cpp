/*
 * Passes the search's questions on to the unit, adding the grid and, for step tests, the map.
 */
#include "GameComponents/GameMap/PathHelper.h"

#include "GameComponents/GameMap/GridMap.h"
#include "GameComponents/GameObjects/Unit/Unit.h"

namespace map::detail {

// The budget is copied here, so a later change to the grid's does not reach this helper. The
// counter is only pointed to, never freed here.
PathHelper::PathHelper(objects::Unit& unit, GameMap& map, GridMap& grid, std::int32_t* counter)
    : Unit(unit), Map(map), Grid(grid), BudgetLeft(grid.GetSearchBudget()), Counter(counter) {}

PathHelper::~PathHelper() = default;

bool PathHelper::CanStep(const Cell& from, const Cell& to) { return Unit.CanStep(&from, &to, Map, Grid); }

std::int32_t PathHelper::Estimate(const Cell& cell, const Cell& goal) { return Unit.PathEstimate(&cell, &goal, Grid); }

std::int32_t PathHelper::StepCost(const Cell& from, const Cell& to) { return Unit.PathStepCost(&from, &to, Grid); }

bool DetourPathHelper::CanStep(const Cell& from, const Cell& to) { return Unit.CanStepDetour(&from, &to, Map, Grid); }

}  // namespace map::detail
