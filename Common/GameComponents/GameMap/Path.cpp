#include "GameComponents/GameMap/Path.h"

namespace map {

std::uint64_t Path::NextRevision() {
  static std::uint64_t last = 0;
  return ++last;
}

Path::Path(const math::vec3& position, const CellPtr& cell) { points_.push_back({position, cell}); }

Path::Path(const Path& other)
    : common::basic_counted(other), points_(other.begin(), other.end()), complete_(other.complete_) {}

Path& Path::operator=(const Path& other) {
  if (this != &other) {
    points_.assign(other.begin(), other.end());
    first_ = 0;
    complete_ = other.complete_;
    Touch();
  }
  return *this;
}

Path::~Path() = default;

void Path::PopFront() {
  if (Empty()) return;
  points_[first_].Cell.reset();
  if (++first_ == points_.size()) {
    points_.clear();
    first_ = 0;
  }
  Touch();
}

void Path::Append(const Path& other) {
  // A copy first: appending a path to itself must not read the storage it grows.
  const std::vector<PathPoint> added(other.begin(), other.end());
  points_.insert(points_.end(), added.begin(), added.end());
  Touch();
}

void Path::SetLast(const math::vec3& position, const CellPtr& cell) {
  if (Empty()) {
    points_.push_back({position, cell});
  } else {
    points_.back() = {position, cell};
  }
  complete_ = 1;
  Touch();
}

}  // namespace map
