#pragma once
// The map's path grid: square cells over the whole map, each also a node of the A* search units run
// to find their way (FindPath). The grid stores its cells per patch: a full patch holds every cell, a
// uniform patch one cell standing for all of its cells, a missing patch none (the grid's DefaultCell,
// deep water, stands for them). Where no stored cell exists, including outside the grid, a counted
// cell is made on demand from the standing template and kept in a cache while anything holds it, so a
// place always has the same cell object while it is in use.
//
// Every path search of a tick is gated by one budget, refilled at the start of each tick by the tick
// driver; a search refuses to start before the first tick. Each search expands at most 350 nodes and
// returns a partial path towards the most promising cell when it cannot reach the goal. Searches run
// in every tick on every peer alike: they depend only on the cells and the unit's metric.
//
// Lifetimes: stored cells (static, never freed through a reference) live until Clear or the grid's
// end; cells made on demand live while referenced, even past Clear. Main thread only.
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>

#include "Foundation/geometry/Box.h"
#include "Foundation/math/Color.h"
#include "GameComponents/GameMap/AStar.h"
#include "GameComponents/GameMap/Cell.h"
#include "GameComponents/GameMap/Path.h"

namespace math {
struct frustrum;
}  // namespace math

namespace objects {
class Unit;
}  // namespace objects

namespace render {
class Renderer;
}  // namespace render

namespace map {

namespace detail {
class CachedCell;
}  // namespace detail

class GridMap {
 public:
  // Node expansions the searches of one tick may draw on; the searches only read it.
  static constexpr std::int32_t TickSearchBudget = 1050;
  // Node expansions of one search.
  static constexpr std::int32_t SearchExpansionLimit = 350;
  // Grid coordinates at or beyond this distance from the grid's corner have no cell: their columns
  // would not fit the cell arithmetic. Script coordinates can be anything, not a number included.
  static constexpr std::int64_t CoordinateLimit = std::int64_t(1) << 29;
  // The largest cell side and the largest number of cells on a side of the stored grid.
  static constexpr std::int32_t MaxCellSide = 1 << 20;
  static constexpr std::int32_t MaxGridSpan = 1 << 16;

  // The cells as stored: one vector per patch, PatchCount * PatchCount of them in row-major patch
  // order, each with PatchSize * PatchSize cells in row-major order, one cell for a uniform patch or
  // none for a missing one.
  class Grid {
   public:
    // Stands for every place without a stored cell: deep water nobody passes.
    class DefaultCell : public Cell {
     public:
      DefaultCell();
    };

    Grid();
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;

    // Takes the patch vectors and makes their cells static. Raises common::failure naming the
    // patch when the vectors do not fit PatchCount and PatchSize; the grid is then left without
    // cells. Dimension and CellSize are set apart.
    void SetCells(std::vector<std::vector<Cell>> cells, std::int32_t patchCount, std::int32_t patchSize);
    void SetDimension(std::int32_t dimension) { dimension_ = dimension; }
    // Raises common::failure for a side below 1 or above MaxCellSide.
    void SetCellSize(std::int32_t cellSize);
    // No cells, no dimension, no cell size.
    void Clear();

    const std::vector<std::vector<Cell>>& GetCells() const { return cells_; }
    std::int32_t GetPatchCount() const { return patchCount_; }
    std::int32_t GetPatchSize() const { return patchSize_; }
    std::int32_t GetDimension() const { return dimension_; }
    std::int32_t GetCellSize() const { return cellSize_; }
    const Cell& GetDefaultCell() const { return defaultCell_; }

