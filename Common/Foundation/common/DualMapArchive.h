#pragma once
// Archive form of the two-way map: its pairs, as the library's map, under "Data". The reverse side
// is rebuilt after reading; pairs where two keys share a value are refused as a damaged record.
#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_free.hpp>

#include "Foundation/common/DualMap.h"

namespace boost {
namespace serialization {

template <class Archive, class Key, class Value>
void serialize(Archive& archive, common::DualMap<Key, Value>& map, const unsigned int version) {
  if (version > 0) throw archive::archive_exception(archive::archive_exception::unsupported_class_version, "DualMap");
  if constexpr (Archive::is_loading::value) {
    typename common::DualMap<Key, Value>::Forward pairs;
    archive& make_nvp("Data", pairs);
    if (!map.Assign(std::move(pairs)))
      throw archive::archive_exception(archive::archive_exception::input_stream_error, "two keys share a value");
  } else {
    auto pairs = map.Keys();
    archive& make_nvp("Data", pairs);
  }
}

}  // namespace serialization
}  // namespace boost
