/*
 * Edits a path's points and keeps what is derived from them in step. Popped points stay in storage
 * before first_, so copying and appending start at begin() and leave them behind. Changes to the
 * points take a new revision, and those that alter stored places also set placesSpan_ to -1, which
 * makes the next FlatPlaces call work them out again.
 */
#include "GameComponents/GameMap/Path.h"

#include "GameComponents/GameMap/GridMap.h"

namespace map {

std::uint64_t Path::NextRevision() {
  static std::uint64_t last = 0;
  return ++last;
}

Path::Path(const math::vec3& position, const CellPtr& cell) { points_.push_back({position, cell}); }

Path::Path(const Path& other)
    : common::basic_counted(other), points_(other.begin(), other.end()), complete_(other.complete_) {}

Path& Path::operator=(const Path& other) {
  // A vector's assign must not read from its own elements, so self-assignment is skipped.
  if (this != &other) {
    points_.assign(other.begin(), other.end());
    first_ = 0;
    complete_ = other.complete_;
    Touch();
    placesSpan_ = -1;
  }
  return *this;
}

Path::~Path() = default;

void Path::PopFront() {
  if (Empty()) return;
  points_[first_].Cell.reset();
  // While points remain, the cached places stay valid: they are indexed from the start of storage,
  // and only first_ moves.
  if (++first_ == points_.size()) {
    points_.clear();
    first_ = 0;
    placesSpan_ = -1;
  }
  Touch();
}

void Path::Append(const Path& other) {
  // A copy first: appending a path to itself must not read the storage it grows.
  const std::vector<PathPoint> added(other.begin(), other.end());
  points_.insert(points_.end(), added.begin(), added.end());
  Touch();
  placesSpan_ = -1;
}

void Path::SetLast(const math::vec3& position, const CellPtr& cell) {
  if (Empty()) {
    points_.push_back({position, cell});
  } else {
    points_.back() = {position, cell};
  }
  complete_ = 1;
  Touch();
  placesSpan_ = -1;
}

const std::int32_t* Path::FlatPlaces(std::int32_t span, std::int32_t side) const {
  if (placesSpan_ != span || placesSide_ != side) {
    // Popped slots are covered too; their cells were reset, so they get -1.
    places_.resize(points_.size());
    for (std::size_t i = 0; i < points_.size(); ++i) {
      const CellPtr& cell = points_[i].Cell;
      bool centred = false;
      const std::int64_t place = cell ? GridMap::FlatPlaceOf(cell->X, cell->Y, side, span, centred) : -1;
      places_[i] = place >= 0 && centred ? static_cast<std::int32_t>(place) : -1;
    }
    placesSpan_ = span;
    placesSide_ = side;
  }
  return places_.data() + first_;
}

}  // namespace map
