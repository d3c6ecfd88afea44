/*
 * Searches paths over an open grid with a unit's own metric and checks the points, the completion
 * mark and the number of cells expanded. The fixture places one walker, builds the grid of the
 * global map and sends each query through Find; a tick has to run before a search can succeed.
 * Later tests use map::Path by itself and check its editing operations and its conversion of cells
 * to flat array places.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "support/GridFixtures.h"
#include "support/Simulation.h"
#include "support/TestLeaves.h"

namespace {

using map::CellPtr;
using map::GridMap;
using map::PathPtr;
using objects::testing::Simulation;

// A walker on the map's grid of 16 by 16 open cells of side 4 (map size 64, half size 32), through
// the unit's own metric.
class FindPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The walker's descriptor must be on disk before Place reads it by name.
    sim_.WriteDesc(L"walker.dsc", objects::testing::WalkerDesc());
    // unit_ owns nothing: the pointer returned by Place goes at the end of this statement, and the
    // map keeps the walker alive after that.
    unit_ = dynamic_cast<objects::Unit*>(sim_.Place(L"walker.dsc", math::vec3(-30.0f, 0.0f, -30.0f)).get());
    ASSERT_NE(unit_, nullptr);
    map::testing::BuildGrid(grid_, 2, 8, 4, [](std::int32_t, std::int32_t, map::Cell& cell) {
      // Height 1 in every cell is what the path test later expects as the y of points on the
      // ground.
      cell.MaxHeight = 1.0f;
    });
  }

  PathPtr Find(const math::vec3& from, const math::vec3& to) { return grid_.FindPath(*unit_, from, to); }

  // Declared first so that the simulation exists before grid_ is bound to the global map, and goes
  // last.
  Simulation sim_;
  GridMap& grid_ = map::GameMap::Instance().GetGridMap();
  objects::Unit* unit_ = nullptr;
};

// The same query fails before the first tick and succeeds after it, which is why the other fixture
// tests call Run(1) before they search.
TEST_F(FindPathTest, NoPathIsFoundBeforeTheFirstTick) {
  const math::vec3 from(-30.0f, 0.0f, -30.0f);
  const math::vec3 to(10.0f, 0.0f, 10.0f);
  EXPECT_FALSE(Find(from, to));
  sim_.Run(1);
  EXPECT_TRUE(Find(from, to));
}

// Both points lie in the cell spanning -32 to -28 on x and z. The path is then the one exact goal
// point, and it is not marked complete although the goal is reached.
TEST_F(FindPathTest, WithinOneCellThePathIsTheGoalPointAlone) {
  sim_.Run(1);
  const math::vec3 to(-29.0f, 0.5f, -31.0f);
  const PathPtr path = Find(math::vec3(-30.5f, 0.0f, -30.5f), to);
  ASSERT_TRUE(path);
  ASSERT_EQ(path->Size(), 1u);
  EXPECT_EQ(path->Front().Position.x, to.x);
  EXPECT_EQ(path->Front().Position.y, to.y);
  EXPECT_EQ(path->Front().Position.z, to.z);
  EXPECT_EQ(path->Front().Cell, grid_.GetCell(to));
  EXPECT_FALSE(path->IsComplete());
}

TEST_F(FindPathTest, AReachedGoalEndsThePathExactlyAndCompletesIt) {
  sim_.Run(1);
  const math::vec3 from(-30.0f, 0.0f, -30.0f);
  // The goal lies in the start's row, in the cell with centre (10, -30). Its odd offsets and
  // height 4 show that the last point is the goal itself and not the cell's centre at ground
  // height 1.
  const math::vec3 to(9.3f, 4.0f, -29.1f);
  const PathPtr path = Find(from, to);
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->IsComplete());
  EXPECT_EQ(path->Back().Position.x, to.x);
  EXPECT_EQ(path->Back().Position.y, to.y);
  EXPECT_EQ(path->Back().Position.z, to.z);
  EXPECT_EQ(path->Back().Cell, grid_.GetCell(to));
  // Straight along the row, from the start's neighbour on; the points before the last on cell
  // centres at the ground.
  const CellPtr start = grid_.GetCell(from);
  // From centre -30 to centre 10 is 40 units, or 10 steps of 4. The start cell is left out, so
  // there are 10 points.
  ASSERT_EQ(path->Size(), 10u);
  for (std::size_t i = 0; i + 1 < path->Size(); ++i) {
    const map::PathPoint& point = (*path)[i];
    EXPECT_NE(point.Cell, start);
    // The nine centres run from -26 at i = 0 to 6 at i = 8.
    EXPECT_EQ(point.Position.x, -30.0f + 4.0f * static_cast<float>(i + 1));
    EXPECT_EQ(point.Position.y, 1.0f);
    EXPECT_EQ(point.Position.z, -30.0f);
  }
}

TEST_F(FindPathTest, AFarGoalGivesAPartialPathAfter350Expansions) {
  sim_.Run(1);
  const PathPtr path = Find(math::vec3(-30.0f, 0.0f, -30.0f), math::vec3(5000.0f, 0.0f, -30.0f));
  ASSERT_TRUE(path);
  EXPECT_FALSE(path->IsComplete());
  EXPECT_EQ(grid_.GetLastExpansions(), GridMap::SearchExpansionLimit);
  EXPECT_GT(path->Back().Position.x, 32.0f);  // well beyond the grid's edge
  // Each search has its own 350: the next one gets as far.
  const PathPtr again = Find(math::vec3(-30.0f, 0.0f, -30.0f), math::vec3(5000.0f, 0.0f, -30.0f));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Size(), path->Size());
  // Two searches that both ran to their limit leave the tick's budget at its full value.
  EXPECT_EQ(grid_.GetSearchBudget(), GridMap::TickSearchBudget);
}

TEST_F(FindPathTest, NoGridOrNoCellUnderEitherPointGivesNoPath) {
  sim_.Run(1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const math::vec3 inside(0.0f, 0.0f, 0.0f);
  EXPECT_FALSE(Find(math::vec3(nan, 0.0f, 0.0f), inside));
  EXPECT_FALSE(Find(inside, math::vec3(0.0f, 0.0f, nan)));
  EXPECT_FALSE(Find(inside, math::vec3(1e30f, 0.0f, 0.0f)));
  // Last, because a map size of 0 takes the grid away from every later search.
  grid_.SetMapSize(0);
  EXPECT_FALSE(Find(inside, math::vec3(10.0f, 0.0f, 10.0f)));
}

TEST_F(FindPathTest, RepeatedSearchesGiveTheSamePathAndLeaveNoCellsBehind) {
  sim_.Run(1);
  const math::vec3 from(-30.0f, 0.0f, 20.0f);
  const math::vec3 to(70.0f, 0.0f, 50.0f);  // outside the grid
  std::vector<float> first;
  {
    const PathPtr path = Find(from, to);
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->IsComplete());
    for (const map::PathPoint& point : *path) {
      first.push_back(point.Position.x);
      first.push_back(point.Position.z);
    }
    // While the path lives, cells it reached outside the grid stay cached. They are gone once the
    // block ends and the path with it.
    EXPECT_GT(grid_.GetCachedCellCount(), 0u);
  }
  EXPECT_EQ(grid_.GetCachedCellCount(), 0u);
  for (int i = 0; i < 3; ++i) {
    const PathPtr path = Find(from, to);
    ASSERT_TRUE(path);
    std::vector<float> again;
    for (const map::PathPoint& point : *path) {
      again.push_back(point.Position.x);
      again.push_back(point.Position.z);
    }
    EXPECT_EQ(again, first);
  }
  EXPECT_EQ(grid_.GetCachedCellCount(), 0u);
}

TEST(PathTest, KeepsItsPointsInOrderAndCompletesOnlyBySetLast) {
  map::Path path(math::vec3(1.0f, 0.0f, 1.0f), nullptr);
  EXPECT_EQ(path.Size(), 1u);
  EXPECT_FALSE(path.IsComplete());
  path.PushBack(math::vec3(2.0f, 0.0f, 2.0f), nullptr);
  map::Path tail(math::vec3(3.0f, 0.0f, 3.0f), nullptr);
  tail.SetLast(math::vec3(4.0f, 0.0f, 4.0f), nullptr);
  EXPECT_TRUE(tail.IsComplete());
  EXPECT_EQ(tail.Size(), 1u);

  // Append takes over the points but not the tail's completion: 2 + 1 points, still incomplete.
  path.Append(tail);
  ASSERT_EQ(path.Size(), 3u);
  EXPECT_FALSE(path.IsComplete());
  EXPECT_EQ(path.Back().Position.x, 4.0f);
  // Appending a path to itself must double it, 3 to 6, without reading points it is just adding.
  path.Append(path);
  EXPECT_EQ(path.Size(), 6u);

  map::Path copy(path);
  copy.PopFront();
  EXPECT_EQ(copy.Front().Position.x, 2.0f);
  EXPECT_EQ(path.Front().Position.x, 1.0f);
  // On a path with points SetLast replaces the last one, so the size stays 5 after the pop.
  copy.SetLast(math::vec3(9.0f, 0.0f, 9.0f), nullptr);
  EXPECT_TRUE(copy.IsComplete());
  EXPECT_EQ(copy.Size(), 5u);
  EXPECT_EQ(copy.Back().Position.x, 9.0f);

  map::Path empty;
  // Popping an empty path does nothing, and SetLast on an empty path adds the point.
  empty.PopFront();
  empty.SetLast(math::vec3(5.0f, 0.0f, 5.0f), nullptr);
  EXPECT_EQ(empty.Size(), 1u);
  EXPECT_TRUE(empty.IsComplete());
}

TEST(PathTest, FlatPlacesFollowThePointsThroughEveryChange) {
  // Cells of side 4: the place of column c and row r has its centre at (4c + 2, 4r + 2).
  const auto cell = [](std::int32_t x, std::int32_t y) {
    CellPtr made(new map::Cell);
    made->X = x;
    made->Y = y;
    return made;
  };
  const auto places = [](const map::Path& path, std::int32_t span) {
    // FlatPlaces gives one entry for each point: row * span + column, or -1 where the cell is
    // null, off a place's centre or outside the span.
    const std::int32_t* first = path.FlatPlaces(span, 4);
    return std::vector<std::int32_t>(first, first + path.Size());
  };
  map::Path path(math::vec3(), cell(2, 2));
  path.PushBack(math::vec3(), cell(6, 10));     // column 1, row 2
  path.PushBack(math::vec3(), cell(7, 10));     // no place's centre
  path.PushBack(math::vec3(), nullptr);         // no cell
  path.PushBack(math::vec3(), cell(42, 2));     // column 10: beyond a span of 8
  EXPECT_EQ(places(path, 8), (std::vector<std::int32_t>{0, 17, -1, -1, -1}));
  // Asking again with another span must recompute the places: column 1, row 2 is 2 * 8 + 1 = 17
  // before and 2 * 16 + 1 = 33 now, and column 10 fits.
  EXPECT_EQ(places(path, 16), (std::vector<std::int32_t>{0, 33, -1, -1, 10}));
  path.PopFront();
  EXPECT_EQ(places(path, 16), (std::vector<std::int32_t>{33, -1, -1, 10}));
  // Cell (10, 6) is column 2, row 1, so 16 + 2 = 18 replaces the -1 of the missing cell.
  path.SetPoint(1, map::PathPoint{math::vec3(), cell(10, 6)});
  EXPECT_EQ(places(path, 16), (std::vector<std::int32_t>{33, 18, -1, 10}));
  path.SetLast(math::vec3(), cell(2, 6));
  EXPECT_EQ(places(path, 16), (std::vector<std::int32_t>{33, 18, -1, 16}));
  path.PushBack(math::vec3(), cell(6, 6));
  path.Append(map::Path(math::vec3(), cell(2, 10)));
  EXPECT_EQ(places(path, 16), (std::vector<std::int32_t>{33, 18, -1, 16, 17, 32}));
  map::Path copy(path);
  copy.PopFront();
  EXPECT_EQ(places(copy, 16), (std::vector<std::int32_t>{18, -1, 16, 17, 32}));
  copy = map::Path(math::vec3(), cell(6, 2));
  EXPECT_EQ(places(copy, 16), (std::vector<std::int32_t>{1}));
  while (!path.Empty()) path.PopFront();
  // A path emptied by pops must start its places afresh, with nothing left from the points that
  // went.
  path.PushBack(math::vec3(), cell(2, 2));
  EXPECT_EQ(places(path, 16), (std::vector<std::int32_t>{0}));
}

}  // namespace
