/*
 * Turns world positions into cells of the path grid, runs path searches over them and gathers
 * coloured boxes for a debug overlay. A position is shifted by half the map size, rounded, and
 * divided by the cell side into a column and row; where the grid stores no cell, a template stands
 * in, and a counted cell is made from it only when a caller must hold one. Searches number their
 * places: those inside a flat grid by row and column, others by appending far nodes. Grid changes
 * move a revision, which decides whether a unit's remembered search may be replayed. The cell size
 * has to be set before positions are converted, as the conversions divide by it.
 */
#include "GameComponents/GameMap/GridMap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "Engine/render/Renderer.h"
#include "Foundation/common/Exception.h"
#include "Foundation/geometry/Frustrum.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GameObjects/Unit/UnitMetricScratch.h"
#include "GameComponents/GameObjects/Unit/UnitPathMetric.h"

namespace map {

namespace detail {

// A cell made on demand. Its last reference deletes it, and it leaves the grid's cache on the way;
// a grid that is cleared first lets go of it (cache_ null) and the cell lives on for its holders.
class CachedCell final : public Cell {
 public:
  // The cache is borrowed, not owned, and the constructor adds no entry to it: MakeCell does that
  // once the cell is filled.
  CachedCell(GridMap::CellCache* cache, GridMap::CellKey key) : cache_(cache), key_(key) {}
  ~CachedCell() override {
    MakeStatic();
    if (cache_) cache_->erase(key_);
  }

  void Detach() { cache_ = nullptr; }

 private:
  GridMap::CellCache* cache_;
  GridMap::CellKey key_;
};

}  // namespace detail

// ---- Grid ---------------------------------------------------------------------------------------

GridMap::Grid::DefaultCell::DefaultCell() {
  MakeStatic();
  TerrainType = WaterTerrain;
  Passability = 100;
  HumanPassability = 100;
  // Depth and bottom cancel out: BuildPath puts a waypoint at MaxHeight + WaterDepth, here -200 +
  // 200 = 0.
  WaterDepth = 200.0f;
  MinHeight = -200.0f;
  MaxHeight = -200.0f;
  Normal = math::vec3(0.0f, 1.0f, 0.0f);
  InclineCosine = 1.0f;
  Transparency = 1.0f;
}

GridMap::Grid::Grid() { NewRevision(); }

void GridMap::Grid::NewRevision() {
  // One count for every grid, so no two states of any two grids share a revision.
  static std::uint64_t last = 0;
  revision_ = ++last;
}

// Takes patchCount * patchCount patches, each full, of one cell, or empty. The old cells go before
// the checks, so a throw leaves the grid empty rather than as it was. With 3 patches of 4 cells a
// side, 9 patches are needed and the span is 12.
void GridMap::Grid::SetCells(std::vector<std::vector<Cell>> cells, std::int32_t patchCount,
                             std::int32_t patchSize) {
  ClearCells();
  if (patchCount < 0) throw common::failure(COMMON_HERE, L"Path grid patch count %d is negative") % patchCount;
  // Multiplied in 64 bits: a count of 70000 gives 4900000000, which 32 bits cannot hold.
  const std::int64_t patches = std::int64_t(patchCount) * patchCount;
  if (static_cast<std::int64_t>(cells.size()) != patches) {
    throw common::failure(COMMON_HERE, L"Path grid holds %d patches; %d by %d patches need %d") %
        cells.size() % patchCount % patchCount % patches;
  }
  // A grid of no patches passes with whatever patch size it is given, since its span is 0 anyway.
  if (patchCount > 0 && patchSize < 1) {
    throw common::failure(COMMON_HERE, L"Path grid patch size %d is not positive") % patchSize;
  }
  const std::int64_t span = std::int64_t(patchCount) * patchSize;
  if (span > MaxGridSpan) {
    throw common::failure(COMMON_HERE, L"Path grid of %d by %d cells is larger than %d cells a side") % span %
        span % MaxGridSpan;
  }
  // Squared only after the span check, which for a grid with patches also bounds the patch size.
  const std::size_t full = static_cast<std::size_t>(patchSize) * static_cast<std::size_t>(patchSize);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].size() > 1 && cells[i].size() != full) {
      throw common::failure(COMMON_HERE, L"Path grid patch %d holds %d cells; a patch holds %d, one or none") % i %
          cells[i].size() % full;
    }
  }

  // The pointers taken below lead into these vectors, so the patches must not be resized or
  // replaced except through SetCells and ClearCells, which rebuild or drop the pointers too.
  cells_ = std::move(cells);
  patchCount_ = patchCount;
  patchSize_ = patchSize;
  span_ = static_cast<std::int32_t>(span);
  patchOf_.resize(static_cast<std::size_t>(span_));
  withinPatch_.resize(static_cast<std::size_t>(span_));
  // Precomputed division for lookups: with a patch size of 4, index 9 lies in patch 2 at place 1.
  for (std::int32_t i = 0; i < span_; ++i) {
    patchOf_[i] = i / patchSize_;
    withinPatch_[i] = i % patchSize_;
  }
  fullPatches_.assign(cells_.size(), nullptr);
  standIns_.assign(cells_.size(), &defaultCell_);
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    for (Cell& cell : cells_[i]) cell.MakeStatic();
    if (cells_[i].size() > 1) {
      fullPatches_[i] = cells_[i].data();
    } else if (cells_[i].size() == 1) {
      standIns_[i] = &cells_[i].front();
    }
  }
  // A wider grid gets no ground table. UpdateFlatLayout takes the empty table as the sign to
  // search without a flat layout, and FindPathRemembered then remembers nothing.
  if (span_ <= MaxFlatSpan) {
    ground_.resize(static_cast<std::size_t>(span_) * static_cast<std::size_t>(span_));
    groundChanges_.resize(ground_.size());
    RefreshGround();
  }
}

