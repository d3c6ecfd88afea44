#pragma once
// A rail line for benchmarks that place objects of every class: a rail car is placed on the nearest
// rail line of the map and refuses to start without one.
#include <utility>

#include "GameComponents/GameMap/GameMap.h"

namespace bench {

// A straight line of rail points one unit apart along x, from 0 to 50, at z.
inline void LayRails(float z) {
  map::RailPoints points;
  for (int i = 0; i <= 50; ++i) points.push_back(math::vec3(static_cast<float>(i), 0.0f, z));
  map::GameMap::Instance().GetRails().Set(1, 2, std::move(points));
}

}  // namespace bench
