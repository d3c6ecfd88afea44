#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "Foundation/common/Exception.h"
#include "ScriptTestUtil.h"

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

TEST_F(LuaStateTest, FailingAlertEndsNeitherTheCallNorTheProcess) {
  state.DoString(L"function _ALERT(m) error('alert broke') end", L"=s");
  EXPECT_FALSE(state.DoString(L"error('x')", L"=s"));
  EXPECT_EQ(state.GetTop(), 0);
  // Also from inside a script's own protected call chain.
  state.GetGlobal("pcall");
  EXPECT_TRUE(state.IsFunction(-1));
  state.Pop();
  EXPECT_EQ(Eval(L"result = 'alive'"), "alive");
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

}  // namespace
}  // namespace scripts::test