// Copies one place's ground into the flat table and moves the revision. Whoever changes the ground
// of a stored cell has to call this, or the table keeps the old values and a remembered search can
// still match.
void GridMap::Grid::RefreshGround(std::int32_t column, std::int32_t row) {
  // The unsigned casts fold both bounds into one test: -1 becomes 4294967295, which is never below
  // the span.
  if (ground_.empty() || static_cast<std::uint32_t>(column) >= static_cast<std::uint32_t>(span_) ||
      static_cast<std::uint32_t>(row) >= static_cast<std::uint32_t>(span_)) {
    return;
  }
  const std::size_t place =
      static_cast<std::size_t>(row) * static_cast<std::size_t>(span_) + static_cast<std::size_t>(column);
  const Cell* standIn = nullptr;
  const Cell* stored = Find(column, row, standIn);
  ground_[place] = stored ? *stored : *standIn;
  NewRevision();
  // One count for every grid, as the revisions.
  static std::uint32_t lastChange = 0;
  const std::uint32_t change = ++lastChange;
  // The stamp goes to the place and its neighbours, clipped at the edges, so a place's stamp also
  // tells of changes beside it. In a grid 10 wide, refreshing column 0, row 5 stamps 2 columns by
  // 3 rows, 6 places.
  for (std::int32_t r = std::max(row - 1, 0); r <= std::min(row + 1, span_ - 1); ++r) {
    for (std::int32_t c = std::max(column - 1, 0); c <= std::min(column + 1, span_ - 1); ++c) {
      groundChanges_[static_cast<std::size_t>(r) * static_cast<std::size_t>(span_) + static_cast<std::size_t>(c)] = change;
    }
  }
}

// Each place takes a new revision and restamps its neighbours, so a place ends up with the stamp
// of the last neighbour refreshed: column 0, row 0 keeps the one given by column 1, row 1.
void GridMap::Grid::RefreshGround() {
  for (std::int32_t row = 0; row < span_ && !ground_.empty(); ++row) {
    for (std::int32_t column = 0; column < span_; ++column) RefreshGround(column, row);
  }
}

// Checks that no stored cell was changed without RefreshGround. True as well when there is no
// ground table, since the loop then never runs.
bool GridMap::Grid::GroundMatchesCells() const {
  for (std::int32_t row = 0; row < span_ && !ground_.empty(); ++row) {
    for (std::int32_t column = 0; column < span_; ++column) {
      const CellGround& copy =
          ground_[static_cast<std::size_t>(row) * static_cast<std::size_t>(span_) + static_cast<std::size_t>(column)];
      const Cell& cell = FindOrStandIn(column, row);
      // Heights compared by their bits: a height that is not a number matches itself.
      const auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
      if (!same(copy.MinHeight, cell.MinHeight) || !same(copy.MaxHeight, cell.MaxHeight) ||
          !same(copy.WaterDepth, cell.WaterDepth) || copy.Passability != cell.Passability ||
          copy.HumanPassability != cell.HumanPassability || copy.TerrainType != cell.TerrainType) {
        return false;
      }
    }
  }
  return true;
}

