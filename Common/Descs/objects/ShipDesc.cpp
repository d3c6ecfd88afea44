/*
 * Archives a ship's turret list, exchanges it with scripts and ties it to the model. Position
 * links the parts: the turret at index i in ShipTurrets, in the script table and in TurretLocators
 * is the same one. ShipTurrets must therefore be filled before BindModel, which looks up one
 * locator for each.
 */
#include "Descs/objects/ShipDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"
#include "Descs/objects/LuaFields.h"
#include "Foundation/common/Exception.h"

namespace objects {

const std::wstring& ShipDesc::GetClassName() const {
  static const std::wstring name = L"Ship";
  return name;
}

template <class Archive>
void ShipDesc::ShipTurretDescriptor::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<ShipDesc::ShipTurretDescriptor>(ar, version, "ShipTurretDescriptor");
  ar& boost::serialization::make_nvp("DescName", DescName);
}

template <class Archive>
void ShipDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<ShipDesc>(ar, version, "ShipDesc");
  using boost::serialization::make_nvp;
  ar& make_nvp("BaseType", boost::serialization::base_object<UnitDesc>(*this));
  // Files of version 0 have no turret list, so ShipTurrets stays as it was.
  if (version >= 1) ar& make_nvp("ShipTurrets", ShipTurrets);
}

void ShipDesc::BindModel(const common::ModelInfoPtr& boundModel) {
  UnitDesc::BindModel(boundModel);
  // Cleared first, so that binding again does not append to the old locators.
  TurretLocators.clear();
  for (std::size_t n = 1; n <= ShipTurrets.size(); ++n) {
    // Locator names count from 1 with two digits: the turret at index 0 takes
    // "locator_turret_main_01", the one at index 11 "locator_turret_main_12".
    const std::wstring name = (common::format(L"locator_turret_main_%02d") % n).str();
    const int locator = boundModel->GetLocatorId(name);
    // The throw leaves the locators found so far in the list and the two trap groups at their
    // former values.
    if (locator == -1) throw common::failure(COMMON_HERE, L"%s is absent in %s") % name % ModelFile;
    TurretLocators.push_back(locator);
  }
  Trap01Group = boundModel->GetFrameGroupId(L"trap_01");
  Trap02Group = boundModel->GetFrameGroupId(L"trap_02");
}

int ShipDesc::ToLua(scripts::LuaState& state, const std::wstring& fileName) {
  const int result = UnitDesc::ToLua(state, fileName);
  if (result == 1) PushLuaFields(luafields::RawState(state));
  return result;
}

void ShipDesc::FromLua(scripts::LuaState& state) {
  UnitDesc::FromLua(state);
  ReadLuaFields(luafields::RawState(state));
}

void ShipDesc::PushLuaFields(lua_State* L) const {
  lua_createtable(L, static_cast<int>(ShipTurrets.size()), 0);
  for (std::size_t i = 0; i < ShipTurrets.size(); ++i) {
    lua_createtable(L, 0, 1);
    luafields::SetString(L, "DescName", ShipTurrets[i].DescName);
    lua_rawseti(L, -2, static_cast<int>(i));
  }
  lua_setfield(L, -2, "ShipTurrets");
}

// Builds the new list aside and swaps it in, so a missing or non-table field leaves the ship
// without turrets. The bound locators are not touched here; BindModel renews them.
void ShipDesc::ReadLuaFields(lua_State* L) {
  luafields::StackGuard guard(L);
  std::vector<ShipTurretDescriptor> turrets;
  if (luafields::PushSubTable(L, 1, "ShipTurrets")) {
    for (int i = 0;; ++i) {
      // Index -1 is the turret list here, because each round pops its entry before the next read.
      lua_rawgeti(L, -1, i);
      if (!lua_istable(L, -1)) break;
      ShipTurretDescriptor turret;
      luafields::GetString(L, -1, "DescName", turret.DescName);
      turrets.push_back(turret);
      lua_pop(L, 1);
    }
  }
  ShipTurrets.swap(turrets);
}

}  // namespace objects

DESCS_REGISTER_DESC(objects::ShipDesc, L"Ship", "ShipDesc")
