/*
 * Archives the airfield descriptor as its unit part alone and registers the class under its name
 * and export key.
 */
#include "Descs/objects/AirfieldDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"

namespace objects {

const std::wstring& AirfieldDesc::GetClassName() const {
  static const std::wstring name = L"Airfield";
  return name;
}

template <class Archive>
void AirfieldDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<AirfieldDesc>(ar, version, "AirfieldDesc");
  // base_object also tells Boost how the two classes are related, which a direct call of the
  // base's serialize would not.
  ar& boost::serialization::make_nvp("BaseType", boost::serialization::base_object<UnitDesc>(*this));
}

}  // namespace objects

DESCS_REGISTER_DESC(objects::AirfieldDesc, L"Airfield", "AirfieldDesc")