void GridMap::Grid::SetCellSize(std::int32_t cellSize) {
  // Tested before anything is written, so a refused size leaves the old size and its divisor in
  // force.
  if (cellSize < 1 || cellSize > MaxCellSide) {
    throw common::failure(COMMON_HERE, L"Path grid cell size %d is outside 1 to %d") % cellSize % MaxCellSide;
  }
  cellSize_ = cellSize;
  NewRevision();
  // m = ceil(2^(30 + L) / side) with 2^L >= side: for 0 <= c < 2^30, (c * m) >> (30 + L) is
  // exactly c / side, as the error c * (m * side - 2^(30 + L)) stays below 2^(30 + L).
  std::int32_t bits = 0;
  while ((std::int64_t(1) << bits) < cellSize) ++bits;
  // For a side of 10, L is 4, the shift 34 and the multiplier 1717986919, which is 2^34 / 10
  // rounded up. Coordinate 99 times that, shifted right by 34, gives 9.
  divisorShift_ = 30 + bits;
  divisorMagic_ = ((std::uint64_t(1) << divisorShift_) + static_cast<std::uint64_t>(cellSize) - 1) /
                  static_cast<std::uint64_t>(cellSize);
}

// Only this drops the dimension and the cell size. SetCells goes through ClearCells, so values set
// before it survive.
void GridMap::Grid::Clear() {
  ClearCells();
  dimension_ = 0;
  cellSize_ = 0;
}

void GridMap::Grid::ClearCells() {
  NewRevision();
  cells_.clear();
  patchCount_ = 0;
  patchSize_ = 0;
  span_ = 0;
  patchOf_.clear();
  withinPatch_.clear();
  fullPatches_.clear();
  standIns_.clear();
  ground_.clear();
  groundChanges_.clear();
}

// ---- Grid map -----------------------------------------------------------------------------------

GridMap::GridMap() = default;

// Cells made on demand may outlive the map in other hands; Clear cuts their link to the cache
// before the cache is destroyed.
GridMap::~GridMap() { Clear(); }

void GridMap::SetMapSize(std::int32_t mapSize) {
  mapSize_ = mapSize;
  // Half the map is the shift between world and grid coordinates: on a map of 1024, world 0 is
  // grid 512. An odd size rounds down, 101 to 50.
  halfSize_ = mapSize / 2;
}

void GridMap::Clear() {
  open_.Clear();
  found_.clear();
  nodes_.clear();
  stamps_.clear();
  heapIndex_.clear();
  farPlaces_.clear();
  farNodes_.clear();
  unitMetricScratch_.reset();
  // A span of 0 makes the next UpdateFlatLayout rebuild the node tables emptied above as soon as
  // there is a flat grid again.
  flatSpan_ = 0;
  flatCount_ = 0;
  spanMagic_ = 0;
  innerLast_ = -1;
  stamp_ = 0;
  // Detach all first: a cell that is released later would otherwise erase its key from a cache
  // that no longer knows it or no longer exists.
  for (auto& [key, cell] : cache_) cell->Detach();
  cache_.clear();
  grid_.Clear();
  mapSize_ = 0;
  halfSize_ = 0;
  maxCellSize_ = 0;
  searchBudget_ = 0;
  lastExpansions_ = 0;
}

// The division drops the fraction toward zero: with a side of 10, both -9 and 9 fall in column 0
// and -10 in column -1. The limit is tested before the narrowing to 32 bits. The cell size must
// not be 0.
bool GridMap::ToIndex(std::int64_t coordinate, std::int32_t& index) const {
  if (coordinate <= -CoordinateLimit || coordinate >= CoordinateLimit) return false;
  index = static_cast<std::int32_t>(coordinate) / grid_.GetCellSize();
  return true;
}

// Gives the columns, or rows, one side below c, at c and one side above. With a side of 10, c = 25
// takes the short way to 1, 2 and 3; c = 5 has -5 below it, so each is divided by itself, giving
// 0, 0 and 1. An index counts only where its ok is true.
void GridMap::NeighbourIndicesSlow(std::int32_t c, std::int32_t (&index)[3], bool (&ok)[3]) const {
  const std::int32_t side = grid_.GetCellSize();
  const std::int64_t below = std::int64_t(c) - side;
  const std::int64_t above = std::int64_t(c) + side;
  // One division where the three coordinates share a sign and lie in range: then a step of one side
  // is a step of one column, as truncating division would give.
  if (below > -CoordinateLimit && above < CoordinateLimit && (below >= 0 || above < 0)) {
    const std::int32_t centre = c / side;
    index[0] = centre - 1;
    index[1] = centre;
    index[2] = centre + 1;
    ok[0] = ok[1] = ok[2] = true;
    return;
  }
  ok[0] = ToIndex(below, index[0]);
  ok[1] = ToIndex(c, index[1]);
  ok[2] = ToIndex(above, index[2]);
}

