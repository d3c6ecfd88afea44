#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "Foundation/math/Random.h"
#include "Scripts/LuaBind.h"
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
  // Ordinary patterns, and deep ones up to the bound, work as before.
  EXPECT_EQ(Eval(L"result = string.match('key = value', '^(%w+)%s*=%s*(%w+)$')"), "key");
  EXPECT_EQ(Eval(L"result = select(2, string.gsub('a-b-c', '%-', '+'))"), "2");
  EXPECT_EQ(Eval(L"result = string.find(string.rep('a', 150), string.rep('a?', 150) .. '$')"), "1");
  EXPECT_EQ(Eval(L"result = string.find('x[y]', '[%]]')"), "4");
  EXPECT_EQ(Eval(L"result = string.find(string.rep('-', 1000), string.rep('-', 1000), 1, true)"), "1");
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
