#include "Scripts/LuaValueSerialization.h"

#include <string>

#include "Foundation/common/BinaryIArchive.h"
#include <boost/archive/binary_oarchive.hpp>
#include "Foundation/common/XmlWIArchive.h"
#include <boost/archive/xml_woarchive.hpp>

namespace scripts {
namespace archive_detail {

namespace {

thread_local int loadDepth = 0;

// An archive error of its own text, so that archive files report it with their name.
class TooDeep : public boost::archive::archive_exception {
 public:
  TooDeep() : archive_exception(other_exception) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_ = "script value nested deeper than " + std::to_string(MaxLuaValueDepth) + " levels";
};

}  // namespace

LoadDepthGuard::LoadDepthGuard() {
  if (loadDepth >= MaxLuaValueDepth) throw TooDeep();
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
SCRIPTS_INSTANTIATE(common::binary_iarchive)
SCRIPTS_INSTANTIATE(boost::archive::xml_woarchive)
SCRIPTS_INSTANTIATE(common::xml_wiarchive)

#undef SCRIPTS_INSTANTIATE

}  // namespace scripts
