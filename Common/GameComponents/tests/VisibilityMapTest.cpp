// The visibility grid: circles growing and shrinking one cell per update, footprints moving with their
// objects, slots of the players, the map's edges, re-registration of an observer still fading, and the
// fog texture's texels.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "Engine/render/RenderWindow.h"
#include "Engine/render/Renderer.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureImpl.h"
#include "Foundation/common/Exception.h"
#include "Foundation/math/Random.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "GameComponents/VisibilityMap/VisibilityMap.h"

namespace {

using map::VisibilityMap;
using objects::Player;
using objects::PlayerPtr;

constexpr float MapSize = 1024.0f;  // 64 x 64 cells of 16

// The world position of the centre of a cell.
math::vec3 At(int x, int y) { return math::vec3(x * 16.0f - 512.0f + 8.0f, 0.0f, y * 16.0f - 512.0f + 8.0f); }

class VisibilityMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    managers::ObjectManager::Instance().Reset();
    grid_.Init(MapSize);
  }
  void TearDown() override {
    grid_.Clear();
    managers::ObjectManager::Instance().Reset();
  }

  // The cells the slot's counters mark, summed.
  std::int32_t Total(std::int32_t slot) const {
    std::int32_t total = 0;
    for (int y = 0; y < grid_.GetDimension(); ++y) {
      for (int x = 0; x < grid_.GetDimension(); ++x) total += grid_.GetCounter(x, y, slot);
    }
    return total;
  }

  void Updates(int n) {
    for (int i = 0; i < n; ++i) grid_.Update(1);
  }

  VisibilityMap grid_;
  PlayerPtr red_ = new Player(L"Red");
  PlayerPtr blue_ = new Player(L"Blue");
};

TEST_F(VisibilityMapTest, SizedFromTheMapWithEightCountersPerCell) {
  EXPECT_EQ(grid_.GetDimension(), 64);
  EXPECT_EQ(grid_.GetCells().size(), 64u * 64u * 8u);
  VisibilityMap none;
  none.Init(-5.0f);
  EXPECT_EQ(none.GetDimension(), 0);
  none.SetObserver(1, red_, 48.0f, math::vec3());
  none.Update(3);
  EXPECT_FALSE(none.IsVisible(math::vec3(), *red_));
}

TEST_F(VisibilityMapTest, AnAbsurdSightOrPlaceGivesABoundedCircle) {
  grid_.SetObserver(1, red_, 1e30f, At(3, 3));
  EXPECT_EQ(grid_.FindObserver(1)->Radius, 2 * 64 + 1);
  grid_.SetObserver(2, red_, std::numeric_limits<float>::quiet_NaN(), math::vec3(1e30f, 0.0f, -1e30f));
  EXPECT_EQ(grid_.FindObserver(2)->Radius, 0);
  grid_.Update(200);
  EXPECT_EQ(Total(0), 64 * 64);
  grid_.RemoveObserver(1);
  grid_.RemoveObserver(2);
  grid_.Update(200);
  grid_.Update(1);
  EXPECT_EQ(Total(0), 0);
  EXPECT_EQ(grid_.GetObserverCount(), 0u);
}

TEST_F(VisibilityMapTest, ACircleGrowsOneCellPerUpdateAndFadesTheSameWay) {
  grid_.SetObserver(7, red_, 48.0f, At(32, 32));
  EXPECT_EQ(Total(0), 1);
  EXPECT_EQ(grid_.GetCounter(32, 32, 0), 1);

  // Radius 1 is a plus sign, 0 the centre alone; the rows' half-widths come from the circle's octant.
  const std::int32_t expected[] = {5, 21, 37};
  for (int step = 0; step < 3; ++step) {
    grid_.Update(1);
    EXPECT_EQ(grid_.GetObserverRadius(7), step + 1);
    EXPECT_EQ(Total(0), expected[step]) << "radius " << step + 1;
  }
  EXPECT_EQ(grid_.GetCounter(35, 32, 0), 1);
  EXPECT_EQ(grid_.GetCounter(36, 32, 0), 0);
  EXPECT_EQ(grid_.GetCounter(32, 29, 0), 1);
  Updates(5);
  EXPECT_EQ(Total(0), 37);

  grid_.RemoveObserver(7);
  for (int step = 0; step < 3; ++step) {
    grid_.Update(1);
    EXPECT_EQ(grid_.GetObserverRadius(7), 2 - step);
  }
  EXPECT_EQ(Total(0), 1);
  EXPECT_TRUE(grid_.HasObserver(7));
  grid_.Update(1);
  EXPECT_EQ(Total(0), 0);
  EXPECT_FALSE(grid_.HasObserver(7));
}

