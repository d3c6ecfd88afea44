#pragma once
// The string library's pattern functions, counted against the instruction budget (LuaPatterns.cpp).

struct lua_State;

namespace scripts {

// The matcher recurses once for every capture and every repeated item it tries; past this depth a
// match is refused ("pattern too complex") instead of running the C stack out. Every step is charged
// to the budget: the depth only guards the stack, a level taking some 150 bytes of it (some 400 in the
// sanitizer build), beside what the calls nested around the match may hold (MaxScriptNesting).
constexpr int MaxPatternDepth = 4000;

// Replaces string.find, match, gmatch, gsub (and gfind) of the state with ours: the same pattern
// language and results, every matcher step and every byte produced charged as work.
void InstallPatternFunctions(lua_State* state);

}  // namespace scripts
