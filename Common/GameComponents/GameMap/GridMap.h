#pragma once
// The map's path grid: square cells over the whole map, on which units find their way by an A* search
// (FindPath). The grid stores its cells per patch: a full patch holds every cell, a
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
// The search keeps its bookkeeping in flat arrays beside the cells, one node per place (AStar.h), and
// reads the ground of a place without making a cell for it: the stored cell, or the template that
// stands for the place. Only the places of the path it returns get cells.
//
// Lifetimes: stored cells (static, never freed through a reference) live until Clear or the grid's
// end; cells made on demand live while referenced, even past Clear. Main thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>

#include "Foundation/geometry/Box.h"
#include "Foundation/math/Color.h"
#include "GameComponents/GameMap/AStar.h"
#include "GameComponents/GameMap/Cell.h"
#include "GameComponents/GameMap/Path.h"
#include "GameComponents/GameMap/SearchMemo.h"

namespace math {
struct frustrum;
}  // namespace math

namespace objects {
class Unit;
class UnitMetricScratch;
class UnitPathMetric;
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
  // Grids up to this many cells a side have a node for every place in one flat array (and a table of
  // every place's ground); the search finds the places of larger ones, and every place beyond the
  // grid, through a map instead.
  static constexpr std::int32_t MaxFlatSpan = 2048;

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
    // For tests.
    void SetDimension(std::int32_t dimension) {
      dimension_ = dimension;
      NewRevision();
    }
    // Raises common::failure for a side below 1 or above MaxCellSide.
    void SetCellSize(std::int32_t cellSize);
    // No cells, no dimension, no cell size.
    void Clear();

    const std::vector<std::vector<Cell>>& GetCells() const { return cells_; }
    std::int32_t GetPatchCount() const { return patchCount_; }
    std::int32_t GetPatchSize() const { return patchSize_; }
    std::int32_t GetDimension() const { return dimension_; }
    std::int32_t GetCellSize() const { return cellSize_; }
    const Cell& GetDefaultCell() const { return defaultCell_; }  // For tests.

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
    // Cells a side of the stored grid (PatchCount * PatchSize).
    std::int32_t GetSpan() const { return span_; }
    // The ground of FindOrStandIn of every place of the stored grid, at column + row * span; empty
    // above MaxFlatSpan. The search reads the ground here: whatever changes a stored cell's ground
    // after SetCells tells the grid by RefreshGround.
    const std::vector<CellGround>& GetGround() const { return ground_; }
    // Copies the ground of the stored cell at the column and row into the table again; of every
    // place without arguments.
    void RefreshGround(std::int32_t column, std::int32_t row);
    void RefreshGround();
    // Whether the table holds the ground of every place as the cells have it now.
    bool GroundMatchesCells() const;  // For tests.
    // Per place of the table, a number that changes whenever the ground of the place or of one of its
    // eight neighbours changes, and that no earlier state of any place of any grid had: what was
    // worked out from the ground around a place at one number still holds while it stands.
    const std::vector<std::uint32_t>& GetGroundChanges() const { return groundChanges_; }
    // Changes with every change of the cells, their sizes or the ground table, and differs from
    // every other grid's: searches on the same revision read the same ground.
    std::uint64_t GetRevision() const { return revision_; }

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
    std::vector<CellGround> ground_;
    std::vector<std::uint32_t> groundChanges_;
    void NewRevision();
    std::uint64_t revision_ = 0;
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
  std::size_t GetCachedCellCount() const { return cache_.size(); }  // For tests.