    // Class version 1: "Cells" (the patch vectors), "PatchCount", "PatchSize", then "Dimension" and
    // "CellSize". Version 0 stored cells of another layout: they are read and dropped. A record
    // that does not fit (see SetCells, SetCellSize) is refused as damaged.
    template <class Archive>
    void save(Archive& archive, const unsigned int version) const;
    template <class Archive>
    void load(Archive& archive, const unsigned int version);
    BOOST_SERIALIZATION_SPLIT_MEMBER()
    // c / CellSize for 0 <= c < 2^30, by multiplication.
    std::int32_t DivideBySide(std::int32_t c) const {
      return static_cast<std::int32_t>((static_cast<std::uint64_t>(c) * divisorMagic_) >> divisorShift_);
    }

    // The stored cell at the column and row, or null with the template standing for that place.
    Cell* Find(std::int32_t column, std::int32_t row, const Cell*& standIn) {
      if (static_cast<std::uint32_t>(column) < static_cast<std::uint32_t>(span_) &&
          static_cast<std::uint32_t>(row) < static_cast<std::uint32_t>(span_)) {
        const std::size_t patch = static_cast<std::size_t>(patchOf_[row]) * patchCount_ + patchOf_[column];
        if (Cell* first = fullPatches_[patch]) return first + withinPatch_[row] * patchSize_ + withinPatch_[column];
        standIn = standIns_[patch];
        return nullptr;
      }
      standIn = &defaultCell_;
      return nullptr;
    }
    const Cell* Find(std::int32_t column, std::int32_t row, const Cell*& standIn) const {
      return const_cast<Grid*>(this)->Find(column, row, standIn);
    }
    // The stored cell, or the template standing for it.
    const Cell& FindOrStandIn(std::int32_t column, std::int32_t row) const {
      const Cell* standIn = nullptr;
      const Cell* cell = Find(column, row, standIn);
      return cell ? *cell : *standIn;
    }
    // The stored cell at columns[1], rows[1] when it and the eight around it (all ok, one apart)
    // lie in one full patch, else null.
    Cell* FindBlock(const std::int32_t (&columns)[3], const bool (&columnOk)[3], const std::int32_t (&rows)[3],
                    const bool (&rowOk)[3]) {
      const std::int32_t column = columns[1];
      const std::int32_t row = rows[1];
      if (!(columnOk[0] && columnOk[1] && columnOk[2] && rowOk[0] && rowOk[1] && rowOk[2]) ||
          columns[0] != column - 1 || columns[2] != column + 1 || rows[0] != row - 1 || rows[2] != row + 1 ||
          static_cast<std::uint32_t>(column) >= static_cast<std::uint32_t>(span_) ||
          static_cast<std::uint32_t>(row) >= static_cast<std::uint32_t>(span_)) {
        return nullptr;
      }
      const std::int32_t inColumn = withinPatch_[column];
      const std::int32_t inRow = withinPatch_[row];
      if (inColumn < 1 || inRow < 1 || inColumn > patchSize_ - 2 || inRow > patchSize_ - 2) return nullptr;
      Cell* first = fullPatches_[static_cast<std::size_t>(patchOf_[row]) * patchCount_ + patchOf_[column]];
      return first ? first + inRow * patchSize_ + inColumn : nullptr;
    }

   private:
    void ClearCells();

    std::vector<std::vector<Cell>> cells_;
    std::int32_t patchCount_ = 0;
    std::int32_t patchSize_ = 0;
    std::int32_t dimension_ = 0;
    std::int32_t cellSize_ = 0;
    std::uint64_t divisorMagic_ = 0;
    std::int32_t divisorShift_ = 0;
    DefaultCell defaultCell_;
    // Lookup tables, so a cell is found without dividing: for each column (or row) of the stored
    // span, its patch column and its column within the patch; per patch, the first cell of a full
    // patch or the template of any other.
    std::int32_t span_ = 0;
    std::vector<std::int32_t> patchOf_;
    std::vector<std::int32_t> withinPatch_;
    std::vector<Cell*> fullPatches_;
    std::vector<const Cell*> standIns_;
  };

  // One box of the path-grid overlay.
  struct OverlayBox {
    math::box Box;
    math::color4 Color;
  };

