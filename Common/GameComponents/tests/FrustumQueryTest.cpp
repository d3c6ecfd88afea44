// The map's query of the objects inside a view volume: by layer, each object once even when it
// stands across leaves, and the box tested in the object's own frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "GameComponents/GameMap/GameMap.h"
#include "support/MapFixtures.h"
#include "support/Simulation.h"

namespace {

using objects::GameObjectPtr;
using objects::testing::Simulation;

// An axis-aligned box volume from lo to hi, normals inwards.
math::frustrum BoxVolume(const math::vec3& lo, const math::vec3& hi) {
  math::frustrum volume;
  volume.planes[math::frustrum::Near] = math::plane(lo, math::vec3(1, 0, 0));
  volume.planes[math::frustrum::Far] = math::plane(hi, math::vec3(-1, 0, 0));
  volume.planes[math::frustrum::Left] = math::plane(lo, math::vec3(0, 0, 1));
  volume.planes[math::frustrum::Right] = math::plane(hi, math::vec3(0, 0, -1));
  volume.planes[math::frustrum::Bottom] = math::plane(lo, math::vec3(0, 1, 0));
  volume.planes[math::frustrum::Top] = math::plane(hi, math::vec3(0, -1, 0));
  return volume;
}

class FrustumQueryTest : public ::testing::Test {
 protected:
  FrustumQueryTest() {
    sim_.WriteFixtures();
    map::testing::SetSmallMapParameters();
    map::testing::BuildMap(map_, {"rrrr", "rrrr", "rrrr", "rrrr"}, map::testing::Level);
  }

  std::vector<GameObjectPtr> Query(const math::frustrum& volume, int first, int last) const {
    std::vector<GameObjectPtr> found;
    map_.CollectObjectsInFrustum(volume, first, last, found);
    return found;
  }
  static int Count(const std::vector<GameObjectPtr>& found, const GameObjectPtr& object) {
    return static_cast<int>(std::count(found.begin(), found.end(), object));
  }

  Simulation sim_;
  map::GameMap& map_ = map::GameMap::Instance();
};

TEST_F(FrustumQueryTest, ObjectsComeByLayerAndOnceEvenAcrossLeaves) {
  const GameObjectPtr tank = sim_.Place(L"Tank.dsc", {10, 0, 10});
  const GameObjectPtr house = sim_.Place(L"House.dsc", {-20, 0, 5});
  const GameObjectPtr tree = sim_.Place(L"Tree.dsc", {30, 0, -30});
  // On the corner of four leaves.
  const GameObjectPtr corner = sim_.Place(L"House.dsc", {0, 0, 0});
  ASSERT_GT(map_.GetObjectLeaves(*corner).size(), 1u);
  const math::frustrum all = BoxVolume(math::vec3(-500, -500, -500), math::vec3(500, 500, 500));

  struct Case {
    int First, Last;
    std::vector<GameObjectPtr> In;
    std::vector<GameObjectPtr> Out;
  };
  const Case cases[] = {
      {0, map::GameMap::AllLayers, {tank, house, tree, corner}, {}},
      {0, 0, {tank}, {house, tree, corner}},
      {0, 4, {tank, house, corner}, {tree}},
      {4, 4, {house, corner}, {tank, tree}},
      {6, 8, {tree}, {tank, house, corner}},
      {5, 2, {}, {tank, house, tree, corner}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.First) + ".." + std::to_string(c.Last));
    const std::vector<GameObjectPtr> found = Query(all, c.First, c.Last);
    for (const GameObjectPtr& object : c.In) EXPECT_EQ(Count(found, object), 1) << object->GetId();
    for (const GameObjectPtr& object : c.Out) EXPECT_EQ(Count(found, object), 0) << object->GetId();
  }
}

TEST_F(FrustumQueryTest, OnlyObjectsWhoseBoxMeetsTheVolumeInTheirOwnFrame) {
  const GameObjectPtr tank = sim_.Place(L"Tank.dsc", {10, 0, 10});
  const math::box local = tank->GetLocalBoundingBox();
  const math::vec3 p = tank->CurrentState().GetPosition();
  // A slab beginning just past the box's +x side: the box does not reach it...
  const float edge = p.x + local.centre.x + local.half.x + 0.05f * (local.half.x + local.half.z);
  const math::frustrum slab = BoxVolume(math::vec3(edge, -100, p.z - 50), math::vec3(edge + 20, 100, p.z + 50));
  EXPECT_EQ(Count(Query(slab, 0, 0), tank), 0);
  // ...until the tank turns a quarter of a right angle, when its corners swing into it.
  const float angle = 0.39269908f;
  math::mat4x4 turned = tank->CurrentState().Matrix;
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  turned.m[0][0] = c;
  turned.m[0][1] = 0;
  turned.m[0][2] = -s;
  turned.m[1][0] = 0;
  turned.m[1][1] = 1;
  turned.m[1][2] = 0;
  turned.m[2][0] = s;
  turned.m[2][1] = 0;
  turned.m[2][2] = c;
  const_cast<objects::GameObjectState&>(tank->CurrentState()).Matrix = turned;
  EXPECT_EQ(Count(Query(slab, 0, 0), tank), 1);
  // Far from the volume it stays out.
  const math::frustrum away = BoxVolume(math::vec3(-100, -100, -100), math::vec3(-80, 100, -80));
  EXPECT_TRUE(Query(away, 0, map::GameMap::AllLayers).empty());
}

}  // namespace
