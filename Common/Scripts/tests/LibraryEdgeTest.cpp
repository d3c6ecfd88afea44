// Every function of the libraries the game opens (base, coroutine, string, table, math), called with the
// values at the edges of what a script can give: the lowest and highest integers and just past them,
// the largest doubles, NaN, the infinities, huge counts and positions, empty and long strings. The
// script engine is built from its reference source with the project's changes and runs under the
// sanitizer build's checks, which stop the process at undefined behaviour: string.rep(s, -2^31)
// decremented the lowest integer. Each call ends with a result or a script error, within its budget.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Scripts/GlobalFunctions.h"
#include "Scripts/ScriptBudgets.h"
#include "ScriptTestUtil.h"

namespace scripts::test {
namespace {

// Values as script expressions; `long` is a string of 100,000 bytes, `t` a list of three strings.
const char* const EdgeValues[] = {
    "0",         "-0",     "1",          "-1",         "2^31 - 1", "2^31",  "-2^31",   "-2^31 - 1",
    "2^32",      "-2^32",  "2^53",       "-2^53",      "2^63",     "-2^63", "2^64",    "1e308",
    "-1e308",    "1/0",    "-1/0",       "0/0",        "0.5",      "-0.5",  "1e-308",  "''",
    "long",      "'10'",   "'0x7fffffff'", "' -1e309 '", "'%'",      "nil",   "true",    "{}",
    "print",
};

// The functions, each with the argument lists it is called with: every V stands for each value in turn.
struct EdgeFunction {
  const char* name;
  std::vector<const char*> arguments;
};

const std::vector<const char*> OneValue = {"V"};
const std::vector<const char*> TwoValues = {"V", "V, V", "1, V", "V, 1"};

const EdgeFunction EdgeFunctions[] = {
    // base
    {"assert", {"V", "V, V"}},
    {"collectgarbage", {"V", "'count', V", "'step', V", "'setpause', V", "'setstepmul', V"}},
    {"error", {"V", "'x', V"}},
    {"gcinfo", {"V"}},
    {"getfenv", OneValue},
    {"setfenv", {"V", "V, {}", "V, getfenv(1)"}},
    {"getmetatable", OneValue},
    {"setmetatable", {"{}, V", "V, {}"}},
    {"ipairs", OneValue},
    {"next", {"V", "t, V", "{}, V"}},
    {"pairs", OneValue},
    {"pcall", {"V", "V, V"}},
    {"xpcall", {"V, V", "error, V", "V, print"}},
    {"rawequal", TwoValues},
    {"rawget", {"t, V", "V, 1"}},
    {"rawset", {"{}, V, 1", "{}, 1, V", "V, 1, 1"}},
    {"select", {"V", "V, 1, 2, 3", "'#', V"}},
    {"tonumber", {"V", "V, V", "'10', V", "'zz', V", "'7fffffff', V", "V, 16", "V, 36"}},
    {"tostring", OneValue},
    {"type", OneValue},
    {"unpack", {"V", "t, V", "t, 1, V", "t, V, V", "t, V, 3"}},
    {"loadstring", {"V", "V, V"}},
    {"load", {"V", "function() return V end"}},
    {"require", OneValue},
    {"module", {"V"}},
    // coroutine
    {"coroutine.create", OneValue},
    {"coroutine.resume", {"V", "coroutine.create(print), V", "coroutine.create(coroutine.yield), V"}},
    {"coroutine.status", OneValue},
    {"coroutine.wrap", OneValue},
    {"coroutine.yield", OneValue},
    {"coroutine.running", OneValue},
    // string
    {"string.byte", {"V", "'hello', V", "'hello', V, V", "'hello', 1, V", "long, V, 3", "long, -3, V"}},
    {"string.char", {"V", "65, V"}},
    {"string.dump", OneValue},
    {"string.find",
     {"V", "'hello', V", "'hello', 'l', V", "'hello', 'l', V, true", "long, 'x', V", "V, V", "'a+b', V, 1, true"}},
    {"string.match", {"'hello', V", "'hello', '(l)', V", "long, '.-y', V", "V, V"}},
    {"string.gmatch", {"'hello', V", "V, V"}},
    {"string.gsub",
     {"'hello', 'l', 'x', V", "'hello', V, 'x'", "'hello', 'l', V", "'hello', 'l', V, V", "long, 'x', '%0', V"}},
    {"string.format",
     {"V", "'%d', V", "'%5d', V", "'%i', V", "'%c', V", "'%o', V", "'%u', V", "'%x', V", "'%X', V", "'%e', V",
      "'%E', V", "'%f', V", "'%99.99f', V", "'%g', V", "'%G', V", "'%q', V", "'%s', V", "'%-99.99s', V",
      "'%.99d', V", "'%%', V", "'%5', V"}},
    {"string.len", OneValue},
    {"string.lower", OneValue},
    {"string.upper", OneValue},
    {"string.rep", {"V", "'ab', V", "'', V", "long, V", "V, 2"}},
    {"string.reverse", OneValue},
    {"string.sub", {"V", "'hello', V", "'hello', V, V", "'hello', 1, V", "'hello', V, -1", "long, V, 5"}},
    // table
    {"table.concat", {"V", "t, V", "t, ',', V", "t, ',', V, V", "t, ',', 1, V", "t, ',', V, 3", "{[2^31 - 1] = 'x'}, '', V, V"}},
    {"table.insert", {"V", "{}, V", "{}, V, 1", "{1, 2, 3}, V, 'x'", "{}, 1, V"}},
    {"table.remove", {"V", "{1, 2, 3}, V", "{}, V"}},
    {"table.maxn", {"V", "{[V] = 1}"}},
    {"table.getn", OneValue},
    {"table.setn", {"V", "{}, V"}},
    {"table.sort", {"V", "{3, 1, 2}, V", "{V, V, 1}", "{3, 1, 2, 5, 4}, function(a, b) return V end"}},
    {"table.foreach", {"V", "t, V"}},
    {"table.foreachi", {"V", "t, V"}},
    // math
    {"math.abs", OneValue},
    {"math.ceil", OneValue},
    {"math.floor", OneValue},
    {"math.sqrt", OneValue},
    {"math.exp", OneValue},
    {"math.log", OneValue},
    {"math.log10", OneValue},
    {"math.sin", OneValue},
    {"math.cos", OneValue},
    {"math.tan", OneValue},
    {"math.asin", OneValue},
    {"math.acos", OneValue},
    {"math.atan", OneValue},
    {"math.sinh", OneValue},
    {"math.cosh", OneValue},
    {"math.tanh", OneValue},
    {"math.deg", OneValue},
    {"math.rad", OneValue},
    {"math.frexp", OneValue},
    {"math.modf", OneValue},
    {"math.atan2", TwoValues},
    {"math.fmod", TwoValues},
    {"math.pow", TwoValues},
    {"math.ldexp", TwoValues},
    {"math.max", {"V", "V, V", "1, V, 2"}},
    {"math.min", {"V", "V, V", "1, V, 2"}},
    {"math.random", {"V", "V, V", "1, V", "V, 1", "-2^31, V"}},
    {"math.randomseed", OneValue},
};

// The operators on the same values, as a script writes them.
const char* const EdgeOperators[] = {
    "V + V", "V - V", "V * V", "V / V", "V % V", "V ^ V", "-V", "V .. V", "#V", "V < V", "V <= V",
    "t[V]", "({})[V] = 1", "({[V] = 1})[V]", "for i = V, V do break end", "for i = 1, 2, V do break end",
    "for i = V, 1, -1 do break end", "local s = {} s[V] = 1 s[V] = nil return next(s)",
};

std::wstring EdgeWide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string WithValue(std::string text, const std::string& value) {
  for (std::size_t at = text.find('V'); at != std::string::npos; at = text.find('V', at + value.size())) {
    text.replace(at, 1, value);
  }
  return text;
}

class LibraryEdgeTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    RegisterGlobalFunctions(state);
    // Small budgets: a call with a huge count is refused before its work begins, or stopped in it.
    SetInstructionBudget(1000000);
    SetMemoryBudget(MemoryInUse() + (std::int64_t{64} << 20));
    ASSERT_TRUE(state.DoString(L"long = ('x'):rep(100000) t = {'a', 'b', 'c'}"
                               L" function _ALERT(m) alerts[#alerts + 1] = tostring(m) end",
                               L"=setup"));
    lua_pushvalue(state.GetState(), LUA_GLOBALSINDEX);
    lua_setfield(state.GetState(), LUA_REGISTRYINDEX, "edge.globals");
  }
  void TearDown() override {
    SetInstructionBudget(DefaultInstructionBudget);
    SetMemoryBudget(DefaultMemoryBudget);
  }

