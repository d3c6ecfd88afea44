#pragma once
// The library's collection form of a list of counted pointers, each object owned by the list's holder:
// "count", "item_version", then every pointer as an "item". Reading builds every object anew through
// the checked pointer load (PointerLoad.h): an item naming an object read before, or none, is refused
// as a damaged file.
#include <cstddef>

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/library_version_type.hpp>
#include <boost/serialization/nvp.hpp>

#include "Foundation/common/PointerLoad.h"

namespace common {

// `list` is a standard container of boost::intrusive_ptr; `what` names its items in the refusal of a
// null one ("null child bone").
template <class Archive, class List>
void SerializeOwnedPointers(Archive& ar, List& list, const char* what) {
  using boost::serialization::make_nvp;
  if constexpr (Archive::is_saving::value) {
    const boost::serialization::collection_size_type count(list.size());
    ar << make_nvp("count", count);
    const boost::serialization::item_version_type itemVersion(0);
    ar << make_nvp("item_version", itemVersion);
    for (const auto& item : list) {
      auto* const raw = item.get();
      ar << make_nvp("item", raw);
    }
  } else {
    boost::serialization::collection_size_type count;
    ar >> make_nvp("count", count);
    if (boost::serialization::library_version_type(3) < ar.get_library_version()) {
      boost::serialization::item_version_type itemVersion(0);
      ar >> make_nvp("item_version", itemVersion);
    }
    list.clear();
    for (std::size_t i = 0; i < count; ++i) {
      typename List::value_type item;
      LoadPointer(ar, "item", item, PointerOwnership::Owned);
      if (!item) throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error, what);
      list.push_back(item);
    }
  }
}

}  // namespace common
