/*
 * Gives vehicles their class name, archive form and registry entry; serialize checks the class
 * version and then leaves the whole content to UnitDesc, because VehicleDesc adds no field of its
 * own.
 */
#include "Descs/objects/VehicleDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"

namespace objects {

const std::wstring& VehicleDesc::GetClassName() const {
  static const std::wstring name = L"Vehicle";
  return name;
}

template <class Archive>
void VehicleDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<VehicleDesc>(ar, version, "VehicleDesc");
  ar& boost::serialization::make_nvp("BaseType", boost::serialization::base_object<UnitDesc>(*this));
}

}  // namespace objects

DESCS_REGISTER_DESC(objects::VehicleDesc, L"Vehicle", "VehicleDesc")
