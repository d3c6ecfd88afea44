#pragma once
// The piece of ground a view sees, which the shadow light's box is fitted to: nine rays along the
// edges of the view frustum (the four far corners, two more on the top edge, one on each other
// edge) meet the terrain, or the sea-level plane where they miss it. Presentation only.
#include <vector>

#include "Foundation/geometry/BaseCamera.h"
#include "Foundation/geometry/Primitives.h"

namespace render {
class DirLight;
}

namespace map {

class GameMap;

class VisibleArea {
 public:
  static constexpr int RayCount = 9;
  static constexpr int MiddleCount = 4;

  VisibleArea();

  // Rays, ground points and the four corner rays' points on the horizontal plane at the mean ground
  // height. A ray meeting neither terrain nor sea (it looks at the sky) gets the point at sea level
  // below its end on the far plane, after a debugger trace; so does a corner ray missing the middle
  // plane, at the middle height.
  void Update(GameMap& map, const math::BaseCamera& camera);
  // The camera's far-corner rays on the horizontal plane through the first middle point, in corner
  // order, those that meet it; true when all four do.
  bool IntersectFarCorners(const math::BaseCamera& camera, std::vector<math::vec3>& points) const;
  // The light's shadow box around the ground points taken at the heights low and high, with 10
  // units of margin across the light and none along it.
  static void FitLightCamera(const VisibleArea& area, render::DirLight& light, float low, float high);

  const std::vector<math::ray>& GetRays() const { return rays_; }
  const std::vector<math::vec3>& GetGroundPoints() const { return groundPoints_; }
  const std::vector<math::vec3>& GetMiddlePoints() const { return middlePoints_; }

  // For tests and callers that found the ground some other way.
  std::vector<math::vec3>& GroundPoints() { return groundPoints_; }

 private:
  std::vector<math::ray> rays_;
  std::vector<math::vec3> groundPoints_;
  std::vector<math::vec3> middlePoints_;
};

}  // namespace map
