#pragma once
// Helpers for serialize members that read and write with one template: a field whose file form
// differs from its held form, and an entry of old files that is read and dropped.
#include <boost/serialization/nvp.hpp>

namespace objects {

// Writes toFile(held) under the name; on loading, held = fromFile(file value).
template <class Archive, class Held, class ToFile, class FromFile>
void ConvertedField(Archive& ar, const char* name, Held& held, ToFile toFile, FromFile fromFile) {
  auto fileValue = toFile(held);
  ar& boost::serialization::make_nvp(name, fileValue);
  if (Archive::is_loading::value) held = fromFile(fileValue);
}

// Reads an entry that only old files hold and forgets it.
template <class T, class Archive>
void DroppedField(Archive& ar, const char* name) {
  T scratch{};
  ar& boost::serialization::make_nvp(name, scratch);
}

}  // namespace objects
