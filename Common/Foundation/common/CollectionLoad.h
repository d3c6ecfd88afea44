#pragma once
// Vectors read by our input archives grow as their elements arrive. The library sizes a vector from
// the count a file announces before reading a single element, so a damaged count in a file of a few
// megabytes, times the size of a large element, would allocate gigabytes; growing as elements
// arrive allocates in proportion to what the file really holds.
//
// Elements the library tracks by address (a class also read through pointers) must not move while
// the file is read: those vectors keep the library's own reading, which the archives' count bounds
// limit.
#include <cstddef>
#include <type_traits>
#include <vector>

#include <boost/archive/detail/iserializer.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/level.hpp>
#include <boost/serialization/library_version_type.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/singleton.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/vector.hpp>

namespace common {
namespace detail {

// Whether the library may remember the address of an element of this vector.
template <class Archive, class U>
bool ElementsTracked(Archive& archive) {
  using boost::serialization::implementation_level;
  using boost::serialization::tracking_level;
  if constexpr (implementation_level<U>::value <= boost::serialization::primitive_type ||
                tracking_level<U>::value == boost::serialization::track_never) {
    (void)archive;
    return false;
  } else {
    return boost::serialization::singleton<boost::archive::detail::iserializer<Archive, U>>::get_const_instance()
        .tracking(archive.get_flags());
  }
}

template <class Archive, class U, class Allocator>
void LoadVector(Archive& archive, std::vector<U, Allocator>& vector, const unsigned int version) {
  if (ElementsTracked<Archive, U>(archive)) {
    boost::serialization::load(archive, vector, version);
    return;
  }
  boost::serialization::collection_size_type count;
  archive >> BOOST_SERIALIZATION_NVP(count);
  if (boost::serialization::library_version_type(3) < archive.get_library_version()) {
    boost::serialization::item_version_type item_version(0);
    archive >> BOOST_SERIALIZATION_NVP(item_version);
  }
  vector.clear();
  for (std::size_t i = 0; i < count; ++i) {
    vector.emplace_back();
    archive >> boost::serialization::make_nvp("item", vector.back());
  }
}

}  // namespace detail
}  // namespace common
