// The scans of the units near a unit go through the map's scan index: they must find exactly the
// units the object leaves under their square hold within reach, as a scan over those leaves finds
// them, while units drive, jump far off the map, lose their place to a number that is none, grow
// (some large from the start), and leave the map and come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "support/LevelMapTest.h"

namespace {

using objects::GameObjectPtr;
using objects::Unit;

class UnitScanIndexTest : public objects::testing::LevelMapTest {
 protected:
  // The units near the unit as the leaves under its square give them, within the reach the scan
  // tests (its own train and followers aside: these units have none).
  static std::vector<std::int32_t> ByLeaves(const Unit& unit) {
    map::GameMap& map = map::GameMap::Instance();
    const float range = ((unit.GetFlags() & objects::flags::Water) ? 12.0f : 4.0f) * unit.GetRadius();
    const float square = range + 0.5f * map::GameMap::ObjectLeafSize;
    const map::ObjectTree& tree = map.GetObjectTree();
    const quadtree::LeafRange leaves =
        tree.OverlappingLeaves(math::box(unit.GetScanPosition(), math::vec3(square, square, square)));
    std::vector<std::int32_t> ids;
    for (int row = leaves.Row0; row <= leaves.Row1; ++row) {
      for (int column = leaves.Column0; column <= leaves.Column1; ++column) {
        const map::ObjectSet& objects = map.GetObjectLeaf(tree.LeafAt(column, row)).Objects;
        for (auto it = objects.KindBegin(objects::KindUnit); it != objects.KindBegin(objects::KindTransient); ++it) {
          const Unit* other = (*it)->AsUnit();
          if (!other || other == &unit) continue;
          const math::vec3 d = unit.GetScanPosition() - other->GetScanPosition();
          const double x = d.x;
          const double y = d.y;
          const double z = d.z;
          const float reach = other->GetRadius() + range;
          if (static_cast<float>(x * x + y * y + z * z) <= reach * reach + math::Epsilon) ids.push_back(other->GetId());
        }
      }
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
  }

  static std::vector<std::int32_t> ByScan(Unit& unit) {
    unit.NextUnitScan = 0;
    EXPECT_TRUE(unit.RefreshNearbyUnits());
    std::vector<std::int32_t> ids;
    for (const objects::UnitPtr& other : unit.NearbyUnits) ids.push_back(other->GetId());
    return ids;
  }

  // The generator of the game, so every machine moves the units alike.
  std::uint32_t Next() {
    seed_ = seed_ * 214013u + 2531011u;
    return (seed_ >> 16) & 0x7fffu;
  }
  float Between(float low, float high) { return low + (high - low) * static_cast<float>(Next()) / 32767.0f; }

  std::uint32_t seed_ = 7;
};

TEST_F(UnitScanIndexTest, ScansFindTheUnitsTheLeavesUnderTheirSquareHoldWithinReach) {
  const wchar_t* const kinds[] = {L"Tank.dsc", L"Soldier.dsc", L"Vehicle.dsc", L"Cannon.dsc", L"Ship.dsc"};
  std::vector<objects::UnitPtr> units;
  // A crowd in one corner of the map, so that scans find many, and a few spread over the rest.
  for (int i = 0; i < 80; ++i) {
    const float spread = i < 60 ? 60.0f : 500.0f;
    const math::vec3 at(Between(6.0f, spread), 5.0f, Between(6.0f, spread));
    objects::UnitPtr unit(dynamic_cast<Unit*>(sim_.Place(kinds[i % 5], at).get()));
    ASSERT_TRUE(unit);
    unit->SetScanPosition(at);
    // A few large ones (an airfield, a long car) among them.
    unit->SetRadius(i % 20 == 0 ? Between(17.0f, 40.0f) : Between(0.3f, 3.0f));
    units.push_back(unit);
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::size_t found = 0;
  for (int round = 0; round < 30; ++round) {
    for (const objects::UnitPtr& unit : units) {
      const std::uint32_t roll = Next() % 100;
      math::vec3 at = unit->GetScanPosition();
      if (roll < 50) {
        // Drives on a little, its body with it.
        if (std::isfinite(at.x) && std::isfinite(at.z) && std::fabs(at.x) < 1000.0f) {
          at += math::vec3(Between(-3.0f, 3.0f), 0.0f, Between(-3.0f, 3.0f));
        } else {
          at = math::vec3(Between(6.0f, 60.0f), 5.0f, Between(6.0f, 60.0f));
        }
        math::mat4x4 world;
        world.SetTranslation(at);
        unit->SetTransform(world);
        map_.MoveObject(GameObjectPtr(unit.get()));
      } else if (roll < 55) {
        at = math::vec3(Between(-200.0f, 0.0f), 5.0f, Between(512.0f, 700.0f));  // beyond the map's edge
      } else if (roll < 58) {
        at = math::vec3(1.0e9f, 5.0f, -1.0e9f);
      } else if (roll < 60) {
        at = math::vec3(nan, 5.0f, 10.0f);
      } else if (roll < 62) {
        unit->SetRadius(unit->GetRadius() * 2.5f);
      } else if (roll < 64) {
        // Off the map at the next tick's start, and back.
        map_.RemoveObject(GameObjectPtr(unit.get()));
        map_.FlushRemovedObjects();
        if (Next() % 2 == 0) map_.AddObject(GameObjectPtr(unit.get()));
      } else if (roll < 66 && !map_.GetObjects().Contains(unit->GetId())) {
        map_.AddObject(GameObjectPtr(unit.get()));
      }
      unit->SetScanPosition(at);
    }
    for (const objects::UnitPtr& unit : units) {
      const std::vector<std::int32_t> expected = ByLeaves(*unit);
      EXPECT_EQ(ByScan(*unit), expected) << "round " << round << ", unit " << unit->GetId();
      found += expected.size();
    }
  }
  // The crowd does meet: scans found units near in every round.
  EXPECT_GT(found, 30u * 60u);
  EXPECT_LE(map_.GetUnitScanIndex().GetUnitCount(), units.size());
}

// How far a scan's square reaches beyond its range is the largest radius of the units filed on the
// map now: a new map starts again from none, whatever units the last one had.
TEST_F(UnitScanIndexTest, TheLargestRadiusSoFarIsTheMapsOwnAndStartsAgainWithANewMap) {
  const map::UnitScanIndex& index = map_.GetUnitScanIndex();
  EXPECT_EQ(index.GetMaxRadius(), 0.0f);
  const auto place = [this](float radius) {
    const math::vec3 at(20.0f, 5.0f, 20.0f);
    objects::UnitPtr unit(dynamic_cast<Unit*>(sim_.Place(L"Tank.dsc", at).get()));
    unit->SetRadius(radius);
    unit->SetScanPosition(at);
    return unit;
  };
  const objects::UnitPtr wide = place(3.5f);
  EXPECT_EQ(index.GetMaxRadius(), 3.5f);
  map::testing::BuildLevelMap(map_);
  EXPECT_EQ(index.GetMaxRadius(), 0.0f) << "the last map's units";
  const objects::UnitPtr narrower = place(2.0f);
  EXPECT_EQ(index.GetMaxRadius(), 2.0f);
}

}  // namespace
