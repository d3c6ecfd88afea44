/*
 * Gives the descriptors a small vocabulary for Lua tables. The Set functions write into the table
 * on the stack top and leave it there, so calls can follow one another. The Get functions take the
 * table's index, check the exact type of the field, and leave both the stack and the caller's
 * value as they were when it does not fit. PushSubTable is the exception: its caller has to remove
 * what it leaves.
 */
#include "Descs/objects/LuaFields.h"

#include "Foundation/math/Integer.h"
#include "Scripts/LuaBind.h"
#include "Scripts/LuaStackUtil.h"
#include "Scripts/LuaState.h"
#include "Scripts/LuaText.h"

namespace objects {
namespace luafields {

lua_State* RawState(scripts::LuaState& state) { return state.GetState(); }

void PushWide(lua_State* L, const std::wstring& text) {
  const std::string narrow = scripts::NarrowText(text);
  // Passes the length along, so text with zero characters inside is not cut short.
  lua_pushlstring(L, narrow.data(), narrow.size());
}

std::wstring ToWide(lua_State* L, int index) {
  std::size_t length = 0;
  // The bytes belong to Lua and are valid only while the value is on the stack, so they are copied
  // into a wide string at once. A value that is neither string nor number gives null and so an
  // empty text.
  const char* bytes = lua_tolstring(L, index, &length);
  return bytes != nullptr ? scripts::WideText(bytes, length) : std::wstring();
}

void SetInt(lua_State* L, const char* key, int value) {
  lua_pushinteger(L, value);
  // The pushed value has moved the table to -2. lua_setfield pops the value, which makes the table
  // the top again.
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
  // A second wrapper around the same Lua state, needed because the script host's functions take a
  // LuaState; callers go on using L after it is gone.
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
  // lua_getfield raises a Lua error on a value such as nil, so the table is tested first.
  if (!lua_istable(L, table)) return false;
  lua_getfield(L, table, key);
  // The type must match exactly, without Lua's conversions: the string "5" is not taken as a
  // number.
  if (lua_type(L, -1) == type) return true;
  lua_pop(L, 1);
  return false;
}

// Field `key` of the table at `table`, converted by `take` from the stack top when it has type `type`.
template <class Take>
bool GetField(lua_State* L, int table, const char* key, int type, Take take) {
  if (!GetTyped(L, table, key, type)) return false;
  // Runs while the field is still on the stack top, so the converters below read it at -1.
  take();
  lua_pop(L, 1);
  return true;
}

// One of the script host's array readers, which read the table on the stack top, for the table at
// `table`.
template <class T, class Reader>
void ReadArray(lua_State* L, int table, std::vector<T>& values, Reader reader) {
  // Copies the table reference to the top, where the readers expect it. The index is resolved
  // before the push, so -1 works as well.
  lua_pushvalue(L, table);
  scripts::LuaState view(L);
  // Cleared first, so that the script's array replaces the old contents.
  values.clear();
  reader(view, values);
  lua_pop(L, 1);
}

}  // namespace

bool GetInt(lua_State* L, int table, const char* key, int& value) {
  return GetField(L, table, key, LUA_TNUMBER, [&] { value = math::ToInt32(lua_tonumber(L, -1)); });
}

bool GetFloat(lua_State* L, int table, const char* key, float& value) {
  return GetField(L, table, key, LUA_TNUMBER, [&] { value = static_cast<float>(lua_tonumber(L, -1)); });
}

bool GetBool(lua_State* L, int table, const char* key, bool& value) {
  // Only a real boolean is taken; 0 and nil leave the value alone.
  return GetField(L, table, key, LUA_TBOOLEAN, [&] { value = lua_toboolean(L, -1) != 0; });
}

bool GetString(lua_State* L, int table, const char* key, std::wstring& value) {
  return GetField(L, table, key, LUA_TSTRING, [&] { value = ToWide(L, -1); });
}

void ReadStringArray(lua_State* L, int table, std::vector<std::wstring>& values) {
  ReadArray(L, table, values, scripts::ReadStringArray);
}

void ReadIntArray(lua_State* L, int table, std::vector<int>& values) {
  ReadArray(L, table, values, scripts::ReadIntArray);
}

void ReadFloatArray(lua_State* L, int table, std::vector<float>& values) {
  ReadArray(L, table, values, scripts::ReadFloatArray);
}

bool GetStringArray(lua_State* L, int table, const char* key, std::vector<std::wstring>& values) {
  // An empty Lua table empties the list, while a missing field or one of another type keeps it.
  return GetField(L, table, key, LUA_TTABLE, [&] { ReadStringArray(L, -1, values); });
}

bool GetIntArray(lua_State* L, int table, const char* key, std::vector<int>& values) {
  return GetField(L, table, key, LUA_TTABLE, [&] { ReadIntArray(L, -1, values); });
}

bool GetFloatArray(lua_State* L, int table, const char* key, std::vector<float>& values) {
  return GetField(L, table, key, LUA_TTABLE, [&] { ReadFloatArray(L, -1, values); });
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
