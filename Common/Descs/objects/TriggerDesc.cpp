/*
 * Archives a trigger descriptor as its BasicDesc part and the script name, and registers the type
 * under the name that GetClassName returns.
 */
#include "Descs/objects/TriggerDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"

namespace objects {

const std::wstring& TriggerDesc::GetClassName() const {
  static const std::wstring name = L"Trigger";
  return name;
}

template <class Archive>
void TriggerDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<TriggerDesc>(ar, version, "TriggerDesc");
  using boost::serialization::make_nvp;
  // This goes past GameObjectDesc, the direct base; naming that class here would change the file
  // layout.
  ar& make_nvp("BasicDesc", boost::serialization::base_object<descs::BasicDesc>(*this));
  ar& make_nvp("LuaScriptName", LuaScriptName);
  // A trigger whose script cannot be read runs without one.
  if constexpr (Archive::is_loading::value) CheckLuaScript();
}

}  // namespace objects

DESCS_REGISTER_DESC(objects::TriggerDesc, L"Trigger", "TriggerDesc")
