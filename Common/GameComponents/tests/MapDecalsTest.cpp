// Decals placed by the map: the limit per path cell, the patches under a footprint, the pending
// lists with the seen patches first, and the frame budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/common/Serialization.h"
#include "GameComponents/GameMap/GameMap.h"
#include "Platform/Clock/Clock.h"
#include "support/MapFixtures.h"
#include "support/Simulation.h"

namespace {

// A clock that moves on by a fixed step at every read, as if each decal took that long.
class SteppingClock final : public platform::ClockSource {
 public:
  explicit SteppingClock(std::int64_t step) : step_(step) {}
  std::int64_t Counter() const override { return counter_ += step_; }
  std::int64_t Frequency() const override { return 1000000; }  // microseconds

 private:
  std::int64_t step_;
  mutable std::int64_t counter_ = 0;
};

class MapDecalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    map::testing::BuildLevelMap(map_);
  }

  // The slot's patch is in some view.
  void See(int slot) {
    map_.GetPatchSlot(slot).ViewCount = 1;
    map_.GetVisibleSlots().push_back(&map_.GetPatchSlot(slot));
  }

  int SlotAt(float x, float z) { return map_.FindPatchIndex(x, z); }
  std::size_t DecalsOn(int slot) { return map_.GetDecals().GetPatchDecals(slot).size(); }

  objects::testing::Simulation sim_;
  map::GameMap& map_ = map::GameMap::Instance();
};

TEST_F(MapDecalsTest, APathCellTakesFourDecalsAndRefusesTheFifth) {
  const math::vec3 spot(-100.0f, 5.0f, -100.0f);
  for (int i = 0; i < 5; ++i) map_.AddDecal(L"crater", spot, 2.0f, 0.0f);
  EXPECT_EQ(map_.GetPendingDecalCount(), 4u);
  EXPECT_EQ(map_.GetDecals().GetCreatedCount(), 4u);
  EXPECT_EQ(map_.GetGridMap().GetCell(spot)->DecalCount, 4);
  // A neighbouring cell has room; decals loaded with the map count toward no cell.
  map_.AddDecal(L"crater", spot + math::vec3(4.0f, 0.0f, 0.0f), 2.0f, 0.0f);
  EXPECT_EQ(map_.GetPendingDecalCount(), 5u);
  map::Decal* loaded = map_.GetDecals().CreateDecal(L"track", spot + math::vec3(8.0f, 0.0f, 0.0f), 2.0f, 0.0f);
  map_.RegisterDecal(loaded);
  EXPECT_EQ(DecalsOn(SlotAt(spot.x, spot.z)), 1u);
  EXPECT_EQ(map_.GetGridMap().GetCell(spot + math::vec3(8.0f, 0.0f, 0.0f))->DecalCount, 0);
  EXPECT_EQ(map_.GetPendingDecalCount(), 5u);
  // Without a cell (off the grid) nothing happens.
  map_.AddDecal(L"crater", math::vec3(1e30f, 0.0f, 0.0f), 2.0f, 0.0f);
  EXPECT_EQ(map_.GetPendingDecalCount(), 5u);
}

TEST_F(MapDecalsTest, ADecalLiesOnEveryPatchUnderItsFootprint) {
  // On the corner of four patches, turned.
  map_.AddDecal(L"crater", math::vec3(0.0f, 5.0f, 0.0f), 10.0f, 0.7f);
  EXPECT_FALSE(map_.BuildPendingDecals(0.01f, true));
  for (const float x : {-1.0f, 1.0f}) {
    for (const float z : {-1.0f, 1.0f}) EXPECT_EQ(DecalsOn(SlotAt(x, z)), 1u) << x << ", " << z;
  }
  EXPECT_EQ(DecalsOn(SlotAt(-200.0f, -200.0f)), 0u);
  // A decal over more than five patches keeps the first four and the last.
  map_.AddDecal(L"crater", math::vec3(64.0f, 5.0f, 64.0f), 300.0f, 0.0f);
  map::Decal probe(nullptr, 0);
  probe.SetSize(300.0f);
  probe.Position = math::vec3(64.0f, 5.0f, 64.0f);
  std::vector<int> under;
  map_.GetPatchTree().WalkOrientedBox(probe.GetLocalBox(), probe.GetTransform(), under);
  ASSERT_GT(under.size(), 5u);
  map_.BuildPendingDecals(0.01f, false);
  std::vector<int> kept(under.begin(), under.begin() + 4);
  kept.push_back(under.back());
  for (int slot = 0; slot < map_.GetPatchCount(); ++slot) {
    const bool expected = std::find(kept.begin(), kept.end(), slot) != kept.end();
    const auto decals = map_.GetDecals().GetPatchDecals(slot);
    const bool onSlot = std::any_of(decals.begin(), decals.end(), [](const map::Decal* d) { return d->Size.x == 300.0f; });
    EXPECT_EQ(onSlot, expected) << slot;
  }
}

