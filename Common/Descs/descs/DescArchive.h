#pragma once
// The archives descriptor files use, for .cpp files that define descriptor serialization or export a
// descriptor class. The archive headers must come before the export machinery so that exporting a
// class instantiates its serializers for every one of them.
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/xml_wiarchive.hpp>
#include <boost/archive/xml_woarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

// Explicit instantiation of a serialize member defined in a .cpp, for classes that others derive from.
#define DESCS_INSTANTIATE_SERIALIZE(T)                                            \
  template void T::serialize(boost::archive::xml_wiarchive&, unsigned);          \
  template void T::serialize(boost::archive::xml_woarchive&, unsigned);          \
  template void T::serialize(boost::archive::binary_iarchive&, unsigned);        \
  template void T::serialize(boost::archive::binary_oarchive&, unsigned);
