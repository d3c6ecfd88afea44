#pragma once
// One input of the pattern target, also replayed by the script tests: the bytes split at their first
// two zero bytes into a subject, a pattern and a replacement, run through string.find, match, gmatch
// and gsub of a sandboxed state (ours, counting the matcher's work) and of a plain state of the
// script engine (its own matcher). Both must give the same results and the same errors. A call that
// does more work than a small budget in ours is not run in the plain state, whose matcher could run
// for ever on it.
#include <string>

#include "Scripts/LuaApi.h"
#include "Scripts/LuaRunScope.h"
#include "Scripts/LuaState.h"
#include "Scripts/ScriptBudgets.h"

namespace fuzz {

// The calls, each a chunk returning its results as one text.
inline const char* const PatternCalls[] = {
    "return r(string.find(s, p))",
    "return r(string.find(s, p, 3))",
    "return r(string.find(s, p, -2, true))",
    "return r(string.match(s, p))",
    "local t = {} for a, b in string.gmatch(s, p) do t[#t + 1] = tostring(a) .. '/' .. tostring(b) if #t > 50 then break end end "
    "return table.concat(t, ',')",
    "return r(string.gsub(s, p, q))",
    "return r(string.gsub(s, p, {a = 'A', [''] = false}))",
    "return r(string.gsub(s, p, function(a, b) return b end, 3))",
};

// The results of a chunk as text: its one result, or "error: " and the message without a chunk name.
// Run as a call of the engine into the state: on a budget of its own.
inline std::string RunPatternChunk(lua_State* state, const char* chunk) {
  const scripts::RunScope scope(state, "=fuzz");
  const int top = lua_gettop(state);
  std::string result;
  if (luaL_loadstring(state, chunk) != 0 || lua_pcall(state, 0, 1, 0) != 0) {
    std::string message = lua_isstring(state, -1) ? lua_tostring(state, -1) : "?";
    if (message.rfind("[string", 0) == 0) message = message.substr(message.find(": ") + 2);
    result = "error: " + message;
  } else {
    result = lua_isstring(state, -1) ? lua_tostring(state, -1) : "not a string";
  }
  lua_settop(state, top);
  return result;
}

inline void SetPatternGlobals(lua_State* state, const std::string& subject, const std::string& pattern,
                              const std::string& replacement) {
  lua_pushlstring(state, subject.data(), subject.size());
  lua_setglobal(state, "s");
  lua_pushlstring(state, pattern.data(), pattern.size());
  lua_setglobal(state, "p");
  lua_pushlstring(state, replacement.data(), replacement.size());
  lua_setglobal(state, "q");
  luaL_dostring(state,
                "function r(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) end "
                "return select('#', ...) .. ':' .. table.concat(t, '|') end");
}

// False when ours and the engine's differ on some call.
inline bool CheckPatterns(const std::string& data) {
  const std::size_t first = data.find('\0');
  const std::size_t second = first == std::string::npos ? std::string::npos : data.find('\0', first + 1);
  const std::string subject = data.substr(0, first);
  const std::string pattern = first == std::string::npos ? std::string() : data.substr(first + 1, second - first - 1);
  const std::string replacement = second == std::string::npos ? std::string() : data.substr(second + 1);

  scripts::SetInstructionBudget(200000);
  scripts::LuaState ours(true);
  lua_State* engine = luaL_newstate();
  // The engine's own base, table and string libraries: the matcher ours is held to.
  for (const luaL_Reg& library : {luaL_Reg{"", luaopen_base}, luaL_Reg{LUA_TABLIBNAME, luaopen_table},
                                   luaL_Reg{LUA_STRLIBNAME, luaopen_string}}) {
    lua_pushcfunction(engine, library.func);
    lua_pushstring(engine, library.name);
    lua_call(engine, 1, 0);
  }
  SetPatternGlobals(ours.GetState(), subject, pattern, replacement);
  SetPatternGlobals(engine, subject, pattern, replacement);
  bool alike = true;
  for (const char* call : PatternCalls) {
    const std::string result = RunPatternChunk(ours.GetState(), call);
    // Stopped by the budget: the engine's matcher could take for ever on this call.
    if (result.find("stopped after more than") != std::string::npos) continue;
    if (result != RunPatternChunk(engine, call)) alike = false;
  }
  lua_close(engine);
  scripts::SetInstructionBudget(scripts::DefaultInstructionBudget);
  return alike;
}

}  // namespace fuzz
