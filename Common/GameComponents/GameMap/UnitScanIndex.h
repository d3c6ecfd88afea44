#pragma once
// The units the map's object leaves hold, filed on a grid of square cells by where each last looked
// round (its scan position), for the scans of the units near a point (Unit::RefreshNearbyUnits). A
// scan asks for the units filed in the cells under its square that stand in the leaves a walk over
// the object leaves would take it to: the very units the leaves give, found among a few dozen rather
// than among every unit of those leaves. The map files a unit as it enters the leaves and takes it
// out as it leaves them; a unit files itself again whenever its scan position is set. Main thread
// only.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Foundation/geometry/Box.h"
#include "GameComponents/GameMap/QuadTree.h"

namespace objects {
class Unit;
}  // namespace objects

namespace map {

class UnitScanIndex {
 public:
  // Side of a cell in world units: about the reach of a vehicle's scan.
  static constexpr float CellSize = 8.0f;
  // Units of a radius larger than a vehicle's (an airfield, a train car) are not filed in cells: every
  // scan looks at them, so the few of them do not widen the square every other scan looks in.
  static constexpr float LargeRadius = 4.0f;
  // Cells a side at most; a larger area takes larger cells.
  static constexpr int MaxCellsPerSide = 1024;

  UnitScanIndex();
  ~UnitScanIndex();
  UnitScanIndex(const UnitScanIndex&) = delete;
  UnitScanIndex& operator=(const UnitScanIndex&) = delete;

  // Cells over the area's square in x and z (the object tree's root box), no units.
  void Build(const math::box& area);
  // No units filed (each filed unit is told so), and so no largest radius; the cells stay.
  void Clear();

  // The unit stands in the leaves of the range now: filed at its scan position when it was not yet.
  void Enter(objects::Unit& unit, const quadtree::LeafRange& leaves);
  // The unit stands in no leaf any more.
  void Leave(objects::Unit& unit);
  // Files the unit (when it is filed) in the cell of its scan position as it is now.
  void Move(objects::Unit& unit);
  // The unit's radius changed: a filed unit grown large is looked at by every scan from now on.
  void Resize(objects::Unit& unit);
  // The largest size of the radius of a unit filed in a cell since the index was last cleared (a new
  // map clears it; at most LargeRadius; a radius that is not a number reaches nothing): a scan's
  // square reaches that far beyond its range.
  float GetMaxRadius() const { return maxRadius_; }
  std::size_t GetUnitCount() const { return entries_.size() - free_.size(); }  // For tests.

  // Calls visit(unit) for every unit filed whose scan position lies within `reach` of the centre
  // along x and along z (maybe a few beyond) and that stands in a leaf of the range: each once, in no
  // fixed order. A reach or a centre that is not a finite number takes every unit of those leaves.
  template <class Visit>
  void VisitNear(const math::vec3& centre, float reach, const quadtree::LeafRange& leaves, const Visit& visit) const;

 private:
  struct Entry {
    boost::intrusive_ptr<objects::Unit> Unit;  // null in a free entry
    quadtree::LeafRange Leaves;
    std::int32_t Cell = -1;   // Nowhere, Large or a cell
    std::int32_t InCell = -1;  // its place in the cell's list
  };
  // The lists of units in no cell: a scan position that is not a finite number (beyond any reach),
  // and a large radius (within every reach).
  static constexpr std::int32_t Nowhere = -1;
  static constexpr std::int32_t Large = -2;

  // The list of a unit: the cell of its scan position (positions beyond the area fall into its edge
  // cells), or Nowhere or Large.
  std::int32_t CellOf(const objects::Unit& unit) const;
  std::vector<std::int32_t>& List(std::int32_t cell) {
    return cell >= 0 ? cells_[static_cast<std::size_t>(cell)] : cell == Large ? large_ : nowhere_;
  }
  // The column (or row) of a coordinate, held to the cells.
  int AxisCell(float coordinate, float origin) const;
  void File(std::int32_t slot, std::int32_t cell);
  void Unfile(std::int32_t slot);
  static bool Meet(const quadtree::LeafRange& a, const quadtree::LeafRange& b) {
    return a.Column0 <= b.Column1 && b.Column0 <= a.Column1 && a.Row0 <= b.Row1 && b.Row0 <= a.Row1;
  }

  std::vector<Entry> entries_;
  std::vector<std::int32_t> free_;
  std::vector<std::vector<std::int32_t>> cells_;
  std::vector<std::int32_t> nowhere_;
  std::vector<std::int32_t> large_;
  float originX_ = 0.0f;
  float originZ_ = 0.0f;
  float cellSize_ = CellSize;
  int side_ = 0;
  float maxRadius_ = 0.0f;
};

template <class Visit>
void UnitScanIndex::VisitNear(const math::vec3& centre, float reach, const quadtree::LeafRange& leaves,
                              const Visit& visit) const {
  const auto take = [&](std::int32_t slot) {
    const Entry& entry = entries_[static_cast<std::size_t>(slot)];
    if (Meet(entry.Leaves, leaves)) visit(entry.Unit.get());
  };
  const float low = centre.x - reach;
  if (side_ == 0 || !(low > -3.0e38f && centre.x + reach < 3.0e38f && centre.z - reach > -3.0e38f &&
                      centre.z + reach < 3.0e38f)) {
    for (std::size_t slot = 0; slot < entries_.size(); ++slot) {
      if (entries_[slot].Unit) take(static_cast<std::int32_t>(slot));
    }
    return;
  }
  // A finite query: the units whose scan position is not a finite number lie beyond any reach, the
  // large ones are within every reach.
  for (const std::int32_t slot : large_) take(slot);
  const int column0 = AxisCell(low, originX_);
  const int column1 = AxisCell(centre.x + reach, originX_);
  const int row0 = AxisCell(centre.z - reach, originZ_);
  const int row1 = AxisCell(centre.z + reach, originZ_);
  for (int row = row0; row <= row1; ++row) {
    for (int column = column0; column <= column1; ++column) {
      for (const std::int32_t slot : cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(side_) +
                                            static_cast<std::size_t>(column)]) {
        take(slot);
      }
    }
  }
}

}  // namespace map