  // Runs the chunk as a call of its own: a call stopped by the budget stops every later one of it.
  void Run(const std::string& chunk) {
    SCOPED_TRACE(chunk);
    state.DoString(EdgeWide(chunk), L"=edge");
    // setfenv(0, {}) gave the state other globals.
    lua_getfield(state.GetState(), LUA_REGISTRYINDEX, "edge.globals");
    lua_replace(state.GetState(), LUA_GLOBALSINDEX);
    // Whatever the call did, the state goes on: a plain call after it answers.
    EXPECT_EQ(Eval(L"result = 1 + 1"), "2");
  }
};

TEST_F(LibraryEdgeTest, EveryLibraryFunctionTakesEveryValue) {
  for (const EdgeFunction& function : EdgeFunctions) {
    for (const char* arguments : function.arguments) {
      for (const char* value : EdgeValues) {
        Run("local r = {pcall(" + std::string(function.name) + ", " + WithValue(arguments, value) + ")}");
      }
    }
  }
}

TEST_F(LibraryEdgeTest, EveryOperatorTakesEveryValue) {
  for (const char* expression : EdgeOperators) {
    for (const char* value : EdgeValues) {
      const std::string body = WithValue(expression, value);
      const bool statement = body.rfind("for", 0) == 0 || body.find(" = ") != std::string::npos;
      Run("pcall(function() " + (statement ? body : "return " + body) + " end)");
    }
  }
}

}  // namespace
}  // namespace scripts::test
