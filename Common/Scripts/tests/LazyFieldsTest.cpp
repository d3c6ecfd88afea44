#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ScriptTestUtil.h"
#include "Scripts/GlobalFunctions.h"
#include "Scripts/LazyFields.h"
#include "Scripts/LuaApi.h"
#include "Scripts/LuaText.h"
#include "Scripts/LuaValue.h"
#include "Scripts/ScriptBudgets.h"
#include "Scripts/ScriptGlobals.h"

namespace scripts::test {
namespace {

// The global library's names, "terrains" among them.
std::vector<std::string> LibraryNames() {
  std::vector<std::string> names{"terrains"};
  for (const GlobalFunction* entry = GlobalFunctionsBegin(); entry != GlobalFunctionsEnd(); ++entry) {
    names.push_back(NarrowText(entry->name));
  }
  return names;
}

// A case run in a state of its own: the script, and the text of its global "result" after it.
struct Case {
  const wchar_t* text;
  const char* result;
};

void RunInFreshStates(bool globalLibrary, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(NarrowText(c.text));
    LuaState fresh(true);
    if (globalLibrary) RegisterGlobalFunctions(fresh);
    EXPECT_TRUE(fresh.DoString(L"result = nil " + std::wstring(c.text), L"=case"));
    lua_getglobal(fresh.GetState(), "tostring");
    lua_getglobal(fresh.GetState(), "result");
    lua_call(fresh.GetState(), 1, 1);
    EXPECT_EQ(ToNarrowString(fresh.GetState(), -1), c.result);
  }
}

// A state with the test's _ALERT and the global library, its library made on first use.
class LazyGlobalsTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    RegisterGlobalFunctions(state);
  }

  // Every global of the state by name, walked with next, as "name:type".
  static std::set<std::string> Globals(LuaState& of) {
    lua_State* L = of.GetState();
    std::set<std::string> out;
    EXPECT_TRUE(of.DoString(L"listed = {} for k, v in pairs(_G) do listed[#listed + 1] = k .. ':' .. type(v) end",
                            L"=walk"));
    lua_getglobal(L, "listed");
    for (int i = 1;; ++i) {
      lua_rawgeti(L, -1, i);
      if (!lua_isstring(L, -1)) break;
      const std::string entry = lua_tostring(L, -1);
      if (entry != "listed:table") out.insert(entry);
      lua_pop(L, 1);
    }
    lua_settop(L, 0);
    return out;
  }
};

// However a fresh state reads a library global, it finds what a state given every global up front
// finds: a function of the library, the terrains, and the same globals when it walks them.
TEST_F(LazyGlobalsTest, AFreshStateSeesEveryLibraryGlobalAsIfMadeUpFront) {
  // Globals with a metatable of the script's get the whole library at once.
  LuaState whole(true);
  ASSERT_TRUE(whole.DoString(L"setmetatable(_G, {})", L"=whole"));
  RegisterGlobalFunctions(whole);
  ASSERT_TRUE(whole.DoString(L"setmetatable(_G, nil)", L"=whole"));

  struct Read {
    const char* what;
    const wchar_t* text;  // "name" stands for the global's name
  };
  const Read reads[] = {
      {"by name", L"result = type(_G[name])"},
      {"raw", L"result = type(rawget(_G, name))"},
      {"through the environment", L"result = type(getfenv(1)[name])"},
      {"by next", L"local k, v repeat k, v = next(_G, k) until k == name or k == nil result = type(v)"},
      {"by foreach", L"table.foreach(_G, function(k, v) if k == name then result = type(v) end end)"},
  };
  for (const std::string& name : LibraryNames()) {
    const std::string expected = name == "terrains" ? "table" : "function";
    for (const Read& read : reads) {
      SCOPED_TRACE(name + " " + read.what);
      LuaState fresh(true);
      RegisterGlobalFunctions(fresh);
      lua_pushstring(fresh.GetState(), name.c_str());
      lua_setglobal(fresh.GetState(), "name");
      ASSERT_TRUE(fresh.DoString(read.text, L"=read"));
      lua_getglobal(fresh.GetState(), "result");
      EXPECT_EQ(ToNarrowString(fresh.GetState(), -1), expected);
    }
    // The engine's own read.
    LuaState fresh(true);
    RegisterGlobalFunctions(fresh);
    GetGlobalGuarded(fresh, name.c_str());
    EXPECT_EQ(lua_typename(fresh.GetState(), lua_type(fresh.GetState(), -1)), expected) << name;
  }
  EXPECT_EQ(Eval(L"result = terrains.Water + terrains.AirStrip"), "11");
  LuaState lazy(true);
  RegisterGlobalFunctions(lazy);
  EXPECT_EQ(Globals(lazy), Globals(whole));
}

