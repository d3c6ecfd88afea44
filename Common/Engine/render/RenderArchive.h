#pragma once
// For the sources that define archive forms of renderer classes: the four archives of the data
// files, and the explicit instantiation of a class's serialize for each of them.
#include "Foundation/common/Serialization.h"

#define RENDER_INSTANTIATE_SERIALIZE(T)                                   \
  template void T::serialize(boost::archive::xml_woarchive&, unsigned);   \
  template void T::serialize(common::xml_wiarchive&, unsigned);           \
  template void T::serialize(boost::archive::binary_oarchive&, unsigned); \
  template void T::serialize(common::binary_iarchive&, unsigned);
