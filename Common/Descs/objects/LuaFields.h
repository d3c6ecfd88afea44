#pragma once
// Reading and writing the fields of a descriptor's script table. The table is on top of the stack for
// the Push functions and at the given index for the Read functions; a Read function changes its value
// only when the field holds the expected Lua type. Arrays are numbered from 0 and end at the first
// element of another type. Numbers become integers by the one rule of Foundation/math/Integer.h
// (truncated and held to the 32-bit range, NaN gives 0).
#include <string>
#include <vector>

// The script engine only through the script library's headers.
#include "Scripts/LuaApi.h"

namespace scripts {
class LuaState;
}

namespace objects {
namespace luafields {

// The Lua state behind a script host's wrapper.
lua_State* RawState(scripts::LuaState& state);

void PushWide(lua_State* L, const std::wstring& text);
std::wstring ToWide(lua_State* L, int index);

void SetInt(lua_State* L, const char* key, int value);
void SetNumber(lua_State* L, const char* key, double value);
void SetBool(lua_State* L, const char* key, bool value);
void SetString(lua_State* L, const char* key, const std::wstring& value);
void SetStringArray(lua_State* L, const char* key, const std::vector<std::wstring>& values);
void SetIntArray(lua_State* L, const char* key, const std::vector<int>& values);
void SetFloatArray(lua_State* L, const char* key, const std::vector<float>& values);

void PushStringArray(lua_State* L, const std::vector<std::wstring>& values);
void PushIntArray(lua_State* L, const std::vector<int>& values);
void PushFloatArray(lua_State* L, const std::vector<float>& values);

// Read the field of the table at `table`; true when it had the expected type.
bool GetInt(lua_State* L, int table, const char* key, int& value);
bool GetFloat(lua_State* L, int table, const char* key, float& value);
bool GetBool(lua_State* L, int table, const char* key, bool& value);
bool GetString(lua_State* L, int table, const char* key, std::wstring& value);
// Replace the whole list when the field is a table.
bool GetStringArray(lua_State* L, int table, const char* key, std::vector<std::wstring>& values);
bool GetIntArray(lua_State* L, int table, const char* key, std::vector<int>& values);
bool GetFloatArray(lua_State* L, int table, const char* key, std::vector<float>& values);

// The same readers for the table at `table` itself.
void ReadStringArray(lua_State* L, int table, std::vector<std::wstring>& values);
void ReadIntArray(lua_State* L, int table, std::vector<int>& values);
void ReadFloatArray(lua_State* L, int table, std::vector<float>& values);

// Pushes field `key` of the table at `table` and tells whether it is a table; the caller pops it.
bool PushSubTable(lua_State* L, int table, const char* key);

// Restores the stack height on leaving a scope.
class StackGuard {
 public:
  explicit StackGuard(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
  ~StackGuard() { lua_settop(L_, top_); }
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;

 private:
  lua_State* L_;
  int top_;
};

}  // namespace luafields
}  // namespace objects