TEST_F(VisibilityMapTest, AStepOfSeveralCellsMovesAsFarAtOnce) {
  grid_.SetObserver(1, red_, 80.0f, At(20, 20));
  grid_.Update(3);
  EXPECT_EQ(grid_.GetObserverRadius(1), 3);
  grid_.Update(4);
  EXPECT_EQ(grid_.GetObserverRadius(1), 5);
}

TEST_F(VisibilityMapTest, OverlappingCirclesOfOnePlayerLeaveTheCellSeenWhenOneGoes) {
  grid_.SetObserver(1, red_, 32.0f, At(10, 10));
  grid_.SetObserver(2, red_, 32.0f, At(11, 10));
  Updates(2);
  EXPECT_EQ(grid_.GetCounter(10, 10, 0), 2);
  grid_.RemoveObserver(1);
  Updates(5);
  EXPECT_EQ(grid_.GetCounter(10, 10, 0), 1);
  EXPECT_TRUE(grid_.IsVisible(At(10, 10), *red_));
  EXPECT_FALSE(grid_.IsVisible(At(8, 10), *red_));
}

TEST_F(VisibilityMapTest, MovesShiftTheFootprintAndStandingCostsNothing) {
  grid_.SetObserver(1, red_, 32.0f, At(10, 10));
  Updates(3);
  const std::vector<std::int32_t> before = grid_.GetCells();
  grid_.UpdateObserverPosition(1, At(10, 10) + math::vec3(3.0f, 0.0f, 3.0f));  // the same cell
  EXPECT_EQ(grid_.GetCells(), before);
  grid_.UpdateObserverPosition(1, At(14, 11));
  EXPECT_EQ(Total(0), 21);
  EXPECT_EQ(grid_.GetCounter(14, 11, 0), 1);
  EXPECT_EQ(grid_.GetCounter(16, 11, 0), 1);
  EXPECT_EQ(grid_.GetCounter(10, 10, 0), 0);
  grid_.UpdateObserverPosition(99, At(0, 0));  // no observer: ignored
  EXPECT_EQ(Total(0), 21);
}

// Moves and growth change only the cells where the old and new footprints differ; after any walk
// the counters equal those of circles made afresh where the walk ended.
TEST_F(VisibilityMapTest, AfterAnyWalkTheCountersEqualFreshCirclesAtTheEnd) {
  math::RandomGenerator random(9);
  auto coordinate = [&] { return static_cast<float>(random.Next() % 1200) - 600.0f; };
  std::vector<math::vec3> ends(6);
  for (int id = 0; id < 6; ++id) {
    ends[id] = math::vec3(coordinate(), 0.0f, coordinate());
    grid_.SetObserver(id + 1, id % 2 ? red_ : blue_, 16.0f * static_cast<float>(id), ends[id]);
  }
  for (int tick = 0; tick < 40; ++tick) {
    for (int id = 0; id < 6; ++id) {
      ends[id] = ends[id] + math::vec3(static_cast<float>(random.Next() % 61) - 30.0f, 0.0f,
                                       static_cast<float>(random.Next() % 61) - 30.0f);
      grid_.UpdateObserverPosition(id + 1, ends[id]);
    }
    grid_.Update(1);
  }
  VisibilityMap fresh;
  fresh.Init(MapSize);
  fresh.GetPlayerSlot(blue_);  // the same slots: blue 0, red 1
  for (int id = 0; id < 6; ++id) {
    fresh.SetObserver(id + 1, id % 2 ? red_ : blue_, 16.0f * static_cast<float>(id), ends[id]);
  }
  fresh.Update(10);
  EXPECT_EQ(grid_.GetCells(), fresh.GetCells());
  fresh.Clear();
}

