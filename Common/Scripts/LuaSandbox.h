#pragma once
// What a new state holds: the libraries it gets, the loaders that replace the script engine's own, the
// module search paths, the bounds on library functions. Scripts get no native code: no library loading, no C module searchers, no
// precompiled chunks, no io, os or debug library. Nor do they get finalizers ("newproxy"): no script
// code runs inside the collector. Userdata that the engine gives to scripts keep their metatables
// from them ("__metatable"), or a script could give them a finalizer.

struct lua_State;

namespace scripts {

// The module search paths, fixed: changing package.path from a script does not change where
// "require" looks.
constexpr const char* ModulePath = "./lualib/lua/?.lua;./Media/Scripts/?.lua;;";
constexpr const char* NativeModulePath = "./lualib/lib/?.dll;lua5.1.dll;;";

// Sets up a new state (run by LuaState::Create under lua_cpcall; argument 1 is the wrapper). The
// table, string and math libraries are lazy tables (LazyFields.h) whose fields are those of a template
// state the program sets up once, its libraries opened whole and limited.
int SetUpSandbox(lua_State* state);

// Puts bounds on library functions that scripts could otherwise use to run the C stack out, to crash
// the engine or to hold a tick: the pattern functions are ours (LuaPatterns.h), and every library
// function whose work grows with its arguments is charged by that work against the instruction budget
// (ScriptBudgets.h) before it starts: the bytes of strings made or read, the elements of tables moved,
// joined or sorted, coroutines made, garbage collections asked for; print writes under the scripts'
// output bound. "unpack" refuses a range larger than the stack ("too many results to unpack"),
// whatever its bounds, and xpcall runs its handler after the failed call, where the count hook
// watches it too. It also puts math.random and math.randomseed on the state's deterministic
// generator, and the math library's transcendental functions on math/Transcendental.h (the same bits
// on every machine).
void LimitLibraries(lua_State* state);

// The searcher of "require" for script modules: looks the module up along ModulePath in the native
// folders and compiles it (refusing precompiled chunks). Module names holding path separators are refused,
// and so is a file that lies outside its module folder once links are followed ("not found").
int SearchScriptModule(lua_State* state);

}  // namespace scripts
