#pragma once
// The base unit's path metric as one search reads it: everything the estimate, the step cost and the
// step tests need of the unit, its descriptor, its towed gun and the units near it is read once when
// the metric is made, so the search's inner loop asks no unit and makes no virtual call (see
// UnitMetric.cpp for the rules). This is what the grid's search asks for every unit that plans by the
// unit metric (Unit::PlansByUnitMetric); a kind with a way of its own plans in Unit::SearchOwnPath.
//
// Everything is single precision and truncated the same way on every machine: peers plan the same
// paths.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "Foundation/math/Vector.h"
#include "GameComponents/GameMap/AStar.h"
#include "GameComponents/GameMap/Cell.h"
#include "GameComponents/GameMap/GridMap.h"
#include "GameComponents/GameObjects/Unit/PlaceCounts.h"
#include "GameComponents/GameObjects/Unit/UnitMetricScratch.h"

namespace objects {

class Unit;

class UnitPathMetric {
 public:
  static constexpr std::int32_t Never = std::numeric_limits<std::int32_t>::max();
  static constexpr std::int32_t TerrainTypes = 10;

  // Reads the unit as it is now, for places of the grid.
  UnitPathMetric(Unit& unit, map::GridMap& grid);
  // The metric a search of the unit on the grid runs on now (RequestPath's), else one read into own.
  static const UnitPathMetric& Of(Unit& unit, map::GridMap& grid, std::optional<UnitPathMetric>& own);
  UnitPathMetric(const UnitPathMetric&) = delete;
  UnitPathMetric& operator=(const UnitPathMetric&) = delete;

  // The unit's operations by place (a place's X and Y are its own, its ground may be a template's).
  ASTAR_INLINE std::int32_t Estimate(const map::astar::Place& cell, const map::astar::Place& goal) const {
    const float speeds = Speed(goal.Ground->TerrainType) + Speed(cell.Ground->TerrainType);
    if (speeds == 0.0f) return Never;
    const float dx = static_cast<float>(goal.X) - static_cast<float>(cell.X);
    const float dy = static_cast<float>(goal.Y) - static_cast<float>(cell.Y);
    const float d = std::sqrt(dx * dx + dy * dy);
    return ToCost(((d * side_ / speeds) * 100.0f + static_cast<float>(Pass(*goal.Ground))) * 1.3f + 0.5f);
  }

  ASTAR_INLINE std::int32_t StepCost(const map::astar::Place& from, const map::astar::Place& to) const {
    return CostOfStep(Slot(from.Ground->TerrainType), Slot(to.Ground->TerrainType), from.X != to.X && from.Y != to.Y,
                      Pass(*to.Ground), FriendlyPathsAt(to));
  }

  // Far from itself, a unit keeps off the cells its friends plan to drive over: the friendly paths
  // that pass through a place it steps to (0 near itself).
  ASTAR_INLINE std::int32_t FriendlyPathsAt(const map::astar::Place& to) const {
    if (friendly_ == FriendlyNone) return 0;
    const float m = std::fabs(scan_.x - (static_cast<float>(to.X) - half_)) +
                    std::fabs(scan_.z - (static_cast<float>(to.Y) - half_));
    if (!(m > friendlyLimit_)) return 0;
    // A place of the flat grid is looked up by its node, others the long way.
    return friendly_ == FriendlyTable && static_cast<std::uint32_t>(to.Node) < countsPlaces_
               ? counts_->Get(static_cast<std::size_t>(to.Node))
               : FriendlyPaths(to);
  }

  // The cost of a step between terrain slots, straight or diagonal, onto a place of that
  // passability through that many friendly paths.
  ASTAR_INLINE std::int32_t CostOfStep(int fromSlot, int toSlot, bool diagonal, std::int32_t pass,
                                       std::int32_t paths) const {
    if (steps_->Stepless[fromSlot][toSlot]) return Never;
    float cost = static_cast<float>(pass) * 10.0f + steps_->Base[fromSlot][toSlot][diagonal ? 1 : 0];
    // One penalty after the other, as the rule adds them.
    for (std::int32_t i = 0; i < paths; ++i) cost += FriendlyPathPenalty;
    return ToCost(cost + 0.5f);
  }

  ASTAR_INLINE bool CanPassCell(const map::CellGround& cell) const {
    if (!hasDesc_) return false;
    const bool swimming = amphibian_ && cell.WaterDepth >= waterline_;
    if (!swimming && Pass(cell) >= maxPassability_) return false;
    // Deeper than the unit or its towed gun may go (the smaller of the two limits; a limit that is
    // not a number refuses nothing, as each test alone would).
    if (cell.WaterDepth > depthLimit_) return false;
    return enterable_[static_cast<std::uint8_t>(cell.TerrainType)];
  }