bool GridMap::ToGridCoordinate(float world, std::int64_t& coordinate) const {
  // As the map has always computed it: the sum in single precision, rounded by adding one half in
  // double. What no column can hold (huge, infinite, not a number) is refused before the
  // conversion, which would be undefined.
  const double g = static_cast<double>(static_cast<float>(halfSize_) + world) + 0.5;
  // Written as a negated "inside" test because comparisons with a NaN are false, so a NaN is
  // refused too. An accepted example: on a map of 1024, world -3.2 becomes 508.8, then 509.3, and
  // is cut to 509.
  if (!(g > -static_cast<double>(CoordinateLimit) && g < static_cast<double>(CoordinateLimit))) return false;
  coordinate = static_cast<std::int64_t>(g);
  return true;
}

bool GridMap::ToColumnAndRow(float x, float z, std::int32_t& column, std::int32_t& row) const {
  std::int64_t gx = 0;
  std::int64_t gz = 0;
  return HasCells() && ToGridCoordinate(x, gx) && ToGridCoordinate(z, gz) && ToIndex(gx, column) &&
         ToIndex(gz, row);
}

CellPtr GridMap::GetCell(float x, float z) {
  std::int32_t column = 0;
  std::int32_t row = 0;
  if (!ToColumnAndRow(x, z, column, row)) return nullptr;
  return GetCellAt(column, row);
}

CellPtr GridMap::GetCellByCoords(std::int32_t x, std::int32_t z) {
  std::int32_t column = 0;
  std::int32_t row = 0;
  if (!HasCells() || !ToIndex(x, column) || !ToIndex(z, row)) return nullptr;
  return GetCellAt(column, row);
}

std::int32_t GridMap::GetCellTerrainType(const math::vec3& point) const {
  const Cell* cell = FindCell(point.x, point.z);
  return cell ? cell->TerrainType : 0;
}

// Looks without making a cell. The result may be a template shared by many places, so its terrain
// holds for the point but its X and Y need not.
const Cell* GridMap::FindCell(float x, float z) const {
  std::int32_t column = 0;
  std::int32_t row = 0;
  if (!ToColumnAndRow(x, z, column, row)) return nullptr;
  return &grid_.FindOrStandIn(column, row);
}

// Gives the inclusive columns and rows that the box touches, clipped to the grid: with a dimension
// of 100, columns -3 to 5 become 0 to 5. The outputs may already be written when it returns false.
bool GridMap::GetCellRange(const math::box& box, std::int32_t& column0, std::int32_t& column1, std::int32_t& row0,
                           std::int32_t& row1) const {
  if (!HasCells()) return false;
  std::int64_t x0 = 0, x1 = 0, z0 = 0, z1 = 0;
  if (!ToGridCoordinate(box.centre.x - box.half.x, x0) || !ToGridCoordinate(box.centre.x + box.half.x, x1) ||
      !ToGridCoordinate(box.centre.z - box.half.z, z0) || !ToGridCoordinate(box.centre.z + box.half.z, z1) ||
      !ToIndex(x0, column0) || !ToIndex(x1, column1) || !ToIndex(z0, row0) || !ToIndex(z1, row1)) {
    return false;
  }
  const std::int32_t n = grid_.GetDimension();
  if (column0 >= n || row0 >= n || column1 < 0 || row1 < 0) return false;
  column0 = std::max(column0, 0);
  row0 = std::max(row0, 0);
  column1 = std::min(column1, n - 1);
  row1 = std::min(row1, n - 1);
  // A box with a negative half extent turns its range round and is refused here.
  return column0 <= column1 && row0 <= row1;
}

math::box GridMap::GetCellBox(const Cell& cell) const {
  const float half = static_cast<float>(grid_.GetCellSize()) * 0.5f;
  // The endless height leaves only x and z to decide whether something meets the cell.
  return math::box(math::vec3(static_cast<float>(std::int64_t(cell.X) - halfSize_), 0.0f,
                              static_cast<float>(std::int64_t(cell.Y) - halfSize_)),
                   math::vec3(half, FLT_MAX, half));
}

// The centre is worked out in 64 bits, so a far column cannot wrap back into range. With a side of
// 10, column 3 has its centre at 35.
bool GridMap::CentreWithinLimit(std::int32_t column, std::int32_t row) const {
  const std::int64_t side = grid_.GetCellSize();
  const std::int64_t centreX = column * side + side / 2;
  const std::int64_t centreY = row * side + side / 2;
  return centreX > -CoordinateLimit && centreX < CoordinateLimit && centreY > -CoordinateLimit &&
         centreY < CoordinateLimit;
}

