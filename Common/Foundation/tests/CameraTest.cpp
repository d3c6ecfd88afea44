/*
 * Moves a camera with its setters and compares what it derives from them with values worked out by
 * hand: eight corners, six inward planes, the combined matrix and a change flag. The matrix is
 * tested by projecting world points, the planes by asking whether points and boxes lie inside.
 * Code that writes the camera's fields directly must call UpdateFrustum before it reads corners or
 * the matrix. The last test builds a free-standing frustum from an eye and four directions and
 * expects the camera's own volume back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MathExpect.h"
#include "Foundation/common/Exception.h"
#include "Foundation/geometry/BaseCamera.h"

namespace {

using mathtest::ExpectVec3Near;

using math::BaseCamera;
using math::box;
using math::frustrum;
using math::vec3;

// The point's depth (0 near, 1 far) and screen position after the camera's view and projection.
vec3 Project(const BaseCamera& camera, const vec3& p) {
  // A w of 1 lets the matrix's translation act on the point. Dividing by the resulting w performs
  // the perspective; a point level with the eye would give w = 0, so the tests project points in
  // front of it.
  const math::vec4 h = math::Transform(math::vec4(p, 1.0f), camera.viewProjection);
  return {h.x / h.w, h.y / h.w, h.z / h.w};
}

TEST(GeometryFrustum, NewCameraLooksDownMinusZ) {
  BaseCamera camera;
  EXPECT_EQ(camera.aspect, 1.0f);
  EXPECT_EQ(camera.fovY, math::Pi / 4);
  EXPECT_EQ(camera.height, -1.0f);
  EXPECT_EQ(camera.zNear, 1.0f);
  EXPECT_EQ(camera.zFar, 128.0f);
  EXPECT_EQ(camera.eye, vec3(0, 0, 1));
  EXPECT_EQ(camera.dir, vec3(0, 0, -1));
  EXPECT_EQ(camera.right, vec3(-1, 0, 0));
  // The argument says whether reading also clears the flag: false leaves it as it was, true resets
  // it. A new camera counts as changed.
  EXPECT_TRUE(camera.IsChanged(false));

  EXPECT_TRUE(camera.Contains(vec3(0, 0, -10)));
  EXPECT_FALSE(camera.Contains(vec3(0, 0, 5)));
  // The eye stands at z = 1 and looks down -z, so zNear 1 puts the near plane at z = 0 (depth 0)
  // and zFar 128 puts the far plane at z = -127 (depth 1).
  ExpectVec3Near(Project(camera, vec3(0, 0, 0)), vec3(0, 0, 0));
  ExpectVec3Near(Project(camera, vec3(0, 0, -127)), vec3(0, 0, 1));
}

TEST(GeometryFrustum, PointsOnAPlaneAreInside) {
  const BaseCamera camera;  // near plane at z = 0, far plane at z = -127
  struct Case {
    vec3 p;
    bool inside;
  };
  // Contains allows a small tolerance: 5e-6 outside the near plane still counts as inside, 1e-4
  // does not. Stretching the eye-to-corner vector keeps a point on the same edge: twice the near
  // corner is at depth 2, while 1.01 times the far corner is at depth 129.28, past 128.
  const Case cases[] = {
      {{0, 0, 0}, true},      {{0, 0, 1e-4f}, false},      {{0, 0, 5e-6f}, true},
      {{0, 0, -127}, true},   {{0, 0, -127.0001f}, false},
      {camera.corners[frustrum::FarRightBottom], true},
      // On the edge of the left and top planes, between near and far.
      {camera.eye + (camera.corners[frustrum::NearLeftTop] - camera.eye) * 2.0f, true},
      {camera.eye + (camera.corners[frustrum::FarLeftTop] - camera.eye) * 1.01f, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(camera.Contains(c.p), c.inside) << c.p.x << "," << c.p.y << "," << c.p.z;
  }
}

TEST(GeometryFrustum, CornersAndPlanesInTheirOrder) {
  BaseCamera camera;
  // With a 90 degree field of view the half height equals the distance, 1 at the near plane and 10
  // at the far one; aspect 2 doubles the half widths to 2 and 20.
  camera.SetPerspective(math::HalfPi, 1, 10);
  camera.SetAspect(2);
  camera.SetView(vec3(0, 0, 0), vec3(0, 0, 1), vec3(0, 1, 0));
  const vec3 expected[] = {{-2, 1, 1},   {2, 1, 1},   {2, -1, 1},   {-2, -1, 1},
                           {-20, 10, 10}, {20, 10, 10}, {20, -10, 10}, {-20, -10, 10}};
  for (int i = 0; i < frustrum::CornerCount; ++i) {
    ExpectVec3Near(camera.corners[i], expected[i]);
  }
  // Near, far, left, top, right, bottom, as the loop relies on the order of the planes. The left
  // one holds the near corner (-2, 1, 1), since 1 * -2 + 2 * 1 = 0.
  const vec3 inward[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 2}, {0, -1, 1}, {-1, 0, 2}, {0, 1, 1}};
  for (int i = 0; i < frustrum::PlaneCount; ++i) {
    ExpectVec3Near(camera.planes[i].normal, math::Normalize(inward[i]));
  }
  ExpectVec3Near(Project(camera, vec3(20, 10, 10)), vec3(1, 1, 1));
  ExpectVec3Near(Project(camera, vec3(-2, -1, 1)), vec3(-1, -1, 0));
}

TEST(GeometryFrustum, BoxesOutsideOnePlaneAreRejected) {
  const BaseCamera camera;
  struct Case {
    box b;
    bool intersects;
  };
  // Boxes are a centre and half sizes. At z = -50 the depth is 51 and the volume's half width
  // about 21.1, so a box from x = 20 reaches in. One from x = 25 stays out even at its far side, z
  // = -55, where the half width is about 23.2.
  const Case cases[] = {
      {{{0, 0, -10}, {1, 1, 1}}, true},
      {{{0, 0, 3}, {1, 1, 1}}, false},     // behind the eye
      {{{0, 0, 1}, {1, 1, 1}}, true},      // touching the near plane
      {{{0, 0, -200}, {10, 10, 10}}, false},
      {{{30, 0, -50}, {5, 5, 5}}, false},  // beside the volume
      {{{30, 0, -50}, {10, 5, 5}}, true},  // reaching into it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(camera.Intersects(c.b), c.intersects) << c.b.centre.x << "," << c.b.centre.z;
  }
}

TEST(GeometryCamera, ViewAngles) {
  BaseCamera camera;
  // Clears the flag left by construction; otherwise the check after SetViewAngles would pass even
  // if that call marked nothing.
  camera.IsChanged(true);
  // The eye is placed back from the target along the view: (5, 0, 5) - (0, -1, 0) * 10 = (5, 10,
  // 5). Looking straight down, the y axis cannot serve as up, so up becomes the x axis.
  camera.SetViewAngles(vec3(5, 0, 5), 0, 0, 10);  // straight down
  EXPECT_TRUE(camera.IsChanged(true));
  EXPECT_FALSE(camera.IsChanged(false));
  ExpectVec3Near(camera.eye, vec3(5, 10, 5));
  ExpectVec3Near(camera.dir, vec3(0, -1, 0));
  ExpectVec3Near(camera.up, vec3(1, 0, 0));
  EXPECT_TRUE(camera.Contains(vec3(5, 0, 5)));

  camera.SetViewAngles(vec3(0, 0, 0), math::HalfPi, math::HalfPi, 4);  // level, turned about y
  ExpectVec3Near(camera.dir, vec3(0, 0, 1));
  ExpectVec3Near(camera.up, vec3(0, 1, 0));
  ExpectVec3Near(camera.eye, vec3(0, 0, -4));
  ExpectVec3Near(camera.right, vec3(1, 0, 0));
  // The target is in the middle of the screen.
  const vec3 target = Project(camera, vec3(0, 0, 0));
  EXPECT_NEAR(target.x, 0.0f, 1e-6f);
  EXPECT_NEAR(target.y, 0.0f, 1e-6f);
}

TEST(GeometryCamera, SettingsRebuildTheProjectionAndMarkTheChange) {
  BaseCamera camera;
  camera.SetViewNormalized(vec3(0, 0, 0), vec3(0, 0, 5), vec3(0, 3, 0));
  EXPECT_EQ(camera.dir, vec3(0, 0, 1));
  EXPECT_EQ(camera.up, vec3(0, 1, 0));

  camera.IsChanged(true);
  // Setting a height turns fovY to -1, and SetPerspective later turns height to -1, so one of the
  // two marks which projection is in use.
  camera.SetOrthographic(10, 1, 101);
  EXPECT_TRUE(camera.IsChanged(true));
  EXPECT_EQ(camera.fovY, -1.0f);
  EXPECT_TRUE(camera.IsOrthographic());
  camera.SetAspect(2);
  EXPECT_TRUE(camera.IsChanged(true));
  // Height 10 and aspect 2 give half sizes 5 and 10 at every depth, so (10, 5, 101) is the far
  // right top corner.
  ExpectVec3Near(Project(camera, vec3(10, 5, 101)), vec3(1, 1, 1));
  ExpectVec3Near(Project(camera, vec3(-10, -5, 1)), vec3(-1, -1, 0));

  // The frustum follows the stored vectors when asked.
  camera.UpdateFrustum();
  ExpectVec3Near(camera.corners[frustrum::FarLeftTop], vec3(-10, 5, 101));
  // Assigning the field bypasses the setters. After UpdateFrustum the near plane is at 100 + 1 =
  // 101, so a point that had depth 1 now has depth 0: the matrix is rebuilt along with the
  // corners.
  camera.eye = vec3(0, 0, 100);
  camera.UpdateFrustum();
  ExpectVec3Near(camera.corners[frustrum::NearLeftTop], vec3(-10, 5, 101));
  ExpectVec3Near(Project(camera, vec3(-10, 5, 101)), vec3(-1, 1, 0));

  camera.SetPerspective(math::HalfPi, 2, 50);
  EXPECT_EQ(camera.height, -1.0f);
  EXPECT_FALSE(camera.IsOrthographic());
}

TEST(GeometryCamera, CornerRays) {
  BaseCamera camera;
  camera.SetView(vec3(1, 2, 3), vec3(0, 0, 1), vec3(0, 1, 0));
  for (int i = 0; i < frustrum::CornerCount; ++i) {
    math::ray r;
    camera.GetCornerRay(r, i);
    EXPECT_EQ(r.origin, camera.eye);
    ExpectVec3Near(r.direction, math::Normalize(camera.corners[i] - camera.eye));
  }

  camera.SetOrthographic(10, 2, 20);
  camera.UpdateFrustum();
  for (int i = 0; i < frustrum::CornerCount; ++i) {
    math::ray r;
    camera.GetCornerRay(r, i);
    // Corners 0 to 3 are near and 4 to 7 far in the same order, so i % 4 finds the near corner on
    // the same edge.
    const vec3& nearCorner = camera.corners[i % 4];
    // Parallel to the view, from zNear behind the near corner; a near corner gives the same ray as its
    // far corner.
    ExpectVec3Near(r.direction, camera.dir);
    ExpectVec3Near(r.origin, nearCorner - camera.dir * camera.zNear);
  }

  math::ray r;
  EXPECT_THROW(camera.GetCornerRay(r, -1), common::failure);
  EXPECT_THROW(camera.GetCornerRay(r, 8), common::failure);
}

TEST(GeometryFrustum, SetFromRectThroughTheCameraCorners) {
  BaseCamera camera;
  camera.SetAspect(1.5f);
  camera.SetView(vec3(3, 4, 5), math::Normalize(vec3(1, -1, 2)), math::Normalize(vec3(1, 1, 0)));
  // dir x (up x dir) is up without its part along dir. The two are already perpendicular (1 - 1 +
  // 0 = 0), so this just trims rounding.
  camera.SetViewNormalized(camera.eye, camera.dir, math::Cross(camera.dir, math::Cross(camera.up, camera.dir)));

  // The directions go round the rectangle in the order of the corners, and are left at full length
  // rather than normalized.
  const vec3 directions[4] = {
      camera.corners[frustrum::FarLeftTop] - camera.eye, camera.corners[frustrum::FarRightTop] - camera.eye,
      camera.corners[frustrum::FarRightBottom] - camera.eye, camera.corners[frustrum::FarLeftBottom] - camera.eye};
  frustrum selection;
  selection.SetFromRect(camera.eye, directions, camera.zNear, camera.zFar);
  for (int i = 0; i < frustrum::CornerCount; ++i) {
    // The far corners lie more than 128 units from the eye, where float rounding needs a wider
    // tolerance.
    ExpectVec3Near(selection.corners[i], camera.corners[i], 1e-3f);
  }
  for (int i = 0; i < frustrum::PlaneCount; ++i) {
    ExpectVec3Near(selection.planes[i].normal, camera.planes[i].normal);
  }
  EXPECT_TRUE(selection.Contains(camera.eye + camera.dir * 10));
  EXPECT_FALSE(selection.Contains(camera.eye - camera.dir * 10));
}

}  // namespace
