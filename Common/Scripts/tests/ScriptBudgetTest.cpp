#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Scripts/GlobalFunctions.h"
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

  // The calls a loop of the call completes before the budget stops it, after a set-up on a budget
  // without bound; -1 when something else stopped it.
  int CallsBeforeTheStop(const std::wstring& setUp, const std::wstring& call);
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
  // Growing is charged as work too: enough instructions to grow that far.
  SetInstructionBudget(std::int64_t{1} << 40);
  // About 4 MiB a state, in pieces small enough that no step of the growth needs much beyond it.
  const std::wstring grow =
      L"local piece = string.rep('x', 1000) big = {} for i = 1, 4000 do big[i] = piece .. i end result = #big";
  LuaState first(true);
  ASSERT_TRUE(first.DoString(grow, L"=first"));
  const std::int64_t one = first.PeakBytes();
  // The test's _ALERT records the refusal in a slot made beforehand: the state is full when it runs,
  // and how full depends on where the growth met the budget.
  ASSERT_TRUE(state.DoString(L"alerts[1] = '' alerts[1] = nil", L"=slot"));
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

namespace scripts::test {
namespace {

// Library functions that do work in proportion to their arguments are charged by it: a loop of them
// stops after as many calls as their work fits into the budget (the first call, when one alone does
// not fit), however few instructions the loop itself runs. Without the charges each loop runs a
// budget of instructions: tens of thousands of calls, hours of work for some.
TEST_F(ScriptBudgetTest, LibraryCallsAreChargedByTheirWork) {
  struct Case {
    const wchar_t* setUp;
    const wchar_t* call;
    int most;  // calls that may complete
  };
  const Case cases[] = {
      {L"s = ('x'):rep(50000)", L"local r = s:rep(9)", 0},
      {L"s = ('x'):rep(50000)", L"local r = s:upper()", 3},
      {L"s = ('x'):rep(50000)", L"local r = s:sub(2)", 3},
      {L"s = ('x'):rep(50000)", L"local r = s:reverse()", 3},
      {L"s = ('\\n'):rep(50000)", L"local r = string.format('%q', s)", 1},
      {L"s = ('0'):rep(50000)", L"tonumber(s)", 64},
      {L"c = ('x=1 '):rep(100000)", L"loadstring(c)", 0},
      {L"f = function() end", L"coroutine.create(f)", 1000},
      {L"f = function() end", L"coroutine.wrap(f)", 1000},
      {L"t = {} for i = 1, 50000 do t[i] = 'x' end", L"table.concat(t)", 0},
      {L"t = {} for i = 1, 20000 do t[i] = i end", L"table.sort(t)", 0},
      {L"t = {} for i = 1, 20000 do t[i] = i end", L"table.remove(t, 1) t[#t + 1] = 1", 10},
      {L"t = {} for i = 1, 20000 do t[i] = i end", L"table.maxn(t)", 10},
      {L"t = {} for i = 1, 5000 do t[i] = i end", L"table.foreachi(t, math.randomseed)", 4},
      {L"t = {} for i = 1, 5000 do t[i] = 65 end", L"local r = string.char(unpack(t))", 20},
      {L"", L"collectgarbage()", 0},
      // Operators the script engine runs as one instruction however long their strings: the bytes
      // a concatenation makes (or compares, its result being a string that exists already), the
      // bytes < and <= compare; in a coroutine too.
      {L"s = ('x'):rep(500000)", L"local r = s .. s", 3},
      {L"s = ('x'):rep(500000)", L"local r = s .. n .. s .. n", 3},
      {L"s = ('x'):rep(500000)", L"local r = coroutine.wrap(function() return s .. s end)()", 3},
      {L"s = ('x'):rep(500000)", L"coroutine.resume(coroutine.create(function() while true do local r = s .. s end end))",
       0},
      {L"s, t = ('x'):rep(500000) .. 'a', ('x'):rep(500000) .. 'b'", L"local r = s < t", 6},
      {L"s, t = ('x'):rep(500000) .. 'a', ('x'):rep(500000) .. 'b'", L"local r = t <= s", 6},
      {L"s, t = ('\\0'):rep(500000) .. 'a', ('\\0'):rep(500000) .. 'b'", L"local r = s < t", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call, c.call + std::wcslen(c.call)));
    EXPECT_LE(CallsBeforeTheStop(c.setUp, c.call), c.most);
  }
}

int ScriptBudgetTest::CallsBeforeTheStop(const std::wstring& setUp, const std::wstring& call) {
  SetInstructionBudget(std::int64_t{1} << 40);
  const bool ready = state.DoString(setUp, L"=setup");
  SetInstructionBudget(Budget);
  if (!ready) {
    ADD_FAILURE() << "the set-up failed: " << LastAlert();
    return -1;
  }
  EXPECT_FALSE(state.DoString(L"n = 0 while true do " + call + L" n = n + 1 end", L"=calls"));
  // The function coroutine.wrap makes passes the error on with its caller's position.
  const std::string alert = LastAlert();
  const std::string end = "calls: its main chunk " + Stopped;
  if (alert.size() < end.size() || alert.compare(alert.size() - end.size(), end.size(), end) != 0) {
    ADD_FAILURE() << "stopped otherwise: " << alert;
    return -1;
  }
  return std::stoi(Eval(L"result = n"));
}

// The script engine's own operators whose work grows with their operands, each one instruction to the
// count hook: the build links a copy of the engine whose operators charge that work (memcmp, strcoll,
// strtod and the table step redirected to ours). A rebuild of that copy that loses a redirection lets
// its loop here run a whole budget of calls, hours of work for some.
TEST_F(ScriptBudgetTest, TheEnginesOwnOperatorsAreChargedByTheirWork) {
  struct Case {
    const wchar_t* setUp;
    const wchar_t* call;
    int most;  // calls that may complete
  };
  const wchar_t* const padded = L"s = '1' .. (' '):rep(500000)";
  const wchar_t* const emptiedArray = L"t = {} for i = 1, 500000 do t[i] = i end for i = 1, 500000 do t[i] = nil end";
  const wchar_t* const emptiedHash =
      L"t = {} for i = 1, 500000 do t['k' .. i] = i end for k in pairs(t) do t[k] = nil end";
  const Case cases[] = {
      // Comparing and interning strings (memcmp, strcoll).
      {L"s, t = ('x'):rep(500000) .. 'a', ('x'):rep(500000) .. 'b'", L"local r = s < t", 6},
      {L"s = ('x'):rep(500000)", L"local r = s .. n .. s .. n", 3},
      // A string read as a number, by every way a script has (strtod).
      {padded, L"local r = s + 0", 6},
      {padded, L"local r = -s", 6},
      {L"s = (' '):rep(500000) .. '1'", L"local r = s * 2", 6},
      {padded, L"for i = 1, s do break end", 6},
      {padded, L"local r = math.floor(s)", 6},
      {padded, L"local r = ('x'):rep(s)", 6},
      {padded, L"local r = tonumber(s)", 6},
      // A step of a traversal over emptied slots (the table step).
      {emptiedArray, L"local r = next(t)", 6},
      {emptiedHash, L"local r = next(t)", 6},
      {emptiedHash, L"local r = table.maxn(t)", 6},
      {emptiedHash, L"for k in pairs(t) do end", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call, c.call + std::wcslen(c.call)));
    const int calls = CallsBeforeTheStop(c.setUp, c.call);
    EXPECT_GE(calls, 0);
    EXPECT_LE(calls, c.most);
  }
}

