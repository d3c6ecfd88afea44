/*
 * Adds the garrison and the destruction rules to a standing object. The garrison number passes
 * through PlaceCount on loading, on script input and on binding, since it sets the length of the
 * list of fire positions. That list is filled only when a model is bound.
 */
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
  // A descriptor can be bound again after a reload, so the old positions must go first.
  FirePositions.clear();
  const std::size_t places = PlaceCount(Garrison, "Garrison");
  FirePositions.reserve(places);
  // Locator names count from 1 and the list from 0: the third place looks up
  // "locator_fireposition_03" and lands at index 2.
  for (std::size_t place = 1; place <= places; ++place) {
    FirePositions.push_back(
        boundModel->GetLocatorId((common::format(L"locator_fireposition_%02d") % static_cast<int>(place)).str()));
  }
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
  int garrison = Garrison;
  GetInt(L, 1, "Garrison", garrison);
  // Called only for the failure it raises. The number is tried in a local first, so a refused one
  // leaves Garrison unchanged.
  PlaceCount(garrison, "Garrison");
  Garrison = garrison;
  GetString(L, 1, "DestructionRules", DestructionRules);
}

template <class Archive>
void HouseDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<HouseDesc>(ar, version, "HouseDesc");
  using boost::serialization::make_nvp;
  ar& make_nvp("BaseType", boost::serialization::base_object<StandingObjectDesc>(*this));
  if (version >= 1) ar& make_nvp("Garrison", Garrison);
  // Raises while the file is being read, before a damaged number can size a list.
  if (Archive::is_loading::value) PlaceCount(Garrison, "Garrison");
  if (version >= 2) ar& make_nvp("DestructionRules", DestructionRules);
}

}  // namespace objects

DESCS_REGISTER_DESC(objects::HouseDesc, L"House", "HouseDesc")
