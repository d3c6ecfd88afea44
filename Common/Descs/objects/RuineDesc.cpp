#include "Descs/objects/RuineDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"
#include "Descs/objects/ArchiveFields.h"
#include "Descs/objects/SoundsField.h"

namespace objects {

const std::wstring& RuineDesc::GetClassName() const {
  static const std::wstring name = L"Ruine";
  return name;
}

template <class Archive>
void RuineDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<RuineDesc>(ar, version, "RuineDesc");
  using boost::serialization::make_nvp;
  ar& make_nvp("BasicDesc", boost::serialization::base_object<descs::BasicDesc>(*this));
  SoundsField(ar, version, GameObjectSound);
  TimeField(ar, "TimeToLive", TimeToLive);
  ar& make_nvp("Transparency", Transparency);
  ar& make_nvp("Passability", Passability);
  if (version >= 2) {
    ar& make_nvp("HumanPassability", HumanPassability);
    ar& make_nvp("LuaScriptName", LuaScriptName);
    ar& make_nvp("RuinDescs", RuinDescs);
    ar& make_nvp("DecalDescs", DecalDescs);
    ar& make_nvp("EffectDescs", EffectDescs);
    ar& make_nvp("EffectLocator", EffectLocator);
  } else {
    ar& make_nvp("LuaScriptName", LuaScriptName);
    ar& make_nvp("HumanPassability", HumanPassability);
  }
  if constexpr (Archive::is_loading::value) {
    // The names a ruin leaves behind are checked as those of every object: a ruin naming itself among
    // its own ruins or effects loses that name instead of reading itself without end.
    CheckLuaScript();
    CheckRuinDescs();
    CheckDecalDescs();
    CheckEffectDescs();
  }
}

}  // namespace objects

DESCS_REGISTER_DESC(objects::RuineDesc, L"Ruine", "RuineDesc")