// The collector's settings are held to a range in which its work keeps pace with what a script
// allocates (charged as it grows): with a pause of 0 and a step multiplier of 10^9 every allocation ran
// a full collection, tens of milliseconds each on a large heap, for nothing charged. Each setting
// answers the value held before, as the engine's does.
TEST_F(ScriptBudgetTest, TheCollectorsSettingsAreHeldToARange) {
  const struct {
    const wchar_t* option;
    const wchar_t* asked;
    const char* held;
  } cases[] = {
      {L"setpause", L"0", "100"},          {L"setpause", L"-1", "100"},      {L"setpause", L"1e9", "1000"},
      {L"setpause", L"0/0", "100"},        {L"setpause", L"150", "150"},     {L"setpause", L"nil", "100"},
      {L"setstepmul", L"1e9", "400"},      {L"setstepmul", L"0", "100"},     {L"setstepmul", L"-5", "100"},
      {L"setstepmul", L"'300'", "300"},    {L"setstepmul", L"200", "200"},
  };
  for (const auto& c : cases) {
    const std::wstring option = std::wstring(L"'") + c.option + L"'";
    SCOPED_TRACE(std::string(option.begin(), option.end()) + " " + std::string(c.asked, c.asked + std::wcslen(c.asked)));
    EXPECT_EQ(Eval(L"collectgarbage(" + option + L", " + c.asked + L") result = collectgarbage(" + option + L", 200)"),
              c.held);
  }
  EXPECT_EQ(Eval(L"result = select(2, pcall(collectgarbage, 'setpause', 'x'))"),
            "bad argument #2 to '?' (number expected, got string)");
}

