#pragma once
// A path found on the grid: its points in driving order, each a position with the cell it lies in.
// The start cell is never among them. Complete says that the last point is exactly the goal the
// caller asked for; a partial path (goal out of reach, or the search ran out of expansions) ends at
// the most promising cell instead and is not complete.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Foundation/common/Counted.h"
#include "Foundation/math/Vector.h"
#include "GameComponents/GameMap/Cell.h"

namespace map {

struct PathPoint {
  math::vec3 Position;
  CellPtr Cell;
};

class Path : public common::basic_counted {
 public:
  Path() = default;
  // One point; not complete.
  Path(const math::vec3& position, const CellPtr& cell);
  Path(const Path& other);
  Path& operator=(const Path& other);
  ~Path() override;

  bool Empty() const { return Size() == 0; }
  std::size_t Size() const { return points_.size() - first_; }
  const PathPoint& operator[](std::size_t index) const { return points_[first_ + index]; }
  const PathPoint& Front() const { return points_[first_]; }
  const PathPoint& Back() const { return points_.back(); }
  const PathPoint* begin() const { return points_.data() + first_; }
  const PathPoint* end() const { return points_.data() + points_.size(); }
  bool IsComplete() const { return complete_ != 0; }
  // Changes with every change of the points and differs from every other path's: two readings of
  // paths of the same revision read the same points.
  std::uint64_t GetRevision() const { return revision_; }

  void Reserve(std::size_t count) { points_.reserve(first_ + count); }
  // Adds a point after the last one.
  void PushBack(const math::vec3& position, CellPtr cell) {
    points_.push_back({position, std::move(cell)});
    Touch();
    placesSpan_ = -1;
  }
  // Replaces the point at the index (counted from the front); nothing beyond the last point.
  void SetPoint(std::size_t index, const PathPoint& point) {
    if (index < Size()) points_[first_ + index] = point;
    Touch();
    placesSpan_ = -1;
  }
  // Drops the first point (and its hold on the cell); nothing on an empty path.
  void PopFront();
  // The other path's points after the last point; the Complete flag stays as it was.
  void Append(const Path& other);
  // The last point becomes the given one and the path complete; on an empty path the point is added.
  void SetLast(const math::vec3& position, const CellPtr& cell);

  // The places of the points' cells in a flat layout of the grid's places (column + row * span, see
  // GridMap::FlatPlaceOf), -1 for a point without a cell or whose cell's centre is no place's centre
  // there; one per point from the front. Worked out once for the points as they are: readers of an
  // unchanged path (or one whose front was popped) read them again.
  const std::int32_t* FlatPlaces(std::int32_t span, std::int32_t side) const;

 private:
  void Touch() { revision_ = NextRevision(); }
  static std::uint64_t NextRevision();

  // Points before first_ are gone (popped): popping stays cheap on long paths.
  std::vector<PathPoint> points_;
  std::size_t first_ = 0;
  std::uint8_t complete_ = 0;
  std::uint64_t revision_ = NextRevision();
  // FlatPlaces of points_ (all of them, popped ones too) for that span and side; a span of -1 when
  // the points changed since.
  mutable std::vector<std::int32_t> places_;
  mutable std::int32_t placesSpan_ = -1;
  mutable std::int32_t placesSide_ = 0;
};

using PathPtr = boost::intrusive_ptr<Path>;

}  // namespace map
