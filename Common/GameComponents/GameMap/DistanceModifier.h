#pragma once
// The map's camera distance factors: one value per patch, row-major (column from x, row from z),
// which the game session samples at the camera's ground point to pick the zoom range.
#include <vector>

#include "Foundation/math/Vector.h"

namespace map {

struct DistanceModifier {
  std::vector<float> Data;

  // The factor at (x, z) of the point, blended bilinearly between the patches' centres and held at
  // the edges; 0 for an empty grid. The grid's side comes from the map's parameters.
  float Sample(const math::vec3& point) const;
};

}  // namespace map