  // ---- Search ---------------------------------------------------------------------------------
  // One step the search asks a metric about: from one place to a neighbouring one. FromStart says
  // whether the step leaves the search's start.
  struct Step {
    const astar::Place& From;
    const astar::Place& To;
    bool FromStart;
    // The ground beside a diagonal step, at (From.X, To.Y) and (To.X, From.Y) as GetCellByCoords
    // finds it (a template's where no cell is stored); null where no cell can lie.
    void Corners(const CellGround*& first, const CellGround*& second) const {
      if (Table != nullptr) {
        first = Table + From.Node + RowOffset;
        second = Table + From.Node + ColumnOffset;
        return;
      }
      first = Grid->FindCellByCoords(From.X, To.Y);
      second = Grid->FindCellByCoords(To.X, From.Y);
    }

    // Within the flat grid the corners are found by their places' offsets in the ground table,
    // else (Table null) by their coordinates.
    const CellGround* Table;
    std::int32_t RowOffset;
    std::int32_t ColumnOffset;
    const GridMap* Grid;
  };

  // The number of places of the flat grid (its span squared), as the searches lay it out now.
  std::int32_t GetFlatCount() {
    UpdateFlatLayout();
    return flatCount_;
  }
  // What the unit metric keeps per place between its searches (objects::UnitMetricScratch), for the
  // flat grid as laid out now. The grid only holds it, and drops it whenever the layout changes or the
  // grid is cleared; nothing but the metric uses it.
  objects::UnitMetricScratch& GetUnitMetricScratch();
  // The flat grid's span (0 without one), as the searches lay it out now; its places are
  // column + row * span.
  std::int32_t GetFlatSpan() {
    UpdateFlatLayout();
    return flatSpan_;
  }
  // The place of a flat layout of that span and cell side whose column and row hold the grid
  // coordinates (x, y), -1 beyond it; centred says whether (x, y) is that place's own centre.
  static std::int64_t FlatPlaceOf(std::int32_t x, std::int32_t y, std::int32_t side, std::int32_t span,
                                  bool& centred) {
    const std::int64_t wide = side;
    const std::int64_t column = std::int64_t(x) - wide / 2;
    const std::int64_t row = std::int64_t(y) - wide / 2;
    if (wide < 1 || column < 0 || row < 0 || column / wide >= span || row / wide >= span) return -1;
    centred = column % wide == 0 && row % wide == 0;
    return (row / wide) * span + column / wide;
  }

  // The neighbours of a place in the search's fixed order of (column, row) offsets.
  static constexpr std::int32_t NeighbourDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
  static constexpr std::int32_t NeighbourDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
  // Whether a place of the flat grid has all eight neighbours one place away in it (the search
  // steps there by offsets in the ground table).
  bool IsInnerPlace(std::int32_t column, std::int32_t row) const {
    return column >= 1 && row >= 1 && column <= innerLast_ && row <= innerLast_;
  }
  // Neighbour k of such a place, and the step to it; the ground table as the search reads it.
  astar::Place InnerNeighbour(const astar::Place& from, int k) const {
    const std::int32_t node = from.Node + NeighbourOffset(k);
    const std::int32_t side = grid_.GetCellSize();
    return astar::Place{grid_.GetGround().data() + node, from.X + NeighbourDx[k] * side,
                        from.Y + NeighbourDy[k] * side, node};
  }
  Step InnerStep(const astar::Place& from, const astar::Place& to, int k, bool fromStart) const {
    return Step{from, to, fromStart, grid_.GetGround().data(), NeighbourOffset(k) - NeighbourDx[k], NeighbourDx[k], this};
  }
  std::int32_t NeighbourOffset(int k) const { return NeighbourDy[k] * flatSpan_ + NeighbourDx[k]; }

