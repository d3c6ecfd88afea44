#include "GameComponents/GameMap/Path.h"

namespace map {

Path::Path(const math::vec3& position, const CellPtr& cell) { points_.push_back({position, cell}); }

Path::Path(const Path& other) : common::basic_counted(other), points_(other.points_), complete_(other.complete_) {}

Path& Path::operator=(const Path& other) {
  points_ = other.points_;
  complete_ = other.complete_;
  return *this;
}

Path::~Path() = default;

void Path::PushBack(const math::vec3& position, const CellPtr& cell) { points_.push_back({position, cell}); }

void Path::PopFront() {
  if (!points_.empty()) points_.pop_front();
}

void Path::Append(const Path& other) {
  // A copy first: appending a path to itself must not walk the list it grows.
  const std::deque<PathPoint> added = other.points_;
  points_.insert(points_.end(), added.begin(), added.end());
}

void Path::SetLast(const math::vec3& position, const CellPtr& cell) {
  if (points_.empty()) {
    points_.push_back({position, cell});
  } else {
    points_.back() = {position, cell};
  }
  complete_ = 1;
}

}  // namespace map
