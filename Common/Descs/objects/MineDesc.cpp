/*
 * Gives mines their class name and archive layout: a version check, the special object part, then
 * the mine's own two fields. Loading and saving run the same lines, so their order is the file
 * order.
 */
#include "Descs/objects/MineDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"

namespace objects {

const std::wstring& MineDesc::GetClassName() const {
  static const std::wstring name = L"Mine";
  return name;
}

template <class Archive>
void MineDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<MineDesc>(ar, version, "MineDesc");
  using boost::serialization::make_nvp;
  ar& make_nvp("BaseType", boost::serialization::base_object<SpecialObjectDesc>(*this));
  ar& make_nvp("DetonationDescName", DetonationDescName);
  ar& make_nvp("Type", Type);
}

}  // namespace objects

DESCS_REGISTER_DESC(objects::MineDesc, L"Mine", "MineDesc")