  // A path for the unit from one point to another, by the unit's metric; none when there is no grid,
  // no cell under either point, or before the first tick. A unit planning by the unit metric asking
  // again for the search it asked for last, with everything the search reads unchanged, gets the
  // same path again without a search (its SearchMemo).
  PathPtr FindPath(objects::Unit& unit, const math::vec3& from, const math::vec3& to);
  // The search from cell to cell with any strategy; none when the budget is below 1, without a grid,
  // or when nothing beat the start. Its points lie on the cell centres at the water surface.
  //
  // A strategy offers the metric by place (no cell is made for a place the search reaches):
  //
  //   std::int32_t Estimate(const astar::Place& cell, const astar::Place& goal);   // H
  //   std::int32_t StepCost(const astar::Place& from, const astar::Place& to);     // added to G
  //   bool CanStep(const Step& step);                                               // may it be taken
  //
  // and holds
  //
  //   std::int32_t BudgetLeft;   // counted down per expansion
  //   std::int32_t* Counter;     // the search's own count, likewise
  //
  // A strategy may also give the steps out of a place of the flat grid clear of its edges at once
  // (not the start's, whose first step may break the rules): an expansion that answers, by the
  // neighbour's index k in the search's order, whether the ground allows the step, with the units
  // near asked apart and the cost from the expansion:
  //
  //   Expansion Expand(const astar::Place& from);              // expansion.Allows(k)
  //   bool ClearOfUnits(const astar::Place& to);                // CanStep is Allows(k) and this
  //   std::int32_t StepCost(const Expansion&, int k, const astar::Place& from, const astar::Place& to);
  //   std::int32_t StepCostReached(const Expansion&, int k, const astar::Place& from, const astar::Place& to);
  //
  // ClearOfUnits is asked only about a place not reached yet: one a step has reached (the start's
  // first steps included, which keep clear of more units than any other) is clear of them for every
  // later step. StepCostReached gives the cost of a step to a place this search reached already: a
  // StepCost (either) of a step to it came first, and may have kept what the place adds to any
  // step's cost.
  //
  // The output runs from the start's successor to the goal, or to the closed place of smallest F
  // when the goal is out of reach or the expansions ran out (the earliest of equal ones). A metric
  // is never asked about a place closed in the search.
  template <class Strategy>
  PathPtr Search(Cell& start, Cell& goal, Strategy& strategy);
  void ResetSearchBudget() { searchBudget_ = TickSearchBudget; }
  std::int32_t GetSearchBudget() const { return searchBudget_; }
  void SetSearchBudget(std::int32_t budget) { searchBudget_ = budget; }  // For tests.
  // Nodes the last search expanded.
  std::int32_t GetLastExpansions() const { return lastExpansions_; }  // For tests and benchmarks.
  // Searches run since the grid was made (a search a memo answered is not run).
  std::uint64_t GetSearchCount() const { return searchCount_; }  // For tests and benchmarks.
  // What the last search knew of the cell's place; none when it did not reach it.
  struct SearchRecord {
    std::int32_t G;
    std::int32_t H;
    std::int32_t F;
    bool Closed;
  };
  std::optional<SearchRecord> GetSearchRecord(const Cell& cell) const;  // For tests.
  // The ground at integer grid coordinates, as GetCellByCoords would find it but without making a
  // cell: the stored cell or the template standing for the place; null where none can lie.
  const Cell* FindCellByCoords(std::int32_t x, std::int32_t z) const;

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
  friend class detail::CachedCell;

  using CellKey = std::uint64_t;
  using CellCache = std::map<CellKey, detail::CachedCell*>;

  bool ToGridCoordinate(float world, std::int64_t& coordinate) const;
  bool ToIndex(std::int64_t coordinate, std::int32_t& index) const;
  bool ToColumnAndRow(float x, float z, std::int32_t& column, std::int32_t& row) const;
  void NeighbourIndicesSlow(std::int32_t c, std::int32_t (&index)[3], bool (&ok)[3]) const;
  // Whether the centre of the place lies within CoordinateLimit (a cell can be made for it).
  bool CentreWithinLimit(std::int32_t column, std::int32_t row) const;
  CellPtr MakeCell(std::int32_t column, std::int32_t row, const Cell& standIn);
  void CollectBlock(const math::frustrum& view, std::int32_t column, std::int32_t row, std::int32_t width,
                    std::int32_t height, std::vector<OverlayBox>& out) const;

