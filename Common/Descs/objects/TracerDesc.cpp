/*
 * Archives a tracer descriptor as a version check and the ShellObjectDesc part, and registers the
 * type under the same name, Tracer, that GetClassName returns.
 */
#include "Descs/objects/TracerDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"

namespace objects {

const std::wstring& TracerDesc::GetClassName() const {
  static const std::wstring name = L"Tracer";
  return name;
}

template <class Archive>
void TracerDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<TracerDesc>(ar, version, "TracerDesc");
  ar& boost::serialization::make_nvp("BaseType", boost::serialization::base_object<ShellObjectDesc>(*this));
}

}  // namespace objects

DESCS_REGISTER_DESC(objects::TracerDesc, L"Tracer", "TracerDesc")
