#pragma once
// The string library's pattern functions, counted against the instruction budget (LuaPatterns.cpp).

struct lua_State;

namespace scripts {

// The matcher recurses once for every capture and every repeated item it tries; past this depth a
// match is refused ("pattern too complex") instead of running the C stack out.
constexpr int MaxPatternDepth = 200;

// Replaces string.find, match, gmatch, gsub (and gfind) of the state with ours: the same pattern
// language and results, every matcher step and every byte produced charged as work.
void InstallPatternFunctions(lua_State* state);

}  // namespace scripts
