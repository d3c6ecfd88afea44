#pragma once
// The one place that includes the script engine's headers. They declare the API with C linkage
// themselves (the engine is built as C++ so that its errors are C++ exceptions): include them plainly,
// never inside an extern "C" block of our own.
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

// The project's own functions of the engine (engine/EngineHooks.h, which only the engine includes).
LUA_API unsigned int lua_objectid(lua_State* L, int idx);
LUA_API unsigned long long lua_valuesdigest(lua_State* L);
LUA_API void lua_setvaluessink(lua_State* L, unsigned long long* sink, unsigned long long weight);
