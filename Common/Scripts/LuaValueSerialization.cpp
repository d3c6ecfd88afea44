#include "Scripts/LuaValueSerialization.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/xml_wiarchive.hpp>
#include <boost/archive/xml_woarchive.hpp>

#include "Foundation/common/Exception.h"

namespace scripts {
namespace archive_detail {

namespace {
thread_local int loadDepth = 0;
}

LoadDepthGuard::LoadDepthGuard() {
  if (loadDepth >= MaxLuaValueDepth) {
    throw common::failure(COMMON_HERE, L"Script value nested deeper than %d levels") % MaxLuaValueDepth;
  }
  ++loadDepth;
}

LoadDepthGuard::~LoadDepthGuard() { --loadDepth; }

}  // namespace archive_detail

#define SCRIPTS_INSTANTIATE(Archive)                                                   \
  template void LuaValue::serialize<Archive>(Archive&, unsigned);                      \
  template void LuaDataV1::serialize<Archive>(Archive&, unsigned);                     \
  template void LuaDataV0::serialize<Archive>(Archive&, unsigned);                     \
  template void LuaDataContainer::serialize<Archive>(Archive&, unsigned);

SCRIPTS_INSTANTIATE(boost::archive::binary_oarchive)
SCRIPTS_INSTANTIATE(boost::archive::binary_iarchive)
SCRIPTS_INSTANTIATE(boost::archive::xml_woarchive)
SCRIPTS_INSTANTIATE(boost::archive::xml_wiarchive)

#undef SCRIPTS_INSTANTIATE

}  // namespace scripts
