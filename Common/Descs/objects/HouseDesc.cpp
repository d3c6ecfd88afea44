#include "Descs/objects/HouseDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"
#include "Descs/objects/LuaFields.h"
#include "Foundation/common/Format.h"

namespace objects {

using namespace luafields;

const std::wstring& HouseDesc::GetClassName() const {
  static const std::wstring name = L"House";
  return name;
}

void HouseDesc::BindModel(const common::ModelInfoPtr& boundModel) {
  GameObjectDesc::BindModel(boundModel);
  FirePositions.clear();
  FirePositions.reserve(Garrison > 0 ? static_cast<std::size_t>(Garrison) : 0);
  for (int place = 1; place <= Garrison; ++place)
    FirePositions.push_back(boundModel->GetLocatorId((common::format(L"locator_fireposition_%02d") % place).str()));
}

int HouseDesc::ToLua(scripts::LuaState& state, const std::wstring& fileName) {
  const int result = StandingObjectDesc::ToLua(state, fileName);
  if (result != 1) return result;
  lua_State* L = RawState(state);
  SetInt(L, "Garrison", Garrison);
  SetString(L, "DestructionRules", DestructionRules);
  return result;
}

void HouseDesc::FromLua(scripts::LuaState& state) {
  StandingObjectDesc::FromLua(state);
  lua_State* L = RawState(state);
  GetInt(L, 1, "Garrison", Garrison);
  GetString(L, 1, "DestructionRules", DestructionRules);
}

template <class Archive>
void HouseDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<HouseDesc>(ar, version, "HouseDesc");
  using boost::serialization::make_nvp;
  ar& make_nvp("BaseType", boost::serialization::base_object<StandingObjectDesc>(*this));
  if (version >= 1) ar& make_nvp("Garrison", Garrison);
  if (version >= 2) ar& make_nvp("DestructionRules", DestructionRules);
}

}  // namespace objects

DESCS_REGISTER_DESC(objects::HouseDesc, L"House", "HouseDesc")