// A traversal costs the slots it passes once: every key of every kind found where the engine keeps
// it, a whole traversal of a table costs about its size, however its keys were made.
TEST_F(ScriptBudgetTest, TraversalsCostTheirTableOnce) {
  SetInstructionBudget(std::int64_t{1} << 40);
  ASSERT_TRUE(state.DoString(L"t = {} for i = 1, 2000 do t[i] = i t[-i] = i t[i + 0.5] = i t['k' .. i] = i"
                             L" t[('long'):rep(10) .. i] = i t[{}] = i t[function() end] = i end t[true] = 1 t[false] = 2"
                             L" for i = 1, 2000, 2 do t['k' .. i] = nil end",
                             L"=setup"));
  // About twelve instructions an entry: a traversal that lost its keys would pay the whole table for
  // every step.
  SetInstructionBudget(Budget);
  EXPECT_EQ(Eval(L"local n = 0 for k in pairs(t) do n = n + 1 end result = n"), "13002");
  EXPECT_EQ(Eval(L"local n, k = 0, next(t) while k ~= nil do n = n + 1 k = next(t, k) end result = n"), "13002");
  EXPECT_EQ(Eval(L"result = table.maxn(t)"), "2000.5");
}

// A call of the engine into a script and every call into another script that it sets off (here a
// function of the first state that runs a chunk in the second, as DoObjectScript does) share one
// budget: a loop that runs endless chunks elsewhere stops with the first of them, in both states.
TEST_F(ScriptBudgetTest, CallsIntoOtherStatesShareTheBudgetOfTheOutermostCall) {
  static LuaState* other = nullptr;
  LuaState second(true);
  other = &second;
  ASSERT_TRUE(second.DoString(L"alerts = {} function _ALERT(m) alerts[#alerts + 1] = m end", L"=setup"));
  state.RegisterFunction(L"RunThere", [](LuaState& here) {
    other->DoString(here.ToString(1), L"=there");
    other->SetTop(0);
    return 0;
  });
  EXPECT_FALSE(state.DoString(L"n = 0 for i = 1, 100000 do RunThere('while true do end') n = n + 1 end", L"=here"));
  EXPECT_EQ(LastAlert(), "here: its main chunk " + Stopped);
  EXPECT_EQ(Eval(L"result = n"), "0");
  ASSERT_TRUE(second.DoString(L"count = #alerts last = alerts[#alerts]", L"=read"));
  EXPECT_EQ(second.ToString(-1), L"");
  second.GetGlobal("count");
  EXPECT_EQ(second.ToInteger(-1), 1);
  second.GetGlobal("last");
  EXPECT_EQ(second.ToString(-1), L"there: its main chunk stopped after more than 200000 instructions");
  second.SetTop(0);

  // Each entry into the other state costs a step: short chunks run there until the steps fill the
  // budget, and a new outermost call has its budget again.
  EXPECT_TRUE(state.DoString(L"for i = 1, 150 do RunThere('x = 1') end", L"=short"));
  EXPECT_FALSE(state.DoString(L"for i = 1, 250 do RunThere('x = 1') end", L"=short"));
  EXPECT_EQ(LastAlert(), "short: its main chunk " + Stopped);
  EXPECT_TRUE(state.DoString(L"for i = 1, 150 do RunThere('x = 1') end", L"=short"));
  other = nullptr;
}

