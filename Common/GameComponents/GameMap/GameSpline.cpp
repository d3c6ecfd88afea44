/*
 * Stores the map's splines through Boost archives, looks one up by Id and feeds them to the rail
 * lines. The serialize templates have their bodies here, so other sources can link only against
 * the four archive types instantiated at the end.
 */
#include "GameComponents/GameMap/GameSpline.h"

#include <boost/serialization/library_version_type.hpp>  // set.hpp needs it first
#include <boost/serialization/set.hpp>

#include "Foundation/common/Serialization.h"
#include "Foundation/math/MathArchive.h"
#include "GameComponents/GameMap/RailLines.h"

namespace map {

template <class Archive>
void GameSpline::serialize(Archive& ar, unsigned /*version*/) {
  ar& boost::serialization::make_nvp("Id", Id);
  ar& boost::serialization::make_nvp("Points", Points);
}

const GameSpline* GameSplineContainer::Find(std::int32_t id) const {
  // Only Id takes part in operator<, so a key without points finds the stored spline.
  GameSpline key;
  key.Id = id;
  const auto found = splines_.find(key);
  return found == splines_.end() ? nullptr : &*found;
}

void RailLines::FillFromSplines(const GameSplineContainer& splines) {
  // Lines from an earlier fill go first, so a spline since removed leaves no line behind.
  lines_.clear();
  for (const GameSpline& spline : splines) Set(spline.Id, 0, spline.Points);
}

template <class Archive>
void GameSplineContainer::serialize(Archive& ar, unsigned /*version*/) {
  if constexpr (Archive::is_loading::value) splines_.clear();
  ar& boost::serialization::make_nvp("GameSplines", splines_);
}

}  // namespace map

#define SPLINES_INSTANTIATE(Archive)                                    \
  template void map::GameSpline::serialize(Archive&, unsigned);         \
  template void map::GameSplineContainer::serialize(Archive&, unsigned);

SPLINES_INSTANTIATE(boost::archive::xml_woarchive)
SPLINES_INSTANTIATE(common::xml_wiarchive)
SPLINES_INSTANTIATE(boost::archive::binary_oarchive)
SPLINES_INSTANTIATE(common::binary_iarchive)
