/*
 * Finds zones by Id, name or leaf and stores them with the game record. Both indices hold Ids
 * instead of pointers, and a hit goes back through the ordered set, so an Id no longer there gives
 * null. After zones are changed directly, the rebuild methods have to run before lookups by name
 * or leaf see it. Loading takes the map size from MapInfoData, which must be set by then.
 */
#include "GameComponents/GameMap/Zone.h"

#include <boost/serialization/library_version_type.hpp>  // set.hpp needs it first
#include <boost/serialization/set.hpp>
#include <boost/serialization/split_member.hpp>

#include "Foundation/common/Serialization.h"
#include "Foundation/math/MathArchive.h"
#include "GameComponents/GameMap/MapParams.h"

namespace map {

namespace {

constexpr float ObjectLeafSize = 32.0f;
// A table side no map reaches (4096 x 4096 entries at most).
constexpr float MaxLeavesPerSide = 4096.0f;

}  // namespace

template <class Archive>
void Zone::serialize(Archive& ar, unsigned /*version*/) {
  using boost::serialization::make_nvp;
  // The order of these fields is the binary format, since binary archives store no names.
  ar& make_nvp("Id", Id);
  ar& make_nvp("Name", Name);
  ar& make_nvp("Color", Color);
  ar& make_nvp("Leaves", Leaves);
}

const Zone* ZoneContainer::FindById(std::int32_t id) const {
  Zone key;
  // The Id alone makes a usable key, because zones are ordered by nothing else.
  key.Id = id;
  const auto found = Zones.find(key);
  return found == Zones.end() ? nullptr : &*found;
}

const Zone* ZoneContainer::FindByLeaf(std::int32_t leaf) const {
  if (leaf < 0 || static_cast<std::size_t>(leaf) >= leafIndex_.size()) return nullptr;
  const std::int32_t id = leafIndex_[static_cast<std::size_t>(leaf)];
  // -1 marks a leaf without a zone, so a zone with that Id could not be found by leaf.
  return id == -1 ? nullptr : FindById(id);
}

const Zone* ZoneContainer::FindByName(const std::wstring& name) const {
  const auto found = nameIndex_.find(name);
  return found == nameIndex_.end() ? nullptr : FindById(found->second);
}

void ZoneContainer::RebuildNameIndex() {
  nameIndex_.clear();
  for (const Zone& zone : Zones) nameIndex_.emplace(zone.Name, zone.Id);
}

void ZoneContainer::RebuildLeafIndex(float mapSize) {
  const float side = mapSize / ObjectLeafSize;
  // A map of 1024 gives 32 leaves a side and 1024 entries. A size out of range or NaN gives an
  // empty table, and every leaf lookup then returns null.
  const std::size_t n = side >= 1.0f && side <= MaxLeavesPerSide ? static_cast<std::size_t>(side) : 0;
  leafIndex_.assign(n * n, -1);
  for (const Zone& zone : Zones) {
    for (const std::int32_t leaf : zone.Leaves) {
      if (leaf >= 0 && static_cast<std::size_t>(leaf) < leafIndex_.size()) {
        // Zones come in rising Id order, so if 2 and 5 both list a leaf, 5 overwrites 2.
        leafIndex_[static_cast<std::size_t>(leaf)] = zone.Id;
      }
    }
  }
}

void ZoneContainer::Clear() {
  NextFreeId = 0;
  Zones.clear();
  nameIndex_.clear();
  leafIndex_.clear();
}

template <class Archive>
void ZoneContainer::save(Archive& ar, unsigned /*version*/) const {
  ar << boost::serialization::make_nvp("NextFreeId", NextFreeId);
  ar << boost::serialization::make_nvp("Zones", Zones);
}

template <class Archive>
void ZoneContainer::load(Archive& ar, unsigned /*version*/) {
  Clear();
  ar >> boost::serialization::make_nvp("NextFreeId", NextFreeId);
  ar >> boost::serialization::make_nvp("Zones", Zones);
  RebuildNameIndex();
  RebuildLeafIndex(MapInfoData::Instance().MapSize);
}

template <class Archive>
void ZoneContainer::serialize(Archive& ar, unsigned version) {
  boost::serialization::split_member(ar, *this, version);
}

}  // namespace map

// The template bodies live in this source file, so an archive type used elsewhere needs its own
// line below to link.
#define ZONES_INSTANTIATE(Archive)                                \
  template void map::Zone::serialize(Archive&, unsigned);         \
  template void map::ZoneContainer::serialize(Archive&, unsigned);

ZONES_INSTANTIATE(boost::archive::xml_woarchive)
ZONES_INSTANTIATE(common::xml_wiarchive)
ZONES_INSTANTIATE(boost::archive::binary_oarchive)
ZONES_INSTANTIATE(common::binary_iarchive)
