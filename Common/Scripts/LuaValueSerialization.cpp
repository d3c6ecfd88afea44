/*
 * Compiles the serialize members of the script value and its older forms here, once for each
 * binary and XML archive listed.
 */
#include "Scripts/LuaValueSerialization.h"

#include <string>

#include "Foundation/common/BinaryIArchive.h"
#include <boost/archive/binary_oarchive.hpp>
#include "Foundation/common/XmlWIArchive.h"
#include <boost/archive/xml_woarchive.hpp>

namespace scripts {

// Explicit instantiation needs the template bodies visible, hence the serialization header above.
#define SCRIPTS_INSTANTIATE(Archive)                                                   \
  template void LuaValue::serialize<Archive>(Archive&, unsigned);                      \
  template void LuaDataV1::serialize<Archive>(Archive&, unsigned);                     \
  template void LuaDataV0::serialize<Archive>(Archive&, unsigned);                     \
  template void LuaDataContainer::serialize<Archive>(Archive&, unsigned);

// Archive::is_saving picks the branch: the oarchives get the plain writers, the iarchives the
// readers that check the variant index and nesting depth.
SCRIPTS_INSTANTIATE(boost::archive::binary_oarchive)
SCRIPTS_INSTANTIATE(common::binary_iarchive)
SCRIPTS_INSTANTIATE(boost::archive::xml_woarchive)
SCRIPTS_INSTANTIATE(common::xml_wiarchive)

#undef SCRIPTS_INSTANTIATE

}  // namespace scripts
