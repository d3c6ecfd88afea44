#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "Foundation/math/Integer.h"
#include "Foundation/math/Random.h"
#include "Foundation/math/Transcendental.h"
#include "Scripts/LuaApi.h"
#include "Scripts/LuaRunScope.h"
#include "Scripts/LuaSandbox.h"
#include "Scripts/LuaStackUtil.h"
#include "Scripts/ScriptBudgets.h"

namespace scripts {

namespace {

// The script engine's pattern matcher recurses once for every capture bracket and every item with a
// repetition ('?', '*', '+', '-'), each level one item further into the pattern. The items a pattern
// holds bound its depth; past this many a pattern is refused instead of running the C stack out.
constexpr int MaxPatternDepth = 200;

// The end of the character class starting at `at`, as the matcher reads it (a malformed pattern ends
// at its end: the matcher raises its own error for it).
std::size_t ClassEnd(const char* pattern, std::size_t length, std::size_t at) {
  const char c = pattern[at++];
  if (c == '%') return at < length ? at + 1 : at;
  if (c != '[') return at;
  if (at < length && pattern[at] == '^') ++at;
  do {
    if (at >= length) return length;
    if (pattern[at++] == '%' && at < length) ++at;
  } while (at < length && pattern[at] != ']');
  return at < length ? at + 1 : length;
}

// An upper bound of the matcher's recursion for the pattern.
int PatternDepth(const char* pattern, std::size_t length) {
  int depth = 0;
  std::size_t at = (length > 0 && pattern[0] == '^') ? 1 : 0;
  while (at < length) {
    const char c = pattern[at];
    if (c == '(' || c == ')') {
      ++depth;
      ++at;
      continue;
    }
    if (c == '%' && at + 1 < length && pattern[at + 1] == 'b') {
      at += 4;
      continue;
    }
    if (c == '%' && at + 1 < length && pattern[at + 1] == 'f') {
      at += 2;
      if (at < length) at = ClassEnd(pattern, length, at);
      continue;
    }
    at = ClassEnd(pattern, length, at);
    if (at < length && std::strchr("?*+-", pattern[at]) != nullptr) {
      ++depth;
      ++at;
    }
  }
  return depth;
}

// string.find, match, gmatch and gsub: the library's function (upvalue 1) once the pattern
// (argument 2) is known not to be too deep for the matcher. A true upvalue 2 marks find, whose fourth
// argument asks for a plain search that uses no matcher.
int CheckedPatternFunction(lua_State* state) {
  std::size_t length = 0;
  const char* pattern = lua_tolstring(state, 2, &length);
  const bool plain = lua_toboolean(state, lua_upvalueindex(2)) && lua_toboolean(state, 4);
  if (pattern != nullptr && !plain && PatternDepth(pattern, length) > MaxPatternDepth) {
    return luaL_error(state, "pattern too complex");
  }
  return lua_tocfunction(state, lua_upvalueindex(1))(state);
}

// Script numbers as table positions: truncated, and held where a double still counts in steps of one.
double PositionArgument(lua_State* state, int index, double defaultValue) {
  const double value = lua_isnoneornil(state, index) ? defaultValue : luaL_checknumber(state, index);
  constexpr double Limit = 9007199254740992.0;  // 2^53
  if (std::isnan(value)) return 0;
  return std::trunc(std::fmax(-Limit, std::fmin(Limit, value)));
}

// unpack (t [, i [, j]]): counts in doubles, so that no range overflows, and refuses a range larger
// than the stack may grow.
int Unpack(lua_State* state) {
  luaL_checktype(state, 1, LUA_TTABLE);
  const double first = PositionArgument(state, 2, 1);
  const double last = PositionArgument(state, 3, static_cast<double>(lua_objlen(state, 1)));
  if (first > last) return 0;
  const double count = last - first + 1;
  if (count >= LUAI_MAXCSTACK || !lua_checkstack(state, static_cast<int>(count))) {
    return luaL_error(state, "too many results to unpack");
  }
  for (double position = first; position <= last; position += 1) {
    lua_pushnumber(state, position);
    lua_rawget(state, 1);
  }
  return static_cast<int>(count);
}

// table.insert (t, [pos,] value) as the script engine defines it, with positions counted in doubles
// (a position past the 32-bit range stays that position instead of wrapping round to a negative one)
// and the elements it moves up counted against the instruction budget: the loop runs in C, where the
// count hook never looks.
int Insert(lua_State* state) {
  luaL_checktype(state, 1, LUA_TTABLE);
  const int value = lua_gettop(state);
  double end = static_cast<double>(lua_objlen(state, 1)) + 1;  // the first empty position
  double position = end;
  if (value == 3) {
    position = PositionArgument(state, 2, 0);
    if (position > end) end = position;
    ChargeInstructions(state, end - position);
    for (double at = end; at > position; at -= 1) {
      lua_pushnumber(state, at);
      lua_pushnumber(state, at - 1);
      lua_rawget(state, 1);
      lua_rawset(state, 1);
    }
  } else if (value != 2) {
    return luaL_error(state, "wrong number of arguments to 'insert'");
  }
  lua_pushnumber(state, position);
  lua_pushvalue(state, value);
  lua_rawset(state, 1);
  return 0;
}

// xpcall (f, handler) as the script engine defines it, except that the handler runs once the failed
// call has unwound, not where the error arose: there, inside the count hook that raised the
// instruction budget's error, no hook runs, and a handler that loops would run for ever. Scripts have
// no debug library to see the difference with.
int ProtectedCallWithHandler(lua_State* state) {
  luaL_checkany(state, 2);
  lua_settop(state, 2);
  lua_insert(state, 1);  // the handler below the function
  if (lua_pcall(state, 0, LUA_MULTRET, 0) == 0) {
    lua_pushboolean(state, 1);
    lua_replace(state, 1);
    return lua_gettop(state);
  }
  lua_pushvalue(state, 1);
  lua_insert(state, -2);
  if (lua_pcall(state, 1, 1, 0) != 0) {
    lua_pop(state, 1);
    lua_pushliteral(state, "error in error handling");
  }
  lua_pushboolean(state, 0);
  lua_replace(state, 1);
  return 2;
}

// string.rep (s, n): the library's function (upvalue 1), its n appends counted against the
// instruction budget first (appending an empty text costs its time and no memory).
int Repeat(lua_State* state) {
  const double count = luaL_checknumber(state, 2);
  if (count > 0) ChargeInstructions(state, count);
  return lua_tocfunction(state, lua_upvalueindex(1))(state);
}

// math.random ([m [, n]]) as the script engine defines it, on the state's deterministic generator.
int Random(lua_State* state) {
  math::RandomGenerator* generator = RandomOf(state);
  if (generator == nullptr) return luaL_error(state, "no random generator");
  const double unit = generator->Next() / 32768.0;
  switch (lua_gettop(state)) {
    case 0:
      lua_pushnumber(state, unit);
      return 1;
    case 1: {
      const double upper = std::floor(luaL_checknumber(state, 1));
      luaL_argcheck(state, 1 <= upper, 1, "interval is empty");
      lua_pushnumber(state, std::floor(unit * upper) + 1);
      return 1;
    }
    case 2: {
      const double lower = std::floor(luaL_checknumber(state, 1));
      const double upper = std::floor(luaL_checknumber(state, 2));
      luaL_argcheck(state, lower <= upper, 2, "interval is empty");
      lua_pushnumber(state, std::floor(unit * (upper - lower + 1)) + lower);
      return 1;
    }
    default:
      return luaL_error(state, "wrong number of arguments");
  }
}

int RandomSeed(lua_State* state) {
  math::RandomGenerator* generator = RandomOf(state);
  if (generator == nullptr) return luaL_error(state, "no random generator");
  generator->SetSeed(static_cast<std::uint32_t>(math::ToInt32(luaL_checknumber(state, 1))));
  return 0;
}

// The math library's transcendental functions, with the same bits on every machine.
template <double (*Function)(double)>
int Unary(lua_State* state) {
  lua_pushnumber(state, Function(luaL_checknumber(state, 1)));
  return 1;
}

template <double (*Function)(double, double)>
int Binary(lua_State* state) {
  lua_pushnumber(state, Function(luaL_checknumber(state, 1), luaL_checknumber(state, 2)));
  return 1;
}

const luaL_Reg DeterministicMath[] = {
    {"sin", &Unary<&math::Sin>},     {"cos", &Unary<&math::Cos>},      {"tan", &Unary<&math::Tan>},
    {"asin", &Unary<&math::Asin>},   {"acos", &Unary<&math::Acos>},    {"atan", &Unary<&math::Atan>},
    {"exp", &Unary<&math::Exp>},     {"log", &Unary<&math::Log>},      {"log10", &Unary<&math::Log10>},
    {"sinh", &Unary<&math::Sinh>},   {"cosh", &Unary<&math::Cosh>},    {"tanh", &Unary<&math::Tanh>},
    {"atan2", &Binary<&math::Atan2>}, {"pow", &Binary<&math::Pow>},
};

}  // namespace

void LimitLibraries(lua_State* state) {
  lua_getfield(state, LUA_GLOBALSINDEX, LUA_STRLIBNAME);
  for (const char* name : {"find", "match", "gmatch", "gsub", "gfind"}) {
    lua_getfield(state, -1, name);
    if (!lua_iscfunction(state, -1)) {
      lua_pop(state, 1);
      continue;
    }
    lua_pushboolean(state, std::strcmp(name, "find") == 0);
    lua_pushcclosure(state, &CheckedPatternFunction, 2);
    lua_setfield(state, -2, name);
  }
  lua_getfield(state, -1, "rep");
  if (lua_iscfunction(state, -1)) {
    lua_pushcclosure(state, &Repeat, 1);
    lua_setfield(state, -2, "rep");
  } else {
    lua_pop(state, 1);
  }
  lua_pop(state, 1);
  lua_pushcfunction(state, &Unpack);
  lua_setfield(state, LUA_GLOBALSINDEX, "unpack");
  lua_pushcfunction(state, &ProtectedCallWithHandler);
  lua_setfield(state, LUA_GLOBALSINDEX, "xpcall");
  lua_getfield(state, LUA_GLOBALSINDEX, LUA_TABLIBNAME);
  lua_pushcfunction(state, &Insert);
  lua_setfield(state, -2, "insert");
  lua_pop(state, 1);
  lua_getfield(state, LUA_GLOBALSINDEX, LUA_MATHLIBNAME);
  lua_pushcfunction(state, &Random);
  lua_setfield(state, -2, "random");
  lua_pushcfunction(state, &RandomSeed);
  lua_setfield(state, -2, "randomseed");
  for (const luaL_Reg& function : DeterministicMath) {
    lua_pushcfunction(state, function.func);
    lua_setfield(state, -2, function.name);
  }
  lua_pop(state, 1);
}

}  // namespace scripts