TEST_F(MapDecalsTest, DecalsOnSeenPatchesComeFirstWithinTheFrameBudget) {
  const int seen = SlotAt(-200.0f, 200.0f);
  See(seen);
  for (int i = 0; i < 10; ++i) map_.AddDecal(L"crater", math::vec3(150.0f, 5.0f, -200.0f + 8.0f * i), 2.0f, 0.0f);
  map_.AddDecal(L"crater", math::vec3(-200.0f, 5.0f, 200.0f), 2.0f, 0.0f);
  SteppingClock clock(3000);  // 3 ms per decal
  platform::ScopedClock installed(clock);
  // A slow frame: 5 ms, the decal on the seen patch first, then one more.
  EXPECT_TRUE(map_.BuildPendingDecals(0.05f, true));
  EXPECT_EQ(DecalsOn(seen), 1u);
  EXPECT_EQ(map_.GetPendingDecalCount(), 9u);
  EXPECT_EQ(map_.GetDecals().GetVisibleCount(), 1u);  // rebuilt from the visible slots
  // A fast frame: 20 ms, seven decals.
  EXPECT_FALSE(map_.BuildPendingDecals(0.01f, true));
  EXPECT_EQ(map_.GetPendingDecalCount(), 2u);
  // However short the budget, one decal is applied.
  SteppingClock slow(100000);
  platform::ScopedClock slower(slow);
  map_.BuildPendingDecals(0.05f, false);
  EXPECT_EQ(map_.GetPendingDecalCount(), 1u);
  map_.BuildPendingDecals(0.05f, false);
  EXPECT_EQ(map_.GetPendingDecalCount(), 0u);
  EXPECT_FALSE(map_.BuildPendingDecals(0.05f, false));
}

TEST_F(MapDecalsTest, PatchesComingIntoViewTakeTheirPendingDecalsAtOnce) {
  const int east = SlotAt(200.0f, 0.0f);
  const int west = SlotAt(-200.0f, 0.0f);
  map_.AddDecal(L"crater", math::vec3(200.0f, 5.0f, 10.0f), 2.0f, 0.0f);
  map_.AddDecal(L"crater", math::vec3(-200.0f, 5.0f, 10.0f), 2.0f, 0.0f);
  map_.AddDecal(L"crater", math::vec3(200.0f, 5.0f, 20.0f), 2.0f, 0.0f);
  map_.ApplyVisiblePendingDecals();
  EXPECT_EQ(map_.GetPendingDecalCount(), 3u);
  See(east);
  map_.ApplyVisiblePendingDecals();
  EXPECT_EQ(DecalsOn(east), 2u);
  EXPECT_EQ(DecalsOn(west), 0u);
  EXPECT_EQ(map_.GetPendingDecalCount(), 1u);
  map_.RebuildVisibleDecals();
  EXPECT_EQ(map_.GetDecals().GetVisibleCount(), 2u);
}

// A decal as exchanged in XML: its record written and read back, and placed by the map as the decal
// it was taken from, of the same size and turn.
TEST_F(MapDecalsTest, ADecalAsExchangedInXmlIsPlacedAsTheDecalItCameFrom) {
  const math::vec3 spot(-100.0f, 5.0f, -100.0f);
  const map::Decal* made = map_.GetDecals().CreateDecal(L"crater", spot, 6.0f, 0.4f);
  const map::DecalExchangeStruct exchanged(*made);
  EXPECT_EQ(exchanged.Desc, L"crater");
  EXPECT_EQ(exchanged.Position, spot);
  EXPECT_EQ(exchanged.Size, 6.0f);
  EXPECT_EQ(exchanged.Angle, 0.4f);

  std::stringbuf bytes;
  {
    common::XmlOArchiveFile file(bytes, L"decal.xml");
    common::SaveItem(file, "Decal", exchanged);
    file.Close();
  }
  for (const char* element : {"<Desc>crater</Desc>", "<Position>", "<Size>", "<Angle>"}) {
    EXPECT_NE(bytes.str().find(element), std::string::npos) << element;
  }
  map::DecalExchangeStruct read;
  {
    std::stringbuf in(bytes.str());
    common::XmlIArchiveFile file(in, L"decal.xml");
    common::LoadItem(file, "Decal", read);
  }
  map_.AddDecal(read);
  ASSERT_EQ(map_.GetPendingDecalCount(), 1u);
  while (map_.GetPendingDecalCount() > 0) map_.BuildPendingDecals(0.0f, false);
  const std::vector<const map::Decal*> placed = map_.GetDecals().GetPatchDecals(SlotAt(spot.x, spot.z));
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0]->Desc, made->Desc);
  EXPECT_EQ(placed[0]->Size, made->Size);
  EXPECT_EQ(placed[0]->Rotation, made->Rotation);
  EXPECT_EQ(placed[0]->Position, made->Position);
  EXPECT_GT(placed[0]->Mesh.vertices.Count(), 0);
}

TEST(DecalTest, SizesFollowTheDescriptorsRangeAndAspect) {
  map::DecalDesc desc;
  desc.TexSize = math::vec2(1.0f, 0.5f);
  desc.SizeRange = math::vec2(2.0f, 10.0f);
  desc.DefSize = 4.0f;
  map::Decal decal(&desc, 0);
  struct Case {
    float size;
    math::vec2 expected;
    bool changed;
  };
  const Case cases[] = {{0.0f, {4, 2}, true}, {20.0f, {10, 5}, true}, {1.0f, {2, 1}, true}, {1.5f, {2, 1}, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(decal.SetSize(c.size), c.changed) << c.size;
    EXPECT_EQ(decal.Size, c.expected) << c.size;
  }
  map::Decal plain(nullptr, 1);
  EXPECT_FALSE(plain.SetSize(-3.0f));
  EXPECT_EQ(plain.Size, math::vec2(1.0f, 1.0f));
  plain.Rotation = 1.0f;
  plain.Position = math::vec3(5.0f, 1.0f, -2.0f);
  EXPECT_EQ(plain.GetTransform().GetTranslation(), plain.Position);
  EXPECT_EQ(plain.GetLocalBox().half.x, 0.5f);
}

}  // namespace