  GridMap();
  ~GridMap();
  GridMap(const GridMap&) = delete;
  GridMap& operator=(const GridMap&) = delete;

  // ---- The grid -------------------------------------------------------------------------------
  // World units per map side; 0 or less means the map has no grid. Keeps half of it.
  void SetMapSize(std::int32_t mapSize);
  std::int32_t GetMapSize() const { return mapSize_; }
  std::int32_t GetHalfSize() const { return halfSize_; }
  void SetMaxCellSize(std::int32_t size) { maxCellSize_ = size; }
  std::int32_t GetMaxCellSize() const { return maxCellSize_; }
  Grid& GetGrid() { return grid_; }
  const Grid& GetGrid() const { return grid_; }
  // Back to a map without grid, budget 0. Cells made on demand that are still held stay valid.
  void Clear();

  // Root "GridMap" of "Paths.dat", class version 0: "MapSize", "MaxCellSize", "Grid".
  template <class Archive>
  void save(Archive& archive, const unsigned int version) const;
  template <class Archive>
  void load(Archive& archive, const unsigned int version);
  BOOST_SERIALIZATION_SPLIT_MEMBER()
  // Whether cells can be looked up at all: a map size and a cell size.
  bool HasCells() const { return mapSize_ >= 1 && grid_.GetCellSize() >= 1; }

  // ---- Cells ----------------------------------------------------------------------------------
  // The cell under a world point (x, z); none without a grid or for coordinates no cell can have.
  CellPtr GetCell(float x, float z);
  CellPtr GetCell(const math::vec3& point) { return GetCell(point.x, point.z); }
  // The cell containing integer grid coordinates (division truncates towards zero, so coordinates
  // just below 0 fall into column 0).
  CellPtr GetCellByCoords(std::int32_t x, std::int32_t z);
  // The cell at a column and row, made on demand where none is stored; none without a grid or where
  // the centre would lie beyond CoordinateLimit.
  CellPtr GetCellAt(std::int32_t column, std::int32_t row) {
    const Cell* standIn = nullptr;
    if (Cell* cell = grid_.Find(column, row, standIn)) return CellPtr(cell);
    return MakeCell(column, row, *standIn);
  }
  // The terrain type under a point, 0 without a cell.
  std::int32_t GetCellTerrainType(const math::vec3& point) const;
  // The cell GetCell would give, read without making one: the stored cell or the template standing
  // for the place; null where GetCell gives none.
  const Cell* FindCell(float x, float z) const;
  // The stored cell at a column and row; null where none is stored.
  Cell* FindStoredCell(std::int32_t column, std::int32_t row) {
    const Cell* standIn = nullptr;
    return grid_.Find(column, row, standIn);
  }
  // The columns and rows of the cells under a world box (x and z, both ends included), held to the
  // grid's Dimension; false when none lies under it, also for coordinates no cell can have.
  bool GetCellRange(const math::box& box, std::int32_t& column0, std::int32_t& column1, std::int32_t& row0,
                    std::int32_t& row1) const;
  // The world box of a cell: its square, unbounded in height.
  math::box GetCellBox(const Cell& cell) const;
  // Cells made on demand that are alive now.
  std::size_t GetCachedCellCount() const { return cache_.size(); }

  // ---- Search ---------------------------------------------------------------------------------
  // A path for the unit from one point to another, by the unit's metric; none when there is no grid,
  // no cell under either point, or before the first tick.
  PathPtr FindPath(objects::Unit& unit, const math::vec3& from, const math::vec3& to);
  // The search from cell to cell with any strategy (see astar::Search); none when the budget is
  // below 1, without a grid, or when nothing beat the start. Its points lie on the cell centres at the water surface.
  template <class Strategy>
  PathPtr Search(Cell& start, Cell& goal, Strategy& strategy);

