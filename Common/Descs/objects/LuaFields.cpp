#include "Descs/objects/LuaFields.h"

#include "Scripts/LuaBind.h"
#include "Scripts/LuaState.h"
#include "Scripts/LuaText.h"

namespace objects {
namespace luafields {

lua_State* RawState(scripts::LuaState& state) { return state.GetState(); }

void PushWide(lua_State* L, const std::wstring& text) {
  const std::string narrow = scripts::NarrowText(text);
  lua_pushlstring(L, narrow.data(), narrow.size());
}

std::wstring ToWide(lua_State* L, int index) {
  std::size_t length = 0;
  const char* bytes = lua_tolstring(L, index, &length);
  return bytes != nullptr ? scripts::WideText(bytes, length) : std::wstring();
}

void SetInt(lua_State* L, const char* key, int value) {
  lua_pushinteger(L, value);
  lua_setfield(L, -2, key);
}

void SetNumber(lua_State* L, const char* key, double value) {
  lua_pushnumber(L, value);
  lua_setfield(L, -2, key);
}

void SetBool(lua_State* L, const char* key, bool value) {
  lua_pushboolean(L, value ? 1 : 0);
  lua_setfield(L, -2, key);
}

void SetString(lua_State* L, const char* key, const std::wstring& value) {
  PushWide(L, value);
  lua_setfield(L, -2, key);
}

void PushStringArray(lua_State* L, const std::vector<std::wstring>& values) {
  scripts::LuaState view(L);
  scripts::PushStringArray(view, values);
}

void PushIntArray(lua_State* L, const std::vector<int>& values) {
  scripts::LuaState view(L);
  scripts::PushIntArray(view, values);
}

void PushFloatArray(lua_State* L, const std::vector<float>& values) {
  scripts::LuaState view(L);
  scripts::PushFloatArray(view, values);
}

void SetStringArray(lua_State* L, const char* key, const std::vector<std::wstring>& values) {
  PushStringArray(L, values);
  lua_setfield(L, -2, key);
}

void SetIntArray(lua_State* L, const char* key, const std::vector<int>& values) {
  PushIntArray(L, values);
  lua_setfield(L, -2, key);
}

void SetFloatArray(lua_State* L, const char* key, const std::vector<float>& values) {
  PushFloatArray(L, values);
  lua_setfield(L, -2, key);
}

namespace {


// Pushes field `key` of the table at `table` and leaves it there only when it has type `type`.
bool GetTyped(lua_State* L, int table, const char* key, int type) {
  if (!lua_istable(L, table)) return false;
  lua_getfield(L, table, key);
  if (lua_type(L, -1) == type) return true;
  lua_pop(L, 1);
  return false;
}

}  // namespace

bool GetInt(lua_State* L, int table, const char* key, int& value) {
  if (!GetTyped(L, table, key, LUA_TNUMBER)) return false;
  value = static_cast<int>(lua_tointeger(L, -1));
  lua_pop(L, 1);
  return true;
}

bool GetFloat(lua_State* L, int table, const char* key, float& value) {
  if (!GetTyped(L, table, key, LUA_TNUMBER)) return false;
  value = static_cast<float>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return true;
}

bool GetBool(lua_State* L, int table, const char* key, bool& value) {
  if (!GetTyped(L, table, key, LUA_TBOOLEAN)) return false;
  value = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return true;
}

bool GetString(lua_State* L, int table, const char* key, std::wstring& value) {
  if (!GetTyped(L, table, key, LUA_TSTRING)) return false;
  value = ToWide(L, -1);
  lua_pop(L, 1);
  return true;
}

void ReadStringArray(lua_State* L, int table, std::vector<std::wstring>& values) {
  lua_pushvalue(L, table);
  scripts::LuaState view(L);
  values.clear();
  scripts::ReadStringArray(view, values);
  lua_pop(L, 1);
}

void ReadIntArray(lua_State* L, int table, std::vector<int>& values) {
  lua_pushvalue(L, table);
  scripts::LuaState view(L);
  values.clear();
  scripts::ReadIntArray(view, values);
  lua_pop(L, 1);
}

void ReadFloatArray(lua_State* L, int table, std::vector<float>& values) {
  lua_pushvalue(L, table);
  scripts::LuaState view(L);
  values.clear();
  scripts::ReadFloatArray(view, values);
  lua_pop(L, 1);
}

bool GetStringArray(lua_State* L, int table, const char* key, std::vector<std::wstring>& values) {
  if (!GetTyped(L, table, key, LUA_TTABLE)) return false;
  ReadStringArray(L, -1, values);
  lua_pop(L, 1);
  return true;
}

bool GetIntArray(lua_State* L, int table, const char* key, std::vector<int>& values) {
  if (!GetTyped(L, table, key, LUA_TTABLE)) return false;
  ReadIntArray(L, -1, values);
  lua_pop(L, 1);
  return true;
}

bool GetFloatArray(lua_State* L, int table, const char* key, std::vector<float>& values) {
  if (!GetTyped(L, table, key, LUA_TTABLE)) return false;
  ReadFloatArray(L, -1, values);
  lua_pop(L, 1);
  return true;
}

bool PushSubTable(lua_State* L, int table, const char* key) {
  if (!lua_istable(L, table)) {
    lua_pushnil(L);
    return false;
  }
  lua_getfield(L, table, key);
  return lua_istable(L, -1);
}

}  // namespace luafields
}  // namespace objects
