#pragma once
// The archives descriptor files use, for .cpp files that define descriptor serialization or export a
// descriptor class. The archive headers must come before the export machinery so that exporting a
// class instantiates its serializers for every one of them.
#include "Foundation/common/BinaryIArchive.h"
#include <boost/archive/binary_oarchive.hpp>
#include "Foundation/common/XmlWIArchive.h"
#include <boost/archive/xml_woarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

namespace descs {

// The archive library reads a class version newer than the program's without complaint, and the
// reader would then take the fields of an unknown layout for its own. Every descriptor reader refuses
// such a version first.
template <class T, class Archive>
void CheckClassVersion(const Archive&, unsigned version, const char* className) {
  if constexpr (Archive::is_loading::value) {
    if (version > static_cast<unsigned>(boost::serialization::version<T>::value))
      throw boost::archive::archive_exception(boost::archive::archive_exception::unsupported_class_version,
                                              className);
  }
}

}  // namespace descs

// Explicit instantiation of a serialize member defined in a .cpp, for classes that others derive from.
#define DESCS_INSTANTIATE_SERIALIZE(T)                                            \
  template void T::serialize(common::xml_wiarchive&, unsigned);          \
  template void T::serialize(boost::archive::xml_woarchive&, unsigned);          \
  template void T::serialize(common::binary_iarchive&, unsigned);        \
  template void T::serialize(boost::archive::binary_oarchive&, unsigned);
