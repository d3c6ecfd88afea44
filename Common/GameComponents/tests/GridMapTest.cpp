/*
 * Checks how a place on the map becomes a cell, and how the cells in view become coloured boxes. A
 * lookup turns a world point or a coordinate into a column and row, then gives out the stored
 * cell, or a counted copy kept in a cache while someone holds it, where no cell of its own is
 * stored. The overlay works in two steps: boxes for a view are collected into a vector, then drawn
 * from it. Cells carry values made from their column or row, so that a wrong index shows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Engine/console/ConsoleRenderer.h"
#include "Foundation/common/Exception.h"
#include "Foundation/geometry/Frustrum.h"
#include "GameComponents/GameMap/GridMap.h"
#include "support/GridFixtures.h"

namespace {

using map::Cell;
using map::CellPtr;
using map::GridMap;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// Two by two patches of four by four cells of side 4: map size 32, half size 16. Every stored cell
// carries its column + 10 * row as passability, to be told apart.
class GridMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    map::testing::BuildGrid(grid_, 2, 4, 4, [](std::int32_t column, std::int32_t row, Cell& cell) {
      cell.Passability = static_cast<std::int8_t>(column + 10 * row);
      cell.TerrainType = 3;
    });
  }

  // Finds a stored cell straight from the patch vectors, apart from the lookup under test.
  // Patches, and the cells in them, run row by row: column 5, row 6 is patch 1 + 1 * 2 = 3 and
  // cell 2 * 4 + 1 = 9.
  const Cell& Stored(std::int32_t column, std::int32_t row) const {
    const std::size_t patch = static_cast<std::size_t>(column / 4 + (row / 4) * 2);
    return grid_.GetGrid().GetCells()[patch][static_cast<std::size_t>((row % 4) * 4 + column % 4)];
  }

  GridMap grid_;
};

TEST_F(GridMapTest, NewCellsAndTheDefaultCellHoldTheirDocumentedValues) {
  const Cell fresh;
  EXPECT_EQ(fresh.X, -1);
  EXPECT_EQ(fresh.Y, -1);
  EXPECT_EQ(fresh.Transparency, 1.0f);
  EXPECT_EQ(fresh.InclineCosine, 0.0f);
  EXPECT_EQ(fresh.Normal.y, 1.0f);
  EXPECT_EQ(fresh.TerrainType, 0);
  EXPECT_FALSE(fresh.IsStatic());

  const Cell& standIn = grid_.GetGrid().GetDefaultCell();
  // Static marks the cells the grid itself holds, as against the counted copies given out for
  // places it does not store.
  EXPECT_TRUE(standIn.IsStatic());
  EXPECT_EQ(standIn.TerrainType, 9);
  EXPECT_EQ(standIn.Passability, 100);
  EXPECT_EQ(standIn.HumanPassability, 100);
  EXPECT_EQ(standIn.WaterDepth, 200.0f);
  EXPECT_EQ(standIn.MinHeight, -200.0f);
  EXPECT_EQ(standIn.MaxHeight, -200.0f);
  EXPECT_EQ(standIn.InclineCosine, 1.0f);
  EXPECT_EQ(standIn.Transparency, 1.0f);
}

// World -12.6 gives 3.9, cut to 3 and so column 0, while -12.5 gives exactly 4 and column 1; z =
// -5 gives 11.5, cut to 11 and row 2.
TEST_F(GridMapTest, WorldPointsFindTheStoredCellOfTheirPatch) {
  struct Case {
    float x, z;
    std::int32_t column, row;
  };
  // Grid coordinate = 16 + world + 0.5, truncated, divided by 4.
  const Case cases[] = {
      {-16.0f, -16.0f, 0, 0}, {-12.6f, -16.0f, 0, 0}, {-12.5f, -16.0f, 1, 0}, {0.0f, 0.0f, 4, 4},
      {15.4f, -16.0f, 7, 0},  {-16.0f, 15.4f, 0, 7},  {3.0f, -5.0f, 4, 2},    {-1.0f, 10.0f, 3, 6},
  };
  for (const Case& c : cases) {
    const CellPtr cell = grid_.GetCell(c.x, c.z);
    ASSERT_TRUE(cell) << c.x << ", " << c.z;
    EXPECT_EQ(cell.get(), &Stored(c.column, c.row)) << c.x << ", " << c.z;
    EXPECT_TRUE(cell->IsStatic());
    // X and Y are the middle of the cell in grid coordinates, not its column and row: column 4
    // gives 18.
    EXPECT_EQ(cell->X, c.column * 4 + 2);
    EXPECT_EQ(cell->Y, c.row * 4 + 2);
  }
  EXPECT_EQ(grid_.GetCell(math::vec3(3.0f, 99.0f, -5.0f)).get(), &Stored(4, 2));
  EXPECT_EQ(grid_.GetCachedCellCount(), 0u);
}

// Integer division rounds towards zero, so -3 / 4 and -1 / 4 are both 0, and -4 is the first
// coordinate that gives column -1.
TEST_F(GridMapTest, CoordinatesJustBelowTheLowEdgeFallIntoTheFirstColumn) {
  EXPECT_EQ(grid_.GetCellByCoords(-3, -1).get(), &Stored(0, 0));
  EXPECT_EQ(grid_.GetCellByCoords(-1, 5).get(), &Stored(0, 1));
  // World -16.9 is grid coordinate -0.4, truncated to 0.
  EXPECT_EQ(grid_.GetCell(-16.9f, -16.0f).get(), &Stored(0, 0));
  // A whole side below: column -1, a cell made on demand.
  const CellPtr outside = grid_.GetCellByCoords(-4, 0);
  ASSERT_TRUE(outside);
  EXPECT_FALSE(outside->IsStatic());
  EXPECT_EQ(outside->X, -2);
  EXPECT_EQ(outside->Y, 2);
}

TEST_F(GridMapTest, PlacesOutsideTheGridGetCountedCopiesOfTheDefaultCellWhileHeld) {
  CellPtr beyond = grid_.GetCell(40.0f, 0.0f);  // column 14
  ASSERT_TRUE(beyond);
  EXPECT_FALSE(beyond->IsStatic());
  EXPECT_EQ(beyond->UseCount(), 1);
  EXPECT_EQ(beyond->X, 14 * 4 + 2);
  EXPECT_EQ(beyond->Y, 4 * 4 + 2);
  EXPECT_EQ(beyond->TerrainType, 9);
  EXPECT_EQ(beyond->Passability, 100);
  EXPECT_EQ(beyond->WaterDepth, 200.0f);
  EXPECT_EQ(grid_.GetCachedCellCount(), 1u);

  // The same place gives the same cell while it lives; another place another cell.
  EXPECT_EQ(grid_.GetCellByCoords(14 * 4 + 1, 18).get(), beyond.get());
  const CellPtr other = grid_.GetCellByCoords(-100, -100);
  EXPECT_NE(other.get(), beyond.get());
  EXPECT_EQ(grid_.GetCachedCellCount(), 2u);

  // The last pointer goes, and the cell leaves the cache with it. The new cell's address is not
  // compared with the old one, as the allocator may hand out the same memory again.
  beyond.reset();
  EXPECT_EQ(grid_.GetCachedCellCount(), 1u);
  const CellPtr again = grid_.GetCell(40.0f, 0.0f);
  EXPECT_EQ(again->X, 14 * 4 + 2);
  EXPECT_EQ(grid_.GetCachedCellCount(), 2u);
}

TEST_F(GridMapTest, UniformAndMissingPatchesStandForAllTheirCells) {
  std::vector<std::vector<Cell>> patches(4);
  Cell uniform;
  uniform.TerrainType = 4;
  uniform.Passability = 7;
  uniform.WaterDepth = 1.5f;
  uniform.MinHeight = 3.0f;
  uniform.MaxHeight = 5.0f;
  uniform.DecalCount = 2;
  uniform.Normal = math::vec3(0.0f, 0.0f, 1.0f);
  patches[1].push_back(uniform);  // top right: uniform; the others missing
  // A patch with a single cell stands for 16 equal ones, and an empty patch for the default cell.
  // Cells (5, 1) and (6, 3) both fall into patch 1, and (1, 6) into the empty patch 2.
  grid_.GetGrid().SetCells(std::move(patches), 2, 4);

  const CellPtr a = grid_.GetCellAt(5, 1);
  const CellPtr b = grid_.GetCellAt(6, 3);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_NE(a.get(), &grid_.GetGrid().GetCells()[1].front());
  for (const CellPtr& cell : {a, b}) {
    EXPECT_FALSE(cell->IsStatic());
    EXPECT_EQ(cell->TerrainType, 4);
    EXPECT_EQ(cell->Passability, 7);
    EXPECT_EQ(cell->WaterDepth, 1.5f);
    EXPECT_EQ(cell->MaxHeight, 5.0f);
    EXPECT_EQ(cell->DecalCount, 2);
    EXPECT_EQ(cell->Normal.z, 1.0f);
  }
  EXPECT_EQ(a->X, 22);
  EXPECT_EQ(a->Y, 6);
  const CellPtr missing = grid_.GetCellAt(1, 6);
  EXPECT_EQ(missing->TerrainType, 9);
  EXPECT_EQ(missing->X, 6);
  EXPECT_EQ(missing->Y, 26);
  EXPECT_EQ(grid_.GetCachedCellCount(), 3u);
}

// Off the grid the answer is 9, the default cell's type; 0 stands for no answer, as with NaN or a
// map of size 0.
TEST_F(GridMapTest, TerrainTypeIsReadWithoutMakingCells) {
  EXPECT_EQ(grid_.GetCellTerrainType(math::vec3(0.0f, 0.0f, 0.0f)), 3);
  EXPECT_EQ(grid_.GetCellTerrainType(math::vec3(100.0f, 0.0f, 0.0f)), 9);
  EXPECT_EQ(grid_.GetCellTerrainType(math::vec3(NaN, 0.0f, 0.0f)), 0);
  EXPECT_EQ(grid_.GetCachedCellCount(), 0u);
  grid_.SetMapSize(0);
  EXPECT_EQ(grid_.GetCellTerrainType(math::vec3(0.0f, 0.0f, 0.0f)), 0);
}

// A rounded multiplier goes wrong first at exact multiples of the side and just below them, so
// those are checked besides the small values and the top of the range.
TEST(GridDivisionTest, DividingBySideByMultiplicationIsExact) {
  for (std::int32_t side : {1, 2, 3, 4, 5, 7, 12, 100, 1000, 4095, 65537, GridMap::MaxCellSide}) {
    GridMap::Grid grid;
    grid.SetCellSize(side);
    const auto check = [&](std::int32_t c) { ASSERT_EQ(grid.DivideBySide(c), c / side) << c << " / " << side; };
    for (std::int32_t c = 0; c < 20000; ++c) check(c);
    for (std::int32_t k = 1; k < 2000; ++k) {
      // The product passes 32 bits, hence the 64-bit type. The values alternate between just below
      // 2^29 and just below 2^30: k = 1 gives 536870909 and k = 2 gives 1073741818.
      const std::int32_t c = static_cast<std::int32_t>((std::int64_t(k) * 536870909) % (std::int64_t(1) << 30));
      check(c);
      check(c - c % side);
      if (c % side == 0 && c > 0) check(c - 1);
    }
    check((1 << 30) - 1);
  }
}

TEST_F(GridMapTest, CoordinatesNoCellCanHoldGiveNoCell) {
  // Converting NaN, an infinity or 1e30 to an integer is undefined in C++, so such values must be
  // turned away before the conversion. 6e8 would fit in 32 bits but still lies beyond the accepted
  // range, while the coordinate 500000000 below is within it.
  const float bad[] = {NaN, Inf, -Inf, 1e30f, -1e30f, 6e8f, -6e8f};
  for (float v : bad) {
    EXPECT_FALSE(grid_.GetCell(v, 0.0f)) << v;
    EXPECT_FALSE(grid_.GetCell(0.0f, v)) << v;
  }
  EXPECT_FALSE(grid_.GetCellByCoords(std::numeric_limits<std::int32_t>::max(), 0));
  EXPECT_FALSE(grid_.GetCellByCoords(0, std::numeric_limits<std::int32_t>::min()));
  // Far, but within what a column can hold: a cell outside the grid.
  EXPECT_TRUE(grid_.GetCell(1e8f, -1e8f));
  EXPECT_TRUE(grid_.GetCellByCoords(500000000, 0));
}

TEST_F(GridMapTest, AMapWithoutGridHasNoCells) {
  grid_.SetMapSize(0);
  EXPECT_FALSE(grid_.GetCell(0.0f, 0.0f));
  EXPECT_FALSE(grid_.GetCellByCoords(0, 0));
  grid_.Clear();
  EXPECT_FALSE(grid_.GetCell(0.0f, 0.0f));
  EXPECT_EQ(grid_.GetSearchBudget(), 0);
  // A size without a cell side: still no cells, and no division by zero.
  grid_.SetMapSize(64);
  EXPECT_FALSE(grid_.HasCells());
  EXPECT_FALSE(grid_.GetCell(0.0f, 0.0f));
}

TEST_F(GridMapTest, CellsMadeOnDemandOutliveAClearedGrid) {
  CellPtr held = grid_.GetCell(100.0f, 100.0f);
  grid_.Clear();
  EXPECT_EQ(grid_.GetCachedCellCount(), 0u);
  EXPECT_EQ(held->TerrainType, 9);
  held.reset();  // leaves no cache it could reach
}

TEST_F(GridMapTest, InconsistentCellVectorsAreRefusedWithTheirPlace) {
  struct Case {
    std::size_t patches;
    std::size_t cellsInPatch2;
    std::int32_t patchCount, patchSize;
    std::wstring text;
  };
  // A patch count of 2 per side asks for 4 patches, and a patch size of 4 allows 0, 1 or 16 cells
  // in each: missing, uniform or full. Hence 3 patches and 15 cells are refused.
  const Case cases[] = {
      {3, 0, 2, 4, L"holds 3 patches"},
      {4, 15, 2, 4, L"patch 2 holds 15 cells"},
      {4, 0, 2, 0, L"patch size 0"},
      {0, 0, -1, 4, L"patch count -1"},
      {4, 0, 2, 40000, L"larger than"},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<Cell>> cells(c.patches);
    if (c.patches > 2) cells[2].resize(c.cellsInPatch2);
    try {
      grid_.GetGrid().SetCells(std::move(cells), c.patchCount, c.patchSize);
      ADD_FAILURE() << "accepted " << c.patches << " patches";
    } catch (const common::failure& e) {
      EXPECT_NE(e.message().find(c.text), std::wstring::npos) << std::string(e.what());
    }
    // A refusal also drops the cells stored before: the grid is left empty, not half replaced.
    EXPECT_TRUE(grid_.GetGrid().GetCells().empty());
  }
  EXPECT_THROW(grid_.GetGrid().SetCellSize(0), common::failure);
  EXPECT_THROW(grid_.GetGrid().SetCellSize(GridMap::MaxCellSide + 1), common::failure);
}

// ---- Overlay ------------------------------------------------------------------------------------

math::frustrum TopDownView(float left, float right, float back, float front) {
  // Orthographic, from high above, looking down; x to the right, z up the screen.
  math::frustrum view;
  view.fovY = -1.0f;
  // The size of the picture comes from height and aspect: left -10, right -2, back 6 and front 14
  // give height 8, aspect 1 and a centre at (-6, 10). front must be greater than back, as their
  // difference is the divisor.
  view.height = front - back;
  view.aspect = (right - left) / (front - back);
  view.zNear = 1.0f;
  view.zFar = 2000.0f;
  view.Set(math::vec3((left + right) / 2.0f, 1000.0f, (back + front) / 2.0f), math::vec3(0.0f, -1.0f, 0.0f),
           math::vec3(0.0f, 0.0f, 1.0f), math::vec3(1.0f, 0.0f, 0.0f));
  return view;
}

TEST(GridOverlayTest, ColoursShowWaterTerrainAndPassability) {
  struct Case {
    std::int8_t terrain;
    float depth;
    std::int8_t passability;
    float incline;
    math::color4 colour;
  };
  // Terrain 9 is coloured by its water depth, with 0.5 still shallow, and terrain 0 is red even at
  // passability 10. Elsewhere red is passability / 100, green is 1 minus that, and blue is 1 minus
  // the incline cosine: 25 and 0.75 give 0.25, 0.75, 0.25. In the last case the depth of 3 changes
  // nothing, as the terrain is not 9.
  const Case cases[] = {
      {9, 0.6f, 0, 1.0f, {1.0f, 0.0f, 0.0f, 1.0f}},   // deep water
      {9, 0.5f, 0, 1.0f, {0.1f, 0.0f, 1.0f, 1.0f}},   // shallow water
      {9, 0.0f, 50, 0.5f, {0.0f, 0.0f, 1.0f, 1.0f}},  // dry water cell
      {0, 0.0f, 10, 1.0f, {1.0f, 0.0f, 0.0f, 1.0f}},  // terrain 0
      {1, 0.0f, 25, 0.75f, {0.25f, 0.75f, 0.25f, 1.0f}},
      {5, 3.0f, 100, 1.0f, {1.0f, 0.0f, 0.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    Cell cell;
    cell.TerrainType = c.terrain;
    cell.WaterDepth = c.depth;
    cell.Passability = c.passability;
    cell.InclineCosine = c.incline;
    const math::color4 colour = GridMap::OverlayColor(cell);
    EXPECT_FLOAT_EQ(colour.r, c.colour.r) << int(c.terrain) << " " << c.depth;
    EXPECT_FLOAT_EQ(colour.g, c.colour.g) << int(c.terrain) << " " << c.depth;
    EXPECT_FLOAT_EQ(colour.b, c.colour.b) << int(c.terrain) << " " << c.depth;
    EXPECT_FLOAT_EQ(colour.a, c.colour.a) << int(c.terrain) << " " << c.depth;
  }
}

class GridOverlayWalkTest : public ::testing::Test {
 protected:
  // 16 by 16 cells of side 4 (map size 64, half size 32), heights 1 to 3, passability by column.
  void SetUp() override {
    map::testing::BuildGrid(grid_, 2, 8, 4, [](std::int32_t column, std::int32_t, Cell& cell) {
      cell.MinHeight = 1.0f;
      cell.MaxHeight = 3.0f;
      cell.Passability = static_cast<std::int8_t>(column * 5);
    });
  }

  GridMap grid_;
  std::vector<GridMap::OverlayBox> boxes_;
};

TEST_F(GridOverlayWalkTest, AViewOfTheWholeMapShowsEveryCellSlightlySmaller) {
  grid_.CollectCellsInView(TopDownView(-40.0f, 40.0f, -40.0f, 40.0f), boxes_);
  ASSERT_EQ(boxes_.size(), 256u);
  std::vector<int> seen(256, 0);
  for (const GridMap::OverlayBox& box : boxes_) {
    const int column = static_cast<int>(box.Box.centre.x + 32.0f) / 4;
    const int row = static_cast<int>(box.Box.centre.z + 32.0f) / 4;
    ++seen[row * 16 + column];
    EXPECT_FLOAT_EQ(box.Box.centre.x, static_cast<float>(column * 4 + 2 - 32));
    EXPECT_FLOAT_EQ(box.Box.centre.y, 2.0f);
    // Half the side is 2, less 0.05, which leaves a gap of 0.1 between neighbouring boxes.
    EXPECT_FLOAT_EQ(box.Box.half.x, 1.95f);
    EXPECT_FLOAT_EQ(box.Box.half.y, 1.0f);
    EXPECT_FLOAT_EQ(box.Box.half.z, 1.95f);
    EXPECT_FLOAT_EQ(box.Color.r, static_cast<float>(column) * 0.05f);
  }
  for (int count : seen) EXPECT_EQ(count, 1);
}

TEST_F(GridOverlayWalkTest, CellsOutsideTheViewAreLeftOut) {
  // Cells whose extent reaches into x in [-10, -2] and z in [6, 14]: columns 5 to 7, rows 9 to 11.
  grid_.CollectCellsInView(TopDownView(-10.0f, -2.0f, 6.0f, 14.0f), boxes_);
  std::vector<std::pair<int, int>> cells;
  for (const GridMap::OverlayBox& box : boxes_) {
    cells.emplace_back(static_cast<int>(box.Box.centre.x + 32.0f) / 4, static_cast<int>(box.Box.centre.z + 32.0f) / 4);
  }
  std::sort(cells.begin(), cells.end());
  std::vector<std::pair<int, int>> expected;
  for (int column = 5; column <= 7; ++column) {
    for (int row = 9; row <= 11; ++row) expected.emplace_back(column, row);
  }
  // The touching neighbours may be counted in or out by the plane test's tolerance; the inside
  // must all be there and nothing far away.
  for (const auto& cell : expected) EXPECT_NE(std::find(cells.begin(), cells.end(), cell), cells.end());
  for (const auto& [column, row] : cells) {
    EXPECT_GE(column, 4);
    EXPECT_LE(column, 8);
    EXPECT_GE(row, 8);
    EXPECT_LE(row, 12);
  }
}

TEST_F(GridOverlayWalkTest, MissingCellsShowTheirStandIn) {
  // Four empty patches, so the default cell stands in at every place. Its terrain type 9 and water
  // depth 200 give the red of deep water checked below.
  grid_.GetGrid().SetCells(std::vector<std::vector<Cell>>(4), 2, 8);
  grid_.CollectCellsInView(TopDownView(-40.0f, 40.0f, -40.0f, 40.0f), boxes_);
  // The stand-in lies 200 below the ground: the view reaches 2000 down from 1000 up.
  ASSERT_EQ(boxes_.size(), 256u);
  EXPECT_FLOAT_EQ(boxes_.front().Box.centre.y, -200.0f);
  EXPECT_FLOAT_EQ(boxes_.front().Color.r, 1.0f);
  // The overlay reads the default cell in place; counted copies kept for the boxes would show up
  // here.
  EXPECT_EQ(grid_.GetCachedCellCount(), 0u);
}

TEST_F(GridOverlayWalkTest, NoGridNoBoxes) {
  // Old boxes are put in first, to show that the list is emptied even when there is nothing to
  // collect.
  boxes_.resize(3);
  grid_.Clear();
  grid_.CollectCellsInView(TopDownView(-40.0f, 40.0f, -40.0f, 40.0f), boxes_);
  EXPECT_TRUE(boxes_.empty());
}

// Records the boxes handed to the auxiliary drawing.
class BoxRecorder : public render::ConsoleRenderer {
 public:
  // The box already holds world coordinates, so the matrix handed over must equal a default-built
  // one; another would move the box a second time.
  void DrawBox(const math::box& box, const render::ColorValue& color, const math::mat4x4& world) override {
    boxes.push_back({box, color});
    EXPECT_TRUE(world == math::mat4x4());
  }
  std::vector<GridMap::OverlayBox> boxes;
};

TEST_F(GridOverlayWalkTest, EveryBoxIsDrawnInItsColourInWorldSpace) {
  grid_.CollectCellsInView(TopDownView(-32.0f, -24.0f, -32.0f, -24.0f), boxes_);
  ASSERT_FALSE(boxes_.empty());
  BoxRecorder renderer;
  GridMap::DrawOverlay(renderer, boxes_);
  // Stops here on a mismatch, as the loop below indexes both lists with the same number and relies
  // on their order being the same.
  ASSERT_EQ(renderer.boxes.size(), boxes_.size());
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    EXPECT_EQ(renderer.boxes[i].Box.centre.x, boxes_[i].Box.centre.x);
    EXPECT_EQ(renderer.boxes[i].Box.half.z, boxes_[i].Box.half.z);
    EXPECT_EQ(renderer.boxes[i].Color.r, boxes_[i].Color.r);
    EXPECT_EQ(renderer.boxes[i].Color.g, boxes_[i].Color.g);
  }
}

}  // namespace