  // ---- The search's places and nodes
  // Lays the flat grid out for the grid as it is now (a node for every place), keeping the nodes
  // when it stays the same.
  void UpdateFlatLayout();
  // Readies the nodes for a new search: a new stamp, a node for every place of the flat grid, none
  // for other places yet.
  void BeginSearch();
  // The node of the place at the column and row, made for a place outside the flat grid; -1 where no
  // cell can lie (a place without a stored cell whose centre lies beyond CoordinateLimit).
  std::int32_t NodeAt(std::int32_t column, std::int32_t row);
  // The node of a cell's place (its centre's column and row); -1 where no cell can lie.
  std::int32_t NodeOfCell(const Cell& cell);
  // The node of a place already found, -1 for none; nothing is made.
  std::int32_t FindNode(std::int32_t column, std::int32_t row) const;
  void ColumnAndRow(std::int32_t node, std::int32_t& column, std::int32_t& row) const;
  astar::Place PlaceOf(std::int32_t node, std::int32_t column, std::int32_t row) const;
  astar::Place PlaceOf(std::int32_t node) const;
  // The places next to the node's place the long way (at the grid's edges and outside the flat
  // grid), in the search's neighbour order; returns how many.
  int FarNeighbours(const astar::Place& place, astar::Place (&out)[8]);
  template <class Strategy>
  void RunSearch(const Cell& start, const Cell& goal, Strategy& strategy);
  // The search by the unit metric, or its memo's path when the memo holds this very search.
  PathPtr FindPathRemembered(SearchMemo& memo, const objects::UnitPathMetric& metric, Cell& from, Cell& to,
                             std::int32_t& counter);
  // The path through the places (column, row) on their cell centres at the water surface; none for
  // no places.
  PathPtr BuildPath(const std::vector<std::pair<std::int32_t, std::int32_t>>& places);

  std::int32_t mapSize_ = 0;
  std::int32_t halfSize_ = 0;
  std::int32_t maxCellSize_ = 0;
  Grid grid_;
  CellCache cache_;
  // The search's state, kept between searches so their storage is reused: a node per place of the
  // flat grid (column + row * flatSpan_), then one per other place the running search reached
  // (farPlaces_, found through farNodes_ by place).
  std::vector<astar::Node> nodes_;
  std::vector<std::uint32_t> stamps_;
  std::vector<std::int32_t> heapIndex_;
  struct FarPlace {
    std::int32_t Column;
    std::int32_t Row;
    const Cell* Ground;
  };
  std::vector<FarPlace> farPlaces_;
  std::map<CellKey, std::int32_t> farNodes_;
  // The unit metric's, made on its first use for the layout.
  std::unique_ptr<objects::UnitMetricScratch> unitMetricScratch_;
  astar::OpenList open_;
  std::vector<std::int32_t> found_;
  // The places of the path the last search found, and the words of a search's inputs.
  std::vector<std::pair<std::int32_t, std::int32_t>> foundPlaces_;
  std::vector<std::uint32_t> inputs_;
  std::uint32_t stamp_ = 0;
  // The span of the flat grid (0 without one) and its places; the division by it as multiplication
  // (for the row of a node).
  std::int32_t flatSpan_ = 0;
  std::int32_t flatCount_ = 0;
  std::uint64_t spanMagic_ = 0;
  // The last column (and row) whose places have all eight neighbours one place away in the flat grid.
  std::int32_t innerLast_ = -1;
  std::int32_t searchBudget_ = 0;
  std::int32_t lastExpansions_ = 0;
  std::uint64_t searchCount_ = 0;
};

}  // namespace map

BOOST_CLASS_VERSION(map::GridMap::Grid, 1)

// ---- Template definitions ----------------------------------------------------------------------