  // The step test without the units near (Unit::CanStep).
  ASTAR_INLINE bool CanStep(const map::GridMap::Step& step) const {
    if (!hasDesc_) return false;
    const map::CellGround& from = *step.From.Ground;
    const map::CellGround& to = *step.To.Ground;
    // Out of the start the unit may always leave towards ground it can manage, even from a cell it
    // could not enter.
    if (step.FromStart) {
      if (to.WaterDepth < from.WaterDepth && Pass(to) <= maxPassability_) return true;
      return Pass(to) < maxPassability_ && to.WaterDepth <= from.WaterDepth &&
             (Speed(to.TerrainType) > SpeedEpsilon || !moving_);
    }
    if (!CanPassCell(to)) return false;
    const bool swimsFrom = amphibian_ && from.WaterDepth >= waterline_;
    const bool swimsTo = amphibian_ && to.WaterDepth >= waterline_;
    if (swimsFrom && swimsTo) return true;
    // A swimming amphibian meets the ground no lower than the sea.
    const float highest = Larger(swimsFrom ? Larger(from.MaxHeight, seaLevel_) : from.MaxHeight,
                                 swimsTo ? Larger(to.MaxHeight, seaLevel_) : to.MaxHeight);
    const float lowest = Smaller(swimsFrom ? Larger(from.MinHeight, seaLevel_) : from.MinHeight,
                                 swimsTo ? Larger(to.MinHeight, seaLevel_) : to.MinHeight);
    if ((highest - lowest) / side_ > MaxSlope) return false;
    if (step.From.X == step.To.X || step.From.Y == step.To.Y) return true;
    // No cutting corners: both cells beside a diagonal step must be passable.
    const map::CellGround* first = nullptr;
    const map::CellGround* second = nullptr;
    step.Corners(first, second);
    return first && CanPassCell(*first) && second && CanPassCell(*second);
  }

  // The step test the search uses (Unit::CanStepDetour): also clear of the units standing near.
  ASTAR_INLINE bool CanStepDetour(const map::GridMap::Step& step) const {
    return CanStep(step) && ClearOfUnits(step.To, step.FromStart);
  }

  // Whether a step to the place, out of the search's start or not, keeps clear of the units near.
  ASTAR_INLINE bool ClearOfUnits(const map::astar::Place& to, bool fromStart) const {
    if (ignoresUnits_) return true;
    const float fx = static_cast<float>(to.X) - half_;
    const float fz = static_cast<float>(to.Y) - half_;
    if (std::fabs(scan_.x - fx) + std::fabs(scan_.z - fz) > detourReach_) return true;
    const math::vec3 place(fx, (to.Ground->MinHeight + to.Ground->MaxHeight) / 2.0f, fz);
    for (const Blocker& blocker : blockers_) {
      if (!fromStart && !blocker.Always) continue;
      // A length is never below any one of its coordinates' sizes, so a unit that far off along one
      // axis cannot refuse the step: the length need not be taken.
      const math::vec3 d = place - blocker.Position;
      if (std::fabs(d.x) >= blocker.Reach || std::fabs(d.z) >= blocker.Reach) continue;
      if (d.Length() < blocker.Reach) return false;
    }
    return true;
  }

  // The metric as a search strategy, with the search's budget and counter. Off the start, the steps
  // out of a place of the flat grid are read from what the grid keeps for the metric's step rules:
  // which of them the ground allows (worked out when a search first expands the place, and again
  // when the ground around it changed) and what each costs without friendly paths (a table by
  // terrain and passability made once for the terrain speeds and the cell size). Both are made by
  // the very tests and sums the metric makes step by step, so they answer alike.
  class Strategy {
   public:
    Strategy(const UnitPathMetric& metric, std::int32_t budget, std::int32_t* counter);
    ASTAR_INLINE std::int32_t Estimate(const map::astar::Place& cell, const map::astar::Place& goal) const {
      return metric_.Estimate(cell, goal);
    }
    ASTAR_INLINE std::int32_t StepCost(const map::astar::Place& from, const map::astar::Place& to) {
      const std::int32_t paths = KeepPaths(to, metric_.FriendlyPathsAt(to));
      return metric_.CostOfStep(Slot(from.Ground->TerrainType), Slot(to.Ground->TerrainType),
                                from.X != to.X && from.Y != to.Y, metric_.Pass(*to.Ground), paths);
    }
    ASTAR_INLINE bool CanStep(const map::GridMap::Step& step) const { return metric_.CanStepDetour(step); }

