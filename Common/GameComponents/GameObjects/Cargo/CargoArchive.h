#pragma once
// The saved record of a compartment, for the sources that write or read unit records: the capacity
// and the member list, each member through the polymorphic object export. Version 3 keeps the
// member list itself; versions 1 ("Crew") and 2 ("Members") held a list of units, read into it; a
// version-0 record holds nothing. A record newer than version 3 is refused.
//
// Members a damaged file leaves null are dropped, and a negative capacity reads as 0: the unit takes
// its capacities from its descriptor again when it is loaded.
#include <algorithm>
#include <vector>

#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include "Foundation/common/SerializeIntrusivePtr.h"
#include "GameComponents/GameObjects/Cargo/Cargo.h"
#include "GameComponents/GameObjects/Unit/Unit.h"

namespace common {
void CheckClassVersion(unsigned int fileVersion, unsigned int knownVersion, const char* className);
}

BOOST_CLASS_VERSION(objects::Cargo, 3)

namespace objects {

template <class Archive>
void Cargo::save(Archive& ar, unsigned /*version*/) const {
  ar << boost::serialization::make_nvp("Capacity", capacity_);
  ar << boost::serialization::make_nvp("Members", members_);
}

template <class Archive>
void Cargo::load(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 3, "objects::Cargo");
  members_.clear();
  capacity_ = 0;
  if (version == 0) return;
  ar >> boost::serialization::make_nvp("Capacity", capacity_);
  if (version < 3) {
    std::vector<UnitPtr> units;
    ar >> boost::serialization::make_nvp(version == 1 ? "Crew" : "Members", units);
    members_.assign(units.begin(), units.end());
  } else {
    ar >> boost::serialization::make_nvp("Members", members_);
  }
  members_.erase(std::remove(members_.begin(), members_.end(), nullptr), members_.end());
  capacity_ = std::max(capacity_, 0);
}

template <class Archive>
void Cargo::serialize(Archive& ar, unsigned version) {
  boost::serialization::split_member(ar, *this, version);
}

}  // namespace objects
