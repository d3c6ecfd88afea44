/*
 * Archives a tank descriptor as a version check and the UnitDesc part, with no field added, and
 * registers the type under the name that GetClassName returns.
 */
#include "Descs/objects/TankDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"

namespace objects {

const std::wstring& TankDesc::GetClassName() const {
  static const std::wstring name = L"Tank";
  return name;
}

template <class Archive>
void TankDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<TankDesc>(ar, version, "TankDesc");
  ar& boost::serialization::make_nvp("BaseType", boost::serialization::base_object<UnitDesc>(*this));
}

}  // namespace objects

DESCS_REGISTER_DESC(objects::TankDesc, L"Tank", "TankDesc")