    struct Expansion {
      std::uint8_t Allowed;  // bit k: the ground allows the step to neighbour k
      const std::int32_t* Costs;  // the costs out of the place's terrain slot
      bool Allows(int k) const { return ((Allowed >> k) & 1) != 0; }
    };
    ASTAR_INLINE Expansion Expand(const map::astar::Place& from) {
      const auto place = static_cast<std::size_t>(from.Node);
      if (masks_->Made[place] != changes_[place]) MakeMask(from);
      return Expansion{masks_->Bytes[place], costs_ + Slot(from.Ground->TerrainType) * CostRow};
    }
    ASTAR_INLINE bool ClearOfUnits(const map::astar::Place& to) const { return metric_.ClearOfUnits(to, false); }
    ASTAR_INLINE std::int32_t StepCost(const Expansion& expansion, int k, const map::astar::Place& from,
                                       const map::astar::Place& to) {
      return CostThrough(expansion, k, from, to, KeepPaths(to, metric_.FriendlyPathsAt(to)));
    }
    ASTAR_INLINE std::int32_t StepCostReached(const Expansion& expansion, int k, const map::astar::Place& from,
                                              const map::astar::Place& to) const {
      return CostThrough(expansion, k, from, to, paths_[static_cast<std::size_t>(to.Node)]);
    }
    ASTAR_INLINE std::int32_t CostThrough(const Expansion& expansion, int k, const map::astar::Place& from,
                                          const map::astar::Place& to, std::int32_t paths) const {
      const bool diagonal = map::GridMap::NeighbourDx[k] != 0 && map::GridMap::NeighbourDy[k] != 0;
      if (paths != 0) {
        return metric_.CostOfStep(Slot(from.Ground->TerrainType), Slot(to.Ground->TerrainType), diagonal,
                                  metric_.Pass(*to.Ground), paths);
      }
      return expansion.Costs[CostIndex(Slot(to.Ground->TerrainType), diagonal, metric_.Pass(*to.Ground))];
    }

    std::int32_t BudgetLeft;
    std::int32_t* Counter;

   private:
    void MakeMask(const map::astar::Place& from);
    // The friendly paths through a place of the flat grid, kept for the later steps to it.
    ASTAR_INLINE std::int32_t KeepPaths(const map::astar::Place& to, std::int32_t paths) {
      if (static_cast<std::uint32_t>(to.Node) < flatCount_) paths_[static_cast<std::size_t>(to.Node)] = paths;
      return paths;
    }

    const UnitPathMetric& metric_;
    UnitMetricScratch::StepMasks* masks_ = nullptr;
    const std::uint32_t* changes_ = nullptr;
    const std::int32_t* costs_ = nullptr;
    // By node of the flat grid: the friendly paths through the place, kept by the search's first step
    // to it (the scratch's friendly paths).
    std::int32_t* paths_ = nullptr;
    std::uint32_t flatCount_ = 0;
  };

  // The rules of CanStep off the search's start as words: metrics with the same words allow the same
  // steps there.
  UnitMetricScratch::Rules StepRules() const;

  map::GridMap& GetGrid() const { return grid_; }
  // Everything the metric read of the unit and the units near, as words: two metrics with the same
  // words on the same grid answer alike.
  void AppendInputs(std::vector<std::uint32_t>& words) const { words.insert(words.end(), inputs_.begin(), inputs_.end()); }

  // A cell as a place of its own (its X and Y).
  static map::astar::Place PlaceOf(const map::Cell& cell) { return map::astar::Place{&cell, cell.X, cell.Y, -1}; }

 private:
  static constexpr float SpeedEpsilon = math::Epsilon;
  static constexpr float MaxSlope = 0.7f;
  static constexpr float FriendlyPathPenalty = 8000.0f;

