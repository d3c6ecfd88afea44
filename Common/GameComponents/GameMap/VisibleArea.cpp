#include "GameComponents/GameMap/VisibleArea.h"

#include <cfloat>

#include "Foundation/debug/Trace.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapEffects.h"
#include "GameComponents/GameMap/MapParams.h"

namespace map {

namespace {

// A ray starting where `from` starts, pointing along the blend of the two rays' directions.
math::ray EdgeRay(const math::ray& from, const math::ray& to, float t) {
  return math::ray(from.origin, math::Normalize(math::Lerp(from.direction, to.direction, t)));
}

bool HitPlane(const math::plane& plane, const math::ray& ray, math::vec3& point) {
  math::vec3 hit;
  if (plane.IntersectRay(hit, ray) != math::PlaneIntersection::Point) return false;
  point = hit;
  return true;
}

// A ray that meets neither the ground nor the sea looks above the horizon: the ground the view shows
// along it ends at the far plane, and the point for it lies at that height below the ray's end there
// (a point kept from an earlier view would leave the ground now in view out of the shadow box).
math::vec3 BelowFarEnd(const math::BaseCamera& camera, const math::ray& ray, float height) {
  math::vec3 end;
  if (!HitPlane(camera.planes[math::frustrum::Far], ray, end)) end = ray.origin + ray.direction * camera.zFar;
  return math::vec3(end.x, height, end.z);
}

}  // namespace

VisibleArea::VisibleArea() : rays_(RayCount), groundPoints_(RayCount), middlePoints_(MiddleCount) {}

void VisibleArea::Update(GameMap& map, const math::BaseCamera& camera) {
  // Far corners 4 to 7: top left, top right, bottom right, bottom left.
  for (int k = 0; k < 4; ++k) camera.GetCornerRay(rays_[k], 4 + k);
  rays_[4] = EdgeRay(rays_[0], rays_[1], 1.0f / 3.0f);
  rays_[5] = EdgeRay(rays_[0], rays_[1], 2.0f / 3.0f);
  rays_[6] = EdgeRay(rays_[2], rays_[3], 0.5f);
  rays_[7] = EdgeRay(rays_[1], rays_[2], 0.5f);
  rays_[8] = EdgeRay(rays_[0], rays_[3], 0.5f);

  const float seaLevel = MapInfoData::Instance().SeaLevel;
  const math::plane sea(math::vec3(0.0f, seaLevel, 0.0f), math::AxisY);
  float heights = 0.0f;
  for (int k = 0; k < RayCount; ++k) {
    math::vec3 hit;
    if (map.IntersectRay(rays_[k], hit, 0)) {
      groundPoints_[k] = hit;
    } else if (!HitPlane(sea, rays_[k], groundPoints_[k])) {
      debug::trace(L"Some trouble, intersection with sea level plane not found\n");
      groundPoints_[k] = BelowFarEnd(camera, rays_[k], seaLevel);
    }
    heights += groundPoints_[k].y;
  }
  const float middleHeight = heights / RayCount;
  const math::plane middle(math::vec3(groundPoints_[0].x, middleHeight, groundPoints_[0].z), math::AxisY);
  for (int k = 0; k < MiddleCount; ++k) {
    if (!HitPlane(middle, rays_[k], middlePoints_[k])) {
      debug::trace(L"Some trouble, intersection with middleplane not found\n");
      middlePoints_[k] = BelowFarEnd(camera, rays_[k], middleHeight);
    }
  }
}

bool VisibleArea::IntersectFarCorners(const math::BaseCamera& camera, std::vector<math::vec3>& points) const {
  points.clear();
  const math::plane middle(middlePoints_[0], math::AxisY);
  for (int k = 0; k < 4; ++k) {
    math::ray ray;
    camera.GetCornerRay(ray, 4 + k);
    math::vec3 hit;
    if (HitPlane(middle, ray, hit)) points.push_back(hit);
  }
  return points.size() == 4;
}

void VisibleArea::FitLightCamera(const VisibleArea& area, render::DirLight& light, float low, float high) {
  const math::vec3 axes[3] = {light.Direction, light.Right, light.Up};
  float lowest[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
  float highest[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (const math::vec3& ground : area.groundPoints_) {
    for (const float y : {high, low}) {
      const math::vec3 point(ground.x, y, ground.z);
      for (int a = 0; a < 3; ++a) {
        const float along = math::Dot(point, axes[a]) / math::Dot(axes[a], axes[a]);
        lowest[a] = std::min(lowest[a], along);
        highest[a] = std::max(highest[a], along);
      }
    }
  }
  const math::vec3 centre = axes[0] * ((lowest[0] + highest[0]) * 0.5f) + axes[1] * ((lowest[1] + highest[1]) * 0.5f) +
                            axes[2] * ((lowest[2] + highest[2]) * 0.5f);
  light.SetShadowBox(centre, (highest[1] - lowest[1]) + 10.0f, (highest[2] - lowest[2]) + 10.0f,
                     highest[0] - lowest[0]);
}

}  // namespace map
