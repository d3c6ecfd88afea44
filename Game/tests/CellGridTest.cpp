// The cell grid the minimap's strategic mode and the strategic map share: how many cells a map gets,
// which cell a point falls in, and the tint of each cell's marks.
#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include "Game/Maps/CellGrid.h"

namespace {

TEST(CellGrid, AMapGetsItsViewShareOfCellsAndNeverNone) {
  struct Case {
    float mapSize;
    float viewSize;
    int side;
  };
  // The side is the map size over the view size, rounded to the nearest whole number and held to
  // at least 1: 767 / 512 is just under 1.5 and gives 1, 768 / 512 is 1.5 and gives 2. 200 / 512
  // would round to 0 and gives 1, as does a view size of 0.
  const Case cases[] = {{1024.0f, 512.0f, 2}, {767.0f, 512.0f, 1}, {768.0f, 512.0f, 2}, {4096.0f, 512.0f, 8},
                        {200.0f, 512.0f, 1},  {128.0f, 512.0f, 1}, {512.0f, 0.0f, 1}};
  for (const Case& c : cases) EXPECT_EQ(CellGrid::SideFor(c.mapSize, c.viewSize), c.side) << c.mapSize << " / " << c.viewSize;
}

TEST(CellGrid, APointMarksItsCellAndTheFarBorderBelongsToTheLastOne) {
  CellGrid grid;
  grid.Resize(2);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    math::vec2 point;
    bool inside;
    int column;
    int row;
  };
  // With two cells a side the border lies at 0.5, so (0.49, 0.51) is column 0, row 1. A coordinate
  // of 1.0 would scale to index 2 and is held to 1; NaN counts as outside.
  const Case cases[] = {{{0.0f, 0.0f}, true, 0, 0},    {{0.49f, 0.51f}, true, 0, 1}, {{1.0f, 1.0f}, true, 1, 1},
                        {{-0.01f, 0.5f}, false, 0, 0}, {{0.5f, 1.01f}, false, 0, 0}, {{nan, 0.5f}, false, 0, 0}};
  for (const Case& c : cases) {
    int column = -1;
    int row = -1;
    EXPECT_EQ(grid.CellOf(c.point, column, row), c.inside) << c.point.x << ", " << c.point.y;
    if (c.inside) {
      EXPECT_EQ((std::pair{column, row}), (std::pair{c.column, c.row}));
    }
  }
  grid.MarkAt({0.9f, 0.1f}, CellGrid::Own);
  grid.MarkAt({0.9f, 0.1f}, CellGrid::Enemy);
  grid.MarkAt({0.1f, 0.9f}, CellGrid::Enemy);
  // A point outside the grid is ignored.
  grid.MarkAt({2.0f, 0.1f}, CellGrid::Own);
  EXPECT_EQ(grid.At(1, 0), CellGrid::Own | CellGrid::Enemy);
  EXPECT_EQ(grid.Colour(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(grid.Colour(1, 0), 0x00FFF046u);
  EXPECT_EQ(grid.Colour(0, 1), 0x00FF4020u);
  EXPECT_EQ(grid.At(2, 0), 0);
  grid.Clear();
  EXPECT_EQ(grid.At(1, 0), 0);
}

}  // namespace
