#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/math/Random.h"
#include "Scripts/LuaBind.h"
#include "Scripts/LuaPatterns.h"
#include "Scripts/ScriptBudgets.h"
#include "ScriptTestUtil.h"

namespace scripts::test {
namespace {

using HostileScriptTest = ScriptTest;

// Each text runs as a protected call whose message lands in "result": a script error, never a crash.
std::wstring Protected(const std::wstring& body) {
  return L"local ok, m = pcall(function() " + body + L" end) result = ok and 'ok' or tostring(m)";
}

TEST_F(HostileScriptTest, PatternsTooDeepForTheMatcherAreScriptErrors) {
  const wchar_t* const calls[] = {
      L"string.find(s, p)", L"string.match(s, p)", L"for _ in string.gmatch(s, p) do end",
      L"string.gsub(s, p, '')", L"s:find(p)",
  };
  const wchar_t* const patterns[] = {
      L"p = string.rep('a?', 300000) s = string.rep('a', 300000)",
      L"p = string.rep('a*', 300000) s = string.rep('a', 300000)",
      L"p = string.rep('%a-', 300000) s = string.rep('a', 10)",
      L"p = string.rep('[a]+', 300000) s = string.rep('a', 300000)",
  };
  for (const wchar_t* pattern : patterns) {
    ASSERT_TRUE(state.DoString(pattern, L"=p"));
    for (const wchar_t* call : calls) {
      EXPECT_NE(Eval(Protected(call)).find("pattern too complex"), std::string::npos) << call << " " << pattern;
    }
  }
  // Ordinary patterns work as before.
  EXPECT_EQ(Eval(L"result = string.match('key = value', '^(%w+)%s*=%s*(%w+)$')"), "key");
  EXPECT_EQ(Eval(L"result = select(2, string.gsub('a-b-c', '%-', '+'))"), "2");
  EXPECT_EQ(Eval(L"result = string.find(string.rep('a', 150), string.rep('a?', 150) .. '$')"), "1");
  EXPECT_EQ(Eval(L"result = string.find('x[y]', '[%]]')"), "4");
  EXPECT_EQ(Eval(L"result = string.find(string.rep('-', 1000), string.rep('-', 1000), 1, true)"), "1");
}

// Valid patterns deeper than two hundred items match as the script engine's own matcher matches
// them; the matcher's depth only guards the native stack.
TEST_F(HostileScriptTest, DeepValidPatternsMatch) {
  const std::wstring depth = std::to_wstring(MaxPatternDepth - 10);
  EXPECT_EQ(Eval(L"result = string.find(('a'):rep(" + depth + L"), ('a?'):rep(" + depth + L") .. '$')"), "1");
  EXPECT_EQ(Eval(L"result = #string.match(('ab'):rep(1000), ('(a)b'):rep(31) .. ('a*b'):rep(900))"), "1");
  EXPECT_EQ(Eval(L"result = select(2, string.gsub(('a'):rep(1000), ('a-'):rep(999) .. 'a$', 'x'))"), "1");
}

// The deepest native stack a call into scripts can build: engine calls nested as deep as they may go
// (MaxScriptNesting), in each state the script engine's own calls as deep as it lets them (through
// pcall, and through gsub's replacement function), and at the bottom the deepest pattern the matcher
// takes. It fits the stack, in the sanitizer build too: the bounds are counts, the same on every
// machine, chosen so that it does.
std::vector<std::unique_ptr<LuaState>>* deeper = nullptr;
int EnterNext(LuaState& here) {
  const auto next = static_cast<std::size_t>(here.ToNumber(1));
  if (next < deeper->size()) (*deeper)[next]->DoString(L"Dive(180, " + std::to_wstring(next + 1) + L")", L"=deeper");
  return 0;
}

TEST_F(HostileScriptTest, TheDeepestStackScriptsCanBuildFits) {
  const std::wstring dive =
      L"p = ('a?'):rep(" + std::to_wstring(MaxPatternDepth - 10) + L") .. '$' s = ('a'):rep(" +
      std::to_wstring(MaxPatternDepth - 10) + L")"
      L" function Dive(n, next)"
      L"   if n == 0 then EnterNext(next) bottom = string.find(s, p) return end"
      L"   if next % 2 == 0 then pcall(Dive, n - 1, next) else string.gsub('a', 'a', function() Dive(n - 1, next) end) end"
      L" end";
  std::vector<std::unique_ptr<LuaState>> states;
  states.push_back(nullptr);  // the test's own state
  for (int i = 1; i < MaxScriptNesting; ++i) states.push_back(std::make_unique<LuaState>(true));
  deeper = &states;
  SetInstructionBudget(std::int64_t{1} << 40);
  for (std::size_t i = 1; i < states.size(); ++i) {
    states[i]->RegisterFunction(L"EnterNext", &EnterNext);
    ASSERT_TRUE(states[i]->DoString(dive, L"=dive"));
  }
  state.RegisterFunction(L"EnterNext", &EnterNext);
  ASSERT_TRUE(state.DoString(dive, L"=dive"));
  EXPECT_EQ(Eval(L"Dive(180, 1) result = bottom"), "1");
  states.back()->GetGlobal("bottom");
  EXPECT_EQ(states.back()->ToString(-1), L"1");
  SetInstructionBudget(DefaultInstructionBudget);
  deeper = nullptr;
}

TEST_F(HostileScriptTest, UnpackOfRangesTooLargeForTheStackIsAScriptError) {
  const wchar_t* const calls[] = {
      L"unpack({}, 1, 2^31)",       L"unpack({}, -2^31, 2^31 - 1)", L"unpack({}, 0, 2^31 - 1)",
      L"unpack({}, -1e300, 1e300)", L"unpack({}, 1, 1e6)",          L"unpack({}, -2^40, 2^40)",
  };
  for (const wchar_t* call : calls) {
    EXPECT_NE(Eval(Protected(call)).find("too many results to unpack"), std::string::npos) << call;
  }
  EXPECT_EQ(Eval(L"result = select('#', unpack({1, 2, 3}))"), "3");
  EXPECT_EQ(Eval(L"result = table.concat({unpack({1, 2, 3}, 2)}, ',')"), "2,3");
  EXPECT_EQ(Eval(L"result = select('#', unpack({}, 5, 4))"), "0");
  EXPECT_EQ(Eval(L"local t = {[-1] = 'm', [0] = 'z'} result = table.concat({unpack(t, -1, 0)}, ',')"), "m,z");
  EXPECT_EQ(Eval(L"result = select('#', unpack({}, 1, 100))"), "100");
}

class Thing : public common::basic_counted {};

TEST_F(HostileScriptTest, ClassHooksCalledWithAnythingButTheirTableAreScriptErrors) {
  PushObjectTable(state, new Thing, L"Thing", [](LuaState&) {});
  state.SetGlobal("thing");
  const wchar_t* const calls[] = {
      L"getmetatable(thing).__newindex(5, 'k', 1)",   L"getmetatable(thing).__newindex('s', 'k', 1)",
      L"getmetatable(thing).__newindex(nil, 'k', 1)", L"getmetatable(thing).__index(5, 'k')",
      L"getmetatable(thing).__index(print, 'k')",
  };
  for (const wchar_t* call : calls) {
    EXPECT_NE(Eval(Protected(call)).find("table expected"), std::string::npos) << call;
  }
  EXPECT_EQ(Eval(L"thing.extra = 4 result = thing.extra"), "4");
}

}  // namespace
}  // namespace scripts::test

