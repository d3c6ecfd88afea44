#include <gtest/gtest.h>

#include "GameComponents/VisibilityMap/VisibilityMap.h"

namespace visibility_map_tests {

TEST(VisibilityMapTest, ObserversAreKeptByIdAndFollowTheirObjects) {
  map::VisibilityMap visibility;
  visibility.Init(1024.0f);  // 64 cells of 16, centred on the origin
  visibility.SetObserver(7, 2, 100.0f, math::vec3(0.0f, 0.0f, -8.0f));
  const map::VisibilityMap::Observer* observer = visibility.FindObserver(7);
  ASSERT_NE(observer, nullptr);
  EXPECT_EQ(observer->Player, 2);
  EXPECT_EQ(observer->Radius, 6);
  EXPECT_EQ(observer->X, 32);
  EXPECT_EQ(observer->Y, 31);
  // A second registration changes nothing.
  visibility.SetObserver(7, 3, 16.0f, math::vec3(100.0f, 0.0f, 0.0f));
  EXPECT_EQ(visibility.FindObserver(7)->Player, 2);
  visibility.UpdateObserverPosition(7, math::vec3(-512.0f, 0.0f, 511.0f));
  EXPECT_EQ(visibility.FindObserver(7)->X, 0);
  EXPECT_EQ(visibility.FindObserver(7)->Y, 63);
  // Unknown ids are ignored.
  visibility.UpdateObserverPosition(8, math::vec3());
  visibility.RemoveObserver(8);
  EXPECT_EQ(visibility.FindObserver(8), nullptr);
  visibility.RemoveObserver(7);
  EXPECT_EQ(visibility.FindObserver(7), nullptr);
  visibility.SetObserver(9, 1, 1e30f, math::vec3(1e30f, 0.0f, 0.0f));
  EXPECT_EQ(visibility.FindObserver(9)->Radius, 0);
  visibility.Clear();
  EXPECT_EQ(visibility.FindObserver(9), nullptr);
}

}  // namespace visibility_map_tests
