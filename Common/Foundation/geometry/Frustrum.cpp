/*
 * Builds a view volume as eight corners and six inward-facing planes, and tests points and boxes
 * against the planes. Set works from camera axes and lens values, SetFromRect from four corner
 * directions. Both fill in the corners and the near and far planes first, because SetSidePlanes
 * derives the other four planes from the corners.
 */
#include "Foundation/geometry/Frustrum.h"
#include "Foundation/math/Transcendental.h"

#include <cmath>

namespace math {

bool frustrum::Contains(const vec3& p) const {
  for (const plane& side : planes) {
    if (side.Distance(p) + Epsilon < 0.0f) return false;
  }
  return true;
}

bool frustrum::Intersects(const box& b) const {
  for (const plane& side : planes) {
    // The support point along the inward normal is the box corner deepest inside this plane; if
    // even that one is outside, so is the whole box. A box near an edge of the volume can pass all
    // six checks without touching it.
    if (side.Distance(b.SupportPoint(side.normal)) + Epsilon < 0.0f) return false;
  }
  return true;
}

void frustrum::Set(const vec3& eye, const vec3& dir, const vec3& up, const vec3& right) {
  const vec3 nearCentre = eye + dir * zNear;
  const vec3 farCentre = eye + dir * zFar;

  vec3 nearUp, nearRight, farUp, farRight;
  if (IsOrthographic()) {
    // Half the width is half the height times the aspect: height 10 and aspect 2 give 5 up and 10
    // to the right, the same at both depths.
    const float halfHeight = height / 2.0f;
    nearUp = farUp = up * halfHeight;
    nearRight = farRight = right * (halfHeight * aspect);
  } else {
    // The tangent is half the height at depth 1, so multiplying by a depth gives the half height
    // there. A fovY of pi / 2 gives a tangent of 1 and a half height of 128 at depth 128.
    const float tangent = math::Tan(fovY / 2.0f);
    nearUp = up * (tangent * zNear);
    nearRight = right * (tangent * zNear * aspect);
    farUp = up * (tangent * zFar);
    farRight = right * (tangent * zFar * aspect);
  }

  corners[NearLeftTop] = nearCentre - nearRight + nearUp;
  corners[NearRightTop] = nearCentre + nearRight + nearUp;
  corners[NearRightBottom] = nearCentre + nearRight - nearUp;
  corners[NearLeftBottom] = nearCentre - nearRight - nearUp;
  corners[FarLeftTop] = farCentre - farRight + farUp;
  corners[FarRightTop] = farCentre + farRight + farUp;
  corners[FarRightBottom] = farCentre + farRight - farUp;
  corners[FarLeftBottom] = farCentre - farRight - farUp;

  planes[Near] = plane(nearCentre, dir);
  planes[Far] = plane(farCentre, -dir);
  SetSidePlanes();
}

void frustrum::SetFromRect(const vec3& eye, const vec3 (&cornerDirections)[4], float zNear_, float zFar_) {
  zNear = zNear_;
  zFar = zFar_;
  const vec3 centre = Normalize(cornerDirections[0] + cornerDirections[2]);
  // Scales each corner direction so that it reaches depth 1 along the centre direction.
  const float g = 1.0f / Dot(centre, cornerDirections[0]);
  // One scale serves all four corners, so the directions must reach equally far along centre. At
  // 0.8, g is 1.25, and depth 4 puts a corner at 5 times its direction. The index sums rely on the
  // enum listing near and far corners in the order of the directions.
  for (int i = 0; i < 4; ++i) {
    corners[NearLeftTop + i] = eye + cornerDirections[i] * (g * zNear);
    corners[FarLeftTop + i] = eye + cornerDirections[i] * (g * zFar);
  }
  planes[Near] = plane(eye + centre * zNear, centre);
  planes[Far] = plane(eye + centre * zFar, -centre);
  SetSidePlanes();
}

void frustrum::SetSidePlanes() {
  // The order of the three points decides which way the normal faces; exchanging two of them would
  // turn it outward and make Contains and Intersects reject the inside.
  planes[Left] = plane(corners[NearLeftTop], corners[FarLeftTop], corners[NearLeftBottom]);
  planes[Top] = plane(corners[NearLeftTop], corners[NearRightTop], corners[FarRightTop]);
  planes[Right] = plane(corners[NearRightTop], corners[NearRightBottom], corners[FarRightTop]);
  planes[Bottom] = plane(corners[NearLeftBottom], corners[FarLeftBottom], corners[NearRightBottom]);
}

}  // namespace math