namespace map {

inline void GridMap::ColumnAndRow(std::int32_t node, std::int32_t& column, std::int32_t& row) const {
  if (node < flatCount_) {
    // node / flatSpan_ by multiplication: exact for every node below 2^32.
    __extension__ using Wide = unsigned __int128;
    row = flatSpan_ == 1 ? node
                         : static_cast<std::int32_t>((static_cast<Wide>(static_cast<std::uint32_t>(node)) * spanMagic_) >> 64);
    column = node - row * flatSpan_;
    return;
  }
  const FarPlace& far = farPlaces_[static_cast<std::size_t>(node - flatCount_)];
  column = far.Column;
  row = far.Row;
}

inline astar::Place GridMap::PlaceOf(std::int32_t node, std::int32_t column, std::int32_t row) const {
  const std::int64_t side = grid_.GetCellSize();
  const CellGround* ground = node < flatCount_ ? &grid_.GetGround()[static_cast<std::size_t>(node)]
                                               : farPlaces_[static_cast<std::size_t>(node - flatCount_)].Ground;
  return astar::Place{ground, static_cast<std::int32_t>(column * side + side / 2),
                      static_cast<std::int32_t>(row * side + side / 2), node};
}

inline astar::Place GridMap::PlaceOf(std::int32_t node) const {
  std::int32_t column = 0;
  std::int32_t row = 0;
  ColumnAndRow(node, column, row);
  return PlaceOf(node, column, row);
}

template <class Strategy>
PathPtr GridMap::Search(Cell& start, Cell& goal, Strategy& strategy) {
  foundPlaces_.clear();
  if (searchBudget_ < 1 || !HasCells()) return nullptr;
  RunSearch(start, goal, strategy);
  foundPlaces_.resize(found_.size());
  for (std::size_t i = 0; i < found_.size(); ++i) ColumnAndRow(found_[i], foundPlaces_[i].first, foundPlaces_[i].second);
  found_.clear();
  return BuildPath(foundPlaces_);
}

template <class Strategy>
void GridMap::RunSearch(const Cell& startCell, const Cell& goalCell, Strategy& strategy) {
  found_.clear();
  lastExpansions_ = 0;
  BeginSearch();
  const std::int32_t start = NodeOfCell(startCell);
  const std::int32_t goal = NodeOfCell(goalCell);
  if (start < 0 || goal < 0 || start == goal) return;
  const std::uint32_t open = stamp_;
  const std::uint32_t closed = stamp_ + 1;
  const astar::Place goalPlace = PlaceOf(goal);
  const std::int32_t span = flatSpan_;
  const std::int32_t side = grid_.GetCellSize();
  const CellGround* table = grid_.GetGround().data();

  // Nodes are only added for places outside the flat grid; the arrays are read afresh after that.
  astar::Node* nodes = nodes_.data();
  std::uint32_t* stamps = stamps_.data();
  std::int32_t* heapIndex = heapIndex_.data();
  {
    astar::Node& node = nodes[start];
    node.H = strategy.Estimate(PlaceOf(start), goalPlace);
    node.G = 0;
    node.Parent = start;
    stamps[start] = open;
    open_.Push(heapIndex, start, astar::AddCost(0, node.H));
  }
  std::int32_t best = start;
  std::int32_t bestF = open_.Entries().front().F;

  std::int32_t current = start;
  // One neighbour of the current place the step may be taken to, at the step's cost. The metric,
  // which has no side effects, is never asked about a place closed in this search: a closed place
  // stays as it is whatever the step would cost.
  // Whether the place was reached already in this search is known to the caller.
  std::int32_t currentG = 0;
  const auto reach = [&](const astar::Place& to, std::int32_t stepCost, bool reached) ASTAR_INLINE {
    const std::int32_t newG = astar::AddCost(currentG, stepCost);
    const std::int32_t index = to.Node;
    astar::Node& next = nodes[index];
    if (!reached) {
      next.H = strategy.Estimate(to, goalPlace);
      next.G = newG;
      next.Parent = current;
      stamps[index] = open;
      open_.Push(heapIndex, index, astar::AddCost(newG, next.H));
    } else if (newG < next.G) {
      // A cheaper route to a place still open: it keeps its place in the search with the better
      // parent, and rises in the list as far as its new F takes it.
      next.Parent = current;
      next.G = newG;
      open_.Decreased(heapIndex, static_cast<std::size_t>(heapIndex[index]), astar::AddCost(newG, next.H));
    }
  };
  const auto visit = [&](const Step& step) ASTAR_INLINE {
    if (strategy.CanStep(step)) reach(step.To, strategy.StepCost(step.From, step.To), stamps[step.To.Node] == open);
  };

  // The neighbours in their fixed order of (column, row) offsets.
  const auto& Dx = NeighbourDx;
  const auto& Dy = NeighbourDy;
  const std::int32_t offsets[8] = {-span - 1, -span, -span + 1, -1, 1, span - 1, span, span + 1};
  std::int32_t expansions = 0;
  while (!open_.Empty()) {
    const astar::OpenList::Entry entry = open_.PopFront(heapIndex);
    current = entry.Node;
    stamps[current] = closed;
    if (entry.F < bestF) {
      best = current;
      bestF = entry.F;
    }
    if (current == goal) {
      best = goal;
      break;
    }
    --strategy.BudgetLeft;
    --*strategy.Counter;
    if (strategy.BudgetLeft < 0 || *strategy.Counter < 0) break;
    ++expansions;

    std::int32_t column = 0;
    std::int32_t row = 0;
    ColumnAndRow(current, column, row);
    const astar::Place from = PlaceOf(current, column, row);
    const bool fromStart = current == start;
    currentG = nodes[current].G;
    if (current < flatCount_ && IsInnerPlace(column, row)) {
      // Inside the flat grid, clear of its edges: the neighbours are the places one apart.
      if constexpr (astar::ExpandsByPlace<Strategy>::value) {
        if (!fromStart) {
          const auto expansion = strategy.Expand(from);
#pragma GCC unroll 8
          for (int k = 0; k < 8; ++k) {
            const std::int32_t node = current + offsets[k];
            const std::uint32_t stamp = stamps[node];
            if (stamp == closed || !expansion.Allows(k)) continue;
            const astar::Place to{table + node, from.X + Dx[k] * side, from.Y + Dy[k] * side, node};
            if (stamp == open) {
              reach(to, strategy.StepCostReached(expansion, k, from, to), true);
            } else if (strategy.ClearOfUnits(to)) {
              reach(to, strategy.StepCost(expansion, k, from, to), false);
            }
          }
          continue;
        }
      }
#pragma GCC unroll 8
      for (int k = 0; k < 8; ++k) {
        const std::int32_t node = current + offsets[k];
        if (stamps[node] == closed) continue;
        const astar::Place to{table + node, from.X + Dx[k] * side, from.Y + Dy[k] * side, node};
        visit(Step{from, to, fromStart, table, offsets[k] - Dx[k], Dx[k], this});
      }
      continue;
    }
    astar::Place around[8];
    const int count = FarNeighbours(from, around);
    nodes = nodes_.data();
    stamps = stamps_.data();
    heapIndex = heapIndex_.data();
    for (int k = 0; k < count; ++k) {
      if (stamps[around[k].Node] == closed) continue;
      visit(Step{from, around[k], fromStart, nullptr, 0, 0, this});
    }
  }
  lastExpansions_ = expansions;

  // The start is the one node that is its own parent; the walk goes from Best back to it, so the
  // list is filled from its end.
  std::size_t length = 0;
  for (std::int32_t node = best; nodes[node].Parent != node; node = nodes[node].Parent) ++length;
  found_.resize(length);
  for (std::int32_t node = best; length > 0; node = nodes[node].Parent) found_[--length] = node;
}

}  // namespace map
