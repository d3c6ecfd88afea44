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

void VisibilityMap::Clear() { observers_.clear(); }

void VisibilityMap::ToCell(const math::vec3& position, std::int32_t& x, std::int32_t& y) const {
  // Truncated towards zero; places far outside (or not a number) go to a cell no grid has.
  const auto cell = [&](float world) {
    const float c = (world + halfMapSize_) * inverseCellSize_;
    return c > -2147483520.0f && c < 2147483520.0f ? static_cast<std::int32_t>(c) : -1;
  };
  x = cell(position.x);
  y = cell(position.z);
}

void VisibilityMap::SetObserver(std::int32_t id, std::int32_t player, float radius, const math::vec3& position) {
  if (observers_.count(id)) return;
  Observer observer;
  observer.Player = player;
  const float cells = radius * inverseCellSize_;
  observer.Radius = cells > 0.0f && cells < 65536.0f ? static_cast<std::int32_t>(cells) : 0;
  ToCell(position, observer.X, observer.Y);
  observers_.emplace(id, observer);
}

void VisibilityMap::RemoveObserver(std::int32_t id) { observers_.erase(id); }

void VisibilityMap::UpdateObserverPosition(std::int32_t id, const math::vec3& position) {
  const auto found = observers_.find(id);
  if (found != observers_.end()) ToCell(position, found->second.X, found->second.Y);
}

const VisibilityMap::Observer* VisibilityMap::FindObserver(std::int32_t id) const {
  const auto found = observers_.find(id);
  return found != observers_.end() ? &found->second : nullptr;
}

}  // namespace map
