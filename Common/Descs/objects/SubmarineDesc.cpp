/*
 * Archives a submarine descriptor as its UnitDesc part followed by two height values, and
 * registers the type under the name that GetClassName returns.
 */
#include "Descs/objects/SubmarineDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"

namespace objects {

const std::wstring& SubmarineDesc::GetClassName() const {
  static const std::wstring name = L"Submarine";
  return name;
}

template <class Archive>
void SubmarineDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<SubmarineDesc>(ar, version, "SubmarineDesc");
  using boost::serialization::make_nvp;
  ar& make_nvp("BaseType", boost::serialization::base_object<UnitDesc>(*this));
  // Both values are archived as they stand, without a per-second conversion.
  ar& make_nvp("HeightSpeed", HeightSpeed);
  ar& make_nvp("HeightAcceleration", HeightAcceleration);
}

}  // namespace objects

DESCS_REGISTER_DESC(objects::SubmarineDesc, L"Submarine", "SubmarineDesc")
