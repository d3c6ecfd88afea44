#pragma once
// Hull models for tests and benchmarks of tanks and vehicles: a box with the pivot locators
// "pivot_a" to "pivot_d" at the given points in that order (fewer points leave the last ones
// missing), served to the model cache by the simulation.
//
//   models::Model& hull = objects::testing::AddHullModel(sim, L"tank.mdl", {2, 1, 1}, CornerPivots(2, 1));
#include <string>
#include <vector>

#include "Foundation/geometry/Box.h"
#include "support/Simulation.h"

namespace objects::testing {

// The four corners of a hull of half length x and half width z on its base, in the order that
// gives an upward normal from the diagonals.
inline std::vector<math::vec3> CornerPivots(float x, float z) {
  return {{x, 0.0f, z}, {x, 0.0f, -z}, {-x, 0.0f, -z}, {-x, 0.0f, z}};
}

inline models::Model& AddHullModel(Simulation& sim, const std::wstring& fileName, const math::vec3& half,
                                   const std::vector<math::vec3>& pivots) {
  static const wchar_t* const names[] = {L"pivot_a", L"pivot_b", L"pivot_c", L"pivot_d"};
  models::Model& model = sim.AddModel(fileName);
  model.Box = math::box(math::vec3(0.0f, half.y, 0.0f), half);
  for (std::size_t i = 0; i < pivots.size() && i < 4; ++i) {
    model.Locators.emplace_back();
    model.Locators.back().Name = names[i];
    model.Locators.back().Transform = math::mat4x4::Translation(pivots[i]);
  }
  return model;
}

}  // namespace objects::testing
