#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Foundation/common/Exception.h"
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
  // without bound; -1 when something else stopped it, or when the loop ran to its end, well past
  // `most` calls (so that a lost charge fails at once rather than after a budget of dear calls).
  int CallsBeforeTheStop(const std::wstring& setUp, const std::wstring& call, int most);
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
  // The test's _ALERT records the refusal in a slot made beforehand, with the name tostring looks up
  // kept: the state is full when it runs, and how full depends on where the growth met the budget.
  ASSERT_TRUE(state.DoString(L"alerts[1] = '' alerts[1] = nil tostringName = '__tostring'", L"=slot"));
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
    EXPECT_LE(CallsBeforeTheStop(c.setUp, c.call, c.most), c.most);
  }
}

int ScriptBudgetTest::CallsBeforeTheStop(const std::wstring& setUp, const std::wstring& call, int most) {
  SetInstructionBudget(std::int64_t{1} << 40);
  const bool ready = state.DoString(setUp, L"=setup");
  SetInstructionBudget(Budget);
  if (!ready) {
    ADD_FAILURE() << "the set-up failed: " << LastAlert();
    return -1;
  }
  const std::wstring bound = std::to_wstring(4 * most + 100);
  if (state.DoString(L"n = 0 while n < " + bound + L" do " + call + L" n = n + 1 end", L"=calls")) {
    ADD_FAILURE() << "the loop ran to its end";
    return -1;
  }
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
// count hook: the engine's source takes changes that charge that work to the running script
// (engine/project.patch: comparing and interning strings, reading a string as a number, the table
// step). A change of the engine or of that patch that loses a charge lets its loop here run a whole
// budget of calls, hours of work for some.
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
    const int calls = CallsBeforeTheStop(c.setUp, c.call, c.most);
    EXPECT_GE(calls, 0);
    EXPECT_LE(calls, c.most);
  }
}