// Calls into scripts go at most MaxScriptNesting deep on their way through other states: every state
// may nest the script engine's own calls some two hundred deep on the one native stack, and a chain
// of calls through thousands of objects' states ran it out. The call that would go deeper stops the
// outermost call as its budget does, every script of it at its next instruction.
TEST_F(ScriptBudgetTest, CallsIntoOtherStatesNestAtMostSoDeep) {
  static std::vector<std::unique_ptr<LuaState>>* chain = nullptr;
  std::vector<std::unique_ptr<LuaState>> states;
  for (int i = 0; i < 3 * MaxScriptNesting; ++i) states.push_back(std::make_unique<LuaState>(true));
  chain = &states;
  const auto enter = [](LuaState& here) {
    const auto next = static_cast<std::size_t>(here.ToNumber(1));
    if (next < chain->size()) {
      (*chain)[next]->DoString(L"entered = true Enter(" + std::to_wstring(next + 1) + L") after = true", L"=chain");
      (*chain)[next]->SetTop(0);
    }
    return 0;
  };
  for (const auto& other : states) {
    other->RegisterFunction(L"Enter", enter);
    ASSERT_TRUE(other->DoString(L"alerts = {} function _ALERT(m) alerts[#alerts + 1] = m end", L"=setup"));
  }
  state.RegisterFunction(L"Enter", enter);
  EXPECT_FALSE(state.DoString(L"Enter(0) after = true", L"=outermost"));
  EXPECT_EQ(LastAlert(), "outermost: its main chunk stopped: calls into scripts nested more than " +
                             std::to_string(MaxScriptNesting) + " deep");
  EXPECT_EQ(Eval(L"result = after"), "nil");
  // The outermost state is the first of the chain: the sixteenth call ran its script up to the call
  // that was refused; the seventeenth ran nothing.
  for (int i = 0; i < 3 * MaxScriptNesting; ++i) {
    SCOPED_TRACE(i);
    LuaState& other = *states[static_cast<std::size_t>(i)];
    ASSERT_TRUE(other.DoString(L"return tostring(entered), tostring(after)", L"=read"));
    EXPECT_EQ(other.ToString(1), i < MaxScriptNesting - 1 ? L"true" : L"nil");
    EXPECT_EQ(other.ToString(2), L"nil");
    other.SetTop(0);
  }
  // A new outermost call nests as deep again.
  EXPECT_FALSE(state.DoString(L"Enter(0)", L"=again"));
  chain = nullptr;
}

// What the scripts of a game write to the log and the standard output is bounded: past it log and
// print raise a script error, _ALERT's messages are dropped; a new game starts from nothing.
TEST_F(ScriptBudgetTest, ScriptOutputIsBoundedPerGame) {
  RegisterGlobalFunctions(state);
  ASSERT_TRUE(state.DoString(L"function _ALERT(m) alerts[#alerts + 1] = tostring(m) end", L"=setup"));
  ResetGameBudgets();
  SetOutputBudget(1000);
  EXPECT_FALSE(state.DoString(L"n = 0 while true do log(('x'):rep(99)) n = n + 1 end", L"=log"));
  EXPECT_EQ(Eval(L"result = n"), "10");
  EXPECT_NE(LastAlert().find("log: refused, the scripts have written 1000 bytes"), std::string::npos) << LastAlert();
  EXPECT_FALSE(state.DoString(L"print('x')", L"=print"));
  EXPECT_NE(LastAlert().find("print: refused"), std::string::npos) << LastAlert();
  EXPECT_FALSE(TakeScriptOutput(1));
  ResetGameBudgets();
  EXPECT_TRUE(state.DoString(L"log('again')", L"=log"));
  SetOutputBudget(DefaultOutputBudget);
  ResetGameBudgets();
}

}  // namespace
}  // namespace scripts::test