TEST_F(VisibilityMapTest, AtTheEdgeOnlyCellsInsideTheGridChange) {
  grid_.SetObserver(1, red_, 48.0f, At(0, 63));
  grid_.SetObserver(2, red_, 48.0f, At(-2, 30));  // centre outside the grid
  Updates(3);
  // Radius 3 around (0, 63): of rows 60 to 63 only the columns from 0 lie inside.
  EXPECT_EQ(grid_.GetCounter(0, 63, 0), 1);
  EXPECT_EQ(grid_.GetCounter(3, 63, 0), 1);
  EXPECT_EQ(grid_.GetCounter(0, 60, 0), 1);
  EXPECT_FALSE(grid_.IsVisible(At(-2, 63), *red_));  // -1.5 cells: truncated to -1
  EXPECT_FALSE(grid_.IsVisible(At(0, 64), *red_));
  EXPECT_EQ(grid_.GetCounter(0, 30, 0), 1);  // the circle reaches in one column
  grid_.RemoveObserver(1);
  grid_.RemoveObserver(2);
  Updates(4);
  EXPECT_EQ(Total(0), 0);
  EXPECT_EQ(grid_.GetObserverCount(), 0u);
}

TEST_F(VisibilityMapTest, SlotsAreGivenOutInOrderAndANinthPlayerFailsLeavingTheGridAlone) {
  std::vector<PlayerPtr> players;
  for (int i = 0; i < 8; ++i) {
    players.push_back(new Player(L"P" + std::to_wstring(i)));
    EXPECT_EQ(grid_.GetPlayerSlot(players.back()), i);
  }
  EXPECT_EQ(grid_.GetPlayerSlot(players[3]), 3);
  grid_.SetObserver(1, players[0], 32.0f, At(5, 5));
  const std::vector<std::int32_t> before = grid_.GetCells();
  const PlayerPtr ninth = new Player(L"Ninth");
  try {
    grid_.SetObserver(2, ninth, 32.0f, At(9, 9));
    FAIL() << "a ninth player took a slot";
  } catch (const common::failure& e) {
    EXPECT_NE(e.message().find(L"Too many players"), std::wstring::npos);
  }
  EXPECT_EQ(grid_.GetCells(), before);
  EXPECT_FALSE(grid_.HasObserver(2));
  EXPECT_FALSE(grid_.IsVisible(At(9, 9), *ninth));

  grid_.Clear();
  EXPECT_EQ(grid_.FindPlayerSlot(*players[0]), -1);
  EXPECT_EQ(grid_.GetPlayerSlot(ninth), 0);
}

TEST_F(VisibilityMapTest, APlayerWithoutObserversSeesNothing) {
  grid_.SetObserver(1, red_, 64.0f, At(30, 30));
  Updates(4);
  for (int x = 0; x < 64; x += 7) EXPECT_FALSE(grid_.IsVisible(At(x, 30), *blue_));
  EXPECT_EQ(grid_.FindPlayerSlot(*blue_), -1);  // asking took no slot
  EXPECT_TRUE(grid_.IsVisible(At(30, 30), *red_));
}

// An owner change or a short trip in a carrier registers the object again while its old circle is
// still fading: the old footprint goes at once and the object keeps seeing for its (new) player.
TEST_F(VisibilityMapTest, RegisteringAFadingObserverAgainStartsItAfresh) {
  grid_.SetObserver(1, red_, 48.0f, At(20, 20));
  Updates(3);
  grid_.RemoveObserver(1);
  grid_.Update(1);
  grid_.SetObserver(1, blue_, 48.0f, At(21, 20));
  EXPECT_EQ(Total(0), 0);
  EXPECT_EQ(Total(1), 1);
  Updates(10);
  EXPECT_TRUE(grid_.HasObserver(1));
  EXPECT_EQ(Total(1), 37);
  EXPECT_TRUE(grid_.IsVisible(At(23, 21), *blue_));

  // The same player again: its circle starts over from the centre.
  grid_.SetObserver(1, blue_, 48.0f, At(21, 20));
  EXPECT_EQ(Total(1), 1);
  Updates(3);
  EXPECT_EQ(Total(1), 37);
}

