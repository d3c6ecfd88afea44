#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "Foundation/math/Integer.h"
#include "Foundation/math/Transcendental.h"
#include "Scripts/LazyFields.h"
#include "Scripts/LuaApi.h"
#include "Scripts/LuaPatterns.h"
#include "Scripts/LuaRunScope.h"
#include "Scripts/LuaSandbox.h"
#include "Scripts/LuaStackUtil.h"
#include "Scripts/ScriptBudgets.h"
#include "Scripts/engine/EngineHooks.h"

namespace scripts {

namespace {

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
  ChargeInstructions(state, count * ElementCost);
  // Counted, not stepped to the last position: at 2^53 a step of one leaves a double where it is.
  const int results = static_cast<int>(count);
  for (int i = 0; i < results; ++i) {
    lua_pushnumber(state, first + i);
    lua_rawget(state, 1);
  }
  return results;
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
    ChargeInstructions(state, (end - position) * ElementCost);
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

// ---- Library functions charged by their work -----------------------------------------------------
//
// A library function of the script engine runs as one instruction whatever it costs: the count hook
// never looks inside it. Each one whose work grows with its arguments is wrapped: the wrapper reckons
// the work from the arguments (bytes, elements, steps), charges it, and only then calls the
// library's own function (upvalue 1), so a call past the budget never starts its work.

// The length of a string argument; 0 for any other value.
double StringLength(lua_State* state, int index) {
  return lua_type(state, index) == LUA_TSTRING ? static_cast<double>(lua_objlen(state, index)) : 0.0;
}

// A number argument (or a string the library would take as one) or its default, as a double.
double NumberArgument(lua_State* state, int index, double defaultValue) {
  return lua_isnumber(state, index) ? lua_tonumber(state, index) : defaultValue;
}

// The length of s:sub(i, j) as the library reckons it.
double SliceLength(double length, double first, double last) {
  if (std::isnan(first)) first = 0;
  if (std::isnan(last)) last = 0;
  if (first < 0) first = std::fmax(length + first + 1, 0.0);
  if (last < 0) last = length + last + 1;
  first = std::fmax(std::trunc(first), 1.0);
  last = std::fmin(std::trunc(last), length);
  return last >= first ? last - first + 1 : 0.0;
}

// The library's own function (upvalue 1) on the same frame.
int Original(lua_State* state) { return lua_tocfunction(state, lua_upvalueindex(1))(state); }

template <double (*Cost)(lua_State*)>
int Charged(lua_State* state) {
  ChargeInstructions(state, Cost(state));
  return lua_tocfunction(state, lua_upvalueindex(1))(state);
}

// string.rep (s, n): n appends (an empty text costs its time and no memory) and the bytes made.
double RepeatCost(lua_State* state) {
  const double count = NumberArgument(state, 2, 0);
  if (!(count > 0)) return 0;
  return count * ElementCost + count * StringLength(state, 1) * MadeByteCost;
}
// string.sub, byte: the bytes or values they give.
double SubCost(lua_State* state) {
  return SliceLength(StringLength(state, 1), NumberArgument(state, 2, 1), NumberArgument(state, 3, -1)) * MadeByteCost;
}
double ByteCost(lua_State* state) {
  const double first = NumberArgument(state, 2, 1);
  return SliceLength(StringLength(state, 1), first, NumberArgument(state, 3, first)) * ElementCost;
}
// string.upper, lower, reverse: the bytes of argument 1, made anew.
double FirstStringMadeCost(lua_State* state) { return StringLength(state, 1) * MadeByteCost; }
// tonumber; module and require (a dotted name is walked part by part): the bytes of argument 1, read.
double FirstStringReadCost(lua_State* state) { return StringLength(state, 1) / ReadBytesPerInstruction; }
// string.char, string.format: every argument, and the bytes of the strings among them made (twice for
// "%q", which may escape each one).
double ArgumentsCost(lua_State* state) {
  double bytes = 0;
  const int count = lua_gettop(state);
  for (int i = 1; i <= count; ++i) bytes += 2 * StringLength(state, i);
  return count * ElementCost + bytes * MadeByteCost;
}
// table.remove (t [, pos]): the elements it moves down.
double RemoveCost(lua_State* state) {
  if (!lua_istable(state, 1)) return 0;
  const double size = static_cast<double>(lua_objlen(state, 1));
  const double position = NumberArgument(state, 2, size);
  return position >= 1 && position <= size ? (size - std::trunc(position)) * ElementCost : 0.0;
}
// An int argument as the library reads it (luaL_checkint): truncated, the least int when out of the
// int's range (NaN too); the default when absent.
double IntArgument(lua_State* state, int index, double defaultValue) {
  if (lua_isnoneornil(state, index)) return defaultValue;
  const double value = luaL_checknumber(state, index);
  return luai_numtoint(std::trunc(value));
}

// table.concat (t [, sep [, i [, j]]]): the elements up to the first one the library refuses (each
// added to the result as dear as eight moves), their bytes and the separators' (counted here, so the
// walk itself costs its elements too), from the positions the library starts and ends at.
double ConcatCost(lua_State* state) {
  if (!lua_istable(state, 1)) return 0;
  const double separator = StringLength(state, 2);
  const double first = IntArgument(state, 3, 1);
  const double last = IntArgument(state, 4, static_cast<double>(static_cast<int>(lua_objlen(state, 1))));
  double elements = 0;
  double bytes = 0;
  // Counted, not stepped to the last position: at 2^53 a step of one leaves a double where it is.
  const double count = last >= first ? last - first + 1 : 0;
  for (double i = 0; i < count; i += 1) {
    lua_pushnumber(state, first + i);
    lua_rawget(state, 1);
    const bool text = lua_isstring(state, -1) != 0;
    if (text) bytes += static_cast<double>(lua_objlen(state, -1)) + separator;
    lua_pop(state, 1);
    if (!text) break;
    if (++elements >= InstructionBudget()) break;
  }
  return elements * 8 * ElementCost + bytes * MadeByteCost;
}
// collectgarbage ([opt [, arg]]): a collection (full or a step) costs a lot, the other options nothing.
// The collector's settings are held to a range in which its work keeps pace with what the script
// allocates (charged as it grows): a pause below 100 starts every cycle in debt for the whole heap, so
// that each allocation runs a step, and a step multiplier of 0 or in the millions makes every step a
// full collection.
int CollectGarbage(lua_State* state) {
  const char* option = lua_type(state, 1) == LUA_TSTRING ? lua_tostring(state, 1) : "collect";
  if (std::strcmp(option, "collect") == 0 || std::strcmp(option, "step") == 0) ChargeInstructions(state, CollectCost);
  const bool pause = std::strcmp(option, "setpause") == 0;
  if ((pause || std::strcmp(option, "setstepmul") == 0) && (lua_isnumber(state, 2) || lua_isnoneornil(state, 2))) {
    const double asked = lua_tonumber(state, 2);
    const double held = pause ? std::fmin(std::fmax(asked, MinCollectorPause), MaxCollectorPause)
                              : std::fmin(std::fmax(asked, MinCollectorStepMultiplier), MaxCollectorStepMultiplier);
    lua_settop(state, 2);
    lua_pushnumber(state, held);
    lua_replace(state, 2);
  }
  return Original(state);
}
double NewCoroutineCost(lua_State*) { return CoroutineCost; }
// string.dump (f): the function's size, known once dumped; charged after (the function was charged
// as it was compiled).
int Dump(lua_State* state) {
  const int results = lua_tocfunction(state, lua_upvalueindex(1))(state);
  ChargeMadeBytes(state, StringLength(state, -1));
  return results;
}

// table.maxn (t): every entry of the table, counted as it is visited.
int MaximumIndex(lua_State* state) {
  luaL_checktype(state, 1, LUA_TTABLE);
  double maximum = 0;
  std::int64_t visited = 0;
  lua_pushnil(state);
  while (lua_next(state, 1) != 0) {
    lua_pop(state, 1);
    if (lua_type(state, -1) == LUA_TNUMBER) maximum = std::fmax(maximum, lua_tonumber(state, -1));
    if (++visited == InstructionStep) {
      ChargeInstructions(state, static_cast<double>(visited) * ElementCost);
      visited = 0;
    }
  }
  ChargeInstructions(state, static_cast<double>(visited) * ElementCost);
  lua_pushnumber(state, maximum);
  return 1;
}

// table.foreach (t, f) and table.foreachi (t, f): f called for every entry (every element), each call
// counted, as a native f is not (table.foreachi(t, type) would run n native calls as one instruction).
int ForEach(lua_State* state) {
  luaL_checktype(state, 1, LUA_TTABLE);
  luaL_checktype(state, 2, LUA_TFUNCTION);
  MakeAllFields(state, 1);
  lua_pushnil(state);
  while (lua_next(state, 1) != 0) {
    ChargeInstructions(state, ReplacementCallCost);
    lua_pushvalue(state, 2);
    lua_pushvalue(state, -3);
    lua_pushvalue(state, -3);
    lua_call(state, 2, 1);
    if (!lua_isnil(state, -1)) return 1;
    lua_pop(state, 2);
  }
  return 0;
}

int ForEachIndex(lua_State* state) {
  luaL_checktype(state, 1, LUA_TTABLE);
  luaL_checktype(state, 2, LUA_TFUNCTION);
  const int size = static_cast<int>(lua_objlen(state, 1));
  for (int i = 1; i <= size; ++i) {
    ChargeInstructions(state, ReplacementCallCost);
    lua_pushvalue(state, 2);
    lua_pushinteger(state, i);
    lua_rawgeti(state, 1, i);
    lua_call(state, 2, 1);
    if (!lua_isnil(state, -1)) return 1;
    lua_pop(state, 1);
  }
  return 0;
}

// print (...) as the script engine defines it, each argument through the global "tostring", its bytes
// charged and counted against the scripts' output.
int Print(lua_State* state) {
  const int count = lua_gettop(state);
  std::string line;
  lua_getfield(state, LUA_GLOBALSINDEX, "tostring");
  for (int i = 1; i <= count; ++i) {
    lua_pushvalue(state, -1);
    lua_pushvalue(state, i);
    lua_call(state, 1, 1);
    std::size_t length = 0;
    const char* text = lua_tolstring(state, -1, &length);
    if (text == nullptr) return luaL_error(state, "'tostring' must return a string to 'print'");
    ChargeMadeBytes(state, static_cast<double>(length));
    if (i > 1) line += '\t';
    line.append(text, length);
    lua_pop(state, 1);
  }
  line += '\n';
  if (!TakeScriptOutput(line.size())) return luaL_error(state, "print: %s", ScriptOutputFull().c_str());
  std::fwrite(line.data(), 1, line.size(), stdout);
  return 0;
}

// coroutine.resume (co, ...): the coroutine is the thread that runs meanwhile (ThreadScope).
int Resume(lua_State* state) {
  ThreadScope running(lua_tothread(state, 1));
  return lua_tocfunction(state, lua_upvalueindex(1))(state);
}

// The function coroutine.wrap makes, run with its coroutine as the running thread (upvalue 1 the
// library's function, upvalue 2 the coroutine). The library's function names the position of its
// caller in an error it passes on: here that is this function, which has none, so it is added here.
int RunWrappedCoroutine(lua_State* state) {
  const int arguments = lua_gettop(state);
  lua_pushvalue(state, lua_upvalueindex(1));
  lua_insert(state, 1);
  int status = 0;
  {
    ThreadScope running(lua_tothread(state, lua_upvalueindex(2)));
    status = lua_pcall(state, arguments, LUA_MULTRET, 0);
  }
  if (status != 0) {
    if (lua_isstring(state, -1)) {
      luaL_where(state, 1);
      lua_insert(state, -2);
      lua_concat(state, 2);
    }
    return lua_error(state);
  }
  return lua_gettop(state);
}

// coroutine.wrap (f), charged as create.
int WrapCoroutine(lua_State* state) {
  ChargeInstructions(state, NewCoroutineCost(state));
  lua_tocfunction(state, lua_upvalueindex(1))(state);
  lua_getupvalue(state, -1, 1);
  lua_pushcclosure(state, &RunWrappedCoroutine, 2);
  return 1;
}

// Wraps the function `name` of the table at `table` in the charging wrapper, which runs the library's
// function in the library function's environment (require and module find the package table there).
void Wrap(lua_State* state, int table, const char* name, lua_CFunction wrapper) {
  lua_getfield(state, table, name);
  if (!lua_iscfunction(state, -1)) {
    lua_pop(state, 1);
    return;
  }
  lua_getfenv(state, -1);
  lua_insert(state, -2);
  lua_pushcclosure(state, wrapper, 1);
  lua_insert(state, -2);
  lua_setfenv(state, -2);
  lua_setfield(state, table, name);
}

// ---- Tables whose fields are made on first use (LazyFields.h) -------------------------------------
//
// What scripts see of them is what they would see of the table made whole: the wrappers below make
// what the library's function would otherwise miss before it runs (upvalue 1), on the same frame,
// so its errors name it as they always did.

// getmetatable (object): the laziness is no metatable of the script's.
int GetMetatable(lua_State* state) {
  if (lua_getmetatable(state, 1) != 0) {
    const bool lazy = IsLazyMetatable(state, -1);
    lua_pop(state, 1);
    if (lazy) {
      lua_pushnil(state);
      return 1;
    }
  }
  return Original(state);
}

// setmetatable (t, mt), next (t [, k]): the table made whole, a plain one from then on.
int MadeWhole(lua_State* state) {
  MakeAllFields(state, 1);
  return Original(state);
}

// pairs (t) as the script engine defines it, the table made whole first; upvalue 1 is the library's
// own iterator, the one pairs has always given.
int Pairs(lua_State* state) {
  luaL_checktype(state, 1, LUA_TTABLE);
  MakeAllFields(state, 1);
  lua_pushvalue(state, lua_upvalueindex(1));
  lua_pushvalue(state, 1);
  lua_pushnil(state);
  return 3;
}

// rawget (t, k): a field not made yet is made.
int RawGet(lua_State* state) {
  if (lua_gettop(state) >= 2 && PushUnmadeField(state, 1, 2)) lua_pop(state, 1);
  return Original(state);
}

// rawset (t, k, v): the field is the script's from now on.
int RawSet(lua_State* state) {
  NoteFieldSet(state, 1, 2);
  return Original(state);
}

// module (name, ...): every field the dotted name walks through is made first, for the library reads
// them raw: a function of a lazy library ("string.rep") is a name conflict, not a place for a new table.
int Module(lua_State* state) {
  if (lua_type(state, 1) == LUA_TSTRING) {
    const int top = lua_gettop(state);
    std::size_t length = 0;
    const char* name = lua_tolstring(state, 1, &length);
    const char* const end = name + length;
    lua_pushvalue(state, LUA_GLOBALSINDEX);
    for (const char* part = name; lua_istable(state, -1);) {
      const char* dot = static_cast<const char*>(std::memchr(part, '.', static_cast<std::size_t>(end - part)));
      lua_pushlstring(state, part, static_cast<std::size_t>((dot != nullptr ? dot : end) - part));
      if (PushUnmadeField(state, -2, -1)) lua_pop(state, 1);
      lua_rawget(state, -2);
      lua_remove(state, -2);
      if (dot == nullptr) break;
      part = dot + 1;
    }
    lua_settop(state, top);
  }
  return Charged<&FirstStringReadCost>(state);
}

void InstallLazyAware(lua_State* state) {
  Wrap(state, LUA_GLOBALSINDEX, "getmetatable", &GetMetatable);
  Wrap(state, LUA_GLOBALSINDEX, "setmetatable", &MadeWhole);
  Wrap(state, LUA_GLOBALSINDEX, "next", &MadeWhole);
  Wrap(state, LUA_GLOBALSINDEX, "rawget", &RawGet);
  Wrap(state, LUA_GLOBALSINDEX, "rawset", &RawSet);
  lua_getfield(state, LUA_GLOBALSINDEX, "pairs");
  lua_newtable(state);
  lua_call(state, 1, 1);
  lua_pushcclosure(state, &Pairs, 1);
  lua_setfield(state, LUA_GLOBALSINDEX, "pairs");
}

void SetFunction(lua_State* state, int table, const char* name, lua_CFunction function) {
  lua_pushcfunction(state, function);
  lua_setfield(state, table, name);
}

// math.random ([m [, n]]) as the script engine defines it, on the state's deterministic generator.
int Random(lua_State* state) {
  const int draw = DrawRandom(state);
  if (draw < 0) return luaL_error(state, "no random generator");
  const double unit = draw / 32768.0;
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
  const auto seed = static_cast<std::uint32_t>(math::ToInt32(luaL_checknumber(state, 1)));
  if (!SeedRandom(state, seed)) return luaL_error(state, "no random generator");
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

void LimitString(lua_State* state, int table) {
  InstallPatternFunctions(state);
  Wrap(state, table, "rep", &Charged<&RepeatCost>);
  Wrap(state, table, "sub", &Charged<&SubCost>);
  Wrap(state, table, "byte", &Charged<&ByteCost>);
  Wrap(state, table, "char", &Charged<&ArgumentsCost>);
  Wrap(state, table, "format", &Charged<&ArgumentsCost>);
  for (const char* name : {"upper", "lower", "reverse"}) Wrap(state, table, name, &Charged<&FirstStringMadeCost>);
  Wrap(state, table, "dump", &Dump);
}

void LimitTable(lua_State* state, int table) {
  SetFunction(state, table, "insert", &Insert);
  Wrap(state, table, "remove", &Charged<&RemoveCost>);
  Wrap(state, table, "concat", &Charged<&ConcatCost>);
  // table.sort charges its partition passes itself, as they come (engine/project.patch).
  SetFunction(state, table, "maxn", &MaximumIndex);
  SetFunction(state, table, "foreach", &ForEach);
  SetFunction(state, table, "foreachi", &ForEachIndex);
}

void LimitMath(lua_State* state, int table) {
  SetFunction(state, table, "random", &Random);
  SetFunction(state, table, "randomseed", &RandomSeed);
  for (const luaL_Reg& function : DeterministicMath) SetFunction(state, table, function.name, function.func);
}

// Limits the library of that name; one made on first use (LuaSandbox.cpp) has them from its template.
void LimitLibrary(lua_State* state, const char* name, void (*limit)(lua_State*, int)) {
  lua_getfield(state, LUA_GLOBALSINDEX, name);
  const int table = lua_gettop(state);
  if (!IsLazy(state, table)) limit(state, table);
  lua_settop(state, table - 1);
}

}  // namespace

void LimitLibraries(lua_State* state) {
  LimitLibrary(state, LUA_STRLIBNAME, &LimitString);
  LimitLibrary(state, LUA_TABLIBNAME, &LimitTable);

  lua_getfield(state, LUA_GLOBALSINDEX, "coroutine");
  const int table = lua_gettop(state);
  Wrap(state, table, "create", &Charged<&NewCoroutineCost>);
  Wrap(state, table, "wrap", &WrapCoroutine);
  Wrap(state, table, "resume", &Resume);
  lua_pop(state, 1);

  InstallLazyAware(state);
  SetFunction(state, LUA_GLOBALSINDEX, "print", &Guarded<&Print>);
  SetFunction(state, LUA_GLOBALSINDEX, "unpack", &Unpack);
  SetFunction(state, LUA_GLOBALSINDEX, "xpcall", &ProtectedCallWithHandler);
  Wrap(state, LUA_GLOBALSINDEX, "tonumber", &Charged<&FirstStringReadCost>);
  Wrap(state, LUA_GLOBALSINDEX, "collectgarbage", &CollectGarbage);
  Wrap(state, LUA_GLOBALSINDEX, "module", &Module);
  Wrap(state, LUA_GLOBALSINDEX, "require", &Charged<&FirstStringReadCost>);

  LimitLibrary(state, LUA_MATHLIBNAME, &LimitMath);
}

}  // namespace scripts
