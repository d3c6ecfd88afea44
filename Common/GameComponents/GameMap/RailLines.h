#pragma once
// The rail lines of the map: each line is a list of points in order along the track, stored under
// a pair of keys. Rail cars find the line nearest to them when they enter the game and then move
// from point to point along it instead of asking the grid for a path. The store is ordered by its
// keys, so every walk over it runs in the same order; the lines are shared, so a car keeps its line
// even when the store is emptied under it. Cleared when the map unloads. Main thread only.
//
// A mission's rails are its splines (FillFromSplines): each spline becomes one line under the keys
// (its Id, 0). The first key names the spline; the second numbers the unbroken pieces of it, and a
// spline of the mission is one piece, so it is always 0. Two cars stand on one line exactly when
// they stand on one spline.
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Foundation/math/Vector.h"

namespace map {

class GameSplineContainer;

using RailPoints = std::vector<math::vec3>;
using RailPointsPtr = std::shared_ptr<const RailPoints>;
using RailKey = std::pair<std::int32_t, std::int32_t>;

class RailLines {
 public:
  using LineMap = std::map<RailKey, RailPointsPtr>;

  // Adds or replaces the line of the two keys.
  void Set(std::int32_t keyA, std::int32_t keyB, RailPoints points) {
    lines_[RailKey(keyA, keyB)] = std::make_shared<const RailPoints>(std::move(points));
  }
  // The line of the two keys; null for none.
  RailPointsPtr Find(std::int32_t keyA, std::int32_t keyB) const {
    const auto found = lines_.find(RailKey(keyA, keyB));
    return found == lines_.end() ? nullptr : found->second;
  }
  const LineMap& Lines() const { return lines_; }
  bool Empty() const { return lines_.empty(); }
  void Clear() { lines_.clear(); }
  // The lines become the splines' point lists, each under (Id, 0), in Id order.
  void FillFromSplines(const GameSplineContainer& splines);

 private:
  LineMap lines_;
};

}  // namespace map
