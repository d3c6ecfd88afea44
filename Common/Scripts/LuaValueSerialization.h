#pragma once
// Archive form of script values. Field names are the XML element names; binary archives write the
// same sequence without names.
//   LuaValue:      "Value", the variant: "which" (alternative index), then "value" (its content)
//   LuaTableType:  "Numbered", then "Keyed", each a collection ("count", "item_version", "item"...)
//   KeyValuePair:  "Key", then "Value"
// The collections and variants are written exactly as the serialization library writes a vector and
// a variant, but read defensively: a damaged count never allocates beyond what the archive really
// holds, an unknown alternative fails, and nesting deeper than MaxLuaValueDepth fails.
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/library_version_type.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/throw_exception.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/version.hpp>

#include <boost/intrusive_ptr.hpp>

#include "Foundation/common/PointerLoad.h"
#include "Scripts/LuaValue.h"

namespace scripts {
namespace archive_detail {
template <class Variant>
struct VariantField;
template <class T>
struct CollectionField;
}  // namespace archive_detail
}  // namespace scripts

namespace boost {
namespace serialization {

template <class Variant>
struct tracking_level<scripts::archive_detail::VariantField<Variant>> {
  typedef mpl::integral_c_tag tag;
  typedef mpl::int_<track_never> type;
  BOOST_STATIC_CONSTANT(int, value = type::value);
};

template <class T>
struct tracking_level<scripts::archive_detail::CollectionField<T>> {
  typedef mpl::integral_c_tag tag;
  typedef mpl::int_<track_never> type;
  BOOST_STATIC_CONSTANT(int, value = type::value);
};

}  // namespace serialization
}  // namespace boost

BOOST_CLASS_TRACKING(scripts::LuaDataV0::Map, boost::serialization::track_never)


namespace scripts {
namespace archive_detail {

// Counts the nesting of values being loaded on this thread, together with the objects read through
// pointers around them (a descriptor inside script data inside a descriptor); refuses to go deeper
// than the limit.
class LoadDepthGuard {
 public:
  LoadDepthGuard() : nesting_("script value") {}

 private:
  common::LoadNesting nesting_;
};
static_assert(MaxLuaValueDepth == common::MaxLoadDepth, "one nesting limit for every load");

template <class Archive, class T>
void SaveCollection(Archive& ar, const std::vector<T>& items) {
  const boost::serialization::collection_size_type count(items.size());
  ar << BOOST_SERIALIZATION_NVP(count);
  const boost::serialization::item_version_type item_version(boost::serialization::version<T>::value);
  ar << BOOST_SERIALIZATION_NVP(item_version);
  for (const T& item : items) ar << boost::serialization::make_nvp("item", item);
}

template <class Archive, class T>
void LoadCollection(Archive& ar, std::vector<T>& items) {
  boost::serialization::collection_size_type count;
  ar >> BOOST_SERIALIZATION_NVP(count);
  if (boost::serialization::library_version_type(3) < ar.get_library_version()) {
    boost::serialization::item_version_type item_version(0);
    ar >> BOOST_SERIALIZATION_NVP(item_version);
  }
  // Grown item by item, not reserved: the count is only as trustworthy as the file.
  std::vector<T> loaded;
  for (std::size_t i = 0; i < count; ++i) {
    loaded.emplace_back();
    ar >> boost::serialization::make_nvp("item", loaded.back());
  }
  items = std::move(loaded);
}

template <class Archive, class T>
void SerializeCollection(Archive& ar, std::vector<T>& items) {
  if constexpr (Archive::is_saving::value) {
    SaveCollection(ar, items);
  } else {
    LoadCollection(ar, items);
  }
}

template <std::size_t I, class Archive, class Variant>
void LoadAlternative(Archive& ar, Variant& variant) {
  std::variant_alternative_t<I, Variant> content{};
  ar >> boost::serialization::make_nvp("value", content);
  variant.template emplace<I>(std::move(content));
}

template <class Archive, class Variant, std::size_t... I>
void LoadAlternativeAt(Archive& ar, Variant& variant, int which, std::index_sequence<I...>) {
  ((which == static_cast<int>(I) ? LoadAlternative<I>(ar, variant) : void()), ...);
}

// "which" then "value", as the serialization library writes a variant.
template <class Archive, class Variant>
void SerializeVariant(Archive& ar, Variant& variant) {
  if constexpr (Archive::is_saving::value) {
    const int which = static_cast<int>(variant.index());
    ar << BOOST_SERIALIZATION_NVP(which);
    std::visit([&ar](const auto& content) { ar << boost::serialization::make_nvp("value", content); }, variant);
  } else {
    int which = 0;
    ar >> BOOST_SERIALIZATION_NVP(which);
    constexpr int size = static_cast<int>(std::variant_size_v<Variant>);
    if (which < 0 || which >= size) {
      boost::serialization::throw_exception(
          boost::archive::archive_exception(boost::archive::archive_exception::unsupported_version));
    }
    LoadAlternativeAt(ar, variant, which, std::make_index_sequence<std::variant_size_v<Variant>>());
  }
}

// The field "Value" of a LuaValue: a class of its own in the archive, as the variant it stands for.
// Never tracked: it is a temporary view, and tracking by address would mistake two views made at
// the same place for one object.
template <class Variant>
struct VariantField {
  Variant& variant;

