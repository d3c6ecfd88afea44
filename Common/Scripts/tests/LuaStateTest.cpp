#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

#include "Foundation/common/Exception.h"
#include "Platform/Debug/Sinks.h"
#include "ScriptTestUtil.h"
#include "Scripts/ScriptBudgets.h"

namespace scripts::test {
namespace {

using LuaStateTest = ScriptTest;

TEST_F(LuaStateTest, EmptyTextRunsWithoutMessage) {
  EXPECT_TRUE(state.DoString(L"", L"=empty"));
  EXPECT_TRUE(Alerts().empty());
  EXPECT_EQ(state.GetTop(), 0);
}

TEST_F(LuaStateTest, CompileAndRunErrorsReachAlertUnderTheChunkName) {
  EXPECT_FALSE(state.DoString(L"x = = 1", L"=MyChunk"));
  EXPECT_FALSE(state.DoString(L"error('boom')", L"=Other"));
  const auto alerts = Alerts();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0].rfind("MyChunk:1:", 0), 0u) << alerts[0];
  EXPECT_EQ(alerts[1], "Other:1: boom");
  EXPECT_EQ(state.GetTop(), 0);
  // The state stays usable.
  EXPECT_EQ(Eval(L"result = 1 + 1"), "2");
}

TEST_F(LuaStateTest, ChunkResultsStayOnTheStack) {
  ASSERT_TRUE(state.DoString(L"return 1, 'two'", L"=r"));
  ASSERT_EQ(state.GetTop(), 2);
  EXPECT_EQ(state.ToInteger(1), 1);
  EXPECT_EQ(state.ToString(2), L"two");
}

TEST_F(LuaStateTest, AlertThatIsNoFunctionDropsErrorsAndKeepsTheStackBalanced) {
  state.DoString(L"_ALERT = 5", L"=s");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(state.DoString(L"error('x')", L"=s"));
  EXPECT_EQ(state.GetTop(), 0);
}

int alertCalls = 0;
int CountAlert(LuaState&) {
  ++alertCalls;
  return 0;
}
int ThrowingAlert(LuaState&) {
  ++alertCalls;
  throw std::runtime_error("log broken");
}
int ThrowingFunction(LuaState&) { throw std::runtime_error("engine failure"); }

// A failing _ALERT, written in script or bound from the engine, is called once per error; its own
// failure goes to the debugger output. Neither the reporting call nor the process ends.
TEST_F(LuaStateTest, FailingAlertEndsNeitherTheCallNorTheProcess) {
  std::vector<std::wstring> traces;
  const auto previous = platform::SetDebugOutputSink([&](const std::wstring& text) { traces.push_back(text); });
  state.RegisterFunction(L"Broken", &ThrowingFunction);
  state.RegisterFunction(L"CountAlert", &CountAlert);
  state.RegisterFunction(L"EngineAlert", &ThrowingAlert);
  const wchar_t* const alerts[] = {L"function _ALERT(m) CountAlert() error('alert broke') end",
                                   L"_ALERT = EngineAlert"};
  const wchar_t* const failures[] = {L"error('x')", L"Broken()", L"dofile(1)", L"local ok = pcall(Broken)"};
  for (const wchar_t* alert : alerts) {
    ASSERT_TRUE(state.DoString(alert, L"=s"));
    alertCalls = 0;
    for (const wchar_t* failure : failures) {
      traces.clear();
      state.DoString(std::wstring(failure) + L" after = true", L"=s");
      EXPECT_EQ(state.GetTop(), 0) << failure;
      EXPECT_EQ(traces.size(), 1u) << failure;
    }
    EXPECT_EQ(alertCalls, 4) << alert;
    EXPECT_EQ(Eval(L"result = after"), "true");
    state.DoString(L"after = nil", L"=s");
  }
  platform::SetDebugOutputSink(previous);
}

TEST_F(LuaStateTest, CallIsProtectedAndLeavesNothingOnFailure) {
  state.DoString(L"function add(a, b) return a + b end function bad() error('bad') end", L"=s");
  state.GetGlobal("add");
  state.PushNumber(2);
  state.PushNumber(3);
  ASSERT_TRUE(state.Call(2, 1));
  EXPECT_EQ(state.ToNumber(-1), 5);
  state.Pop();
  state.GetGlobal("bad");
  EXPECT_FALSE(state.Call(0, 1));
  EXPECT_EQ(state.GetTop(), 0);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0], "s:1: bad");
}