  // The larger and the smaller of two heights as std::fmax and std::fmin give them (one that is not a
  // number gives way to the other), without the library call.
  static float Larger(float a, float b) { return (a < b || a != a) ? b : a; }
  static float Smaller(float a, float b) { return (b < a || a != a) ? b : a; }
  // A float cost as int32, truncated; beyond the range (or not a number) it is Never.
  static std::int32_t ToCost(float value) {
    return value >= 0.0f && value < 2147483520.0f ? static_cast<std::int32_t>(value) : Never;
  }
  // The terrain types 0 to 9 have slots of their own; every other type has the last, speed 0.
  // Terrain types are read by their byte: the types 0 to 9 have slots of their own, every other type
  // shares the last, of speed 0.
  static constexpr std::array<std::uint8_t, 256> Slots = [] {
    std::array<std::uint8_t, 256> slots{};
    for (int byte = 0; byte < 256; ++byte) slots[byte] = static_cast<std::uint8_t>(byte < TerrainTypes ? byte : TerrainTypes);
    return slots;
  }();
  static int Slot(std::int8_t terrain) { return Slots[static_cast<std::uint8_t>(terrain)]; }
  // The table of step costs without friendly paths: by the terrain slots of both places, straight or
  // diagonal, and the passability byte of the place stepped to.
  static constexpr int CostRow = (TerrainTypes + 1) * 2 * 256;
  static int CostIndex(int toSlot, bool diagonal, std::int32_t pass) {
    return (toSlot * 2 + (diagonal ? 1 : 0)) * 256 + static_cast<std::uint8_t>(pass);
  }
  // The tables of the steps between terrain slots for a cell size and the terrain speeds: the
  // (diagonal * side / speeds) * 100 of every pair of slots, straight and diagonal, whether the pair's
  // speeds add up to 0 (no step), and the step costs without friendly paths (made on first use).
  // Kept for every cell size and set of speeds met, as the few kinds of unit share them.
  struct StepTables {
    float Base[TerrainTypes + 1][TerrainTypes + 1][2] = {};
    bool Stepless[TerrainTypes + 1][TerrainTypes + 1] = {};
    std::vector<std::int32_t> Costs;
  };
  static StepTables& StepTablesFor(float side, const float (&slotSpeeds)[TerrainTypes + 1]);
  // The cost table for this metric's terrain speeds and cell size, made on first use.
  const std::int32_t* CostTable() const;
  float Speed(std::int8_t terrain) const { return speeds_[static_cast<std::uint8_t>(terrain)]; }
  std::int32_t Pass(const map::CellGround& cell) const { return cell.*pass_; }
  // The friendly paths near a place StepCost does not find in the table by its node.
  std::int32_t FriendlyPaths(const map::astar::Place& place) const;
  // The place of the flat grid whose column and row hold the centre (x, y), -1 beyond it; centred
  // says whether (x, y) is that place's own centre.
  std::int64_t FlatPlaceOf(std::int32_t x, std::int32_t y, bool& centred) const;

  // A unit near that may refuse a detour step: its place, the distance that refuses, and whether it
  // refuses beyond the first step too (it stands).
  struct Blocker {
    math::vec3 Position;
    float Reach;
    bool Always;
  };
  // How the friendly planned paths are counted: not at all (style other than 0, nobody near), by
  // the table of their cells (a side above the tolerance: a path passes near a cell only through
  // it), or by a walk over their points.
  enum FriendlyCount : std::uint8_t { FriendlyNone, FriendlyTable, FriendlyWalk };

  map::GridMap& grid_;
  bool hasDesc_ = false;
  bool infantry_ = false;
  bool amphibian_ = false;
  bool moving_ = false;  // SpeedFactor is not 0
  bool ignoresUnits_ = false;  // MovingStyle 1
  // The passability the unit reads: infantry's or vehicles'.
  std::int8_t map::CellGround::*pass_ = &map::CellGround::Passability;
  FriendlyCount friendly_ = FriendlyNone;
  std::int32_t maxPassability_ = 0;
  float depthLimit_ = 0.0f;
  float waterline_ = 0.0f;
  float seaLevel_ = 0.0f;
  float side_ = 0.0f;
  float half_ = 0.0f;
  float detourReach_ = 0.0f;
  float friendlyLimit_ = 0.0f;
  std::int32_t friendlyTolerance_ = 0;
  math::vec3 scan_;
  // By terrain byte: the speed, and whether a cell of it may be entered (a terrain without speed may
  // not, while the unit moves at all).
  float speeds_[256] = {};
  bool enterable_[256] = {};
  // The step tables of this metric's cell size and terrain speeds.
  StepTables* steps_ = nullptr;
  std::vector<Blocker> blockers_;
  // The friendly paths' cells: a count per place of the flat grid (filled in rounds, one per path),
  // others by their centres; or, for the walk, every path's points.
  PlaceCounts::Lease counts_;
  std::int32_t countsSpan_ = 0;
  std::uint32_t countsPlaces_ = 0;
  std::map<std::uint64_t, std::int32_t> farCounts_;
  std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> walkPaths_;
  std::vector<std::uint32_t> inputs_;
};

}  // namespace objects
