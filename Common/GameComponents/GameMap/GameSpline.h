#pragma once
// The splines laid over the map: numbered polylines of control points along which the terrain patches
// answer a height (roads, rails, river beds). The map keeps one container, stored with the game record
// under "Splines"; it is ordered by Id, so ids are unique and every walk runs in ascending Id.
#include <cstdint>
#include <set>
#include <vector>

#include "Foundation/math/Vector.h"

namespace map {

struct GameSpline {
  std::int32_t Id = 0;
  std::vector<math::vec3> Points;  // world units, in order

  bool operator<(const GameSpline& other) const { return Id < other.Id; }

  // "Id", then "Points" (the count, then each point as "X", "Y", "Z").
  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

class GameSplineContainer {
 public:
  using SplineSet = std::set<GameSpline>;

  // The spline of that Id, null for none.
  const GameSpline* Find(std::int32_t id) const;
  // Adds the spline unless its Id is taken; whether it was added.
  bool Insert(const GameSpline& spline) { return splines_.insert(spline).second; }
  void Clear() { splines_.clear(); }
  const SplineSet& GetSplines() const { return splines_; }
  SplineSet::const_iterator begin() const { return splines_.begin(); }
  SplineSet::const_iterator end() const { return splines_.end(); }

  // "GameSplines": the count, then each spline. Loading replaces the set; of two splines of one Id the
  // first read is kept.
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

 private:
  SplineSet splines_;
};

}  // namespace map
