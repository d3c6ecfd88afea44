/*
 * Archives the bridge descriptor as its standing object part alone and registers the class under
 * its name and export key.
 */
#include "Descs/objects/BridgeDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"

namespace objects {

const std::wstring& BridgeDesc::GetClassName() const {
  // Static, so the returned reference stays valid after the call.
  static const std::wstring name = L"Bridge";
  return name;
}

template <class Archive>
void BridgeDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<BridgeDesc>(ar, version, "BridgeDesc");
  ar& boost::serialization::make_nvp("BaseType", boost::serialization::base_object<StandingObjectDesc>(*this));
}

}  // namespace objects

DESCS_REGISTER_DESC(objects::BridgeDesc, L"Bridge", "BridgeDesc")
