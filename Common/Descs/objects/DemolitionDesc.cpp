/*
 * Archives the demolition charge descriptor as its special object part alone and registers the
 * class under its name and export key.
 */
#include "Descs/objects/DemolitionDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"

namespace objects {

const std::wstring& DemolitionDesc::GetClassName() const {
  static const std::wstring name = L"Demolition";
  return name;
}

template <class Archive>
void DemolitionDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<DemolitionDesc>(ar, version, "DemolitionDesc");
  ar& boost::serialization::make_nvp("BaseType", boost::serialization::base_object<SpecialObjectDesc>(*this));
}

}  // namespace objects

// Stays outside the namespace because the Boost export macros open namespaces of their own.
DESCS_REGISTER_DESC(objects::DemolitionDesc, L"Demolition", "DemolitionDesc")