TEST_F(VisibilityMapTest, ResetZeroesTheCountersButKeepsTheCirclesOfRegisteredObservers) {
  grid_.SetObserver(1, red_, 32.0f, At(10, 10));
  Updates(2);
  grid_.Reset();
  EXPECT_EQ(Total(0), 21);
  grid_.UpdateObserverPosition(1, At(12, 10));
  EXPECT_EQ(Total(0), 21);
  EXPECT_EQ(grid_.GetCounter(8, 10, 0), 0);  // never negative behind a move
  // The neutral current player got its own slot as the viewing slot.
  EXPECT_EQ(grid_.GetViewingSlot(), 1);
}

// ---- Fog texture ------------------------------------------------------------------------------------

class FogTextureTest : public VisibilityMapTest {
 protected:
  void SetUp() override {
    VisibilityMapTest::SetUp();
    render::CreateRenderer(render::Renderer::NullKind);
    render::RenderWindow window;
    render::GetRenderer()->InitRenderer(window, render::ViewParams(64, 64, 1, 1, 1, 1, 42, 0));
  }
  void TearDown() override {
    grid_.ReleaseFogTexture();
    render::DestroyRenderer();
    VisibilityMapTest::TearDown();
  }

  // The blue bytes of the texture, row by row.
  std::vector<int> Blue() {
    render::SurfaceData surface;
    grid_.GetFogTexture()->GetImpl()->Lock(surface, 1, render::SurfaceSelector());
    std::vector<int> values;
    for (int y = 0; y < surface.Height; ++y) {
      const auto* row = static_cast<const std::uint8_t*>(surface.Data) + y * surface.Pitch;
      for (int x = 0; x < surface.Width; ++x) values.push_back(row[x * 4]);
    }
    grid_.GetFogTexture()->GetImpl()->Unlock(surface);
    return values;
  }
  static int Texel(const std::vector<int>& blue, int x, int y) { return blue[static_cast<std::size_t>(y * 64 + x)]; }
};

TEST_F(FogTextureTest, TexelsCountTheSeenCellsAmongTheirFive) {
  grid_.CreateFogTexture();
  ASSERT_TRUE(grid_.GetFogTexture());
  ASSERT_TRUE(grid_.GetFogTexture()->GetImpl());
  grid_.SetViewingPlayer(red_);
  grid_.SetObserver(1, red_, 8.0f, At(10, 10));  // radius 0: one isolated cell
  grid_.SetObserver(2, red_, 16.0f, At(40, 40));  // radius 1: a plus sign
  grid_.Update(1);
  EXPECT_TRUE(grid_.IsDirty());
  grid_.UpdateFogTexture();
  EXPECT_FALSE(grid_.IsDirty());
  const std::vector<int> blue = Blue();
  EXPECT_EQ(Texel(blue, 10, 10), 51);
  EXPECT_EQ(Texel(blue, 11, 10), 51);
  EXPECT_EQ(Texel(blue, 10, 9), 51);
  EXPECT_EQ(Texel(blue, 12, 10), 0);
  EXPECT_EQ(Texel(blue, 40, 40), 255);
  EXPECT_EQ(Texel(blue, 41, 41), 102);
  EXPECT_EQ(std::accumulate(blue.begin(), blue.end(), 0) % 51, 0);
}

TEST_F(FogTextureTest, OnlyTheViewingSlotDirtiesTheTextureAndBordersCountThemselves) {
  grid_.CreateFogTexture();
  grid_.SetViewingPlayer(red_);
  grid_.UpdateFogTexture();
  grid_.SetObserver(1, blue_, 48.0f, At(5, 5));
  grid_.Update(1);
  EXPECT_FALSE(grid_.IsDirty());
  grid_.SetObserver(2, red_, 8.0f, At(0, 0));
  grid_.UpdateFogTexture();
  const std::vector<int> blue = Blue();
  EXPECT_EQ(Texel(blue, 0, 0), 153);  // itself, and itself again for the two clamped neighbours
  EXPECT_EQ(Texel(blue, 5, 5), 0);
  grid_.SetViewingPlayer(blue_);
  EXPECT_TRUE(grid_.IsDirty());
  grid_.UpdateFogTexture();
  EXPECT_EQ(Texel(Blue(), 5, 5), 255);
}

}  // namespace
