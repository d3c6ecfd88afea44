#pragma once
// Map-wide records read with a map folder and kept with the map: the free texts of "Params.dat" and
// the per-patch camera distance factors of the map record.
#include <string>
#include <vector>

#include "Foundation/math/Vector.h"

namespace map {

// Root "Description" of "Params.dat" (XML), class version 0: "Description", "Parameters".
struct MapDescription {
  std::wstring Description;
  std::wstring Parameters;

  template <class Archive>
  void serialize(Archive& archive, const unsigned int version);
};

// One factor per patch, row-major (column from x, row from z); read and kept with the map record
// for the map camera. Class version 0: "Data".
struct DistanceModifier {
  std::vector<float> Data;

  // The factor at (x, z) of the point, blended bilinearly between the patches' centres and held at
  // the edges; 0 for an empty grid, or one smaller than the map's grid of patches.
  float Sample(const math::vec3& point) const;

  template <class Archive>
  void serialize(Archive& archive, const unsigned int version);
};

}  // namespace map
