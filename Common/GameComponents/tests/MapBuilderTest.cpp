// Building a map in memory: default patches, neighbour links, trees built once with every neighbour
// there, slot heights, and nothing left behind by a build that did not finish.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GameComponents/GameMap/GameMap.h"
#include "support/MapFixtures.h"
#include "support/Simulation.h"

namespace {

class MapBuilderTest : public ::testing::Test {
 protected:
  // Runs before each test because the parameters live in one shared MapInfoData that tests below
  // overwrite, one of them with a map size of NaN.
  void SetUp() override { map::testing::SetSmallMapParameters(); }

  objects::testing::Simulation sim_;
  map::GameMap& map_ = map::GameMap::Instance();
};

TEST_F(MapBuilderTest, EmptySlotsGetTheDefaultPatchOfTheParameters) {
  map::testing::BuildMap(map_, {"....", "....", "....", "...r"}, map::testing::Hills);
  EXPECT_TRUE(map_.IsLoaded());
  EXPECT_EQ(map_.GetPatchCount(), 16);
  // The point lies in the picture's first row and column: rows run from +z down to -z and columns
  // from -x to +x. The single 'r' therefore ends up at (200, -200).
  const int flat = map_.FindPatchIndex(-200.0f, 200.0f);
  EXPECT_EQ(map_.GetPatch(flat)->GetPatchType(), map::ReliefPatchType);
  EXPECT_EQ(map_.GetPatchSlot(flat).LoadFrom, map::LoadDefault);
  EXPECT_EQ(map_.GetPatchSlot(flat).State, map::LoadDefault);
  EXPECT_EQ(map_.GetPatchSlot(map_.FindPatchIndex(200.0f, -200.0f)).LoadFrom, map::LoadPatches);
  float h = 0.0f;
  EXPECT_TRUE(map_.GetGroundHeight(math::vec3(-200.0f, 0.0f, 200.0f), h));
  EXPECT_NEAR(h, 3.0f, 0.01f);
  EXPECT_EQ(&map::MapLayers(), &map_.GetLayers());
  map::MapInfoData::Instance().InitialPatchType = map::InitialOcean;
  // Builds straight over the map that is still loaded. The index in flat stays usable because the
  // new picture has the same 4 x 4 slots.
  map::testing::BuildMap(map_, {"....", "....", "....", "...."}, map::testing::Hills);
  EXPECT_EQ(map_.GetPatch(flat)->GetPatchType(), map::OceanPatchType);
  map_.Unload();
  EXPECT_FALSE(map_.IsLoaded());
  EXPECT_EQ(map_.GetPatchCount(), 0);
  EXPECT_NE(&map::MapLayers(), &map_.GetLayers());
}

TEST_F(MapBuilderTest, NeighboursAreLinkedAndTheirTreesMeetAlongEveryEdge) {
  map::testing::BuildMap(map_, {"rrrr", "rrrr", "rrrr", "rrrr"}, map::testing::Hills);
  const auto slot = [&](float x, float z) { return map_.GetPatch(map_.FindPatchIndex(x, z)); };
  // Patches are 128 wide here, so (-64, -64) is the middle of an inner patch and its neighbours'
  // middles lie 128 away on each axis. The corner patch at the end of the test has nothing beyond
  // its -x side and must answer null.
  map::BasePatch* centre = slot(-64.0f, -64.0f);
  EXPECT_EQ(centre->GetNeighbour(map::SidePlusZ), slot(-64.0f, 64.0f));
  EXPECT_EQ(centre->GetNeighbour(map::SideMinusZ), slot(-64.0f, -192.0f));
  EXPECT_EQ(centre->GetNeighbour(map::SidePlusX), slot(64.0f, -64.0f));
  EXPECT_EQ(centre->GetNeighbour(map::SideMinusX), slot(-192.0f, -64.0f));
  EXPECT_EQ(slot(-200.0f, -200.0f)->GetNeighbour(map::SideMinusX), nullptr);
  // Along the edge x = 0 both patches' surfaces give the same heights: no crack.
  for (float z = -120.0f; z <= 120.0f; z += 3.7f) {
    // The point sits exactly on the border; the lookups at x = -1 and x = 1 pick the patch on
    // either side of it.
    const math::vec3 point(0.0f, 0.0f, z);
    float west = 0.0f;
    float east = 0.0f;
    ASSERT_TRUE(slot(-1.0f, z)->GetBaseHeight(point, west));
    ASSERT_TRUE(slot(1.0f, z)->GetBaseHeight(point, east));
    EXPECT_NEAR(west, east, 1e-4f) << z;
  }
}

TEST_F(MapBuilderTest, SlotHeightsComeFromTheMapRecordAndNodesSpanThem) {
  map::MapBuilder builder(map_);
  EXPECT_FALSE(map_.IsLoaded());
  EXPECT_EQ(builder.GetPatchBox(0).half.y, 100.0f);
  // Each pair is a centre and a half height, given from slot 0 on. Slot 0 spans 3 to 7 and slot 1
  // spans -60 to -40; the slots after them keep the default half of 100, which is why the node
  // over slots 0 to 3 still spans -100 to 100.
  builder.SetPatchHeights({math::vec2(5.0f, 2.0f), math::vec2(-50.0f, 10.0f)});
  builder.Finish();
  EXPECT_EQ(map_.GetPatchSlot(0).Box.centre.y, 5.0f);
  EXPECT_EQ(map_.GetPatchSlot(1).Box.half.y, 10.0f);
  EXPECT_EQ(map_.GetPatchSlot(2).Box.half.y, 100.0f);
  const math::box& node = map_.GetPatchTree().BoxOf(1);  // over slots 0 to 3
  EXPECT_EQ(node.centre.y - node.half.y, -100.0f);
  EXPECT_EQ(node.centre.y + node.half.y, 100.0f);
}

TEST_F(MapBuilderTest, ABuildThatDoesNotFinishLeavesNoMap) {
  map::testing::BuildMap(map_, {"rrrr", "rrrr", "rrrr", "rrrr"}, map::testing::Level);
  {
    map::MapBuilder builder(map_);
    // Sixteen is one past the last slot of a 4 x 4 map. A refused patch does not end the builder:
    // the valid one set last is still accepted, and then the builder goes out of scope without
    // Finish.
    EXPECT_THROW(builder.SetPatch(16, std::make_unique<map::OceanPatch>()), common::failure);
    EXPECT_THROW(builder.SetPatch(-1, std::make_unique<map::OceanPatch>()), common::failure);
    EXPECT_THROW(builder.SetPatch(0, std::make_unique<map::BasePatch>()), common::failure);
    builder.SetPatch(0, std::make_unique<map::OceanPatch>());
  }
  EXPECT_FALSE(map_.IsLoaded());
  EXPECT_EQ(map_.GetPatchCount(), 0);
  EXPECT_EQ(map_.GetObjectTree().GetLeafCount(), 0);
  // Parameters no map can have are refused before anything is built.
  map::MapInfoData::Instance().MapSize = std::numeric_limits<float>::quiet_NaN();
  map::MapInfoData::Instance().UpdateDerived();
  // The constructor itself throws, so there is no builder whose destruction could tidy up; the map
  // must already be empty at that point.
  EXPECT_THROW(map::MapBuilder builder(map_), common::failure);
  EXPECT_EQ(map_.GetPatchCount(), 0);
  EXPECT_EQ(map_.GetObjectTree().GetLeafCount(), 0);
}

}  // namespace
