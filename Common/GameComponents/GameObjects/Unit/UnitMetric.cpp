// The unit's path metric: what the grid's A* search asks of the unit whose path it plans. Terrain
// speeds come from the descriptor, passability, depth and heights from the cells; other units are
// kept apart by penalties (friendly planned paths) and refusals (units standing near).
//
// Everything is single precision and truncated the same way on every machine: peers plan the same
// paths.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Descs/objects/UnitDesc.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/GridMap.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameObjects/Unit/Unit.h"

namespace objects {

namespace {

constexpr std::int32_t Never = std::numeric_limits<std::int32_t>::max();
constexpr float SpeedEpsilon = math::Epsilon;
constexpr float MaxSlope = 0.7f;
constexpr float FriendlyPathPenalty = 8000.0f;

// A float cost as int32, truncated; beyond the range (or not a number) it is Never.
std::int32_t ToCost(float value) {
  return value >= 0.0f && value < 2147483520.0f ? static_cast<std::int32_t>(value) : Never;
}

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

bool IsStartCell(const map::Cell& cell) { return cell.Parent.get() == &cell; }

std::int32_t FriendlyTolerance(bool infantry) { return infantry ? 0 : 2; }

std::uint64_t CellKey(const map::Cell& cell) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cell.X)) << 32) | static_cast<std::uint32_t>(cell.Y);
}

// The first slot of a cell key in the friendly-cell table of the mask's size.
std::size_t FriendlySlot(std::uint64_t key, std::size_t mask) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

}  // namespace

std::int32_t Unit::Pass(const map::Cell& cell) const {
  return (flags_ & flags::Soldier) ? cell.HumanPassability : cell.Passability;
}

bool Unit::Regards(const Unit& other) const {
  return (flags_ & flags::Soldier) || !(other.GetFlags() & flags::Soldier);
}

bool Unit::PassesNear(const map::Path* path, const map::Cell& cell, std::int32_t tolerance) {
  if (!path) return false;
  for (const map::PathPoint& point : *path) {
    if (point.Cell && std::abs(point.Cell->X - cell.X) <= tolerance && std::abs(point.Cell->Y - cell.Y) <= tolerance) {
      return true;
    }
  }
  return false;
}

// Cell centres lie a side apart: with a side above the tolerance, a path passes near a cell only
// through that very cell, which a table of cells answers. Smaller sides keep the walk.
void Unit::PrepareFriendlyCells(const map::GridMap& grid) {
  friendlyCellsReady_ = false;
  const bool infantry = (flags_ & flags::Soldier) != 0;
  if (MovingStyle != 0 || grid.GetGrid().GetCellSize() <= FriendlyTolerance(infantry)) return;
  const auto counts = [&](const UnitPtr& other) {
    return other && Regards(*other) && other->CurrentPath && other->GetOwnerId() == ownerId_;
  };
  std::size_t points = 0;
  for (const UnitPtr& other : NearbyUnits) {
    if (counts(other)) points += other->CurrentPath->Size();
  }
  // At most half full, so every probe ends at a free slot. A somewhat larger table of an earlier
  // search serves as well (what a lookup finds does not depend on the size); a much larger one is
  // cut down, as its lookups would spread over memory.
  std::size_t size = 16;
  while (size < 2 * points) size *= 2;
  ++friendlyStamp_;
  if (friendlyCells_.size() < size || friendlyCells_.size() > 4 * size || friendlyStamp_ == 0) {
    friendlyStamp_ = 1;
    friendlyCells_.assign(size, FriendlyCell{0, 0, -1, 0});
  }
  const std::uint32_t stamp = friendlyStamp_;
  const std::size_t mask = friendlyCells_.size() - 1;
  // Each entry of the list counts once per cell, as often as it is listed.
  std::int32_t path = 0;
  for (const UnitPtr& other : NearbyUnits) {
    if (!counts(other)) continue;
    for (const map::PathPoint& point : *other->CurrentPath) {
      if (!point.Cell) continue;
      const std::uint64_t key = CellKey(*point.Cell);
      std::size_t slot = FriendlySlot(key, mask);
      while (friendlyCells_[slot].Stamp == stamp && friendlyCells_[slot].Key != key) slot = (slot + 1) & mask;
      FriendlyCell& cell = friendlyCells_[slot];
      if (cell.Stamp != stamp) cell = FriendlyCell{key, 0, -1, stamp};
      if (cell.LastPath != path) {
        ++cell.Paths;
        cell.LastPath = path;
      }
    }
    ++path;
  }
  friendlyCellsReady_ = true;
}

