/*
 * Gives stands their class name and registers them under it; their archive is a version check and
 * the standing object part, with no fields of their own.
 */
#include "Descs/objects/StandDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"

namespace objects {

const std::wstring& StandDesc::GetClassName() const {
  static const std::wstring name = L"Stand";
  return name;
}

template <class Archive>
void StandDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<StandDesc>(ar, version, "StandDesc");
  ar& boost::serialization::make_nvp("BaseType", boost::serialization::base_object<StandingObjectDesc>(*this));
}

}  // namespace objects

DESCS_REGISTER_DESC(objects::StandDesc, L"Stand", "StandDesc")