// Hands out the one made cell for a place: while somebody holds it, the cache finds it again, and
// so two requests give the same pointer. The cache keeps a bare pointer and no reference; the cell
// takes its entry out when it dies.
CellPtr GridMap::MakeCell(std::int32_t column, std::int32_t row, const Cell& standIn) {
  if (!HasCells()) return nullptr;
  if (!CentreWithinLimit(column, row)) return nullptr;
  const std::int64_t side = grid_.GetCellSize();
  const auto x = static_cast<std::int32_t>(column * side + side / 2);
  const auto y = static_cast<std::int32_t>(row * side + side / 2);
  // Every centre its own key (X * 65536 + Y would wrap for far places).
  const CellKey key = (CellKey(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(y);
  const auto found = cache_.find(key);
  if (found != cache_.end()) return CellPtr(found->second);
  auto cell = std::make_unique<detail::CachedCell>(&cache_, key);
  cell->CopyTerrain(standIn);
  cell->X = x;
  cell->Y = y;
  // Entered while the unique_ptr still owns the cell, so if the cache throws, the cell is freed
  // and not leaked.
  cache_.emplace(key, cell.get());
  return CellPtr(cell.release());
}

const Cell* GridMap::FindCellByCoords(std::int32_t x, std::int32_t z) const {
  std::int32_t column = 0;
  std::int32_t row = 0;
  if (!HasCells() || !ToIndex(x, column) || !ToIndex(z, row)) return nullptr;
  const Cell* standIn = nullptr;
  if (const Cell* cell = grid_.Find(column, row, standIn)) return cell;
  // Where GetCellByCoords would make a cell from the template.
  return CentreWithinLimit(column, row) ? standIn : nullptr;
}

// Plans from one world position to another; null when either end has no cell or no path comes
// back. The two cell pointers are held throughout, which keeps made cells in the cache so that the
// path's cells can be compared with them by address.
PathPtr GridMap::FindPath(objects::Unit& unit, const math::vec3& from, const math::vec3& to) {
  if (mapSize_ < 1) return nullptr;
  const CellPtr fromCell = GetCell(from);
  if (!fromCell) return nullptr;
  // A goal no cell can hold (not a number, far beyond any map) cannot be searched for.
  const CellPtr toCell = GetCell(to);
  if (!toCell) return nullptr;
  // Within one cell there is nothing to search: the path is the goal itself.
  if (fromCell == toCell) return PathPtr(new Path(to, toCell));

  std::int32_t counter = SearchExpansionLimit;
  PathPtr path;
  if (unit.PlansByUnitMetric()) {
    // The unit's own metric, read once for the whole search (or as RequestPath read it).
    std::optional<objects::UnitPathMetric> own;
    const objects::UnitPathMetric& metric = objects::UnitPathMetric::Of(unit, *this, own);
    path = FindPathRemembered(unit.GetSearchMemo(), metric, *fromCell, *toCell, counter);
  } else {
    path = unit.SearchOwnPath(*this, *fromCell, *toCell, counter);
  }
  // The search ends at a cell centre, so the last waypoint is moved to the exact goal. A path that
  // ends in some other cell keeps its own end.
  if (path && path->Back().Cell == toCell) path->SetLast(to, toCell);
  return path;
}

// Replays the unit's last search when all its inputs are the same, otherwise searches and
// remembers the result. A replay restores the expansion count but leaves the counter untouched and
// does not go through BeginSearch.
PathPtr GridMap::FindPathRemembered(SearchMemo& memo, const objects::UnitPathMetric& metric, Cell& from, Cell& to,
                                    std::int32_t& counter) {
  // The search reads nothing but these: the metric's inputs, the places of the start and the goal,
  // the budget and the ground, all of it from the flat grid's table (outside it every place is the
  // default cell). Equal words, equal search.
  UpdateFlatLayout();
  const bool remembers = flatSpan_ > 0 && flatSpan_ == grid_.GetSpan() && searchBudget_ >= 1;
  if (remembers) {
    inputs_.clear();
    metric.AppendInputs(inputs_);
    for (const std::int32_t word : {from.X, from.Y, to.X, to.Y, searchBudget_}) {
      inputs_.push_back(static_cast<std::uint32_t>(word));
    }
    // The 64-bit revision goes in as two words, so a single refreshed cell is enough to make the
    // comparison fail.
    const std::uint64_t revision = grid_.GetRevision();
    inputs_.push_back(static_cast<std::uint32_t>(revision));
    inputs_.push_back(static_cast<std::uint32_t>(revision >> 32));
    if (memo.Valid && memo.Inputs == inputs_) {
      lastExpansions_ = memo.Expansions;
      return BuildPath(memo.Places);
    }
  }
  objects::UnitPathMetric::Strategy strategy(metric, searchBudget_, &counter);
  PathPtr path = Search(from, to, strategy);
  // Turned off when this search cannot be remembered, so that an older result is not replayed
  // later.
  memo.Valid = remembers;
  if (remembers) {
    // The swap gives the memo the new words and leaves its old buffer to be refilled next time,
    // without a copy.
    memo.Inputs.swap(inputs_);
    memo.Places = foundPlaces_;
    memo.Expansions = lastExpansions_;
  }
  return path;
}

// Rebuilds a path from columns and rows, in their order, with each waypoint at the cell's centre
// and on the water's surface, or on the ground where the depth is 0. No places give null, so a
// remembered search without a result replays as one.
PathPtr GridMap::BuildPath(const std::vector<std::pair<std::int32_t, std::int32_t>>& places) {
  if (places.empty()) return nullptr;
  PathPtr path(new Path);
  path->Reserve(places.size());
  for (const auto& [column, row] : places) {
    const Cell* standIn = nullptr;
    CellPtr cell(grid_.Find(column, row, standIn));
    if (!cell) cell = GetCellAt(column, row);
    const math::vec3 position(static_cast<float>(std::int64_t(cell->X) - halfSize_), cell->MaxHeight + cell->WaterDepth,
                              static_cast<float>(std::int64_t(cell->Y) - halfSize_));
    path->PushBack(position, std::move(cell));
  }
  return path;
}

// ---- The search's places and nodes -----------------------------------------------------------------

void GridMap::UpdateFlatLayout() {
  const std::int64_t side = grid_.GetCellSize();
  const std::int32_t gridSpan = grid_.GetSpan();
  // A flat grid needs the place table, and centres that all lie within CoordinateLimit.
  const bool flat = gridSpan > 0 && side > 0 && !grid_.GetGround().empty() &&
                    gridSpan * side + side < CoordinateLimit;
  const std::int32_t span = flat ? gridSpan : 0;
  // Nodes are numbered by column and row only, so with an unchanged span the tables stay good
  // whatever else changed.
  if (span == flatSpan_) return;
  flatSpan_ = span;
  flatCount_ = span * span;
  // This is 2^64 / span rounded up. For a span of 10, the high 64 bits of node 57 times it are 5,
  // the node's row. A span of 1 would wrap to 0, so it is set apart.
  spanMagic_ = span > 1 ? std::numeric_limits<std::uint64_t>::max() / static_cast<std::uint64_t>(span) + 1 : 0;
  innerLast_ = span - 2;
  nodes_.assign(static_cast<std::size_t>(flatCount_), astar::Node());
  // Stamp 0 means unreached, as BeginSearch starts handing out stamps at 2.
  stamps_.assign(static_cast<std::size_t>(flatCount_), 0);
  heapIndex_.assign(static_cast<std::size_t>(flatCount_), -1);
  stamp_ = 0;
  // The scratch was sized for the old number of places; GetUnitMetricScratch makes a new one when
  // asked.
  unitMetricScratch_.reset();
}

// The layout is brought up to date first, so a scratch of the wrong size is dropped before it
// could be returned. The reference holds until the span changes or the map is cleared.
objects::UnitMetricScratch& GridMap::GetUnitMetricScratch() {
  UpdateFlatLayout();
  if (!unitMetricScratch_) unitMetricScratch_ = std::make_unique<objects::UnitMetricScratch>(static_cast<std::size_t>(flatCount_));
  return *unitMetricScratch_;
}

void GridMap::BeginSearch() {
  ++searchCount_;
  UpdateFlatLayout();
  // Cuts off the far nodes of the last search: with a span of 100 the flat nodes are 0 to 9999 and
  // far ones were added from 10000 on.
  nodes_.resize(static_cast<std::size_t>(flatCount_));
  stamps_.resize(static_cast<std::size_t>(flatCount_));
  heapIndex_.resize(static_cast<std::size_t>(flatCount_));
  farPlaces_.clear();
  farNodes_.clear();
  open_.Clear();
  // Two stamps a search (open, closed); before they wrap every node is made unreached again.
  if (stamp_ >= std::numeric_limits<std::uint32_t>::max() - 3) {
    std::fill(stamps_.begin(), stamps_.end(), 0u);
    stamp_ = 0;
  }
  // Old stamps now match neither state, so every node reads as unreached without the table being
  // cleared. The first search uses 2 for open and 3 for closed, the next 4 and 5.
  stamp_ += 2;
}

// With a span of 100, column 7 of row 2 is node 207. A place outside the flat grid, negative ones
// included, is looked up among the far nodes and gives -1 if this search has not met it.
std::int32_t GridMap::FindNode(std::int32_t column, std::int32_t row) const {
  if (static_cast<std::uint32_t>(column) < static_cast<std::uint32_t>(flatSpan_) &&
      static_cast<std::uint32_t>(row) < static_cast<std::uint32_t>(flatSpan_)) {
    return row * flatSpan_ + column;
  }
  const auto found = farNodes_.find((CellKey(static_cast<std::uint32_t>(column)) << 32) | static_cast<std::uint32_t>(row));
  return found == farNodes_.end() ? -1 : found->second;
}

// Finds or adds the node of a place; -1 if none can exist. Adding may move nodes_, so no reference
// into it may be kept across this call.
std::int32_t GridMap::NodeAt(std::int32_t column, std::int32_t row) {
  const std::int32_t found = FindNode(column, row);
  if (found >= 0) return found;
  // As MakeCell: no cell whose centre lies beyond CoordinateLimit.
  if (!CentreWithinLimit(column, row)) return -1;
  const auto node = static_cast<std::int32_t>(nodes_.size());
  const Cell* standIn = nullptr;
  Cell* stored = grid_.Find(column, row, standIn);
  // The far tables grow in step, so a far node's number less flatCount_ is its index here. The
  // template is noted as it is, which spares making a cell for each place the search looks at.
  farPlaces_.push_back({column, row, stored ? stored : standIn});
  nodes_.emplace_back();
  stamps_.push_back(0);
  heapIndex_.push_back(-1);
  farNodes_.emplace((CellKey(static_cast<std::uint32_t>(column)) << 32) | static_cast<std::uint32_t>(row), node);
  return node;
}

std::int32_t GridMap::NodeOfCell(const Cell& cell) {
  // The centre is column * side + side / 2: what is left after the half side divides exactly.
  const std::int64_t side = grid_.GetCellSize();
  const auto columnOf = [side](std::int64_t centre) {
    const std::int64_t offset = centre - side / 2;
    // Rounds down for negative places too. With a side of 10, column -2 has its centre at -15; the
    // offset is -20 and -((20 + 9) / 10) gives -2 again.
    return offset >= 0 ? offset / side : -((-offset + side - 1) / side);
  };
  const std::int64_t column = columnOf(cell.X);
  const std::int64_t row = columnOf(cell.Y);
  if (column < std::numeric_limits<std::int32_t>::min() || column > std::numeric_limits<std::int32_t>::max() ||
      row < std::numeric_limits<std::int32_t>::min() || row > std::numeric_limits<std::int32_t>::max()) {
    return -1;
  }
  return NodeAt(static_cast<std::int32_t>(column), static_cast<std::int32_t>(row));
}

// Fills out with up to 8 neighbours, row by row, and returns how many. Those beyond the coordinate
// limit are left out without a gap. From column 0 with a side of 10, the centre 5 less one side is
// -5, which is column 0 again.
int GridMap::FarNeighbours(const astar::Place& place, astar::Place (&out)[8]) {
  static constexpr int Offsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  // The neighbours are the places containing the grid coordinates one side away, as GetCellByCoords
  // divides (just below the low edges that is the edge's own column or row).
  std::int32_t columns[3];
  std::int32_t rows[3];
  bool columnOk[3];
  bool rowOk[3];
  NeighbourIndices(place.X, columns, columnOk);
  NeighbourIndices(place.Y, rows, rowOk);
  int count = 0;
  for (const auto& offset : Offsets) {
    const int dx = offset[0] + 1;
    const int dy = offset[1] + 1;
    if (!columnOk[dx] || !rowOk[dy]) continue;
    const std::int32_t node = NodeAt(columns[dx], rows[dy]);
    if (node >= 0) out[count++] = PlaceOf(node, columns[dx], rows[dy]);
  }
  return count;
}

// Reports what the latest search noted for a cell: its costs, their sum and whether it was closed.
// Nothing comes back for a place that search did not reach.
std::optional<GridMap::SearchRecord> GridMap::GetSearchRecord(const Cell& cell) const {
  if (!HasCells()) return std::nullopt;
  const std::int64_t side = grid_.GetCellSize();
  // Only a true cell centre has a record: with a side of 10, X = 25 is column 2, while 27 leaves a
  // remainder and is refused. The divisions below are therefore exact, also for negative places.
  if ((std::int64_t(cell.X) - side / 2) % side != 0 || (std::int64_t(cell.Y) - side / 2) % side != 0) {
    return std::nullopt;
  }
  const std::int64_t column = (std::int64_t(cell.X) - side / 2) / side;
  const std::int64_t row = (std::int64_t(cell.Y) - side / 2) / side;
  const std::int32_t node = FindNode(static_cast<std::int32_t>(column), static_cast<std::int32_t>(row));
  if (node < 0 || static_cast<std::size_t>(node) >= nodes_.size()) return std::nullopt;
  const astar::Node& record = nodes_[static_cast<std::size_t>(node)];
  const std::uint32_t stamp = stamps_[static_cast<std::size_t>(node)];
  if (stamp != stamp_ && stamp != stamp_ + 1) return std::nullopt;
  return SearchRecord{record.G, record.H, astar::AddCost(record.G, record.H), stamp == stamp_ + 1};
}

// ---- Overlay ------------------------------------------------------------------------------------

math::color4 GridMap::OverlayColor(const Cell& cell) {
  if (cell.TerrainType == WaterTerrain) {
    if (cell.WaterDepth > 0.5f) return math::color4(1.0f, 0.0f, 0.0f, 1.0f);
    return math::color4(0.2f * cell.WaterDepth, 0.0f, 1.0f, 1.0f);
  }
  if (cell.TerrainType == 0) return math::color4(1.0f, 0.0f, 0.0f, 1.0f);
  const float p = static_cast<float>(cell.Passability) * 0.01f;
  return math::color4(p, 1.0f - p, 1.0f - cell.InclineCosine, 1.0f);
}

void GridMap::CollectCellsInView(const math::frustrum& view, std::vector<OverlayBox>& out) const {
  out.clear();
  if (!HasCells()) return;
  const std::int32_t dimension = grid_.GetDimension();
  CollectBlock(view, 0, 0, dimension, dimension, out);
}

// Splits the block into four parts and drops those out of view, down to blocks of at most 3 by 3,
// which are tested cell by cell. The parts do not overlap, so no cell is collected twice.
void GridMap::CollectBlock(const math::frustrum& view, std::int32_t column, std::int32_t row, std::int32_t width,
                           std::int32_t height, std::vector<OverlayBox>& out) const {
  if (width < 1 || height < 1) return;
  const std::int32_t side = grid_.GetCellSize();
  // The box of a cell in world space, with the given extents on x and z; a template standing for
  // the place sits where a cell made for it would.
  const auto boxOf = [&](std::int32_t c, std::int32_t r, float halfX, float halfZ, const Cell*& cell) {
    const Cell* standIn = nullptr;
    cell = grid_.Find(c, r, standIn);
    std::int64_t x = 0;
    std::int64_t y = 0;
    if (cell) {
      x = cell->X;
      y = cell->Y;
    } else {
      cell = standIn;
      x = std::int64_t(c) * side + side / 2;
      y = std::int64_t(r) * side + side / 2;
    }
    const math::vec3 centre(static_cast<float>(x - halfSize_), (cell->MinHeight + cell->MaxHeight) / 2.0f,
                            static_cast<float>(y - halfSize_));
    // The absolute value keeps the half height from going negative if a cell's heights are the
    // wrong way round.
    return math::box(centre, math::vec3(halfX, std::fabs(cell->MaxHeight - cell->MinHeight) / 2.0f, halfZ));
  };

  const Cell* cell = nullptr;
  if (width > 3 || height > 3) {
    const math::box block = boxOf(column + width / 2, row + height / 2, static_cast<float>(width) * side / 2.0f,
                                  static_cast<float>(height) * side / 2.0f, cell);
    if (!view.Intersects(block)) return;
    // An odd width of 7 splits into 3 and 4. A block 1 wide and 8 high gets a left width of 0, and
    // those empty parts end at the size test above.
    const std::int32_t left = width / 2;
    const std::int32_t top = height / 2;
    CollectBlock(view, column, row, left, top, out);
    CollectBlock(view, column + left, row, width - left, top, out);
    CollectBlock(view, column, row + top, left, height - top, out);
    CollectBlock(view, column + left, row + top, width - left, height - top, out);
    return;
  }
  const float halfSide = static_cast<float>(side) / 2.0f;
  // Drawn 0.1 narrower than the cell, so neighbouring boxes show a gap: a side of 10 gives 4.95
  // instead of 5. The view test still uses the full size.
  const float drawnHalfSide = (static_cast<float>(side) - 0.1f) / 2.0f;
  for (std::int32_t r = row; r < row + height; ++r) {
    for (std::int32_t c = column; c < column + width; ++c) {
      math::box box = boxOf(c, r, halfSide, halfSide, cell);
      if (!view.Intersects(box)) continue;
      box.half.x = drawnHalfSide;
      box.half.z = drawnHalfSide;
      out.push_back({box, OverlayColor(*cell)});
    }
  }
}

// The boxes already hold world positions, as the half map size was taken off when they were
// collected.
void GridMap::DrawOverlay(render::Renderer& renderer, const std::vector<OverlayBox>& boxes) {
  const math::mat4x4 world;
  for (const OverlayBox& box : boxes) renderer.DrawBox(box.Box, box.Color, world);
}

}  // namespace map