  void ResetSearchBudget() { searchBudget_ = TickSearchBudget; }
  std::int32_t GetSearchBudget() const { return searchBudget_; }
  void SetSearchBudget(std::int32_t budget) { searchBudget_ = budget; }
  // Nodes the last search expanded.
  std::int32_t GetLastExpansions() const { return lastExpansions_; }

  // The columns (or rows) of grid coordinate c - side, c and c + side, as GetCellByCoords divides;
  // false in ok[i] where no cell can lie.
  void NeighbourIndices(std::int32_t c, std::int32_t (&index)[3], bool (&ok)[3]) const {
    const std::int32_t side = grid_.GetCellSize();
    // The usual case: all three on the positive side and in range, where a step of one side is a
    // step of one column.
    if (c >= side && c < CoordinateLimit - side) {
      const std::int32_t centre = grid_.DivideBySide(c);
      index[0] = centre - 1;
      index[1] = centre;
      index[2] = centre + 1;
      ok[0] = ok[1] = ok[2] = true;
      return;
    }
    NeighbourIndicesSlow(c, index, ok);
  }

  // ---- Overlay --------------------------------------------------------------------------------
  // The boxes of the path-grid overlay for a view: the grid walked as a quad-tree, blocks outside the
  // view skipped, every visible cell a box a little smaller than the cell in the cell's colour.
  void CollectCellsInView(const math::frustrum& view, std::vector<OverlayBox>& out) const;
  static math::color4 OverlayColor(const Cell& cell);
  static void DrawOverlay(render::Renderer& renderer, const std::vector<OverlayBox>& boxes);

 private:
  template <class GridT, class Strategy>
  friend void astar::Search(GridT& grid, Cell& start, Cell& goal, std::vector<CellPtr>& out, Strategy& strategy);
  friend class detail::CachedCell;

  using CellKey = std::uint64_t;
  using CellCache = std::map<CellKey, detail::CachedCell*>;

  bool ToGridCoordinate(float world, std::int64_t& coordinate) const;
  bool ToIndex(std::int64_t coordinate, std::int32_t& index) const;
  bool ToColumnAndRow(float x, float z, std::int32_t& column, std::int32_t& row) const;
  void NeighbourIndicesSlow(std::int32_t c, std::int32_t (&index)[3], bool (&ok)[3]) const;
  CellPtr MakeCell(std::int32_t column, std::int32_t row, const Cell& standIn);
  void CollectBlock(const math::frustrum& view, std::int32_t column, std::int32_t row, std::int32_t width,
                    std::int32_t height, std::vector<OverlayBox>& out) const;

  std::int32_t mapSize_ = 0;
  std::int32_t halfSize_ = 0;
  std::int32_t maxCellSize_ = 0;
  Grid grid_;
  CellCache cache_;
  // The search's state, kept between searches so their storage is reused.
  astar::OpenList open_;
  std::vector<CellPtr> closed_;
  std::vector<CellPtr> found_;
  std::int32_t searchBudget_ = 0;
  std::int32_t lastExpansions_ = 0;
};

}  // namespace map

BOOST_CLASS_VERSION(map::GridMap::Grid, 1)

// ---- Template definitions ----------------------------------------------------------------------

namespace map {

template <class Strategy>
PathPtr GridMap::Search(Cell& start, Cell& goal, Strategy& strategy) {
  if (searchBudget_ < 1 || !HasCells()) return nullptr;
  astar::Search(*this, start, goal, found_, strategy);
  if (found_.empty()) return nullptr;
  PathPtr path(new Path);
  path->Reserve(found_.size());
  for (CellPtr& node : found_) {
    const math::vec3 position(static_cast<float>(std::int64_t(node->X) - halfSize_),
                              node->MaxHeight + node->WaterDepth,
                              static_cast<float>(std::int64_t(node->Y) - halfSize_));
    path->PushBack(position, std::move(node));
  }
  found_.clear();
  return path;
}

}  // namespace map
