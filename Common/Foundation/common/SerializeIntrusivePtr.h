#pragma once
// Archive form of boost::intrusive_ptr: the raw pointer it holds, as the item "intrusive_ptr", in the
// library's tracked pointer form. The object's record is written where the object first appears
// and later appearances refer to it, so objects shared by several holders stay shared after loading
// and their counts equal the number of holders. The reader default-constructs the object (or
// calls the class's own load_construct_data) before reading its record; it reads the pointer through
// common::LoadPointer (shared), so a damaged file can neither make a cycle nor hand over an object of
// another class.
#include <boost/intrusive_ptr.hpp>
#include <boost/mpl/integral_c_tag.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/tracking.hpp>

#include "Foundation/common/PointerLoad.h"

namespace boost {
namespace serialization {

// The holder is a value inside its owner; only the object it points at is tracked.
template <class T>
struct tracking_level<boost::intrusive_ptr<T>> {
  typedef mpl::integral_c_tag tag;
  typedef mpl::int_<track_never> type;
  BOOST_STATIC_CONSTANT(int, value = type::value);
};

template <class Archive, class T>
void save(Archive& archive, const boost::intrusive_ptr<T>& pointer, const unsigned int /*version*/) {
  T* const raw = pointer.get();
  archive << boost::serialization::make_nvp("intrusive_ptr", raw);
}

template <class Archive, class T>
void load(Archive& archive, boost::intrusive_ptr<T>& pointer, const unsigned int /*version*/) {
  common::LoadPointer(archive, "intrusive_ptr", pointer, common::PointerOwnership::Shared);
}

template <class Archive, class T>
void serialize(Archive& archive, boost::intrusive_ptr<T>& pointer, const unsigned int version) {
  boost::serialization::split_free(archive, pointer, version);
}

}  // namespace serialization
}  // namespace boost
