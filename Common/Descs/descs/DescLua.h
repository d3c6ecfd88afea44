#pragma once
// Reading and writing the fields of a descriptor table. The setters store into the table on the stack
// top; the readers read the table at stack index 1 (where FromLua finds it) and change the member only
// when the field holds a value of the expected type, leaving the stack as it was.
#include <string>
#include <vector>

namespace scripts {
class LuaState;
}

namespace descs::lua {

void SetInt(scripts::LuaState& state, const char* key, int value);
void SetNumber(scripts::LuaState& state, const char* key, double value);
void SetString(scripts::LuaState& state, const char* key, const std::wstring& value);
// An array numbered from 0, the engine's convention for arrays in script tables.
void SetStringArray(scripts::LuaState& state, const char* key, const std::vector<std::wstring>& values);

bool ReadInt(scripts::LuaState& state, const char* key, int& out);
bool ReadFloat(scripts::LuaState& state, const char* key, float& out);
bool ReadString(scripts::LuaState& state, const char* key, std::wstring& out);
// A table replaces the whole list with its strings from index 0 up to the first that is not one.
bool ReadStringArray(scripts::LuaState& state, const char* key, std::vector<std::wstring>& out);

}  // namespace descs::lua
