// The unit's path metric: what the grid's A* search asks of the unit whose path it plans. Terrain
// speeds come from the descriptor, passability, depth and heights from the cells; other units are
// kept apart by penalties (friendly planned paths) and refusals (units standing near).
//
// Everything is single precision and truncated the same way on every machine: peers plan the same
// paths.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <optional>

#include "Descs/objects/UnitDesc.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/GridMap.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GameObjects/Unit/UnitPathMetric.h"

namespace objects {

namespace {

constexpr std::int32_t Never = UnitPathMetric::Never;

bool IsMovingState(std::int32_t state) {
  switch (state) {
    case Unit::Moving:
    case Unit::ReachedGoal:
    case Unit::Turning:
    case Unit::Pathfinding:
    case Unit::PathfindingFailed:
    case Unit::PathBlocked:
      return true;
    default:
      return false;
  }
}

std::int32_t FriendlyTolerance(bool infantry) { return infantry ? 0 : 2; }

std::uint32_t Word(float value) {
  std::uint32_t word = 0;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

std::uint32_t Word(std::int32_t value) { return static_cast<std::uint32_t>(value); }

std::uint64_t CentreKey(std::int32_t x, std::int32_t y) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(y);
}

}  // namespace

// ---- The metric of one search ------------------------------------------------------------------

UnitPathMetric::UnitPathMetric(Unit& unit, map::GridMap& grid) : grid_(grid) {
  const UnitDesc* desc = unit.GetUnitDesc();
  const std::int32_t cellSize = grid.GetGrid().GetCellSize();
  hasDesc_ = desc != nullptr;
  infantry_ = (unit.flags_ & flags::Soldier) != 0;
  moving_ = unit.SpeedFactor != 0.0f;
  waterline_ = unit.WaterlineHeight;
  seaLevel_ = map::MapInfoData::Instance().SeaLevel;
  side_ = static_cast<float>(cellSize);
  half_ = static_cast<float>(grid.GetHalfSize());
  detourReach_ = 20.0f * side_;
  scan_ = unit.GetScanPosition();
  ignoresUnits_ = unit.MovingStyle == 1;
  if (infantry_) pass_ = &map::CellGround::HumanPassability;
  if (desc) {
    amphibian_ = desc->IsAmphibian != 0;
    maxPassability_ = desc->MaxPassability;
    depthLimit_ = desc->WaterDepth;
  }
  if (unit.Towing) {
    if (const UnitDesc* towed = unit.Towing->GetUnitDesc()) depthLimit_ = std::fmin(depthLimit_, towed->WaterDepth);
  }
  float slotSpeeds[TerrainTypes + 1] = {};
  for (std::int32_t terrain = 0; terrain < TerrainTypes; ++terrain) slotSpeeds[terrain] = unit.GetTerrainMaxSpeed(terrain);
  // Every byte beyond the ten types reads the last slot: speed 0, enterable only at a standstill.
  std::fill(std::begin(speeds_), std::end(speeds_), 0.0f);
  std::fill(std::begin(enterable_), std::end(enterable_), !moving_);
  for (std::int32_t terrain = 0; terrain < TerrainTypes; ++terrain) {
    speeds_[terrain] = slotSpeeds[terrain];
    enterable_[terrain] = !(speeds_[terrain] <= SpeedEpsilon && moving_);
  }
  steps_ = &StepTablesFor(side_, slotSpeeds);

  // The units near that may refuse a detour step, in the filters of the rule.
  for (const UnitPtr& other : unit.NearbyUnits) {
    if (!other || other == unit.Towing || other == unit.TowedBy || (unit.Leader && other.get() == unit.Leader.get())) {
      continue;
    }
    if (!unit.Regards(*other)) continue;
    const bool always = (other->MoveFlags & (Unit::Suspending | Unit::Suspended)) ||
                        !IsMovingState(other->CurrentUnitState().MoveState);
    blockers_.push_back({other->GetScanPosition(), unit.GetRadius() + other->GetRadius(), always});
  }

  // The inputs as words: what the tables above were made from, the units near, then the friendly
  // paths' cells as they are counted below.
  inputs_ = {Word(std::int32_t(hasDesc_) | std::int32_t(infantry_) << 1 | std::int32_t(amphibian_) << 2 |
                  std::int32_t(moving_) << 3 | std::int32_t(ignoresUnits_) << 4 |
                  std::int32_t(unit.MovingStyle != 0 || unit.NearbyUnits.empty()) << 5),
             Word(maxPassability_), Word(depthLimit_), Word(waterline_), Word(seaLevel_), Word(side_), Word(half_),
             Word(scan_.x), Word(scan_.y), Word(scan_.z), Word(static_cast<std::int32_t>(blockers_.size()))};
  for (std::int32_t terrain = 0; terrain < TerrainTypes; ++terrain) inputs_.push_back(Word(slotSpeeds[terrain]));
  for (const Blocker& blocker : blockers_) {
    inputs_.insert(inputs_.end(), {Word(blocker.Position.x), Word(blocker.Position.y), Word(blocker.Position.z),
                                   Word(blocker.Reach), Word(std::int32_t(blocker.Always))});
  }

  // The friendly planned paths, each entry of the list once per cell, as often as it is listed.
  if (unit.MovingStyle != 0 || unit.NearbyUnits.empty()) return;
  // Each friendly path by its revision, which tells its points.
  const auto inputPath = [&](const map::Path& path) {
    const std::uint64_t revision = path.GetRevision();
    inputs_.insert(inputs_.end(), {static_cast<std::uint32_t>(revision), static_cast<std::uint32_t>(revision >> 32)});
  };
  friendlyLimit_ = (infantry_ ? 3.0f : 6.0f) * side_;
  friendlyTolerance_ = FriendlyTolerance(infantry_);
  const auto counts = [&](const UnitPtr& other) {
    return other && unit.Regards(*other) && other->CurrentPath && other->GetOwnerId() == unit.ownerId_;
  };
  // Cell centres lie a side apart: with a side above the tolerance, a path passes near a cell only
  // through that very cell, which a table of cells answers. Smaller sides walk the paths.
  if (cellSize <= friendlyTolerance_) {
    friendly_ = FriendlyWalk;
    for (const UnitPtr& other : unit.NearbyUnits) {
      if (!counts(other)) continue;
      walkPaths_.emplace_back();
      inputPath(*other->CurrentPath);
      for (const map::PathPoint& point : *other->CurrentPath) {
        if (point.Cell) walkPaths_.back().emplace_back(point.Cell->X, point.Cell->Y);
      }
    }
    return;
  }
  friendly_ = FriendlyTable;
  countsSpan_ = grid.GetFlatSpan();
  countsPlaces_ = static_cast<std::uint32_t>(countsSpan_) * static_cast<std::uint32_t>(countsSpan_);
  counts_ = PlaceCounts::Lend(countsPlaces_);
  std::int32_t path = 0;
  std::map<std::uint64_t, std::int32_t> lastPath;
  for (const UnitPtr& other : unit.NearbyUnits) {
    if (!counts(other)) continue;
    counts_->NextRound();
    const map::Path& planned = *other->CurrentPath;
    inputPath(planned);
    // A centre that is a place of the flat grid is counted there, any other by its centre. The path
    // knows its places from the searches of others that read it before.
    const std::int32_t* places = planned.FlatPlaces(countsSpan_, cellSize);
    for (std::size_t i = 0; i < planned.Size(); ++i) {
      if (places[i] >= 0) {
        counts_->Count(static_cast<std::size_t>(places[i]));
        continue;
      }
      const map::PathPoint& point = planned[i];
      if (!point.Cell) continue;
      const std::uint64_t key = CentreKey(point.Cell->X, point.Cell->Y);
      const auto [last, fresh] = lastPath.emplace(key, path);
      if (fresh || last->second != path) {
        last->second = path;
        ++farCounts_[key];
      }
    }
    ++path;
  }
}

UnitMetricScratch::Rules UnitPathMetric::StepRules() const {
  // Waterline and sea level matter to amphibians alone.
  UnitMetricScratch::Rules words{
      Word(std::int32_t(hasDesc_) | std::int32_t(infantry_) << 1 | std::int32_t(amphibian_) << 2 |
           std::int32_t(moving_) << 3),
      Word(maxPassability_), Word(depthLimit_), Word(amphibian_ ? waterline_ : 0.0f),
      Word(amphibian_ ? seaLevel_ : 0.0f), Word(side_)};
  static_assert(std::tuple_size<UnitMetricScratch::Rules>::value == 6 + TerrainTypes, "every rule has its word");
  for (std::int32_t terrain = 0; terrain < TerrainTypes; ++terrain) words[static_cast<std::size_t>(6 + terrain)] = Word(speeds_[terrain]);
  return words;
}

UnitPathMetric::StepTables& UnitPathMetric::StepTablesFor(float side, const float (&slotSpeeds)[TerrainTypes + 1]) {
  // By the bits of the side and of the ten terrain speeds (the last slot's speed is always 0): equal
  // words make equal tables.
  static std::map<std::array<std::uint32_t, 1 + TerrainTypes>, StepTables> tables;
  std::array<std::uint32_t, 1 + TerrainTypes> key{Word(side)};
  for (std::int32_t terrain = 0; terrain < TerrainTypes; ++terrain) key[static_cast<std::size_t>(1 + terrain)] = Word(slotSpeeds[terrain]);
  const auto [found, fresh] = tables.try_emplace(key);
  StepTables& steps = found->second;
  if (fresh) {
    for (int from = 0; from <= TerrainTypes; ++from) {
      for (int to = 0; to <= TerrainTypes; ++to) {
        const float speeds = slotSpeeds[to] + slotSpeeds[from];
        steps.Stepless[from][to] = speeds == 0.0f;
        if (steps.Stepless[from][to]) continue;
        steps.Base[from][to][0] = (1.0f * side / speeds) * 100.0f;
        steps.Base[from][to][1] = (1.4f * side / speeds) * 100.0f;
      }
    }
  }
  return steps;
}

const std::int32_t* UnitPathMetric::CostTable() const {
  // Made from the step tables' bases, which the cell size and the terrain speeds alone give.
  std::vector<std::int32_t>& table = steps_->Costs;
  if (table.empty()) {
    table.resize(static_cast<std::size_t>(TerrainTypes + 1) * CostRow);
    for (int from = 0; from <= TerrainTypes; ++from) {
      for (int to = 0; to <= TerrainTypes; ++to) {
        for (const bool diagonal : {false, true}) {
          for (int pass = -128; pass < 128; ++pass) {
            table[static_cast<std::size_t>(from * CostRow + CostIndex(to, diagonal, pass))] =
                CostOfStep(from, to, diagonal, pass, 0);
          }
        }
      }
    }
  }
  return table.data();
}

UnitPathMetric::Strategy::Strategy(const UnitPathMetric& metric, std::int32_t budget, std::int32_t* counter)
    : BudgetLeft(budget), Counter(counter), metric_(metric) {
  UnitMetricScratch& scratch = metric.grid_.GetUnitMetricScratch();
  masks_ = &scratch.MasksFor(metric.StepRules());
  changes_ = metric.grid_.GetGrid().GetGroundChanges().data();
  costs_ = metric.CostTable();
  flatCount_ = static_cast<std::uint32_t>(metric.grid_.GetFlatCount());
  paths_ = scratch.FriendlyPaths();
}

void UnitPathMetric::Strategy::MakeMask(const map::astar::Place& from) {
  std::uint8_t allowed = 0;
  for (int k = 0; k < 8; ++k) {
    const map::astar::Place to = metric_.grid_.InnerNeighbour(from, k);
    if (metric_.CanStep(metric_.grid_.InnerStep(from, to, k, false))) allowed |= static_cast<std::uint8_t>(1u << k);
  }
  const auto place = static_cast<std::size_t>(from.Node);
  masks_->Bytes[place] = allowed;
  masks_->Made[place] = changes_[place];
}

const UnitPathMetric& UnitPathMetric::Of(Unit& unit, map::GridMap& grid, std::optional<UnitPathMetric>& own) {
  const UnitPathMetric* active = unit.GetActivePathMetric();
  if (active != nullptr && &active->GetGrid() == &grid) return *active;
  return own.emplace(unit, grid);
}

std::int64_t UnitPathMetric::FlatPlaceOf(std::int32_t x, std::int32_t y, bool& centred) const {
  return map::GridMap::FlatPlaceOf(x, y, grid_.GetGrid().GetCellSize(), countsSpan_, centred);
}

std::int32_t UnitPathMetric::FriendlyPaths(const map::astar::Place& place) const {
  if (friendly_ == FriendlyWalk) {
    std::int32_t paths = 0;
    for (const auto& points : walkPaths_) {
      for (const auto& [x, y] : points) {
        if (std::abs(x - place.X) <= friendlyTolerance_ && std::abs(y - place.Y) <= friendlyTolerance_) {
          ++paths;
          break;
        }
      }
    }
    return paths;
  }
  // StepCost reads a node of the flat grid's table itself: here a cell of its own (no node) is found
  // by its centre, in the table or beyond it, and a node beyond the flat grid by its centre.
  if (place.Node < 0) {
    bool centred = false;
    const std::int64_t flat = FlatPlaceOf(place.X, place.Y, centred);
    if (flat >= 0) return counts_->Get(static_cast<std::size_t>(flat));
  }
  if (farCounts_.empty()) return 0;
  const auto found = farCounts_.find(CentreKey(place.X, place.Y));
  return found == farCounts_.end() ? 0 : found->second;
}

// ---- The unit's operations ---------------------------------------------------------------------

std::int32_t Unit::Pass(const map::Cell& cell) const {
  return (flags_ & flags::Soldier) ? cell.HumanPassability : cell.Passability;
}

bool Unit::Regards(const Unit& other) const {
  return (flags_ & flags::Soldier) || !(other.GetFlags() & flags::Soldier);
}

bool Unit::PlansByUnitMetric() const { return true; }

map::PathPtr Unit::SearchOwnPath(map::GridMap& grid, map::Cell& from, map::Cell& to, std::int32_t& counter) {
  std::optional<UnitPathMetric> own;
  UnitPathMetric::Strategy strategy(UnitPathMetric::Of(*this, grid, own), grid.GetSearchBudget(), &counter);
  return grid.Search(from, to, strategy);
}

bool Unit::CanPassCell(const map::Cell* cell) {
  const UnitDesc* desc = GetUnitDesc();
  if (!cell || !desc) return false;
  const bool swimming = desc->IsAmphibian && cell->WaterDepth >= WaterlineHeight;
  if (!swimming && Pass(*cell) >= desc->MaxPassability) return false;
  if (cell->WaterDepth > desc->WaterDepth) return false;
  if (Towing) {
    const UnitDesc* towed = Towing->GetUnitDesc();
    if (towed && towed->WaterDepth < cell->WaterDepth) return false;
  }
  return !(GetTerrainMaxSpeed(cell->TerrainType) <= math::Epsilon && SpeedFactor != 0.0f);
}

bool Unit::IsPassable(const math::vec3& point) {
  if (flags_ & flags::Water) return true;
  const map::CellPtr cell = map::GameMap::Instance().GetGridMap().GetCell(point);
  return cell && CanPassCell(cell.get());
}

}  // namespace objects