  template <class Archive>
  void serialize(Archive& ar, unsigned /*version*/) {
    SerializeVariant(ar, variant);
  }
};

// A vector field: a class of its own in the archive, never tracked, as the library writes a vector.
template <class T>
struct CollectionField {
  std::vector<T>& items;

  template <class Archive>
  void serialize(Archive& ar, unsigned /*version*/) {
    SerializeCollection(ar, items);
  }
};

}  // namespace archive_detail

template <class Element>
template <class Archive>
void LuaTableType<Element>::KeyValuePair::serialize(Archive& ar, unsigned /*version*/) {
  ar& BOOST_SERIALIZATION_NVP(Key);
  ar& BOOST_SERIALIZATION_NVP(Value);
}

template <class Element>
template <class Archive>
void LuaTableType<Element>::serialize(Archive& ar, unsigned /*version*/) {
  archive_detail::CollectionField<Element> numbered{Numbered};
  archive_detail::CollectionField<KeyValuePair> keyed{Keyed};
  ar& boost::serialization::make_nvp("Numbered", numbered);
  ar& boost::serialization::make_nvp("Keyed", keyed);
}

template <class Archive>
void LuaValue::serialize(Archive& ar, unsigned /*version*/) {
  std::unique_ptr<archive_detail::LoadDepthGuard> depth;
  if constexpr (Archive::is_loading::value) depth = std::make_unique<archive_detail::LoadDepthGuard>();
  archive_detail::VariantField<Variant> field{Value};
  ar& boost::serialization::make_nvp("Value", field);
}

template <class Archive>
void LuaDataV1::serialize(Archive& ar, unsigned /*version*/) {
  std::unique_ptr<archive_detail::LoadDepthGuard> depth;
  if constexpr (Archive::is_loading::value) depth = std::make_unique<archive_detail::LoadDepthGuard>();
  archive_detail::SerializeVariant(ar, Data);
}

template <class Archive>
void LuaDataV0::serialize(Archive& ar, unsigned /*version*/) {
  std::unique_ptr<archive_detail::LoadDepthGuard> depth;
  if constexpr (Archive::is_loading::value) depth = std::make_unique<archive_detail::LoadDepthGuard>();
  archive_detail::SerializeVariant(ar, Data);
}

template <class Archive>
void LuaDataV0::Map::serialize(Archive& ar, unsigned /*version*/) {
  archive_detail::SerializeCollection(ar, Entries);
}

template <class Archive>
void LuaDataContainer::serialize(Archive& ar, unsigned /*version*/) {
  ar& BOOST_SERIALIZATION_NVP(Data);
}

// Reads a holder's "LuaData" field by the holder's own class version: version 0 stored a pointer to
// a container of a version-0 value (null is nil), version 1 a bare version-1 value, later versions a
// LuaValue. The target changes only when the whole field was read.
template <class Archive>
void LoadLuaData(Archive& ar, LuaValue& value, unsigned holderVersion) {
  LuaValue loaded;
  if (holderVersion == 0) {
    // The container is the field's own: a pointer naming anything read before is a damaged file.
    boost::intrusive_ptr<LuaDataContainer> container;
    common::LoadPointer(ar, "LuaData", container, common::PointerOwnership::Owned);
    if (container) ConvertLuaDataV0(container->Data, loaded);
  } else if (holderVersion == 1) {
    LuaDataV1 old;
    ar >> boost::serialization::make_nvp("LuaData", old);
    ConvertLuaDataV1(old, loaded);
  } else {
    ar >> boost::serialization::make_nvp("LuaData", loaded);
  }
  value = std::move(loaded);
}

}  // namespace scripts
