// The mission camera's motions and placements with their limit checks, over the level map.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/sound/AudioDevice.h"
#include "GameComponents/GameMap/ViewCache.h"
#include "GameComponents/ObjectManager/TickDriver.h"
#include "SessionMapFixture.h"

namespace {

constexpr float Near = 1e-3f;

void ExpectNear(const math::vec3& actual, const math::vec3& expected, float tolerance = Near) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

using GameCameraTest = SessionMapTest;

TEST_F(GameCameraTest, TheResetViewLooksAtTheGroundUnderTheOriginFromTheNearDistance) {
  ExpectNear(game.GetViewCenter(), math::vec3(0.0f, 5.0f, 0.0f), 0.01f);
  // 30 units asked, the height check puts it at the zoom range's near end.
  EXPECT_NEAR(GroundDistance(), Camera().GetNearDistance(), Near);
  ASSERT_NE(game.GetMapView(), nullptr);
  EXPECT_EQ(game.GetMapView()->Camera, &Camera());
}

TEST_F(GameCameraTest, AMotionTooCloseToTheGroundIsCorrectedNotUndone) {
  const math::vec3 before = Camera().eye;
  ASSERT_TRUE(game.MoveCamera(math::vec3(0.0f, -20.0f, 0.0f)));
  // Pushed back along the view to the near distance: not where it started.
  EXPECT_NEAR(GroundDistance(), Camera().GetNearDistance(), Near);
  EXPECT_GT(math::Distance(Camera().eye, before), 1.0f);
}

TEST_F(GameCameraTest, AMotionWithNoGroundUnderTheViewIsUndoneButCountsAsDone) {
  const math::vec3 before = Camera().eye;
  EXPECT_TRUE(game.MoveCamera(math::vec3(5000.0f, 0.0f, 0.0f)));
  ExpectNear(Camera().eye, before);
}

TEST_F(GameCameraTest, WithNoChecksEveryMotionIsTakenAsItIs) {
  Camera().Settings.Bounds = Game::CheckNothing;
  const math::vec3 before = Camera().eye;
  EXPECT_TRUE(game.MoveCamera(math::vec3(5000.0f, -20.0f, 0.0f)));
  ExpectNear(Camera().eye, before + math::vec3(5000.0f, -20.0f, 0.0f));
}

TEST_F(GameCameraTest, WithEasingTheHeightCheckEasesTowardsTheZoomTarget) {
  struct Case {
    std::int32_t bounds;
    float expected;  // the distance after moving to 80 units with the zoom target at 60
  };
  // Within the range: unchanged without easing; with it 0.4 of the way to the target.
  const Case cases[] = {{Game::CheckHeight, 80.0f}, {Game::CheckHeight | Game::CheckEaseHeight, 72.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bounds);
    game.ResetCamera(true);
    game.UpdateCameraTarget();
    ASSERT_NEAR(Camera().GetZoomFactor(), 0.0f, Near);
    Camera().Settings.Bounds = c.bounds;
    const float along = 80.0f - GroundDistance();
    ASSERT_TRUE(game.MoveCamera(Camera().dir * -along));
    EXPECT_NEAR(GroundDistance(), c.expected, 0.01f);
  }
}

TEST_F(GameCameraTest, TheAreaCheckMovesTheViewBackInsideTheMap) {
  game.LookAt(math::vec3(250.0f, 5.0f, 0.0f));
  map::VisibleArea area;
  area.Update(map::GameMap::Instance(), Camera());
  // The view's far corners on the ground it sees lie within the map, less its border.
  std::vector<math::vec3> outline;
  ASSERT_TRUE(area.IntersectFarCorners(Camera(), outline));
  ASSERT_EQ(outline.size(), 4u);
  const float limit = 256.0f - Camera().Settings.BorderSize;
  for (const math::vec3& point : outline) {
    EXPECT_LE(std::fabs(point.x), limit + 0.01f);
    EXPECT_LE(std::fabs(point.z), limit + 0.01f);
  }
  EXPECT_LT(game.GetViewCenter().x, 250.0f);
}

// A view that looks out over the ground towards the horizon, across the map, has its far corners meet
// the ground's level thousands of units away; the camera sees nothing beyond its far clip, so the area
// check never moves it farther than that, let alone off the map.
TEST_F(GameCameraTest, AViewTowardsTheHorizonIsMovedNoFartherThanItsFarClip) {
  Camera().Settings.Bounds = Game::CheckArea;
  // Tilted down by a tenth of a degree at a time: at some tilt the upper corners just meet the level.
  for (float degrees = 10.0f; degrees < 40.0f; degrees += 0.1f) {
    SCOPED_TRACE(degrees);
    const float pitch = degrees * 3.14159265f / 180.0f;
    // Across the map's corner, from near the opposite one.
    const float flat = std::cos(pitch) * 0.70710678f;
    const math::vec3 dir(flat, -std::sin(pitch), flat);
    const math::vec3 up(std::sin(pitch) * 0.70710678f, std::cos(pitch), std::sin(pitch) * 0.70710678f);
    Camera().SetViewNormalized(math::vec3(-200.0f, 12.0f, -200.0f), dir, up);
    Camera().UpdateFrustum();
    const math::vec3 before = Camera().eye;
    game.CheckCameraArea();
    ASSERT_LE(math::Distance(Camera().eye, before), Camera().Settings.MaxZ);
  }
}

TEST_F(GameCameraTest, AViewWiderThanTheMapIsUndone) {
  Camera().Settings.Bounds = Game::CheckArea;
  const math::vec3 before = Camera().eye;
  EXPECT_TRUE(game.MoveCamera(math::vec3(0.0f, 3000.0f, 0.0f)));
  ExpectNear(Camera().eye, before);
}

TEST_F(GameCameraTest, TheScriptLockRefusesUserMotionsButNotPlacements) {
  game.SetCameraLocked(true);
  const math::vec3 before = Camera().eye;
  EXPECT_FALSE(game.MoveCamera(math::vec3(10.0f, 0.0f, 0.0f)));
  EXPECT_FALSE(game.ScrollCamera(1.0f, 1.0f, 0.5f));
  EXPECT_FALSE(game.ZoomCamera(1.0f, 0.5f));
  EXPECT_FALSE(game.RotateCamera(1.0f, 1.0f, 0.5f));
  ExpectNear(Camera().eye, before);

  game.LookAt(math::vec3(50.0f, 5.0f, 40.0f));
  ExpectNear(game.GetViewCenter(), math::vec3(50.0f, 5.0f, 40.0f), 0.01f);
  game.SetCamera(math::vec3(0.0f, 60.0f, -30.0f), math::vec3(0.0f, -2.0f, 1.0f), math::vec3(0.0f, 1.0f, 2.0f));
  ExpectNear(Camera().dir, math::Normalize(math::vec3(0.0f, -2.0f, 1.0f)));
}

TEST_F(GameCameraTest, MotionsThatAskForNothingAreRefused) {
  EXPECT_FALSE(game.MoveCamera(math::vec3()));
  EXPECT_FALSE(game.ScrollCamera(0.0f, 0.0f, 1.0f));
  EXPECT_FALSE(game.ZoomCamera(0.0f, 1.0f));
  EXPECT_FALSE(game.RotateCamera(0.0f, 0.0f, 1.0f));
}

TEST_F(GameCameraTest, LookingAtTheCurrentGroundPointChangesNothing) {
  const math::vec3 eye = Camera().eye;
  const math::vec3 dir = Camera().dir;
  game.LookAt(game.GetViewCenter());
  EXPECT_EQ(Camera().eye, eye);
  EXPECT_EQ(Camera().dir, dir);
}

TEST_F(GameCameraTest, ScrollingMovesAlongTheGroundAndLeavesNoSpeed) {
  const math::vec3 before = Camera().eye;
  ASSERT_TRUE(game.ScrollCamera(-1.0f, 0.0f, 0.1f));
  const math::vec3 moved = Camera().eye - before;
  // Along +Right, at the speed of the camera's altitude.
  EXPECT_NEAR(math::Dot(moved, Camera().right), 200.0f * 0.01f * std::fabs(before.y) * 0.1f, 0.01f);
  EXPECT_EQ(Camera().GetSpeedFactor(), 0.0f);
  EXPECT_FALSE(Camera().IsMoving());
}

TEST_F(GameCameraTest, ZoomingReanchorsTheZoomTarget) {
  Camera().Settings.Bounds = Game::CheckHeight;
  game.MoveCamera(Camera().dir * -30.0f);
  ASSERT_NEAR(GroundDistance(), 90.0f, 0.01f);
  ASSERT_TRUE(game.ZoomCamera(1.0f, 0.1f));
  // The zoom factor now points at the new distance within the 60..110 range.
  const float distance = GroundDistance();
  EXPECT_LT(distance, 90.0f);
  EXPECT_NEAR(Camera().GetZoomFactor(), (distance - 60.0f) / 50.0f, 1e-3f);
}

TEST_F(GameCameraTest, RotatingOrbitsTheGroundPoint) {
  const math::vec3 centre = game.GetViewCenter();
  const float distance = GroundDistance();
  const math::vec3 dir = Camera().dir;
  ASSERT_TRUE(game.RotateCamera(1.0f, 0.0f, 0.2f));
  ExpectNear(game.GetViewCenter(), centre, 0.01f);
  EXPECT_NEAR(GroundDistance(), distance, 0.01f);
  EXPECT_GT(math::Distance(Camera().dir, dir), 0.1f);
}

TEST_F(GameCameraTest, TheCamerasOwnMotionRunsEachFrame) {
  EXPECT_FALSE(game.AdjustCamera(0.1f));
  const math::vec3 eye = Camera().eye + math::vec3(20.0f, 0.0f, 10.0f);
  Camera().FlyTo(eye, Camera().dir, Camera().up, 1.0f);
  game.UpdateCameraFrame(0.5f);
  EXPECT_EQ(Camera().GetFlightState(), map::MapCamera::Flying);
  for (int frame = 0; frame < 3; ++frame) game.UpdateCameraFrame(0.5f);
  ExpectNear(Camera().eye, eye, 0.01f);
  ExpectNear(game.GetViewCenter(), math::vec3(20.0f, 5.0f, 10.0f), 0.01f);
}

TEST_F(GameCameraTest, TheZoomRangeFollowsTheMapsDistanceFactorUnderTheView) {
  Camera().Settings.MinDistance2 = 30.0f;
  Camera().Settings.MaxDistance2 = 200.0f;
  map::GameMap::Instance().GetDistance().Data.assign(16, 1.0f);
  game.RefreshCamera(false);
  EXPECT_FLOAT_EQ(Camera().GetNearDistance(), 30.0f);
  EXPECT_FLOAT_EQ(Camera().GetFarDistance(), 200.0f);
  map::GameMap::Instance().GetDistance().Data.assign(16, 0.5f);
  game.RefreshCamera(true);
  EXPECT_FLOAT_EQ(Camera().GetNearDistance(), 45.0f);
}

TEST_F(GameCameraTest, CameraMotionsLeaveTheTicksAlone) {
  network::NetGame& net = network::NetGame::Instance();
  net.SetMode(network::NetGame::ModeRecord);
  game.MoveCamera(math::vec3(10.0f, 0.0f, 5.0f));
  game.ScrollCamera(1.0f, -1.0f, 0.2f);
  game.ZoomCamera(-1.0f, 0.2f);
  game.RotateCamera(1.0f, 1.0f, 0.2f);
  game.LookAt(math::vec3(-40.0f, 5.0f, 30.0f));
  game.UpdateCameraFrame(0.1f);
  // Nothing queued for a tick, recorded for the peers, or moved on the game clock.
  EXPECT_TRUE(net.GetLocalCommands().empty());
  EXPECT_EQ(game.GetTickDriver().GetLastTick(), TickDriver().GetLastTick());
  EXPECT_EQ(managers::TimeManager::Instance().GetTick(), 0);
  EXPECT_EQ(game.GetEpoch(), -1);
}

TEST_F(GameCameraTest, AClearedSessionForgetsItsMapView) {
  ASSERT_NE(game.GetMapView(), nullptr);
  game.SetCameraLocked(true);
  game.Clear();
  EXPECT_EQ(game.GetMapView(), nullptr);
  EXPECT_FALSE(game.IsCameraLocked());
  EXPECT_FALSE(game.UpdateView(true));
}

}  // namespace
