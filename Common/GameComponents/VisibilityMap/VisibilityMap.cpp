#include "GameComponents/VisibilityMap/VisibilityMap.h"

namespace map {

void VisibilityMap::Init(float mapSize) {
  cellSize_ = 16;
  inverseCellSize_ = 0.0625f;
  const float cells = mapSize * inverseCellSize_;
  // A side no grid can have (negative, huge, not a number) gives no cells.
  dimension_ = cells >= 1.0f && cells < 65536.0f ? static_cast<std::int32_t>(cells) : 0;
  halfMapSize_ = mapSize * 0.5f;
}

void VisibilityMap::Clear() {}

// Observers come with the players' visibility.
void VisibilityMap::UpdateObserverPosition(std::int32_t /*id*/, const math::vec3& /*position*/) {}

}  // namespace map
