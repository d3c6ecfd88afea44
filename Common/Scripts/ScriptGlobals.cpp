#include "Scripts/ScriptGlobals.h"

#include <string>

#include "Scripts/LazyFields.h"
#include "Scripts/LuaApi.h"
#include "Scripts/LuaRunScope.h"

namespace scripts {

namespace {

// (name) -> _G[name]
int ReadGlobal(lua_State* state) {
  lua_gettable(state, LUA_GLOBALSINDEX);
  return 1;
}

// (value, name): _G[name] = value
int WriteGlobal(lua_State* state) {
  lua_insert(state, 1);
  lua_settable(state, LUA_GLOBALSINDEX);
  return 0;
}

// A metatable of the script's: the laziness of the library's globals (LazyFields.h) runs no script.
bool GlobalsHaveMetatable(lua_State* state) {
  if (lua_getmetatable(state, LUA_GLOBALSINDEX) == 0) return false;
  const bool script = !IsLazyMetatable(state, -1);
  lua_pop(state, 1);
  return script;
}

}  // namespace

int GetGlobalGuarded(LuaState& state, const char* name) {
  lua_State* L = state.GetState();
  if (!GlobalsHaveMetatable(L)) {
    // Nothing can raise: the plain read, as fast as the host's every-tick lookups need.
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (!lua_isnil(L, -1) || !IsUnmadeField(L, LUA_GLOBALSINDEX, name)) return 1;
    // A library global read for the first time is made, protected: it may find no memory.
    lua_pop(L, 1);
    lua_pushcfunction(L, &ReadGlobal);
    lua_pushstring(L, name);
    if (lua_pcall(L, 1, 1, 0) != 0) {
      LuaState::ReportError(L, LUA_ERRMEM);
      lua_pushnil(L);
    }
    return 1;
  }
  // The script's metatable runs as a call of the engine into the state.
  const std::string entry = std::string("\"") + name + "\"";
  const RunScope scope(L, nullptr, entry.c_str());
  lua_pushcfunction(L, &ReadGlobal);
  lua_pushstring(L, name);
  const int status = lua_pcall(L, 1, 1, 0);
  if (status != 0) {
    LuaState::ReportError(L, status);
    lua_pushnil(L);
  }
  return 1;
}

bool SetGlobalGuarded(LuaState& state, const char* name) {
  lua_State* L = state.GetState();
  if (!GlobalsHaveMetatable(L)) {
    lua_pushstring(L, name);
    lua_insert(L, -2);
    NoteFieldSet(L, LUA_GLOBALSINDEX, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
    return true;
  }
  const std::string entry = std::string("\"") + name + "\"";
  const RunScope scope(L, nullptr, entry.c_str());
  lua_pushcfunction(L, &WriteGlobal);
  lua_insert(L, -2);
  lua_pushstring(L, name);
  const int status = lua_pcall(L, 2, 0, 0);
  LuaState::ReportError(L, status);
  return status == 0;
}

}  // namespace scripts
