/*
 * Archives a trench descriptor as a version check and the SpecialObjectDesc part, with no field
 * added, and registers the type under the same name, Trench, that GetClassName returns.
 */
#include "Descs/objects/TrenchDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"

namespace objects {

const std::wstring& TrenchDesc::GetClassName() const {
  static const std::wstring name = L"Trench";
  return name;
}

template <class Archive>
void TrenchDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<TrenchDesc>(ar, version, "TrenchDesc");
  ar& boost::serialization::make_nvp("BaseType", boost::serialization::base_object<SpecialObjectDesc>(*this));
}

}  // namespace objects

DESCS_REGISTER_DESC(objects::TrenchDesc, L"Trench", "TrenchDesc")