std::int32_t Unit::FriendlyPaths(std::uint64_t key) const {
  if (friendlyCells_.empty()) return 0;
  const std::size_t mask = friendlyCells_.size() - 1;
  for (std::size_t slot = FriendlySlot(key, mask); friendlyCells_[slot].Stamp == friendlyStamp_;
       slot = (slot + 1) & mask) {
    if (friendlyCells_[slot].Key == key) return friendlyCells_[slot].Paths;
  }
  return 0;
}

void Unit::PrepareSearch(const map::GridMap& grid) {
  static_assert(sizeof(searchSpeeds_) / sizeof(float) == UnitDesc::TerrainTypes, "one speed per terrain type");
  PrepareFriendlyCells(grid);
  for (std::size_t terrain = 0; terrain < UnitDesc::TerrainTypes; ++terrain) {
    searchSpeeds_[terrain] = GetTerrainMaxSpeed(static_cast<std::int32_t>(terrain));
  }
  // The units CanStepDetour weighs, with what of them it reads, in the same filters.
  searchBlockers_.clear();
  for (const UnitPtr& other : NearbyUnits) {
    if (!other || other == Towing || other == TowedBy || (Leader && other.get() == Leader.get())) continue;
    if (!Regards(*other)) continue;
    const bool always =
        (other->MoveFlags & (Suspending | Suspended)) || !IsMovingState(other->CurrentUnitState().MoveState);
    searchBlockers_.push_back({other->ScanPosition, Radius + other->Radius, always});
  }
  searchReady_ = true;
}

void Unit::EndSearch() {
  friendlyCellsReady_ = false;
  searchReady_ = false;
}

// GetTerrainMaxSpeed, read from the table while a search runs.
inline float Unit::SearchSpeed(std::int32_t terrain) const {
  if (!searchReady_) return GetTerrainMaxSpeed(terrain);
  return terrain >= 0 && terrain < static_cast<std::int32_t>(UnitDesc::TerrainTypes) ? searchSpeeds_[terrain] : 0.0f;
}

std::int32_t Unit::PathEstimate(const map::Cell* cell, const map::Cell* goal, const map::GridMap& grid) {
  if (!cell || !goal) return Never;
  const float speeds = SearchSpeed(goal->TerrainType) + SearchSpeed(cell->TerrainType);
  if (speeds == 0.0f) return Never;
  const float dx = static_cast<float>(goal->X) - static_cast<float>(cell->X);
  const float dy = static_cast<float>(goal->Y) - static_cast<float>(cell->Y);
  const float d = std::sqrt(dx * dx + dy * dy);
  const float side = static_cast<float>(grid.GetGrid().GetCellSize());
  const float h = ((d * side / speeds) * 100.0f + static_cast<float>(Pass(*goal))) * 1.3f + 0.5f;
  return ToCost(h);
}

std::int32_t Unit::PathStepCost(const map::Cell* from, const map::Cell* to, const map::GridMap& grid) {
  if (!from || !to) return Never;
  const float speeds = SearchSpeed(to->TerrainType) + SearchSpeed(from->TerrainType);
  if (speeds == 0.0f) return Never;
  const float diagonal = from->X != to->X && from->Y != to->Y ? 1.4f : 1.0f;
  const std::int32_t cellSize = grid.GetGrid().GetCellSize();
  const float side = static_cast<float>(cellSize);
  float cost = static_cast<float>(Pass(*to)) * 10.0f + (diagonal * side / speeds) * 100.0f;

  // Far from itself, a unit keeps off the cells its friends plan to drive over.
  if (MovingStyle == 0 && !NearbyUnits.empty()) {
    const bool infantry = (flags_ & flags::Soldier) != 0;
    const float half = static_cast<float>(grid.GetHalfSize());
    const float m = std::fabs(ScanPosition.x - (static_cast<float>(to->X) - half)) +
                    std::fabs(ScanPosition.z - (static_cast<float>(to->Y) - half));
    const float limit = (infantry ? 3.0f : 6.0f) * side;
    if (m > limit && friendlyCellsReady_) {
      // One penalty after the other, as the walk below adds them.
      const std::int32_t paths = FriendlyPaths(CellKey(*to));
      for (std::int32_t i = 0; i < paths; ++i) cost += FriendlyPathPenalty;
    } else if (m > limit) {
      const std::int32_t tolerance = FriendlyTolerance(infantry);
      for (const UnitPtr& other : NearbyUnits) {
        if (!other || !Regards(*other) || !other->CurrentPath || other->GetOwnerId() != ownerId_) continue;
        if (PassesNear(other->CurrentPath.get(), *to, tolerance)) cost += FriendlyPathPenalty;
      }
    }
  }
  return ToCost(cost + 0.5f);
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
  return !(SearchSpeed(cell->TerrainType) <= SpeedEpsilon && SpeedFactor != 0.0f);
}

