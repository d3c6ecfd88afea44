/*
 * Translates the GameObjectDesc fields to and from the table that scripts see. The two field lists
 * mirror each other, and some keys differ from the member names, such as ModelName for ModelFile
 * and VehiclePassability for Passability. Rotations, pivots and airfield locators are not part of
 * this view. Reading changes only the fields that the table holds with the right type.
 */
#include "Descs/objects/GameObjectDesc.h"
#include "Descs/objects/Conversions.h"
#include "Descs/objects/LuaFields.h"

namespace objects {

using namespace luafields;

int GameObjectDesc::ToLua(scripts::LuaState& state, const std::wstring& fileName) {
  const int result = descs::BasicDesc::ToLua(state, fileName);
  // With any other result there may be no table on top, and PushLuaFields would write into
  // whatever is there.
  if (result == 1) PushLuaFields(RawState(state));
  return result;
}

void GameObjectDesc::FromLua(scripts::LuaState& state) {
  descs::BasicDesc::FromLua(state);
  ReadLuaFields(RawState(state));
}

void GameObjectDesc::PushLuaFields(lua_State* L) const {
  SetString(L, "ModelName", ModelFile);
  SetNumber(L, "BoundingRadius", BoundingRadius);
  SetInt(L, "Fuel", Fuel);
  SetInt(L, "Ammo", Ammo);
  SetNumber(L, "Health", Health);
  SetInt(L, "HealthBarSize", HealthBarSize);
  SetString(L, "Name", Name);
  SetInt(L, "Tag", Tag);
  SetInt(L, "TargetType", TargetType);
  SetInt(L, "TargetCost", TargetCost);
  SetNumber(L, "Transparency", Transparency);
  SetInt(L, "VehiclePassability", Passability);
  SetInt(L, "HumanPassability", HumanPassability);
  SetStringArray(L, "RuinDescs", RuinDescs);
  SetStringArray(L, "DecalDescs", DecalDescs);
  SetStringArray(L, "EffectDescs", EffectDescs);
  SetInt(L, "EffectLocator", EffectLocator);
  // From here the new table is on top, so the two strings go into it. The lua_setfield call then
  // stores it under "Sounds" and brings the outer table back to the top.
  lua_createtable(L, 0, 2);
  SetString(L, "Idle", GameObjectSound.IdleSound);
  SetString(L, "Death", GameObjectSound.DeathSound);
  lua_setfield(L, -2, "Sounds");
  SetString(L, "LuaScript", LuaScriptName);
  SetInt(L, "IconIndex", IconIndex);
  SetInt(L, "StrategicIconIndex", StrategicIconIndex);
  SetNumber(L, "UnloadDelay", convert::TicksToSeconds(UnloadDelay));
}

void GameObjectDesc::ReadLuaFields(lua_State* L) {
  StackGuard guard(L);
  std::wstring modelName;
  if (GetString(L, 1, "ModelName", modelName)) {
    // Compared before ModelFile is overwritten. A new name drops the loaded model so that GetModel
    // fetches the other one; an unchanged name keeps the bound model.
    if (modelName != ModelFile) model.reset();
    ModelFile = modelName;
  }
  GetFloat(L, 1, "BoundingRadius", BoundingRadius);
  GetInt(L, 1, "Fuel", Fuel);
  GetInt(L, 1, "Ammo", Ammo);
  GetFloat(L, 1, "Health", Health);
  GetInt(L, 1, "HealthBarSize", HealthBarSize);
  GetString(L, 1, "Name", Name);
  GetInt(L, 1, "Tag", Tag);
  GetInt(L, 1, "TargetType", TargetType);
  GetInt(L, 1, "TargetCost", TargetCost);
  GetFloat(L, 1, "Transparency", Transparency);
  GetInt(L, 1, "VehiclePassability", Passability);
  GetInt(L, 1, "HumanPassability", HumanPassability);
  GetStringArray(L, 1, "RuinDescs", RuinDescs);
  GetStringArray(L, 1, "DecalDescs", DecalDescs);
  GetStringArray(L, 1, "EffectDescs", EffectDescs);
  GetInt(L, 1, "EffectLocator", EffectLocator);
  if (PushSubTable(L, 1, "Sounds")) {
    // Index -1 stays right for both reads, because each getter pops what it pushed and leaves the
    // Sounds table on top.
    GetString(L, -1, "Idle", GameObjectSound.IdleSound);
    GetString(L, -1, "Death", GameObjectSound.DeathSound);
  }
  // Stands outside the condition because PushSubTable leaves one value even when it returns false.
  lua_pop(L, 1);
  GetString(L, 1, "LuaScript", LuaScriptName);
  GetInt(L, 1, "IconIndex", IconIndex);
  GetInt(L, 1, "StrategicIconIndex", StrategicIconIndex);
  float unloadDelay = 0.0f;
  // Scripts give seconds. Without a number the delay in ticks stays as it was.
  if (GetFloat(L, 1, "UnloadDelay", unloadDelay)) UnloadDelay = convert::SecondsToTicks(unloadDelay, "UnloadDelay");
}

}  // namespace objects