// A library name the script sets before it ever reads it stays the script's, however it was set,
// and neither the script nor the engine can see the laziness as a metatable.
TEST_F(LazyGlobalsTest, ALibraryNameTheScriptSetsStaysTheScripts) {
  RunInFreshStates(true, {
      {L"log = nil result = log", "nil"},
      {L"log = 5 result = log", "5"},
      {L"rawset(_G, 'log', nil) result = log", "nil"},
      {L"rawset(_G, 'log', false) result = rawget(_G, 'log')", "false"},
      {L"log = nil for k in pairs(_G) do if k == 'log' then result = 'listed' end end", "nil"},
      {L"local mine = function() end CalcDistance = mine result = CalcDistance == mine", "true"},
      {L"terrains = nil setmetatable(_G, {}) result = terrains", "nil"},
      {L"result = getmetatable(_G)", "nil"},
      // A strict mode on the globals: every library global is there before it starts to raise.
      {L"setmetatable(_G, {__index = function(t, k) error('no ' .. k) end}) result = type(FindPlayer)", "function"},
      {L"local mt = {} setmetatable(_G, mt) result = getmetatable(_G) == mt and type(rawget(_G, 'log'))",
       "function"},
  });

  // Set by the engine, read by the engine.
  lua_pushnil(state.GetState());
  ASSERT_TRUE(SetGlobalGuarded(state, "ScreenLog"));
  GetGlobalGuarded(state, "ScreenLog");
  EXPECT_TRUE(lua_isnil(state.GetState(), -1));
  lua_settop(state.GetState(), 0);

  // A name the script defined before the library was registered is the library's, as it always was.
  LuaState early(true);
  ASSERT_TRUE(early.DoString(L"log = 'mine'", L"=early"));
  RegisterGlobalFunctions(early);
  ASSERT_TRUE(early.DoString(L"result = type(log)", L"=early"));
  lua_getglobal(early.GetState(), "result");
  EXPECT_EQ(ToNarrowString(early.GetState(), -1), "function");
}

// A global that finds no memory when it is first read is the script's memory error, and is made
// when it is read again with memory to spare.
TEST_F(LazyGlobalsTest, AGlobalRefusedItsMemoryIsMadeOnTheNextRead) {
  // The test's own _ALERT, which the library's replaced, records the refusal in a slot made beforehand.
  ASSERT_TRUE(state.DoString(L"function _ALERT(m) alerts[1] = m end alerts[1] = '' result = 0 "
                             L"function Probe() result = type(CalcDistance) end",
                             L"=setup"));
  lua_State* L = state.GetState();
  SetMemoryBudget(MemoryInUse());
  lua_getglobal(L, "Probe");
  EXPECT_FALSE(state.Call(0, 0));
  SetMemoryBudget(DefaultMemoryBudget);
  EXPECT_EQ(Alerts(), std::vector<std::string>{"not enough memory"});
  lua_getglobal(L, "Probe");
  EXPECT_TRUE(state.Call(0, 0));
  EXPECT_EQ(Eval(L""), "function");
}