bool Unit::IsPassable(const math::vec3& point) {
  if (flags_ & flags::Water) return true;
  const map::CellPtr cell = map::GameMap::Instance().GetGridMap().GetCell(point);
  return cell && CanPassCell(cell.get());
}

bool Unit::CanStep(const map::Cell* from, const map::Cell* to, map::GameMap& /*map*/, map::GridMap& grid) {
  const UnitDesc* desc = GetUnitDesc();
  if (!from || !to || !desc) return false;

  // Out of the start cell the unit may always leave towards ground it can manage, even from a cell
  // it could not enter.
  if (IsStartCell(*from)) {
    if (to->WaterDepth < from->WaterDepth && Pass(*to) <= desc->MaxPassability) return true;
    return Pass(*to) < desc->MaxPassability && to->WaterDepth <= from->WaterDepth &&
           (SearchSpeed(to->TerrainType) > SpeedEpsilon || SpeedFactor == 0.0f);
  }

  if (!CanPassCell(to)) return false;
  const bool amphibian = desc->IsAmphibian;
  const bool swimsFrom = amphibian && from->WaterDepth >= WaterlineHeight;
  const bool swimsTo = amphibian && to->WaterDepth >= WaterlineHeight;
  if (swimsFrom && swimsTo) return true;

  // A swimming amphibian meets the ground no lower than the sea.
  const float seaLevel = map::MapInfoData::Instance().SeaLevel;
  const auto top = [&](const map::Cell& cell, bool swims) {
    return swims ? std::fmax(cell.MaxHeight, seaLevel) : cell.MaxHeight;
  };
  const auto bottom = [&](const map::Cell& cell, bool swims) {
    return swims ? std::fmax(cell.MinHeight, seaLevel) : cell.MinHeight;
  };
  const float highest = std::fmax(top(*from, swimsFrom), top(*to, swimsTo));
  const float lowest = std::fmin(bottom(*from, swimsFrom), bottom(*to, swimsTo));
  if ((highest - lowest) / static_cast<float>(grid.GetGrid().GetCellSize()) > MaxSlope) return false;

  if (from->X == to->X || from->Y == to->Y) return true;
  // No cutting corners: both cells beside a diagonal step must be passable.
  const map::CellPtr corner1 = grid.GetCellByCoords(from->X, to->Y);
  const map::CellPtr corner2 = grid.GetCellByCoords(to->X, from->Y);
  return CanPassCell(corner1.get()) && CanPassCell(corner2.get());
}

bool Unit::CanStepDetour(const map::Cell* from, const map::Cell* to, map::GameMap& map, map::GridMap& grid) {
  if (!CanStep(from, to, map, grid)) return false;
  if (MovingStyle == 1) return true;

  const float side = static_cast<float>(grid.GetGrid().GetCellSize());
  const float half = static_cast<float>(grid.GetHalfSize());
  const float fx = static_cast<float>(to->X) - half;
  const float fz = static_cast<float>(to->Y) - half;
  if (std::fabs(ScanPosition.x - fx) + std::fabs(ScanPosition.z - fz) > 20.0f * side) return true;

  const bool firstStep = IsStartCell(*from);
  const math::vec3 place(fx, (to->MinHeight + to->MaxHeight) / 2.0f, fz);
  if (searchReady_) {
    for (const SearchBlocker& blocker : searchBlockers_) {
      if (!firstStep && !blocker.Always) continue;
      // A length is never below any one of its coordinates' sizes, so a unit that far off along one
      // axis cannot refuse the step: the length need not be taken.
      const math::vec3 d = place - blocker.Position;
      if (std::fabs(d.x) >= blocker.Reach || std::fabs(d.z) >= blocker.Reach) continue;
      if (d.Length() < blocker.Reach) return false;
    }
    return true;
  }
  for (const UnitPtr& other : NearbyUnits) {
    if (!other || other == Towing || other == TowedBy || (Leader && other.get() == Leader.get())) continue;
    if (!Regards(*other)) continue;
    // Standing units always block; moving ones only the first step, which they may not clear in time.
    const bool counts = firstStep || (other->MoveFlags & (Suspending | Suspended)) ||
                        !IsMovingState(other->CurrentUnitState().MoveState);
    if (!counts) continue;
    if ((place - other->ScanPosition).Length() < Radius + other->Radius) return false;
  }
  return true;
}

}  // namespace objects
