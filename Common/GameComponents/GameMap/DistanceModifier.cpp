// Sampling the map's camera distance factors.
#include "GameComponents/GameMap/MapRecords.h"

#include <algorithm>
#include <cmath>

#include "GameComponents/GameMap/MapParams.h"

namespace map {

float DistanceModifier::Sample(const math::vec3& point) const {
  if (Data.empty()) return 0.0f;
  const MapInfoData& info = MapInfoData::Instance();
  if (!(info.PatchSize > 0.0f)) return 0.0f;
  const int side = static_cast<int>(info.MapSize / info.PatchSize);
  // A grid that does not match the map (damaged, or kept from another map) is never read beyond
  // its end.
  if (side <= 0 || static_cast<std::size_t>(side) * static_cast<std::size_t>(side) > Data.size()) return 0.0f;

  const float half = info.MapSize / 2.0f - info.PatchSize / 2.0f;
  const float fx = (point.x + half) / info.PatchSize;
  const float fz = (point.z + half) / info.PatchSize;
  const auto cell = [side](float f) {
    if (!(f >= 0.0f)) return 0;
    return std::min(static_cast<int>(std::min(f, static_cast<float>(side))), side - 1);
  };
  const int i0 = cell(fx), i1 = cell(fx + 1.0f);
  const int j0 = cell(fz), j1 = cell(fz + 1.0f);
  const float tx = std::clamp(fx - static_cast<float>(i0), 0.0f, 1.0f);
  const float tz = std::clamp(fz - static_cast<float>(j0), 0.0f, 1.0f);
  const auto value = [this, side](int i, int j) { return Data[static_cast<std::size_t>(i + side * j)]; };
  const float a = value(i0, j0) + (value(i1, j0) - value(i0, j0)) * tx;
  const float b = value(i0, j1) + (value(i1, j1) - value(i0, j1)) * tx;
  return a + (b - a) * tz;
}

}  // namespace map