// What the digest of the states' values reads as it keeps up (engine/project.patch, its change 6) is
// charged to the running script by the values it reads, and a string's digest by its bytes
// (DigestValueCost, StringDigestCost): a store, a table constructor's values, a coroutine's stop, a
// string first stored. Each loop stops after so many calls; with the charge lost it runs half as many
// again or more (the coroutine's fourteen times as many), as far as its own instructions take it.
TEST_F(ScriptBudgetTest, TheDigestsWorkIsChargedByItsWork) {
  const struct {
    const char* what;
    const wchar_t* setUp;
    const wchar_t* call;
    int most;
  } cases[] = {
      {"a table's entries", L"t = {}", L"for i = 1, 500 do t[i] = i end", 95},
      {"a field", L"t = {}", L"for i = 1, 500 do t.x = i end", 95},
      {"a global", L"", L"for i = 1, 500 do x = i end", 120},
      {"an upvalue", L"local u function set() for i = 1, 500 do u = i end end", L"set()", 120},
      {"a table constructor's values", L"v = {} for i = 1, 200 do v[i] = i end function make(...) local t = {...} end",
       L"make(unpack(v))", 280},
      // A coroutine reads at every stop the calls that ran since the last one: here the last of a hundred,
      // with 200 locals.
      {"a coroutine's stop",
       L"local last = loadstring('return function() local ' .. ('a,'):rep(198) .. 'a while true do coroutine.yield() end end')()"
       L" local function deep(d) if d > 0 then return deep(d - 1) + 0 end last() end co = coroutine.wrap(deep) co(100)",
       L"co()", 1250},
      // A string stored for the first time: every byte read, once (beside its making: the bytes
      // copied, the memory).
      {"a string's digest", L"s = ('x'):rep(20000) t = {}", L"t[1] = s .. n", 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_LE(CallsBeforeTheStop(c.setUp, c.call, c.most), c.most);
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

// ---- The engine's walks -----------------------------------------------------------------------------
//
// Keys that all meet in one chain of a table's hash part, found as the engine hashes them: a number by
// the sum of the two halves of its bits modulo the slots less one (ltable.c), a string by its length
// mixed with up to 32 of its bytes (StringHash), the low bits chosen by the slots.

unsigned NumberHash(double key) {
  unsigned halves[2];
  std::memcpy(halves, &key, sizeof halves);
  return halves[0] + halves[1];
}

// A Lua list of `count` values made by `make` (0, 1, ...) whose hashes meet where the first one's does.
template <class Make, class Hash>
std::string CollidingList(int count, Make make, Hash hash) {
  std::string list = "{";
  unsigned target = 0;
  int found = 0;
  for (unsigned i = 0; found < count; ++i) {
    const auto value = make(i);
    if (found == 0) target = hash(value);
    if (hash(value) != target) continue;
    ++found;
    if constexpr (std::is_same_v<decltype(value), const std::string>) {
      list += "'" + value + "',";
    } else {
      list += std::to_string(value) + ",";
    }
  }
  return list + "}";
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Every walk of the engine inside one instruction whose length no instruction or allocation bounds is
// charged by its steps (engine/project.patch, the Scripts README's audit). Each loop here stops after so
// many calls; with its charge lost it runs to its end, a few calls a millisecond.
TEST_F(ScriptBudgetTest, TheEnginesWalksAreChargedByTheirSteps) {
  // 1200 keys in a hash part of 2048 slots, and one more of the same chain.
  const std::string integers = CollidingList(
      1201, [](unsigned i) { return (1u << 20) + i; }, [](unsigned key) { return NumberHash(key) % 2047; });
  const std::string strings = CollidingList(
      1201, [](unsigned i) { return "k" + std::to_string(i); },
      [](const std::string& key) { return StringHash(key) & 2047; });
  // 2400 strings of the state's string table in one chain (of any table of up to 4096 chains), of as
  // many lengths as can be: 1200 made by the set-up, the rest made one a call (each new string walks
  // the chain before it joins it), from their first byte and the rest.
  const std::string interned = CollidingList(
      2400, [](unsigned i) { return "s" + std::string(i % 7, '-') + std::to_string(i); },
      [](const std::string& text) { return StringHash(text) & 4095; });
  const std::wstring numbers =
      L"t = {} m = 2047 for j = 1, 1200 do t[2^52 + j * m] = j end miss = 2^52 + 5000 * m";
  const std::wstring fillChain = L"function fill(list) local t = {} for i = 1, #list - 1 do t[list[i]] = i end"
                                 L" return t, list[#list] end ";
  const struct {
    const char* what;
    std::wstring setUp;
    const wchar_t* call;
    int most;
  } cases[] = {
      // Hash chains, by every kind of key and every way into them.
      {"a number key's chain", numbers, L"local v = t[miss]", 170},
      {"an integer key's chain", fillChain + L"t, miss = fill(" + Wide(integers) + L")", L"local v = t[miss]", 170},
      {"a string key's chain", fillChain + L"t, miss = fill(" + Wide(strings) + L")", L"local v = t[miss]", 170},
      {"the chain of next's key", numbers, L"for k in pairs(t) do end", 0},
      {"a chain that a new key's slot interrupts",
       numbers + L" C = 1127219200 % m r = 0 function keyAt(q, j) return 2^52 + (q - C) % m + j * m end",
       L"r = r + 1 t[keyAt(2047 - r, 100000 + r)] = true", 400},
      {"the string table's chain",
       L"local all = " + Wide(interned) + L" keep, rest, i = {}, {}, 0"
       L" for j = 1, 2400 do if j <= 1200 then keep[j] = all[j] else rest[j - 1200] = all[j]:sub(2) end end",
       L"i = i + 1 keep[1200 + i] = 's' .. rest[i]", 170},
      // A store that finds the hash part full rehashes and counts the whole array part.
      {"a rehash's count",
       L"t = {} for i = 1, 2^17 do t[i] = true end t.x = 1 keys = {} for i = 1, 4096 do keys[i] = 'k' .. i end i = 0",
       L"i = i % 4096 + 1 local k = keys[i] t[k] = true t[k] = nil", 60},
      // Integer keys doubling past the largest int send the length operator to its linear search.
      {"the length's linear search",
       L"t = {} local k = 2^17 + 1 while k < 2^31 do t[k] = true k = k * 2 end for i = 1, 2^17 do t[i] = true end",
       L"local length = #t", 2},
      {"__index from table to table", L"deep = {} for i = 1, 99 do deep = setmetatable({}, {__index = deep}) end",
       L"local v = deep.x", 1100},
      {"__newindex from table to table",
       L"deep = {} for i = 1, 99 do deep = setmetatable({}, {__newindex = deep}) end", L"deep.x = nil", 1100},
      // A function's varargs spread again and again.
      {"varargs", L"args = {} for i = 1, 7000 do args[i] = i end"
                  L" function f(...) for i = 1, 1000 do local c = select('#', ...) end end",
       L"f(unpack(args))", 0},
      // A level is found by passing every frame on the way: a coroutine 15,000 calls deep, then error
      // and getfenv with a level below them again and again.
      {"error's level",
       L"function deep(d) if d > 0 then return (deep(d - 1)) end"
       L" while true do pcall(error, 'x', 15000) coroutine.yield() end end"
       L" co = coroutine.create(function() deep(15000) end) coroutine.resume(co)",
       L"coroutine.resume(co)", 220},
      {"getfenv's level",
       L"function deep(d) if d > 0 then return (deep(d - 1)) end"
       L" while true do getfenv(15000) coroutine.yield() end end"
       L" co = coroutine.create(function() deep(15000) end) coroutine.resume(co)",
       L"coroutine.resume(co)", 240},
      // What an error message reads of a long function to name the value it is about.
      {"the code an error reads",
       L"local body = {'local a = 0 if a == 1 then'} for i = 1, 20000 do body[#body + 1] = 'a = a + 1' end"
       L" body[#body + 1] = 'end return x.y' f = loadstring(table.concat(body, ' '))",
       L"pcall(f)", 12},
      {"the local names an error reads",
       L"local body = {'if x then'} for i = 1, 20000 do body[#body + 1] = 'do local a' .. i .. ' end' end"
       L" body[#body + 1] = 'end local a return a.x' f = loadstring(table.concat(body, ' '))",
       L"pcall(f)", 10},
      // The compiler's lists, as long as the chunk, walked for every item of them.
      {"a loop's breaks", L"c = 'while x do ' .. ('if x then break end '):rep(2000) .. 'end'", L"loadstring(c)", 0},
      {"an if's elseifs", L"c = 'if x then ' .. ('elseif x then '):rep(2000) .. 'end'", L"loadstring(c)", 0},
      {"a chain of or", L"c = 'return x' .. (' or x'):rep(8000)", L"loadstring(c)", 0},
      {"names looked up through nested functions",
       L"c = ('function f() local ' .. ('a,'):rep(199) .. 'a '):rep(60) .. ('x = x '):rep(2000) .. ('end '):rep(60)",
       L"loadstring(c)", 0},
      // Library functions that charge as they go: a sort's passes, require's loaders.
      {"a sort's passes over an order that defeats its pivots",
       L"local n, val, gas, solid, candidate, ptr = 1000, {}, 1001, 0, nil, {}"
       L" for i = 1, n do ptr[i] = i val[i] = gas end"
       L" table.sort(ptr, function(x, y)"
       L"   if val[x] == gas and val[y] == gas then"
       L"     if x == candidate then val[x] = solid else val[y] = solid end solid = solid + 1 end"
       L"   if val[x] == gas then candidate = x elseif val[y] == gas then candidate = y end"
       L"   return val[x] < val[y] end) killer = val",
       L"local c = {} for i = 1, #killer do c[i] = killer[i] end table.sort(c)", 0},
      {"require's loaders", L"package.loaders = {} for i = 1, 5000 do package.loaders[i] = tonumber end",
       L"pcall(require, 'x')", 4},
      // A concatenation copies its operands into a buffer before it makes or finds the result.
      {"the bytes a concatenation copies", L"s = ('x'):rep(500000) r = s .. s", L"local r = s .. s", 1},
      // Raising an error unwinds the native stack, dearer than any instruction.
      {"errors", L"", L"pcall(error)", 3200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int calls = CallsBeforeTheStop(c.setUp, c.call, c.most);
    EXPECT_GE(calls, 0);
    EXPECT_LE(calls, c.most);
  }
}

// The collector's walks, each as long as what it walks, and the most eager settings a script may choose
// (a pause of 100 starts every cycle as the last ends, a step multiplier of 400): every cycle walks a
// table of millions of slots in one step, and a loop making small tables ran for minutes on one charged
// instruction a call. Each row of the audit is charged as the collector works; each loop here stops
// after so many calls, and with the charge lost it runs to its end (a loop that only allocates runs
// thousands of calls on the budget).
TEST_F(ScriptBudgetTest, TheCollectorsWorkIsChargedByItsWork) {
  // Large tables made by the host, empty: the collector walks every slot all the same.
  const auto makeTable = [this](const char* name, int arraySlots, int hashSlots, const char* mode) {
    lua_State* L = state.GetState();
    lua_createtable(L, arraySlots, hashSlots);
    if (mode != nullptr) {
      lua_createtable(L, 0, 1);
      lua_pushstring(L, mode);
      lua_setfield(L, -2, "__mode");
      lua_setmetatable(L, -2);
    }
    lua_setglobal(L, name);
  };
  // Strings of one length whose hashes meet, whatever the size of the string table: the engine hashes a
  // string of 100 bytes by every fourth of them from the last, so its first three play no part.
  const std::wstring chain = L"keep = {} local tail = ('x'):rep(97)"
                             L" for i = 1, 5000 do keep[i] = string.char(i % 256, math.floor(i / 256), 65) .. tail end";
  const std::wstring deepStack =
      L"deep = loadstring('return function(d) local ' .. ('a,'):rep(198) .. 'a'"
      L" .. ' if d > 0 then return (deep(d - 1)) end coroutine.yield() end')()"
      L" co = coroutine.create(deep) coroutine.resume(co, 5000)";
  // A function kept alive whose constants are numbers: nothing of them is an object to mark. The text
  // it was compiled from goes, and the string table shrinks back by halves, a collection at a time.
  const std::wstring constants =
      L"local parts = {} for i = 1, 2^18 - 1 do parts[i] = i + 0.5 end"
      L" constants = loadstring('return {' .. table.concat(parts, ',') .. '}') parts = nil"
      L" for i = 1, 12 do collectgarbage() end";
  const struct {
    const char* what;
    int arraySlots;  // of the table "t" the host makes (none when both are 0)
    int hashSlots;
    const char* mode;
    std::wstring setUp;
    const wchar_t* call;
    int most;
  } cases[] = {
      {"a table's array part, 2^24 slots", 1 << 24, 0, nullptr, L"", L"local x = {}", 10},
      {"a table's hash part", 0, 1 << 20, nullptr, L"", L"local x = {}", 200},
      {"a table written to during the cycle, walked again at its end", 1 << 21, 0, nullptr, L"", L"t[1] = {}", 40},
      {"a weak table cleared at the end of every cycle", 1 << 21, 0, "v", L"", L"local x = {}", 110},
      {"a deep stack", 0, 0, nullptr, deepStack, L"local x = {}", 170},
      {"a function's constants, 2^18 - 1 numbers", 0, 0, nullptr, constants, L"local x = {}", 700},
      {"objects marked and swept", 0, 0, nullptr, L"keep = {} for i = 1, 2^18 do keep[i] = {} end", L"local x = {}", 10},
      {"userdata marked, swept and looked through for finalizers at the end of every cycle", 0, 0, nullptr,
       L"keep = {} for i = 1, 2^18 do keep[i] = ForeignUserdata() end", L"local x = {}", 10},
      {"the string table's chain, swept at once", 0, 0, nullptr, chain, L"local x = {}", 4000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    state.Create();
    lua_register(state.GetState(), "ForeignUserdata", &ForeignUserdata);
    ASSERT_TRUE(state.DoString(L"alerts = {} function _ALERT(m) alerts[#alerts + 1] = tostring(m) end", L"=setup"));
    if (c.arraySlots > 0 || c.hashSlots > 0) makeTable("t", c.arraySlots, c.hashSlots, c.mode);
    // A collection ends the cycle the set-up was in: the next begins at once under the settings.
    const int calls = CallsBeforeTheStop(
        c.setUp + L" collectgarbage('setpause', 100) collectgarbage('setstepmul', 400) collectgarbage()", c.call, c.most);
    EXPECT_GE(calls, 0);
    EXPECT_LE(calls, c.most);
  }
}

// A collection a script asks for is charged 5,000,000 instructions before it starts and its work as it
// goes, and stops where the budget runs out rather than run to its end: a full collection of a heap of a
// gigabyte ran seconds past the budget. Stopped before the end of its marking, it has not cleared the weak
// table of its garbage; on a budget it fits in, it does.
TEST_F(ScriptBudgetTest, ACollectionAScriptAsksForStopsWhereTheBudgetRunsOut) {
  SetInstructionBudget(std::int64_t{1} << 40);
  ASSERT_TRUE(state.DoString(L"keep = {} for i = 1, 2^20 do keep[i] = {} end"
                             L" weak = setmetatable({}, {__mode = 'k'}) for i = 1, 100 do weak[{}] = i end",
                             L"=setup"));
  const auto weakEntries = [this] {
    lua_State* L = state.GetState();
    lua_getglobal(L, "weak");
    int entries = 0;
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
      lua_pop(L, 1);
      ++entries;
    }
    lua_pop(L, 1);
    return entries;
  };
  const std::int64_t budget = CollectCost + 200000;
  for (const wchar_t* call : {L"collectgarbage()", L"collectgarbage('step', 2^30)"}) {
    SCOPED_TRACE(std::string(call, call + std::wcslen(call)));
    SetInstructionBudget(budget);
    EXPECT_FALSE(state.DoString(call, L"=collect"));
    EXPECT_EQ(LastAlert(), "collect: its main chunk stopped after more than " + std::to_string(budget) + " instructions");
    EXPECT_EQ(weakEntries(), 100);
  }
  SetInstructionBudget(std::int64_t{1} << 40);
  EXPECT_TRUE(state.DoString(L"collectgarbage()", L"=collect"));
  EXPECT_EQ(weakEntries(), 0);
}

// A global function whose engine call fails raises and catches the exception on the native stack twice,
// then reports it: as dear as two script errors.
TEST_F(ScriptBudgetTest, AnEngineFailureCostsWhatErrorsDo) {
  state.RegisterFunction(L"Fail", [](LuaState&) -> int { throw common::failure(COMMON_HERE, L"no such thing"); });
  EXPECT_LE(CallsBeforeTheStop(L"", L"Fail()", 1600), 1600);
  EXPECT_NE(Alerts().front().find("Fail: Error in Lua("), std::string::npos) << Alerts().front();
}

// What a script does after its host has let go of its state in the same call (an object's script that
// killed its object, a group's that gave the group a new script) is charged as before: the state grew
// uncharged from there, and a string grown by concatenation ran in one call for minutes.
LuaState* letGoHost = nullptr;
int appended = 0;
std::string hostAlert;
TEST_F(ScriptBudgetTest, WhatAScriptDoesAfterItsHostLetsGoIsChargedAsBefore) {
  const struct {
    const char* way;
    ScriptFunction act;
  } ways[] = {
      {"living", [](LuaState&) { return 0; }},
      {"closed", [](LuaState&) {
         letGoHost->Close();
         return 0;
       }},
      {"made anew", [](LuaState&) {
         letGoHost->Create();
         return 0;
       }},
  };
  int living = -1;
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    auto host = std::make_unique<LuaState>(true);
    letGoHost = host.get();
    host->RegisterFunction(L"Act", way.act);
    host->RegisterFunction(L"Appended", [](LuaState&) {
      ++appended;
      return 0;
    });
    host->RegisterFunction(L"_ALERT", [](LuaState& here) {
      hostAlert = ToNarrowString(here.GetState(), 1);
      return 0;
    });
    appended = 0;
    EXPECT_FALSE(host->DoString(L"Act() local s = '' for i = 1, 5000 do s = s .. 'xxxxxxxxxx' Appended() end", L"=grow"));
    EXPECT_EQ(hostAlert, "grow: its main chunk " + Stopped);
    if (living < 0) living = appended;
    EXPECT_LT(appended, 5000);
    // Closed, the state costs what it did; made anew, the new state is made on the call's budget too.
    if (std::string(way.way) == "closed") {
      EXPECT_EQ(appended, living);
    }
    EXPECT_LE(appended, living);
    letGoHost = nullptr;
  }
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