namespace scripts::test {
namespace {

// Scripts draw from a deterministic generator of the game: the C library's seed does not move it,
// nor does another state's drawing; bound to the game's generator, the game saves where it is.
TEST(ScriptRandom, ScriptsDrawFromTheGamesDeterministicGenerator) {
  const wchar_t* const draw = L"result = {} for i = 1, 5 do result[i] = math.random(1, 100) end"
                              L" result[6] = math.random() result[7] = math.random(6)"
                              L" result = table.concat(result, ',')";
  auto run = [&](LuaState& state) {
    state.DoString(draw, L"=r");
    state.GetGlobal("result");
    const std::wstring text = state.ToString(-1);
    state.Pop();
    return text;
  };
  LuaState first(true);
  LuaState other(true);
  const std::wstring reference = run(first);
  std::srand(12345);
  run(other);
  LuaState second(true);
  std::srand(777);
  EXPECT_EQ(run(second), reference);

  math::RandomGenerator game(42);
  first.SetRandomGenerator(&game);
  second.SetRandomGenerator(&game);
  const std::wstring gameDraws = run(first);
  EXPECT_NE(gameDraws, reference);
  EXPECT_EQ(game.GetCalls(), 7u);
  // The game's generator saved and restored: the draws go on identically.
  const math::RandomGenerator saved = game;
  const std::wstring next = run(second);
  game = saved;
  EXPECT_EQ(run(first), next);
  first.DoString(L"math.randomseed(42)", L"=s");
  EXPECT_EQ(game.GetSeed(), 42u);
  EXPECT_EQ(run(first), gameDraws);

  first.SetRandomGenerator(nullptr);
  EXPECT_EQ(&first.GetRandomGenerator(), &first.GetRandomGenerator());
  EXPECT_NE(&first.GetRandomGenerator(), &game);
  EXPECT_FALSE(first.DoString(L"math.random(0)", L"=s"));
  EXPECT_FALSE(first.DoString(L"math.random(3, 2)", L"=s"));
}

}  // namespace
}  // namespace scripts::test

#include "Foundation/math/Transcendental.h"

namespace scripts::test {
namespace {

// Scripts' transcendental functions are the simulation's, with the same bits on every machine.
TEST(ScriptMath, TranscendentalsAreTheDeterministicOnes) {
  LuaState state(true);
  ASSERT_TRUE(state.DoString(L"return math.sin(0.7), math.atan2(0.3, -2), math.pow(1.7, 2.3), math.log(3), math.acos(0.2)",
                             L"=m"));
  EXPECT_EQ(state.ToNumber(1), math::Sin(0.7));
  EXPECT_EQ(state.ToNumber(2), math::Atan2(0.3, -2.0));
  EXPECT_EQ(state.ToNumber(3), math::Pow(1.7, 2.3));
  EXPECT_EQ(state.ToNumber(4), math::Log(3.0));
  EXPECT_EQ(state.ToNumber(5), math::Acos(0.2));
  state.SetTop(0);
  EXPECT_FALSE(state.DoString(L"math.sin('x')", L"=m"));
}

}  // namespace
}  // namespace scripts::test
