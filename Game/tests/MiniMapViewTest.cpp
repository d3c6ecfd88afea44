// The minimap's projection in both modes, its view outline and its camera jumps.
#include <gtest/gtest.h>

#include <cmath>

#include "Game/Maps/MiniMapView.h"
#include "GameComponents/GameMap/ViewCache.h"
#include "SessionMapFixture.h"

namespace {

// Tolerance is in fractions of the map square: on a 512 unit map 0.001 is about half a world unit.
// World coordinates are compared separately, to 0.01 units.
constexpr float Tolerance = 1e-3f;

using MiniMapViewTest = SessionMapTest;

TEST_F(MiniMapViewTest, TheWholeMapCoversTheMapSquare) {
  const MiniMapView view(MiniMapView::WholeMap);
  struct Case {
    math::vec3 world;
    math::vec2 expected;
  };
  // Map x grows to the east and map y to the south, against world z. On the 512 unit map (128, 64)
  // gives (128 + 256) / 512 = 0.75 and (256 - 64) / 512 = 0.375.
  const Case cases[] = {
      {{0.0f, 5.0f, 0.0f}, {0.5f, 0.5f}},
      {{-256.0f, 5.0f, 256.0f}, {0.0f, 0.0f}},
      {{256.0f, 0.0f, -256.0f}, {1.0f, 1.0f}},
      {{128.0f, 9.0f, 64.0f}, {0.75f, 0.375f}},
  };
  for (const Case& c : cases) {
    const math::vec2 uv = view.WorldToMap(c.world);
    EXPECT_NEAR(uv.x, c.expected.x, Tolerance);
    EXPECT_NEAR(uv.y, c.expected.y, Tolerance);
    // Back on the ground, at the height of the level map.
    const math::vec3 back = view.MapToWorld(uv.x, uv.y);
    EXPECT_NEAR(back.x, c.world.x, 0.01f);
    EXPECT_NEAR(back.z, c.world.z, 0.01f);
    // The ground height is checked only for points strictly inside the map; the two corners at 256
    // have only x and z compared.
    if (std::fabs(c.world.x) < 256.0f) {
      EXPECT_NEAR(back.y, 5.0f, 0.01f);
    }
  }
}

TEST_F(MiniMapViewTest, TheTacticalViewIsCentredOnTheGroundPointAndTurnsWithTheCamera) {
  MiniMapView view(0);
  game.LookAt(math::vec3(40.0f, 5.0f, -20.0f));
  const math::vec3 centre = game.GetViewCenter();
  const math::vec2 middle = view.WorldToMap(centre);
  EXPECT_NEAR(middle.x, 0.5f, Tolerance);
  EXPECT_NEAR(middle.y, 0.5f, Tolerance);

  // 64 units to the camera's right is an eighth of the 512 units the minimap spans, to the right;
  // 128 ahead is a quarter, upwards.
  const math::vec3 right = math::Normalize(math::vec3(Camera().right.x, 0.0f, Camera().right.z));
  const math::vec2 ahead = Camera().GetHeading();
  const math::vec2 toRight = view.WorldToMap(centre + right * 64.0f);
  EXPECT_NEAR(toRight.x, 0.625f, Tolerance);
  EXPECT_NEAR(toRight.y, 0.5f, Tolerance);
  // Map y grows downwards, so going ahead subtracts: 0.5 - 128 / 512 = 0.25. GetHeading is
  // two-dimensional, and its y is the world's z.
  const math::vec2 forward = view.WorldToMap(centre + math::vec3(ahead.x, 0.0f, ahead.y) * 128.0f);
  EXPECT_NEAR(forward.x, 0.5f, Tolerance);
  EXPECT_NEAR(forward.y, 0.25f, Tolerance);

  const math::vec3 back = view.MapToWorld(toRight.x, toRight.y);
  EXPECT_NEAR(back.x, centre.x + right.x * 64.0f, 0.01f);
  EXPECT_NEAR(back.z, centre.z + right.z * 64.0f, 0.01f);
}

TEST_F(MiniMapViewTest, ATacticalClickOutsideTheMapLeavesTheCameraWhereItLooks) {
  MiniMapView view(0);
  // With 2048 units across, the picture's corner lies about 1448 units from its centre. No two
  // points of the 512 unit map are more than about 724 apart, so the corner is off the map
  // whichever way the camera is turned.
  view.SetViewSize(2048.0f);
  const math::vec3 centre = game.GetViewCenter();
  const math::vec3 eye = Camera().eye;
  view.JumpCamera(0.0f, 0.0f);
  // Off the map MapToWorld answers with the current view centre itself, hence the exact
  // comparison. The jump then looks where the camera already looks, and the eye stays put.
  EXPECT_EQ(view.MapToWorld(0.0f, 0.0f), centre);
  EXPECT_EQ(Camera().eye, eye);
}

TEST_F(MiniMapViewTest, AJumpLooksAtThePointAndIsRecordedOnlyWhileTheStreamIsRecorded) {
  network::NetGame& net = network::NetGame::Instance();
  MiniMapView view(MiniMapView::WholeMap);
  // 0.75 * 512 - 256 = 128 for x and 256 - 0.25 * 512 = 128 for z.
  view.JumpCamera(0.75f, 0.25f);
  EXPECT_NEAR(game.GetViewCenter().x, 128.0f, 0.01f);
  EXPECT_NEAR(game.GetViewCenter().z, 128.0f, 0.01f);
  EXPECT_TRUE(net.GetLocalCommands().empty());

  net.SetMode(network::NetGame::ModeRecord);
  view.JumpCamera(0.5f, 0.5f);
  ASSERT_EQ(net.GetLocalCommands().size(), 1u);
  const NetCommand& order = net.GetLocalCommands().front();
  EXPECT_EQ(order.id, NetCommand::CameraLookAt);
  EXPECT_EQ(order.objectId, 0);
  EXPECT_EQ(order.parameter, 0);
  EXPECT_NEAR(order.x, 0.0f, 0.01f);
  EXPECT_NEAR(order.y, 5.0f, 0.01f);
  EXPECT_NEAR(order.z, 0.0f, 0.01f);
  // In the local list the order has neither player nor sequence number yet; both stay -1.
  EXPECT_EQ(order.player, -1);
  EXPECT_EQ(order.sequence, -1);
}

TEST_F(MiniMapViewTest, TheOutlineSurroundsTheGroundPoint) {
  MiniMapView view(MiniMapView::WholeMap);
  game.UpdateView(true);
  view.GetViewOutline();
  ASSERT_EQ(view.GetOutlinePoints().size(), 4u);
  const math::vec2 centre = view.WorldToMap(game.GetViewCenter());
  // The box starts inverted, low at 1 and high at 0, so that the first point inside the square
  // sets both ends.
  float low[2] = {1.0f, 1.0f};
  float high[2] = {0.0f, 0.0f};
  for (const math::vec2& point : view.GetOutlineQuad()) {
    low[0] = std::min(low[0], point.x), high[0] = std::max(high[0], point.x);
    low[1] = std::min(low[1], point.y), high[1] = std::max(high[1], point.y);
  }
  EXPECT_LT(low[0], centre.x);
  EXPECT_GT(high[0], centre.x);
  EXPECT_LT(low[1], centre.y);
  EXPECT_GT(high[1], centre.y);
}

TEST_F(MiniMapViewTest, WithoutAMapViewTheOutlineStaysEmpty) {
  game.Clear();
  MiniMapView view(MiniMapView::WholeMap);
  view.GetViewOutline();
  EXPECT_TRUE(view.GetOutlinePoints().empty());
}

}  // namespace
