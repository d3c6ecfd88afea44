#include <cwchar>
#include <string>

#include <gtest/gtest.h>

#include "Scripts/ScriptBudgets.h"
#include "Scripts/ScriptGlobals.h"
#include "ScriptTestUtil.h"

namespace scripts::test {
namespace {

// Small budgets, so that a test stops its scripts quickly; the defaults come back at its end.
class ScriptBudgetTest : public ScriptTest {
 protected:
  static constexpr std::int64_t Budget = 200000;
  void SetUp() override {
    SetInstructionBudget(Budget);
    ScriptTest::SetUp();
  }
  void TearDown() override {
    SetInstructionBudget(DefaultInstructionBudget);
    SetMemoryBudget(DefaultMemoryBudget);
  }

  bool CallGlobal(const char* name, const char* entry) {
    lua_getglobal(state.GetState(), name);
    return state.Call(0, 0, entry);
  }

  std::string LastAlert() {
    const std::vector<std::string> alerts = Alerts();
    return alerts.empty() ? std::string() : alerts.back();
  }
};

const std::string Stopped = "stopped after more than 200000 instructions";

// However a script tries to go on (an endless loop, errors caught and the loop entered again, an
// error handler that loops, a coroutine), it is stopped, its error names the script and the entry
// point, and the next call runs as after any script error.
TEST_F(ScriptBudgetTest, EndlessScriptsStopWithAnErrorNamingScriptAndEntryPoint) {
  EXPECT_FALSE(state.DoString(L"while true do end", L"@Games/Loop/Script.lua"));
  EXPECT_EQ(LastAlert(), "Games/Loop/Script.lua: its main chunk " + Stopped);

  ASSERT_TRUE(state.DoString(L"function Loop() while true do end end\n"
                             L"function Catch() while true do pcall(Loop) end end\n"
                             L"function Handle() while true do xpcall(Loop, Loop) end end\n"
                             L"function Resume()\n"
                             L"  while true do coroutine.resume(coroutine.create(Loop)) end\n"
                             L"end\n"
                             L"function Fine() result = 'ran' end",
                             L"@Games/Loop/Object.lua"));
  for (const char* name : {"Loop", "Catch", "Handle", "Resume"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(CallGlobal(name, "Main"));
    EXPECT_EQ(LastAlert(), "Games/Loop/Object.lua: \"Main\" " + Stopped);
    EXPECT_TRUE(CallGlobal("Fine", "Main"));
    EXPECT_EQ(Eval(L""), "ran");
  }
  // Without an entry point, the function is named by what it is.
  EXPECT_FALSE(CallGlobal("Loop", nullptr));
  EXPECT_EQ(LastAlert(), "Games/Loop/Object.lua: the function of line 1 " + Stopped);
}

// The count is the script's own: the same point in the same script in every state, whatever ran
// in it before.
TEST_F(ScriptBudgetTest, ScriptsStopAtTheSameInstructionEveryTime) {
  const std::wstring count = L"function Count() n = 0 while true do n = n + 1 end end";
  ASSERT_TRUE(state.DoString(count, L"=count"));
  EXPECT_FALSE(CallGlobal("Count", "Main"));
  const std::string first = Eval(L"result = n");
  ASSERT_TRUE(state.DoString(L"for i = 1, 12345 do end", L"=before"));
  EXPECT_FALSE(CallGlobal("Count", "Main"));
  EXPECT_EQ(Eval(L"result = n"), first);

  LuaState other(true);
  ASSERT_TRUE(other.DoString(count, L"=count"));
  lua_getglobal(other.GetState(), "Count");
  EXPECT_FALSE(other.Call(0, 0, "Main"));
  lua_getglobal(other.GetState(), "n");
  EXPECT_EQ(std::to_string(static_cast<long long>(lua_tonumber(other.GetState(), -1))), first);
  EXPECT_GT(std::stoll(first), Budget / 10);
}

// An _ALERT of the script's own still hears of the stop, under a budget of its own.
TEST_F(ScriptBudgetTest, AnAlertThatLoopsIsStoppedToo) {
  ASSERT_TRUE(state.DoString(L"function _ALERT(m) while true do end end function Loop() while true do end end",
                             L"=alert"));
  EXPECT_FALSE(CallGlobal("Loop", "Main"));
  EXPECT_TRUE(state.DoString(L"result = 1", L"=after"));
}

// Library functions whose loops a script's number sets count those loops alike: one table.insert
// took half a minute. Positions past the 32-bit range are positions, not wrapped ones.
TEST_F(ScriptBudgetTest, LibraryLoopsCountAgainstTheBudget) {
  EXPECT_EQ(Eval(L"local t = {} table.insert(t, 2^31, 1) result = t[2^31]"), "1");
  EXPECT_EQ(Eval(L"local t = {1, 2, 3} table.insert(t, 2, 'x') table.insert(t, 'y') result = table.concat(t, ',')"),
            "1,x,2,3,y");
  EXPECT_EQ(Eval(L"result = string.rep('ab', 3) .. ('c'):rep(2)"), "abababcc");
  EXPECT_EQ(Eval(L"result = select(2, pcall(table.insert, {}, 1, 2, 3))"),
            "wrong number of arguments to 'insert'");
  // xpcall as ever, its handler run after the call.
  EXPECT_EQ(Eval(L"result = table.concat({tostring(xpcall(function() return 1, 2 end, error)), 1, 2}, ',')"),
            "true,1,2");
  EXPECT_EQ(Eval(L"local ok, m = xpcall(function() error('e', 0) end, function(m) return m .. '!' end)"
                 L" result = tostring(ok) .. m"),
            "falsee!");
  EXPECT_EQ(Eval(L"result = select(2, xpcall(error, error))"), "error in error handling");
  for (const wchar_t* call :
       {L"table.insert({}, -2^31, 1)", L"table.insert({}, -1e300, 1)", L"string.rep('', 2^31 - 1)", L"(''):rep(1e300)"}) {
    SCOPED_TRACE(std::string(call, call + std::wcslen(call)));
    EXPECT_FALSE(state.DoString(call, L"=library"));
    EXPECT_EQ(LastAlert(), "library: its main chunk " + Stopped);
  }
}

// A script that puts a metatable on its globals runs when the host looks a hook up.
TEST_F(ScriptBudgetTest, AHookLookedUpThroughAScriptsMetatableIsStoppedToo) {
  ASSERT_TRUE(state.DoString(L"setmetatable(_G, {__index = function() while true do end end})", L"=meta"));
  GetGlobalGuarded(state, "Main");
  EXPECT_TRUE(lua_isnil(state.GetState(), -1));
  lua_pop(state.GetState(), 1);
  EXPECT_EQ(LastAlert(), "meta: \"Main\" " + Stopped);
}

// One memory budget for every state of the process: five states could each take what one may.
TEST_F(ScriptBudgetTest, AllStatesShareOneMemoryBudget) {
  // About 4 MiB a state, in pieces small enough that no step of the growth needs much beyond it.
  const std::wstring grow =
      L"local piece = string.rep('x', 1000) big = {} for i = 1, 4000 do big[i] = piece .. i end result = #big";
  LuaState first(true);
  ASSERT_TRUE(first.DoString(grow, L"=first"));
  const std::int64_t one = first.PeakBytes();
  SetMemoryBudget(MemoryInUse() + one + one / 2);
  LuaState second(true);
  EXPECT_TRUE(second.DoString(grow, L"=second"));
  EXPECT_FALSE(state.DoString(grow, L"=third"));
  EXPECT_EQ(LastAlert(), "not enough memory");

  // What a closed state held is free again.
  second.Close();
  EXPECT_TRUE(state.DoString(grow, L"=third"));
  EXPECT_LE(MemoryInUse(), MemoryBudget());
}

}  // namespace
}  // namespace scripts::test
