/*
 * Looks up mission points by name and moves them to and from archives: the manager writes or reads
 * a count, then hands each point to its own serialize.
 */
#include "GameComponents/WayPointManager/WayPointManager.h"

#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/split_member.hpp>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/math/MathArchive.h"

namespace scripts {

template <class Archive>
void WayPoint::serialize(Archive& ar, unsigned /*version*/) {
  using boost::serialization::make_nvp;
  // Binary archives store no names, so the order of these three fields is the format; swapping
  // them would misread existing saves.
  ar& make_nvp("Name", Name);
  ar& make_nvp("Coords", Coords);
  ar& make_nvp("Flags", Flags);
}

}  // namespace scripts

namespace managers {

WayPointManager& WayPointManager::Instance() { return common::Singleton<WayPointManager>::Instance(); }

// The reference points into the set and holds until Clear or load empties it.
const scripts::WayPoint& WayPointManager::Find(const std::wstring& name) const {
  scripts::WayPoint key;
  key.Name = name;
  // The set compares names only, so the key's Coords and Flags play no part.
  const auto found = wayPoints_.find(key);
  if (found == wayPoints_.end()) throw common::failure(COMMON_HERE, L"Unknown waypoint name(%s)") % name;
  return *found;
}

template <class Archive>
void WayPointManager::save(Archive& ar, unsigned /*version*/) const {
  const boost::serialization::collection_size_type count(wayPoints_.size());
  ar << boost::serialization::make_nvp("count", count);
  for (const scripts::WayPoint& point : wayPoints_) ar << boost::serialization::make_nvp("item", point);
}

template <class Archive>
void WayPointManager::load(Archive& ar, unsigned /*version*/) {
  // If a later read throws, the old points are already gone and only those read so far remain.
  wayPoints_.clear();
  boost::serialization::collection_size_type count;
  ar >> boost::serialization::make_nvp("count", count);
  for (std::size_t i = 0; i < count; ++i) {
    scripts::WayPoint point;
    ar >> boost::serialization::make_nvp("item", point);
    // A count of 3 with the names A, B, A leaves two points.
    wayPoints_.insert(std::move(point));
  }
}

template <class Archive>
void WayPointManager::serialize(Archive& ar, unsigned version) {
  boost::serialization::split_member(ar, *this, version);
}

}  // namespace managers

// The template bodies are visible only here, so each archive type used elsewhere needs its own
// line below.
#define WAYPOINTS_INSTANTIATE(Archive)                                   \
  template void scripts::WayPoint::serialize(Archive&, unsigned);        \
  template void managers::WayPointManager::serialize(Archive&, unsigned);

WAYPOINTS_INSTANTIATE(boost::archive::xml_woarchive)
WAYPOINTS_INSTANTIATE(common::xml_wiarchive)
WAYPOINTS_INSTANTIATE(boost::archive::binary_oarchive)
WAYPOINTS_INSTANTIATE(common::binary_iarchive)
