#pragma once
// Small helpers of the binding code on the raw script stack.
#include <exception>
#include <string>

#include "Scripts/LuaApi.h"

namespace scripts {

// The index counted from the bottom, so that it stays valid while values are pushed.
inline int AbsoluteIndex(lua_State* state, int index) {
  return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(state) + index + 1 : index;
}

// A C function of ours that may meet an engine exception (out of memory in a string) while the script
// engine is below it: the exception becomes a script error instead of crossing into the engine. The
// script engine's own errors (thrown as pointers) pass through.
template <lua_CFunction Function>
int Guarded(lua_State* state) {
  std::string message;
  try {
    return Function(state);
  } catch (void*) {
    throw;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "Unknown exception when calling Lua";
  }
  lua_pushlstring(state, message.data(), message.size());
  return lua_error(state);
}

}  // namespace scripts
