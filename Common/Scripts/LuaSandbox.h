#pragma once
// What a new state holds: the libraries it gets, the loaders that replace the script engine's own, the
// module search paths. Scripts get no native code: no library loading, no C module searchers, no
// precompiled chunks, no io, os or debug library.

struct lua_State;

namespace scripts {

// The module search paths, fixed: changing package.path from a script does not change where
// "require" looks.
constexpr const char* ModulePath = "./lualib/lua/?.lua;./Media/Scripts/?.lua;;";
constexpr const char* NativeModulePath = "./lualib/lib/?.dll;lua5.1.dll;;";

// Sets up a new state (run by LuaState::Create under lua_cpcall; argument 1 is the wrapper).
int SetUpSandbox(lua_State* state);

// The searcher of "require" for script modules: looks the module up along ModulePath in the native
// folders and compiles it (refusing precompiled chunks). Module names holding path separators are refused.
int SearchScriptModule(lua_State* state);

}  // namespace scripts
