/*
 * Drives a MapCamera through motion, flights, zoom, projection, culling, following and its saved
 * record, and compares the result with numbers worked out by hand. The motion tests set a view
 * with JumpTo, start a move by a command or a direct call, and check the eye and axes; moves begun
 * by a command advance with Update. A jump keeps the speed factor, so a test can first gather full
 * speed and then put the eye back. Tests that register views work on the one shared GameMap and
 * clear its view caches before their cameras go out of scope. The record tests save to bytes in
 * memory and load them again, whole or damaged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>

#include "Engine/render/Renderer.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/math/Transcendental.h"
#include "GameComponents/GameMap/MapRecords.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapCamera.h"
#include "GameComponents/GameMap/MapParams.h"
#include "fuzz/CameraRecordInput.h"
#include "support/MapFolderFixture.h"
#include "support/Simulation.h"

namespace maptest {

using map::MapCamera;
using math::vec3;

constexpr float Degree = math::Pi / 180.0f;

// A camera at the altitude looking along the direction.
void PlaceCamera(MapCamera& camera, float altitude, const vec3& dir = vec3(0.0f, -1.0f, 0.0f),
                 const vec3& up = vec3(0.0f, 0.0f, 1.0f)) {
  // The default direction is straight down with +z as up, which makes the camera's right +x.
  // JumpTo also ends a running flight or follow.
  camera.JumpTo(vec3(0.0f, altitude, 0.0f), dir, up);
}

// The camera holding the direction at full speed, the eye back at the altitude.
void HoldAtFullSpeed(MapCamera& camera, std::int32_t mask, float altitude) {
  // Speed builds up by 3 a second, as the first-update test shows (0.3 after 0.1 s), so one second
  // is more than enough to reach the cap of 1. That second also moves the eye, hence the placement
  // at the end, which leaves the speed alone. A failed ASSERT returns from this helper only, not
  // from the test that called it.
  boost::intrusive_ptr<map::CameraMoveCommand> move(new map::CameraMoveCommand(mask));
  camera.OnMoveCommand(mask, *move);
  camera.Update(1.0f);
  ASSERT_FLOAT_EQ(camera.GetSpeedFactor(), 1.0f);
  PlaceCamera(camera, altitude);
}

void ExpectNear(const vec3& actual, const vec3& expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Zero for a level view and 90 degrees when looking straight down, since up then lies flat. The
// axis is only an output that AngleBetween requires.
float AngleToWorldUp(const vec3& up) {
  vec3 axis;
  return math::AngleBetween(axis, math::AxisY, up);
}

TEST(MapCamera, StartsAboveTheOriginLookingDownWithTheDefaults) {
  MapCamera camera;
  EXPECT_EQ(camera.eye, vec3(0.0f, 10.0f, 0.0f));
  EXPECT_EQ(camera.dir, vec3(0.0f, -1.0f, 0.0f));
  EXPECT_EQ(camera.up, vec3(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(camera.Id, -1);
  EXPECT_EQ(camera.GetFlightState(), MapCamera::NotFlying);
  EXPECT_FLOAT_EQ(camera.fovY, math::Pi / 4.0f);
  EXPECT_FLOAT_EQ(camera.zNear, 1.0f);
  EXPECT_FLOAT_EQ(camera.zFar, 512.0f);
  EXPECT_FLOAT_EQ(camera.aspect, 1.0f);
  EXPECT_EQ(camera.Settings.Bounds, 26);
  EXPECT_FLOAT_EQ(camera.GetSpeedFactor(), 0.0f);
  EXPECT_FALSE(camera.Update(0.1f));
}

TEST(MapCamera, HeldDirectionAcceleratesFromTheFirstUpdate) {
  MapCamera camera;
  PlaceCamera(camera, 100.0f);
  const vec3 start = camera.eye;
  boost::intrusive_ptr<map::CameraMoveCommand> move(new map::CameraMoveCommand(MapCamera::MoveRight));
  camera.OnMoveCommand(MapCamera::MoveRight, *move);
  // The speed is raised before the move within the same update. At altitude 100 full speed covers
  // 20 units in 0.1 s, and a factor of 0.3 leaves 6.
  EXPECT_TRUE(camera.Update(0.1f));
  EXPECT_FLOAT_EQ(camera.GetSpeedFactor(), 0.3f);
  ExpectNear(camera.eye - start, camera.right * 6.0f);
}

TEST(MapCamera, ReleasedDirectionSlidesUntilTheSpeedIsGone) {
  MapCamera camera;
  HoldAtFullSpeed(camera, MapCamera::MoveLeft, 100.0f);
  boost::intrusive_ptr<map::CameraStopCommand> stop(new map::CameraStopCommand(MapCamera::MoveLeft));
  camera.OnStopCommand(MapCamera::MoveLeft, *stop);
  // The stop command shifts the direction from the held mask to the released one instead of
  // dropping it, because the slide still needs to know which way to go.
  EXPECT_EQ(camera.GetReleasedMask(), MapCamera::MoveLeft);
  EXPECT_EQ(camera.GetHeldMask(), 0);

  float slid = 0.0f;
  int moves = 0;
  // Each step of 0.02 s takes 0.09 off the speed: eleven steps leave 0.01 and the twelfth ends it.
  // Whether that twelfth step still moves the eye decides between 0.22 and 0.24 s, which the
  // tolerance of one step allows for. The cap on moves keeps the loop finite if the speed never
  // drops.
  while (camera.GetSpeedFactor() > 0.0f && moves < 100) {
    const float before = camera.eye.x;
    camera.Update(0.02f);
    EXPECT_LE(camera.eye.x, before);
    if (camera.eye.x < before) slid += 0.02f;
    ++moves;
  }
  // From 1 down to 0 at 4.5 a second: about 0.22 s of sliding.
  EXPECT_NEAR(slid, 0.22f, 0.021f);
  // Once the speed is gone the released mask must be empty too, so that a later update has nothing
  // left to move.
  EXPECT_EQ(camera.GetReleasedMask(), 0);
  EXPECT_EQ(camera.GetHeldMask(), 0);
  const vec3 stopped = camera.eye;
  EXPECT_FALSE(camera.Update(0.1f));
  EXPECT_EQ(camera.eye, stopped);
}

TEST(MapCamera, ScrollAndDollySpeedsFollowTheAltitude) {
  struct Case {
    float altitude;
    float side;   // MoveSideways, 0.1 s at full speed
    float dolly;  // Dolly, 0.1 s
  };
  // Sideways speed grows in step with the altitude and dolly speed with its square root: four
  // times the height gives 80 instead of 20, but only 20 instead of 10. At height zero neither
  // moves the eye.
  for (const Case& c : {Case{100.0f, 20.0f, 10.0f}, Case{400.0f, 80.0f, 20.0f}, Case{0.0f, 0.0f, 0.0f}}) {
    SCOPED_TRACE(c.altitude);
    MapCamera camera;
    HoldAtFullSpeed(camera, MapCamera::MoveRight, c.altitude);
    camera.MoveSideways(MapCamera::MoveRight, 0.1f);
    ExpectNear(camera.eye, vec3(c.side, c.altitude, 0.0f), 1e-3f);
    camera.MoveSideways(MapCamera::MoveLeft, 0.1f);
    ExpectNear(camera.eye, vec3(0.0f, c.altitude, 0.0f), 1e-3f);
    PlaceCamera(camera, c.altitude);
    camera.Dolly(MapCamera::MoveForward, 0.1f);
    // The camera looks straight down here, so a dolly forward shows up purely as lost height.
    EXPECT_NEAR(camera.eye.y, c.altitude - c.dolly, 1e-3f);

    // Looking along the ground the ground move goes straight ahead.
    camera.JumpTo(vec3(0.0f, c.altitude, 0.0f), vec3(0.0f, 0.0f, 1.0f), math::AxisY);
    camera.MoveOnGround(MapCamera::MoveForward, 0.1f);
    ExpectNear(camera.eye, vec3(0.0f, c.altitude, c.side), 1e-3f);
    camera.MoveOnGround(MapCamera::MoveBack, 0.1f);
    ExpectNear(camera.eye, vec3(0.0f, c.altitude, 0.0f), 1e-3f);
  }
}

TEST(MapCamera, GroundMoveLookingStraightDownGoesNowhereButStraightUpFollowsUp) {
  MapCamera camera;
  // The factor of 1 gathered here also serves the second half of the test, since the jump between
  // the two does not reset it.
  HoldAtFullSpeed(camera, MapCamera::MoveForward, 100.0f);
  // Looking straight down, the view direction has no part along the ground to follow, so even at
  // full speed the eye stays put.
  camera.MoveOnGround(MapCamera::MoveForward, 0.1f);
  ExpectNear(camera.eye, vec3(0.0f, 100.0f, 0.0f));

  camera.JumpTo(vec3(0.0f, 100.0f, 0.0f), math::AxisY, vec3(0.0f, 0.0f, -1.0f));
  camera.MoveOnGround(MapCamera::MoveForward, 0.1f);
  // With the view pointing at the sky the move goes along up instead, here -z, by the usual 2 x
  // 100 x 0.1 = 20 units and without a change of height.
  ExpectNear(camera.eye, vec3(0.0f, 100.0f, -20.0f), 1e-3f);
}

TEST(MapCamera, PitchClampKeepsUpWithinTheAnglesOnlyWhenTheBoundsAskForIt) {
  struct Case {
    std::int32_t bounds;
    vec3 dir, up;
    float angle;  // between Up and the world's up afterwards
  };
  const vec3 down(0.0f, -1.0f, 0.0f), north(0.0f, 0.0f, 1.0f);
  const vec3 level = math::Normalize(vec3(0.0f, -0.01f, 1.0f));
  const vec3 levelUp = math::Normalize(vec3(0.0f, 1.0f, 0.01f));
  // With 26 the angle is held between 45 and 80 degrees: looking down starts at 90 and comes back
  // to 80, the nearly level view starts at about 0.6 and is raised to 45. Setting the lowest bit
  // (27) or clearing the one above it (24) leaves the 90 degrees alone.
  for (const Case& c : {Case{26, down, north, 80.0f * Degree}, Case{27, down, north, 90.0f * Degree},
                        Case{24, down, north, 90.0f * Degree}, Case{26, level, levelUp, 45.0f * Degree}}) {
    SCOPED_TRACE(c.bounds);
    MapCamera camera;
    camera.Settings.Bounds = c.bounds;
    camera.JumpTo(vec3(0.0f, 100.0f, 0.0f), c.dir, c.up);
    camera.changed = false;
    camera.ClampPitch();
    EXPECT_NEAR(AngleToWorldUp(camera.up), c.angle, 1e-3f);
    // Clamping has to turn the direction along with up. Correcting up alone would leave axes that
    // are no longer perpendicular.
    EXPECT_NEAR(math::Dot(camera.dir, camera.up), 0.0f, 1e-5f);
    EXPECT_NEAR(math::Dot(camera.dir, camera.right), 0.0f, 1e-5f);
    // Both test views lie in the plane x = 0, so any sideways part would mean that the clamp had
    // changed the heading.
    EXPECT_NEAR(camera.dir.x, 0.0f, 1e-5f);
  }
}

TEST(MapCamera, PitchAndYawTurnTheAxesAndKeepThemUpright) {
  MapCamera camera;
  camera.JumpTo(vec3(0.0f, 100.0f, 0.0f), math::Normalize(vec3(0.0f, -1.0f, 1.0f)), math::Normalize(vec3(0.0f, 1.0f, 1.0f)));
  const float before = AngleToWorldUp(camera.up);
  // The starting view is tilted 45 degrees, leaving room to turn both ways. The two pitch masks
  // turn in opposite senses at RotateSpeed radians a second, so equal times cancel out.
  camera.Pitch(0x2, 0.1f);
  EXPECT_NEAR(AngleToWorldUp(camera.up), before + camera.Settings.RotateSpeed * 0.1f, 1e-4f);
  camera.Pitch(MapCamera::PitchDown, 0.1f);
  EXPECT_NEAR(AngleToWorldUp(camera.up), before, 1e-4f);

  const math::vec2 heading = camera.GetHeading();
  camera.Yaw(MapCamera::MoveRight, 0.5f);
  // Yaw turns about the world's vertical and not about the camera's own up; otherwise the tilt
  // would change and right would leave the horizontal.
  EXPECT_NEAR(AngleToWorldUp(camera.up), before, 1e-4f);
  EXPECT_NEAR(camera.right.y, 0.0f, 1e-5f);
  // The heading is the forward direction along the ground, stored as x and z in a vec2. It is
  // taken from right, which stays horizontal at any tilt.
  const vec3 forward = math::Cross(camera.right, math::AxisY);
  EXPECT_FLOAT_EQ(camera.GetHeading().x, forward.x);
  EXPECT_FLOAT_EQ(camera.GetHeading().y, forward.z);
  // The arc cosine of the dot product is the angle turned, provided that both headings have unit
  // length.
  EXPECT_NEAR(std::acos(heading.x * camera.GetHeading().x + heading.y * camera.GetHeading().y),
              camera.Settings.RotateSpeed * 0.5f, 1e-3f);
  camera.Yaw(MapCamera::MoveLeft, 0.5f);
  EXPECT_NEAR(camera.GetHeading().x, heading.x, 1e-5f);
  EXPECT_NEAR(camera.GetHeading().y, heading.y, 1e-5f);
}

TEST(MapCamera, OrbitsKeepTheDistanceToThePoint) {
  MapCamera camera;
  const vec3 point(5.0f, 0.0f, 50.0f);
  // The eye starts 70 units from the point with the point dead centre in view. JumpTo is given
  // directions of length 1.41 and has to normalize them, or the checks along dir * 70 would
  // overshoot.
  camera.JumpTo(point - math::Normalize(vec3(0.0f, -1.0f, 1.0f)) * 70.0f, vec3(0.0f, -1.0f, 1.0f),
                vec3(0.0f, 1.0f, 1.0f));
  camera.OrbitYaw(MapCamera::MoveLeft, point, 0.3f);
  EXPECT_NEAR(math::Distance(camera.eye, point), 70.0f, 1e-3f);
  // Keeping the distance is not enough: the view must turn with the orbit so that the point stays
  // on its centre line.
  ExpectNear(camera.eye + camera.dir * 70.0f, point, 1e-3f);
  camera.OrbitPitch(MapCamera::PitchDown, point, 0.1f);
  EXPECT_NEAR(math::Distance(camera.eye, point), 70.0f, 1e-3f);
  ExpectNear(camera.eye + camera.dir * 70.0f, point, 1e-3f);
}

TEST(MapCamera, RestoreViewReturnsToTheSavedView) {
  MapCamera camera;
  PlaceCamera(camera, 100.0f);
  camera.SaveView();
  map::CameraPosition saved;
  camera.GetCameraPos(saved);
  camera.Yaw(MapCamera::MoveRight, 0.4f);
  camera.Dolly(MapCamera::MoveBack, 1.0f);
  // Cleared after the yaw and dolly, so that the change reported below has to come from
  // RestoreView.
  camera.changed = false;
  camera.RestoreView();
  EXPECT_TRUE(camera.IsChanged(false));
  map::CameraPosition restored;
  camera.GetCameraPos(restored);
  // Compared exactly, because the view must be put back from stored vectors. Undoing the moves one
  // by one would leave rounding errors.
  EXPECT_EQ(restored.Eye, saved.Eye);
  EXPECT_EQ(restored.Dir, saved.Dir);
  EXPECT_EQ(restored.Up, saved.Up);
  EXPECT_EQ(restored.Right, saved.Right);
}

TEST(MapCamera, FlightEasesFromStartToTarget) {
  MapCamera camera;
  PlaceCamera(camera, 100.0f);
  const vec3 targetEye(40.0f, 60.0f, -20.0f);
  const vec3 targetDir = math::Normalize(vec3(1.0f, -1.0f, 0.0f));
  const vec3 targetUp = math::Normalize(vec3(1.0f, 1.0f, 0.0f));
  camera.FlyTo(targetEye, targetDir, targetUp, 2.0f);
  EXPECT_EQ(camera.GetFlightState(), MapCamera::Flying);

  // After 0.2 of 2 seconds the eased fraction is only about 0.024, where a steady flight would be
  // at 0.1: the eye has moved about 1 of its 40 units in x.
  camera.Update(0.2f);  // t = 0.5 - 0.5 cos(pi / 10)
  const float early = 0.5f - 0.5f * std::cos(math::Pi * 0.1f);
  ExpectNear(camera.eye, vec3(0.0f, 100.0f, 0.0f) + (targetEye - vec3(0.0f, 100.0f, 0.0f)) * early, 1e-3f);
  camera.Update(0.8f);  // halfway in time is halfway in place
  ExpectNear(camera.eye, (vec3(0.0f, 100.0f, 0.0f) + targetEye) * 0.5f, 1e-3f);
  EXPECT_EQ(camera.GetFlightState(), MapCamera::Flying);
  // Six seconds have now passed in a flight of two. The fraction must be held at its end, as the
  // cosine would otherwise swing the camera back towards the start.
  camera.Update(5.0f);  // overshooting time stops at the target
  EXPECT_EQ(camera.GetFlightState(), MapCamera::NotFlying);
  ExpectNear(camera.eye, targetEye, 1e-3f);
  ExpectNear(camera.dir, targetDir, 1e-4f);
  ExpectNear(camera.up, targetUp, 1e-4f);
}

TEST(MapCamera, FlightWithoutDurationArrivesAtTheNextUpdateAndJumpEndsOne) {
  MapCamera camera;
  camera.FlyTo(vec3(1.0f, 50.0f, 2.0f), vec3(0.0f, -1.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f), 0.0f);
  // Zero elapsed out of zero duration gives no usable fraction, so such a flight has to count as
  // finished at once.
  camera.Update(0.0f);
  EXPECT_EQ(camera.GetFlightState(), MapCamera::NotFlying);
  ExpectNear(camera.eye, vec3(1.0f, 50.0f, 2.0f));

  camera.FlyTo(vec3(100.0f, 50.0f, 2.0f), vec3(0.0f, -1.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f), 3.0f);
  // The jump takes vectors of length 2 and 3 and stores unit ones.
  camera.JumpTo(vec3(0.0f, 20.0f, 0.0f), vec3(0.0f, -2.0f, 0.0f), vec3(0.0f, 0.0f, 3.0f));
  EXPECT_EQ(camera.GetFlightState(), MapCamera::NotFlying);
  EXPECT_EQ(camera.dir, vec3(0.0f, -1.0f, 0.0f));
  // A full second more must not move the eye, which shows that the jump dropped the flight rather
  // than pausing it.
  camera.Update(1.0f);
  EXPECT_EQ(camera.eye, vec3(0.0f, 20.0f, 0.0f));
}

TEST(MapCamera, ZoomRangeFollowsTheFactorAndEasesTowardsIt) {
  MapCamera camera;
  camera.Settings.MinDistance2 = 100.0f;
  camera.Settings.MaxDistance2 = 200.0f;
  // The range blends the two distance pairs by the factor. At 0.5 each end is the midpoint of its
  // pair, so 80 and 155 go with a default first pair of 60 and 110.
  camera.ApplyZoom(0.5f);
  EXPECT_FLOAT_EQ(camera.GetNearDistance(), 80.0f);
  EXPECT_FLOAT_EQ(camera.GetFarDistance(), 155.0f);
  PlaceCamera(camera, 117.5f);
  // The factor is read back from the distance to the point: 117.5 is halfway between 80 and 155.
  // Nothing has to ease, because the camera already stands where the factor puts it.
  camera.SetZoomFromPoint(vec3());
  EXPECT_FLOAT_EQ(camera.GetZoomFactor(), 0.5f);
  EXPECT_FALSE(camera.IsEasing());

  // The factor asks for 117.5, but 60 lies below the range. The answer is 80 plus 0.04 of the
  // width of 75, a first small step from the near end and not a leap to the goal.
  EXPECT_FLOAT_EQ(camera.EaseZoom(60.0f), 83.0f);
  EXPECT_TRUE(camera.IsEasing());
  EXPECT_TRUE(camera.Update(0.1f));
  // The remaining gap to 117.5 is 2.5, about 0.033 of the width. Being that close ends the easing
  // and hands the distance back unchanged.
  EXPECT_FLOAT_EQ(camera.EaseZoom(115.0f), 115.0f);  // within 0.05 of the range
  EXPECT_FALSE(camera.IsEasing());
}

TEST(MapCamera, EmptyZoomRangeKeepsTheFactorAtZero) {
  MapCamera camera;
  // With each maximum equal to its minimum the range has no width, and a distance cannot be
  // expressed as a fraction of it. The factor must then settle at 0, and EaseZoom must pass
  // distances through, instead of dividing by zero.
  camera.Settings.MaxDistance = camera.Settings.MinDistance;
  camera.Settings.MaxDistance2 = camera.Settings.MinDistance2;
  camera.ApplyZoom(0.3f);
  PlaceCamera(camera, 90.0f);
  camera.SetZoomFromPoint(vec3());
  EXPECT_EQ(camera.GetZoomFactor(), 0.0f);
  EXPECT_EQ(camera.EaseZoom(60.0f), 60.0f);
}

TEST(MapCamera, SettingsAndViewportSetTheProjection) {
  MapCamera camera;
  map::MapCameraSettings settings;
  settings.FovY = math::Pi / 3.0f;
  settings.MinZ = 2.0f;
  settings.MaxZ = 900.0f;
  settings.MoveSpeed = 50.0f;
  camera.ApplySettings(settings, 2.0f);
  EXPECT_FLOAT_EQ(camera.fovY, math::Pi / 3.0f);
  EXPECT_FLOAT_EQ(camera.zNear, 2.0f);
  EXPECT_FLOAT_EQ(camera.zFar, 900.0f);
  EXPECT_FLOAT_EQ(camera.aspect, 2.0f);
  EXPECT_FLOAT_EQ(camera.Settings.MoveSpeed, 50.0f);

  camera.SetViewport(render::Viewport{0, 0, 800, 600, 0.0f, 1.0f});
  EXPECT_FLOAT_EQ(camera.aspect, 800.0f / 600.0f);
  // The scale is the viewport height over the tangent of half the vertical angle: 600 / tan(30
  // degrees), about 1039.
  EXPECT_NEAR(camera.GetProjectionScale(), 600.0f / std::tan(math::Pi / 6.0f), 1e-2f);
  // An empty viewport has no aspect to compute, so the previous one must stay in force.
  camera.SetViewport(render::Viewport{0, 0, 0, 0, 0.0f, 1.0f});
  EXPECT_FLOAT_EQ(camera.aspect, 800.0f / 600.0f);
}

// ---- The culling frustum --------------------------------------------------------------------------------

struct CameraLight : render::Light, render::Camera {};

class CullingFrustumTest : public ::testing::Test {
 protected:
  // The renderer is global, so each test has to remove its own. TearDown also runs when an ASSERT
  // has cut the test short.
  void TearDown() override { render::DestroyRenderer(); }

  // How far each side of the culling frustum lies outside the view's.
  static void Margins(const MapCamera& camera, float (&out)[math::frustrum::PlaneCount]) {
    for (int i = 0; i < math::frustrum::PlaneCount; ++i) {
      const math::plane& side = camera.planes[i];
      // The planes' normals point inwards, so a point beyond a side has a negative distance. The
      // sign is turned to make an outward shift read as a positive margin.
      out[i] = side.Distance(camera.GetCullingFrustum().planes[i].point) * -1.0f;
    }
  }
};

TEST_F(CullingFrustumTest, WithoutALightEverySideMovesOutByTen) {
  MapCamera camera;
  PlaceCamera(camera, 100.0f, math::Normalize(vec3(0.0f, -1.0f, 1.0f)), math::Normalize(vec3(0.0f, 1.0f, 1.0f)));
  float margins[math::frustrum::PlaneCount];
  // Measured before any renderer exists: the camera must cope with that and still apply the plain
  // margin.
  Margins(camera, margins);
  for (float margin : margins) EXPECT_NEAR(margin, 10.0f, 1e-3f);

  render::CreateRenderer(render::Renderer::NullKind);
  // The camera was placed before the renderer was created, so its frustum has to be computed again
  // to take the renderer into account.
  camera.UpdateFrustum();
  Margins(camera, margins);
  for (float margin : margins) EXPECT_NEAR(margin, 10.0f, 1e-3f);
}

TEST_F(CullingFrustumTest, SidesFacingTheLightWidenMore) {
  render::Renderer* renderer = render::CreateRenderer(render::Renderer::NullKind);
  CameraLight light;
  light.SetView(vec3(), vec3(-1.0f, 0.0f, 0.0f), math::AxisY);  // shining towards -x
  // Set before the camera jumps, since the culling frustum is computed during the jump and would
  // otherwise not know the light.
  renderer->SetLightCamera(&light);

  MapCamera camera;
  camera.JumpTo(vec3(0.0f, 100.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f), math::AxisY);
  float margins[math::frustrum::PlaneCount];
  Margins(camera, margins);
  // Right faces +x, where the light comes from: objects there shade the view.
  const vec3 outward = -camera.planes[math::frustrum::Right].normal;
  // The cosine between the side's horizontal outward direction and the way to the light. With the
  // default angle of 45 degrees the right side leans back by 22.5, so k is about 0.92 and the
  // margin about 37.7.
  const float k = math::Normalize(vec3(outward.x, 0.0f, outward.z)).x;
  ASSERT_GT(k, 0.2f);
  EXPECT_NEAR(margins[math::frustrum::Right], 30.0f * k + 10.0f, 1e-3f);
  // Left faces away from the light and the others have no part along x, so the light adds nothing
  // to the basic 10.
  for (int side : {math::frustrum::Near, math::frustrum::Far, math::frustrum::Left, math::frustrum::Top,
                   math::frustrum::Bottom}) {
    EXPECT_NEAR(margins[side], 10.0f, 1e-3f) << side;
  }
  // The light is a local of this test while the renderer lives on until TearDown, so the pointer
  // is taken back first.
  renderer->SetLightCamera(nullptr);
}

// ---- The map's view --------------------------------------------------------------------------------------

class MapCameraViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folders_.Write(L"Hills", map::testing::PreparedPicture());
    Map().Load(L"Hills");
  }
  static map::GameMap& Map() { return map::GameMap::Instance(); }

  map::testing::MapFolders folders_;
};

TEST_F(MapCameraViewTest, RegisteringGivesTheCameraItsIdAndALoadedCameraKeepsIt) {
  MapCamera first, second;
  // A new camera carries the id -1 and is given the first one, 0. The second arrives with 7, as a
  // loaded camera would, and gets entry 7 although the ids between are unused.
  EXPECT_EQ(first.RegisterView(Map()), 0);
  EXPECT_EQ(first.Id, 0);
  second.Id = 7;
  EXPECT_EQ(second.RegisterView(Map()), 7);
  EXPECT_EQ(Map().GetCacheEntry(0).Camera, &first);
  EXPECT_EQ(Map().GetCacheEntry(7).Camera, &second);
  // The entries point at the two local cameras, and the map outlives them.
  Map().ClearViewCaches();
}

TEST_F(MapCameraViewTest, ObjectsAreCulledWithTheWidenedFrustum) {
  // The object leaves of the map span the heights -100 to 100. Seen from 100 units up, the view
  // reaches 90 units out at their bottom, short of the leaves' borders at +-96; the widened frustum
  // reaches past them.
  const float fovY = 2.0f * std::atan(0.45f);
  map::MapCameraSettings settings;
  settings.FovY = fovY;
  settings.MaxZ = 400.0f;
  MapCamera camera;
  camera.ApplySettings(settings, 1.0f);
  math::BaseCamera plain;
  plain.SetPerspective(fovY, 1.0f, 400.0f);
  // Both cameras get the same eye, axes and projection, so a difference in visible leaves can only
  // come from the frustum used for culling.
  for (math::BaseCamera* c : {static_cast<math::BaseCamera*>(&camera), &plain}) {
    c->SetViewNormalized(vec3(0.0f, 100.0f, 0.0f), vec3(0.0f, -1.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f));
    c->UpdateFrustum();
  }
  const int mapView = camera.RegisterView(Map());
  const int plainView = Map().RegisterView(&plain);
  Map().StreamVisiblePatches(Map().GetCacheEntry(mapView));
  Map().StreamVisiblePatches(Map().GetCacheEntry(plainView));
  const std::size_t widened = Map().GetCacheEntry(mapView).VisibleLeaves.size();
  const std::size_t narrow = Map().GetCacheEntry(plainView).VisibleLeaves.size();
  // Without a leaf in the narrow view the comparison after it would prove little.
  EXPECT_GT(narrow, 0u);
  EXPECT_GT(widened, narrow);
  // A MapCamera is culled with its widened copy, any plain camera with the frustum it is itself.
  EXPECT_EQ(&map::CullingFrustumOf(camera), &camera.GetCullingFrustum());
  EXPECT_EQ(&map::CullingFrustumOf(plain), static_cast<const math::frustrum*>(&plain));
  Map().ClearViewCaches();
}

// ---- Following --------------------------------------------------------------------------------------------

class MapCameraFollowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.WriteFixtures();
    tank_ = sim_.Place(L"Tank.dsc", vec3(10.0f, 0.0f, 20.0f));
    sim_.Start();
    // The tank lies exactly on the view's centre line, 50 below and 50 ahead, about 70.7 away.
    // Following from here therefore does not shift the eye by itself.
    camera_.JumpTo(vec3(10.0f, 50.0f, -30.0f), vec3(0.0f, -1.0f, 1.0f), vec3(0.0f, 1.0f, 1.0f));
  }

  // Declared first and so destroyed last: the camera, which may still hold the tank, and the tank
  // pointer go before the simulation does.
  objects::testing::Simulation sim_;
  objects::GameObjectPtr tank_;
  MapCamera camera_;
};

TEST_F(MapCameraFollowTest, KeepsTheObjectAtItsDistanceAlongTheView) {
  camera_.Follow(tank_);
  EXPECT_EQ(camera_.GetFlightState(), MapCamera::Following);
  const vec3 dir = camera_.dir;
  // Pushes the eye off its place. The next update must bring it back from the tank's position and
  // the kept distance, without touching the direction.
  camera_.eye += vec3(7.0f, 3.0f, 0.0f);
  camera_.Update(0.1f);
  ExpectNear(camera_.eye, vec3(10.0f, 50.0f, -30.0f), 1e-3f);
  EXPECT_EQ(camera_.dir, dir);
  EXPECT_EQ(camera_.GetFlightState(), MapCamera::Following);

  // A flight or a jump ends the follow and lets go of the object.
  camera_.FlyTo(vec3(0.0f, 60.0f, 0.0f), vec3(0.0f, -1.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f), 1.0f);
  EXPECT_EQ(camera_.GetFlightState(), MapCamera::Flying);
  // The camera must also give up its pointer, or it would keep a reference to an object it no
  // longer follows.
  EXPECT_FALSE(camera_.GetFollowedObject());
  camera_.Follow(tank_);
  camera_.JumpTo(vec3(0.0f, 60.0f, 0.0f), vec3(0.0f, -1.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(camera_.GetFlightState(), MapCamera::NotFlying);
  EXPECT_FALSE(camera_.GetFollowedObject());
}

TEST_F(MapCameraFollowTest, EndsOnceTheObjectIsGone) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; camera and tank are
    // passed in.
    void (*end)(MapCamera&, const objects::GameObjectPtr&);
  };
  const Case cases[] = {
      {"released", [](MapCamera& camera, const objects::GameObjectPtr&) { camera.StopFollow(); }},
      {"dying", [](MapCamera&, const objects::GameObjectPtr& tank) { tank->SetFlags(objects::flags::Dying); }},
      {"dead", [](MapCamera&, const objects::GameObjectPtr& tank) { tank->SetFlags(objects::flags::Dead); }},
      {"off the map",
       [](MapCamera&, const objects::GameObjectPtr& tank) {
         map::GameMap::Instance().RemoveObject(tank);
         // Flushed so that the removal is carried out before the next update looks at the tank.
         map::GameMap::Instance().FlushRemovedObjects();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera_.Follow(tank_);
    camera_.Update(0.1f);
    ASSERT_EQ(camera_.GetFlightState(), MapCamera::Following);
    c.end(camera_, tank_);
    // Taken after the follow has been ended, so the update that notices the end must not move the
    // eye any more.
    const vec3 eye = camera_.eye;
    camera_.Update(0.1f);
    EXPECT_EQ(camera_.GetFlightState(), MapCamera::NotFlying);
    EXPECT_FALSE(camera_.GetFollowedObject());
    EXPECT_EQ(camera_.eye, eye);
    // The cases share one tank, so it is made followable again for the next one. It goes back on
    // the map only if it is missing there, which avoids adding it twice.
    tank_->SetFlags(objects::flags::Dying | objects::flags::Dead, false);
    if (!map::GameMap::Instance().GetObjectById(tank_->GetId())) map::GameMap::Instance().AddObject(tank_);
  }
}

// ---- Records ----------------------------------------------------------------------------------------------

template <class OArchive, class T>
std::string SaveToBytes(const T& value, const char* name) {
  std::stringbuf bytes;
  // The bytes stay in memory; the name serves to identify the archive in errors.
  common::ArchiveFile<OArchive> file(bytes, L"Camera.dat");
  common::SaveItem(file, name, value);
  // Closed before the bytes are taken, so that whatever the archive writes at its end is included.
  file.Close();
  return bytes.str();
}

template <class IArchive, class T>
void LoadFromBytes(const std::string& text, T& value, const char* name) {
  std::stringbuf bytes(text);
  common::ArchiveFile<IArchive> file(bytes, L"Camera.dat");
  common::LoadItem(file, name, value);
  file.Close();
}

template <class OArchive, class IArchive>
void ExpectCameraRoundTrip() {
  MapCamera saved;
  saved.Settings.MoveSpeed = 321.0f;
  saved.Settings.MinDistance2 = 70.0f;
  saved.Settings.MaxDistance2 = 140.0f;
  saved.Settings.RealMaxAngle = 1.5f;
  saved.Settings.Bounds = 27;
  saved.Id = 3;
  saved.SetAspect(1.6f);
  saved.JumpTo(vec3(5.0f, 80.0f, -7.0f), math::Normalize(vec3(1.0f, -2.0f, 0.5f)), math::AxisY);

  MapCamera loaded;
  // Loads into a camera with default settings, so a field left out of the record would show up as
  // a default.
  LoadFromBytes<IArchive>(SaveToBytes<OArchive>(saved, "Camera"), loaded, "Camera");
  EXPECT_EQ(loaded.Id, 3);
  EXPECT_EQ(loaded.eye, saved.eye);
  EXPECT_EQ(loaded.dir, saved.dir);
  EXPECT_EQ(loaded.up, saved.up);
  EXPECT_EQ(loaded.right, saved.right);
  EXPECT_EQ(loaded.Settings.MoveSpeed, 321.0f);
  EXPECT_EQ(loaded.Settings.MinDistance2, 70.0f);
  EXPECT_EQ(loaded.Settings.MaxDistance2, 140.0f);
  EXPECT_EQ(loaded.Settings.RealMaxAngle, 1.5f);
  EXPECT_EQ(loaded.Settings.Bounds, 27);
  // The aspect is not restored: 1.6 was saved from, yet the loaded camera keeps its default, as
  // the aspect belongs to the viewport.
  EXPECT_FLOAT_EQ(loaded.aspect, 1.0f);
  EXPECT_FLOAT_EQ(loaded.GetHeading().x, saved.GetHeading().x);
  EXPECT_FLOAT_EQ(loaded.GetHeading().y, saved.GetHeading().y);
  // The frustum follows the loaded view.
  EXPECT_TRUE(loaded.Contains(saved.eye + saved.dir * 50.0f));
  EXPECT_FALSE(loaded.Contains(saved.eye - saved.dir * 50.0f));
  // The near side stands 1 ahead of the eye and moves out by 10, to 9 behind it. A point 5 behind
  // is thus inside the culling frustum though outside the view.
  EXPECT_TRUE(loaded.GetCullingFrustum().Contains(saved.eye - saved.dir * 5.0f));
}

TEST(MapCameraRecord, RoundTripsInXmlAndBinary) {
  ExpectCameraRoundTrip<boost::archive::xml_woarchive, common::xml_wiarchive>();
  ExpectCameraRoundTrip<boost::archive::binary_oarchive, common::binary_iarchive>();
}

// The settings record as XML, its version attribute replaced, and the named fields dropped.
std::string SettingsXml(const std::string& version, const std::vector<std::string>& dropped = {}) {
  map::MapCameraSettings settings;
  // The two pairs differ on purpose, so a copied value can be told from one that was read.
  settings.MinDistance = 40.0f;
  settings.MaxDistance = 90.0f;
  settings.MinDistance2 = 1.0f;
  settings.MaxDistance2 = 2.0f;
  std::string text = SaveToBytes<boost::archive::xml_woarchive>(settings, "Settings");
  // The group is written with two digits because the version follows directly: "$1" and then "0"
  // would be read as group 10.
  text = std::regex_replace(text, std::regex("(<Settings [^>]*version=\")1\""), "$01" + version + "\"");
  for (const std::string& field : dropped) {
    // Matches only elements with plain text inside, which is enough for single numbers.
    text = std::regex_replace(text, std::regex("<" + field + ">[^<]*</" + field + ">"), "");
  }
  return text;
}

TEST(MapCameraRecord, OldSettingsCopyTheFirstDistancePair) {
  map::MapCameraSettings loaded;
  LoadFromBytes<common::xml_wiarchive>(SettingsXml("0", {"MinDistance2", "MaxDistance2"}), loaded, "Settings");
  EXPECT_EQ(loaded.MinDistance, 40.0f);
  EXPECT_EQ(loaded.MaxDistance, 90.0f);
  EXPECT_EQ(loaded.MinDistance2, 40.0f);
  EXPECT_EQ(loaded.MaxDistance2, 90.0f);

  MapCamera camera;
  camera.Settings = loaded;
  // Both pairs are now the same, so the factor has no effect on the range.
  camera.ApplyZoom(0.7f);
  EXPECT_EQ(camera.GetNearDistance(), 40.0f);
  EXPECT_EQ(camera.GetFarDistance(), 90.0f);
}

TEST(MapCameraRecord, NewerOrCutShortSettingsFailNamingTheFile) {
  // Ends the text just before a field, leaving the record's later elements and closing tags out.
  const std::string cut = SettingsXml("1").substr(0, SettingsXml("1").find("<MaxAngle>"));
  const std::string binary = SaveToBytes<boost::archive::binary_oarchive>(map::MapCameraSettings(), "Settings");
  struct Case {
    const char* name;
    std::string bytes;
    bool xml;
  };
  for (const Case& c : {Case{"newer", SettingsXml("2"), true}, Case{"cut XML", cut, true},
                        Case{"cut binary", binary.substr(0, binary.size() - 6), false}}) {
    SCOPED_TRACE(c.name);
    map::MapCameraSettings loaded;
    try {
      if (c.xml) {
        LoadFromBytes<common::xml_wiarchive>(c.bytes, loaded, "Settings");
      } else {
        LoadFromBytes<common::binary_iarchive>(c.bytes, loaded, "Settings");
      }
      // Reached only if loading did not throw. An exception of another type escapes the handler
      // and fails the test as well.
      ADD_FAILURE() << "loaded";
    } catch (const common::archive_error& error) {
      EXPECT_EQ(error.path(), L"Camera.dat");
    }
  }
}

// The camera target's input with damage made here: cut short and with bytes flipped, each record
// loads and takes its frames, or fails with a named error; nothing crashes.
TEST(MapCameraRecord, CutAndFlippedRecordsLoadOrFailCleanly) {
  MapCamera camera;
  camera.JumpTo(vec3(10.0f, 90.0f, -40.0f), vec3(0.0f, -1.0f, 1.0f), vec3(0.0f, 1.0f, 1.0f));
  for (const std::string& seed : {SaveToBytes<boost::archive::xml_woarchive>(camera, "Camera"),
                                  SaveToBytes<boost::archive::binary_oarchive>(camera, "Camera")}) {
    const std::size_t size = seed.size();
    // The step scales with the record to give roughly thirty cuts whatever its size. The minimum
    // of 1 keeps the loop moving when the record is shorter than 31 bytes.
    for (std::size_t cut = 1; cut < size; cut += std::max<std::size_t>(1, size / 31)) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      fuzz::ReadCameraRecord(seed.substr(0, cut));
    }
    for (std::size_t at = 1; at < size; at += std::max<std::size_t>(1, size / 47)) {
      SCOPED_TRACE("flipped at " + std::to_string(at));
      std::string flipped = seed;
      // XOR with a constant that is not zero changes the byte whatever it held.
      flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
      fuzz::ReadCameraRecord(flipped);
    }
    fuzz::ReadCameraRecord(seed);
  }
}

// ---- Distance factors -----------------------------------------------------------------------------------

class DistanceModifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Gives 2 x 2 patches with their centres at -64 and 64 on both axes.
    map::MapInfoData::Instance().MapSize = 256.0f;
    map::MapInfoData::Instance().PatchSize = 128.0f;
  }
  // Puts the shared parameters back, so that later tests do not inherit this tiny map.
  void TearDown() override { map::MapInfoData::Instance().Reset(); }
};

TEST_F(DistanceModifierTest, BlendsBetweenPatchCentresAndHoldsAtTheEdges) {
  map::DistanceModifier distance;
  EXPECT_EQ(distance.Sample(vec3()), 0.0f);
  distance.Data = {0.0f, 1.0f, 2.0f, 3.0f};  // columns along x, rows along z
  struct Case {
    vec3 point;
    float expected;
  };
  // The origin is equally far from all four centres and reads their mean, 1.5. At x = 32 the point
  // is 96 of 128 units past the first centre, hence 0.75. Points far outside take the value of the
  // nearest corner and are not extrapolated.
  for (const Case& c : {Case{vec3(-64.0f, 0.0f, -64.0f), 0.0f}, Case{vec3(64.0f, 0.0f, -64.0f), 1.0f},
                        Case{vec3(-64.0f, 0.0f, 64.0f), 2.0f}, Case{vec3(0.0f, 0.0f, 0.0f), 1.5f},
                        Case{vec3(32.0f, 0.0f, -64.0f), 0.75f}, Case{vec3(-500.0f, 0.0f, -500.0f), 0.0f},
                        Case{vec3(500.0f, 0.0f, 500.0f), 3.0f}, Case{vec3(500.0f, 0.0f, -500.0f), 1.0f}}) {
    SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.z);
    EXPECT_FLOAT_EQ(distance.Sample(c.point), c.expected);
  }
}

TEST_F(DistanceModifierTest, GridSmallerThanTheMapReadsAsZero) {
  map::DistanceModifier distance;
  // Three values for four patches: the whole grid is ignored, so a short one is neither read past
  // its end nor used in part.
  distance.Data = {5.0f, 5.0f, 5.0f};
  EXPECT_EQ(distance.Sample(vec3()), 0.0f);
}

}  // namespace maptest
