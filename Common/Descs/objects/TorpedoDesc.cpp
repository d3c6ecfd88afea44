/*
 * Archives a torpedo descriptor as the shared ShellObjectDesc part alone, behind a version check,
 * and registers the type under the same name, Torpedo, that GetClassName returns.
 */
#include "Descs/objects/TorpedoDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"

namespace objects {

const std::wstring& TorpedoDesc::GetClassName() const {
  static const std::wstring name = L"Torpedo";
  return name;
}

template <class Archive>
void TorpedoDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<TorpedoDesc>(ar, version, "TorpedoDesc");
  ar& boost::serialization::make_nvp("BaseType", boost::serialization::base_object<ShellObjectDesc>(*this));
}

}  // namespace objects

DESCS_REGISTER_DESC(objects::TorpedoDesc, L"Torpedo", "TorpedoDesc")