TEST_F(LuaStateTest, CreateAgainStartsFromFreshGlobals) {
  state.DoString(L"kept = 1", L"=s");
  const std::int32_t peak = state.PeakBytes();
  EXPECT_GT(state.BytesInUse(), 0);
  EXPECT_GE(peak, state.BytesInUse());
  state.Create();
  EXPECT_EQ(Eval(L"result = kept"), "nil");
  EXPECT_GE(state.PeakBytes(), peak);
  state.Close();
  EXPECT_FALSE(state.IsOpen());
  EXPECT_EQ(state.BytesInUse(), 0);
  EXPECT_EQ(state.PeakBytes(), 0);
}

TEST_F(LuaStateTest, ClosingAViewLeavesTheStateOpen) {
  LuaState view(state.GetState());
  EXPECT_FALSE(view.Owns());
  EXPECT_EQ(LuaState::FromState(view.GetState()), &state);
  view.Close();
  EXPECT_FALSE(view.IsOpen());
  EXPECT_EQ(Eval(L"result = 'open'"), "open");
}

TEST_F(LuaStateTest, SandboxHasNoNativeAccess) {
  EXPECT_EQ(Eval(L"result = tostring(io) .. tostring(os) .. tostring(debug)"), "nilnilnil");
  EXPECT_EQ(Eval(L"result = package.loadlib"), "nil");
  EXPECT_EQ(Eval(L"result = newproxy"), "nil");
  EXPECT_EQ(Eval(L"result = #package.loaders"), "2");
  EXPECT_EQ(Eval(L"result = package.path"), "./lualib/lua/?.lua;./Media/Scripts/?.lua;;");
  EXPECT_EQ(Eval(L"result = package.cpath"), "./lualib/lib/?.dll;lua5.1.dll;;");
  EXPECT_EQ(Eval(L"result = type(string.format) .. type(table.insert) .. type(math.floor)"),
            "functionfunctionfunction");
}