// The string, table and math libraries are made on first use too: strings' methods, the loaded
// modules, the limits and the deterministic functions are what they were.
TEST_F(LazyGlobalsTest, TheLibrariesReadAsIfOpenedWhole) {
  RunInFreshStates(false, {
      {L"result = ('abc'):upper() .. string.rep('x', 2) .. #string.format('%5d', 1)", "ABCxx5"},
      {L"result = require('math') == math and package.loaded.string == string and package.loaded.table == table",
       "true"},
      {L"result = getmetatable('').__index == string and getmetatable(math) == nil", "true"},
      {L"result = math.sin == math.sin and math.huge > 1e308 and math.pi > 3.14", "true"},
      {L"result = math.sin(1) == math.sin(1) and math.floor(2.5)", "2"},
      {L"math.randomseed(3) local a = math.random(100) math.randomseed(3) result = a == math.random(100)", "true"},
      {L"local t = {3, 1, 2} table.sort(t) result = table.concat(t, ',')", "1,2,3"},
      {L"result = ('a,b'):gsub(',', ';')", "a;b"},
      {L"string.upper = nil result = pcall(function() return ('a'):upper() end)", "false"},
      {L"local n = 0 for k, v in pairs(string) do n = n + (type(v) == 'function' and 1 or 0) end"
       L" result = n > 10 and rawget(string, 'rep') ~= nil",
       "true"},
      // module walks through the library's fields as they are: a function there is a name conflict,
      // as it always was, not a place for a new table (string.rep quietly became one).
      {L"local ok, m = pcall(module, 'string.rep') result = m .. ' ' .. type(string.rep)",
       "name conflict for module 'string.rep' function"},
      {L"local ok, m = pcall(module, 'math.pi.x') result = m .. ' ' .. type(math.pi)",
       "name conflict for module 'math.pi.x' number"},
      {L"local g, t = _G, type module('string.extra') g.result = t(g.string.extra) .. t(g.string.rep)", "tablefunction"},
  });
  // The library's charges hold for functions made on first use: sorting a table again and again, in
  // native code that runs no script instruction and makes nothing, stops.
  SetInstructionBudget(100000);
  EXPECT_FALSE(state.DoString(L"local t = {} for i = 1, 1000 do t[i] = i end for i = 1, 1000 do table.sort(t) end",
                              L"=sort"));
  SetInstructionBudget(DefaultInstructionBudget);
}

struct TestConstant {
  static int Function(LuaState& state) { return state.PushNumber(7); }
};

// A small set: a function, a second name of it, two numbers, a name given twice.
const LazyFieldSet& SmallSet() {
  static const LazyFieldSet set = [] {
    std::vector<LazyField> fields;
    fields.push_back({"f", FunctionField{&TestConstant::Function, "t.f"}});
    fields.push_back({"g", SameAsField{"f"}});
    for (const char* name : {"a", "b", "a"}) fields.push_back({name, NumberField{static_cast<double>(fields.size())}});
    return LazyFieldSet(std::move(fields));
  }();
  return set;
}

class LazyTableTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    PushLazyTable(state.GetState(), SmallSet(), nullptr);
    lua_setglobal(state.GetState(), "t");
  }
};

// Two names of one function are one value, made together; one the script replaced first is not
// the other's.
TEST_F(LazyTableTest, SecondNamesShareTheirValue) {
  EXPECT_EQ(Eval(L"result = t.g == t.f and t.g() == 7"), "true");
  EXPECT_EQ(Eval(L"t2 = t t = nil result = rawget(t2, 'g') ~= nil"), "true");
  ASSERT_TRUE(state.DoString(L"t = t2", L"=back"));
  EXPECT_EQ(Eval(L"t.f = 1 result = type(t.g)"), "function");
  // The name given twice holds the later value.
  EXPECT_EQ(Eval(L"result = t.a"), "4");
}

// A saved script value of a lazy table holds every field (functions as keys without value), as
// that of the table made whole would.
TEST_F(LazyTableTest, AScriptValueReadFromALazyTableHoldsEveryField) {
  lua_getglobal(state.GetState(), "t");
  LuaValue value;
  ASSERT_TRUE(ReadLuaValue(value, state.GetState(), -1));
  const LuaValue::Table* table = value.Get<LuaValue::Table>();
  ASSERT_NE(table, nullptr);
  std::set<std::wstring> keys;
  for (const auto& pair : table->Keyed) keys.insert(pair.Key);
  EXPECT_EQ(keys, (std::set<std::wstring>{L"a", L"b", L"f", L"g"}));
  ASSERT_NE(table->FindKeyed(L"b"), nullptr);
  EXPECT_EQ(*table->FindKeyed(L"b"), LuaValue(3.0));
  // Read whole, the table is a plain one.
  EXPECT_EQ(Eval(L"t.b = nil result = tostring(t.b) .. tostring(getmetatable(t))"), "nilnil");
}

}  // namespace
}  // namespace scripts::test