TEST_F(LuaStateTest, LoadStringCompilesUnderTheQuestionMarkName) {
  EXPECT_EQ(Eval(L"result = loadstring('return 1')()"), "1");
  EXPECT_EQ(Eval(L"result = loadstring('return = 1')"), "nil");
  EXPECT_EQ(Eval(L"result = loadstring(42)"), "nil");
  EXPECT_EQ(Eval(L"local ok, m = pcall(loadstring('error(\"e\")', 'named')) result = m"), "[string \"?\"]:1: e");
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(LuaStateTest, EveryLoaderRefusesPrecompiledChunks) {
  state.DoString(L"dumped = string.dump(function() return 'ran' end)", L"=s");
  // The script engine picks its undumper by the first byte alone.
  EXPECT_EQ(Eval(L"result = loadstring(dumped)"), "nil");
  EXPECT_EQ(Eval(L"result = loadstring('\\27 anything')"), "nil");
  EXPECT_EQ(Eval(L"local f, m = load(function() local d = dumped dumped = nil return d end) "
                 L"result = tostring(f) .. ' ' .. m"),
            "nil (load): precompiled chunks are not accepted");
  EXPECT_EQ(Eval(L"local f, m = load(function() return nil end) result = type(f)"), "function");

  EXPECT_FALSE(state.DoString(std::wstring(L"\x1bLua\x51") + L"rest", L"=host"));
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_NE(Alerts()[0].find("precompiled chunks are not accepted"), std::string::npos);
}

TEST_F(LuaStateTest, TextConversions) {
  state.DoString(L"return true, {}, 3, 'h\\0i', '\\255x', 2.5, '10'", L"=s");
  EXPECT_EQ(state.ToString(1), L"");
  EXPECT_EQ(state.ToString(2), L"");
  EXPECT_EQ(state.ToString(3), L"3");
  EXPECT_TRUE(state.IsNumber(3)) << "converting a number to text leaves the value a number";
  EXPECT_EQ(state.ToString(4), std::wstring(L"h\0i", 3));
  EXPECT_EQ(state.ToString(5), L"\xFFFDx");
  EXPECT_EQ(ToNarrowString(state.GetState(), 5), "\xffx");
  EXPECT_EQ(ToNarrowString(state.GetState(), 1), "");
  EXPECT_EQ(state.ToString(6), L"2.5");

  EXPECT_TRUE(state.IsString(7));
  EXPECT_FALSE(state.IsNumber(7));
  EXPECT_FALSE(state.IsString(3));
  EXPECT_TRUE(state.IsBoolean(1));
  EXPECT_TRUE(state.IsTable(2));
  state.PushNil();
  EXPECT_TRUE(state.IsNil(-1));
  EXPECT_FALSE(state.IsNil(2));

  state.SetTop(0);
  EXPECT_EQ(state.PushString(std::wstring(L"\x00e9t\0e", 4)), 1);
  EXPECT_EQ(ToNarrowString(state.GetState(), -1), std::string("\xc3\xa9t\0e", 5));
}

// A chunk's bytes reach the script engine as they are, text or not: it compiles any bytes in comments
// and strings, and a string keeps them.
TEST_F(LuaStateTest, AChunksBytesNeedNotBeText) {
  EXPECT_TRUE(state.DoString(std::string("-- \xff\xfe\n s = '\xe9\x80' return #s, s:byte(1), s:byte(2)"), L"=s"));
  EXPECT_EQ(state.ToInteger(1), 2);
  EXPECT_EQ(state.ToInteger(2), 0xe9);
  EXPECT_EQ(state.ToInteger(3), 0x80);
  state.SetTop(0);
  // An error message quoting such bytes reaches _ALERT as they are.
  EXPECT_FALSE(state.DoString(std::string("x = '\xff\n"), L"=bytes"));
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_NE(Alerts()[0].find("unfinished string near ''\xff'"), std::string::npos) << Alerts()[0];
}

TEST_F(LuaStateTest, TypeTestsAreExact) {
  ASSERT_TRUE(
      state.DoString(L"return nil, true, 3, '3', {}, print, function() end, ForeignUserdata(false)", L"=s"));
  state.PushLightUserdata(&state);
  // One letter per test: nil, boolean, number, string, table, function, userdata.
  const char* const expected[] = {"n", "b", "N", "s", "t", "f", "f", "u", "u"};
  ASSERT_EQ(state.GetTop(), 9);
  for (int i = 1; i <= 9; ++i) {
    std::string found;
    if (state.IsNil(i)) found += 'n';
    if (state.IsBoolean(i)) found += 'b';
    if (state.IsNumber(i)) found += 'N';
    if (state.IsString(i)) found += 's';
    if (state.IsTable(i)) found += 't';
    if (state.IsFunction(i)) found += 'f';
    if (state.IsUserdata(i)) found += 'u';
    EXPECT_EQ(found, expected[i - 1]) << i;
  }
}

TEST_F(LuaStateTest, IntegersAreTruncatedAndHeldToTheRange) {
  struct Case {
    double number;
    std::int32_t expected;
  };
  const Case cases[] = {{2.9, 2}, {-2.9, -2}, {1e20, INT32_MAX}, {-1e20, INT32_MIN}, {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const Case& c : cases) {
    state.PushNumber(c.number);
    EXPECT_EQ(state.ToInteger(-1), c.expected) << c.number;
    state.Pop();
  }
}

TEST_F(LuaStateTest, StackAndTableOperations) {
  EXPECT_EQ(state.CreateTable(0, 2), 1);
  state.PushInteger(7);
  state.SetFieldW(-2, L"seven");
  state.PushString(L"x");
  state.RawSetI(-2, 1);
  state.PushValue(-1);
  state.SetGlobalW(L"t");
  state.Pop();
  EXPECT_EQ(state.GetTop(), 0);

  state.GetGlobalW(L"t");
  state.GetFieldStr(-1, "seven");
  EXPECT_EQ(state.ToInteger(-1), 7);
  state.Pop();
  state.RawGetI(-1, 1);
  EXPECT_EQ(state.ToString(-1), L"x");
  state.Pop();
  int pairs = 0;
  state.PushNil();
  while (state.Next(-2)) {
    ++pairs;
    state.Pop();
  }
  EXPECT_EQ(pairs, 2);
  state.SetTop(0);

  state.PushBoolean(true);
  state.SetRegistryW(L"flag");
  state.GetRegistryW(L"flag");
  EXPECT_TRUE(state.ToBoolean(-1));
}

TEST_F(LuaStateTest, ScriptErrorOutsideAProtectedCallBecomesAnEngineFailure) {
  // A script rigs the globals so that the engine's own global write raises.
  state.DoString(L"setmetatable(_G, {__newindex = function() error('no globals') end})", L"=s");
  state.PushInteger(1);
  EXPECT_THROW(state.SetGlobal("fresh"), common::failure);
  state.SetTop(0);
  EXPECT_EQ(Eval(L"rawset(_G, 'result', 'still usable')"), "still usable");
}

TEST(LuaStateLifeTest, EmptyWrapperRefusesToRun) {
  LuaState empty;
  EXPECT_FALSE(empty.IsOpen());
  EXPECT_THROW(empty.DoString(L"x = 1", L"=s"), common::failure);
  LuaState created(true);
  EXPECT_TRUE(created.IsOpen());
  EXPECT_TRUE(created.Owns());
}

// An object that owns the state its own script runs in, as every script host does.
class StateHost : public common::basic_counted {
 public:
  explicit StateHost(int& destroyed) : destroyed_(destroyed) { state.Create(); }
  ~StateHost() override { ++destroyed_; }
  LuaState state;
  double value = 0;

 private:
  int& destroyed_;
};

boost::intrusive_ptr<StateHost> heldByEngine;
int DropHost(LuaState&) {
  heldByEngine.reset();
  return 0;
}

// The last count of a host goes while its script runs: by the collector, or by a native function. The
// host's destructor closes the state only once control has left it; the script finishes in between.
TEST(LuaStateLifeTest, AStateIsNeverClosedWhileItRuns) {
  enum Way { Collector, Native, NativeThroughCall };
  for (Way way : {Collector, Native, NativeThroughCall}) {
    int destroyed = 0;
    StateHost* host = new StateHost(destroyed);
    boost::intrusive_ptr<StateHost> counted(host);
    host->state.PushObject(counted, L"Host");
    host->state.SetGlobal("me");
    host->state.RegisterFunction(L"DropHost", &DropHost);
    if (way == Collector) {
      counted.reset();  // the state holds the only count
    } else {
      heldByEngine = std::move(counted);
      host->state.DoString(L"me = nil collectgarbage()", L"=s");
    }
    ASSERT_EQ(destroyed, 0) << way;
    const wchar_t* const text = L"me = nil DropHost() collectgarbage() local t = {} for i = 1, 1000 do t[i] = {i} end"
                                L" done = #t";
    bool ran = false;
    if (way == NativeThroughCall) {
      LuaState& state = host->state;
      state.DoString(std::wstring(L"return function() ") + text + L" end", L"=s");
      ran = state.Call(0, 0);
    } else {
      ran = host->state.DoString(text, L"=s");
    }
    EXPECT_TRUE(ran) << way;
    EXPECT_EQ(destroyed, 1) << way;
  }
}

// What happens to the host of the running script, by a function the script calls.
std::string observed;
int CloseHostState(LuaState&) {
  heldByEngine->state.Close();
  return 0;
}
int RecreateHostState(LuaState&) {
  heldByEngine->state.Create();
  return 0;
}
int Observe(LuaState& state) {
  observed += ToNarrowString(state.GetState(), 1) + ";";
  return 0;
}
int HostValue(void* object, LuaState& state) { return state.PushNumber(static_cast<StateHost*>(object)->value); }

// A host lets go of its state while the state's own call runs. Closed by the host (its object died of
// what the script did), the state stays whole until the call returns, and its methods still reach the
// host; the host destroyed, or on to a new state, the methods refuse to run. They worked on the
// wrapper's state, null from the close on, and crashed.
TEST(LuaStateLifeTest, AStateLetGoOfDuringItsCallStaysWholeUntilItReturns) {
  const char* const refused = "s:1: object.Value: its object has left the game;";
  const struct {
    const char* way;
    const wchar_t* script;
    std::string observed;
  } cases[] = {
      {"closed", L"CloseHost() Observe(object.Value()) Observe(object.Value() + 1)", "42;43;"},
      {"closed twice", L"CloseHost() CloseHost() Observe(object.Value())", "42;"},
      {"destroyed", L"DropHost() Observe(select(2, pcall(function() return object.Value() end)))", refused},
      {"made anew", L"Recreate() Observe(select(2, pcall(function() return object.Value() end)))", refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    int destroyed = 0;
    heldByEngine.reset(new StateHost(destroyed));
    heldByEngine->value = 42;
    LuaState& state = heldByEngine->state;
    for (const auto& function : {std::make_pair(L"CloseHost", &CloseHostState), std::make_pair(L"DropHost", &DropHost),
                                 std::make_pair(L"Recreate", &RecreateHostState), std::make_pair(L"Observe", &Observe)}) {
      state.RegisterFunction(function.first, function.second);
    }
    state.RegisterMethod(L"Value", &HostValue, heldByEngine.get(), L"object");
    state.DoString(L"held = {} for i = 1, 1000 do held[i] = {i} end", L"=s");
    const std::int64_t held = MemoryInUse();
    observed.clear();
    // The call may destroy the wrapper it runs on.
    EXPECT_TRUE(state.DoString(c.script, L"=s"));
    EXPECT_EQ(observed, c.observed);
    // The call has returned: the state it ran in is closed, its memory given back.
    EXPECT_LT(MemoryInUse(), held - 1000 * 32);
    heldByEngine.reset();
    EXPECT_EQ(destroyed, 1);
  }
}

}  // namespace
}  // namespace scripts::test
