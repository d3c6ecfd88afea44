// What a script computes depends on its own history only, never on the machine or the process: the
// order of a traversal over keys that are tables, functions, coroutines or userdata, the text tostring
// gives such values, numbers and their text, comparisons of strings. Lockstep network games and replays
// rely on it (the Scripts README's table of what could differ and what holds it).
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Scripts/GlobalFunctions.h"
#include "Scripts/LuaApi.h"
#include "Scripts/LuaState.h"
#include "ScriptTestUtil.h"

namespace scripts::test {
namespace {

// A script whose result shows the order pairs and next take over fresh keys of every kind that has no
// value of its own, and what tostring says of them, made in steps between which the host does what
// `between` does.
std::string KeysAndTexts(const std::function<void()>& between) {
  LuaState state(true);
  lua_register(state.GetState(), "ForeignUserdata", &ForeignUserdata);
  std::string result;
  for (int round = 0; round < 8; ++round) {
    between();
    EXPECT_TRUE(state.DoString(
        L"local set, order = {}, {}"
        L" for i = 1, 8 do"
        L"   set[{}] = 't' .. i set[function() end] = 'f' .. i"
        L"   set[coroutine.create(function() end)] = 'c' .. i set[ForeignUserdata()] = 'u' .. i"
        L" end"
        L" for k, v in pairs(set) do order[#order + 1] = v end"
        L" local first = next(set)"
        L" result = table.concat(order, ',') .. ' ' .. tostring(first) .. ' ' .. tostring(print)",
        L"=keys"));
    state.GetGlobal("result");
    result += ToNarrowString(state.GetState(), -1) + "\n";
    state.Pop();
  }
  return result;
}

// Two states with the same history, one of them made while the host's own allocations move every
// block the script engine gets: the same order, the same texts. The order followed the keys' addresses.
TEST(MachineAlikeTest, TraversalsAndTextsOfValuesWithoutValueFollowTheScriptsHistoryOnly) {
  const std::string plain = KeysAndTexts([] {});
  std::vector<std::unique_ptr<char[]>> held;
  unsigned seed = 12345;
  const std::string shuffled = KeysAndTexts([&] {
    for (int i = 0; i < 200; ++i) {
      seed = seed * 1103515245u + 12345u;
      held.emplace_back(new char[16 + seed % 700]);
      if (seed % 3 == 0) held.erase(held.begin() + static_cast<long>(seed % held.size()));
    }
  });
  EXPECT_EQ(plain, shuffled);
  EXPECT_NE(plain.find(" function: 0x"), std::string::npos) << plain;
}

TEST(MachineAlikeTest, ValuesAreKnownByTheOrderTheStateMadeThem) {
  LuaState first(true);
  LuaState second(true);
  for (LuaState* state : {&first, &second}) {
    ASSERT_TRUE(state->DoString(L"a, b = {}, {} result = tostring(a) .. ' ' .. tostring(b)", L"=ids"));
  }
  first.GetGlobal("result");
  second.GetGlobal("result");
  const std::string text = ToNarrowString(first.GetState(), -1);
  EXPECT_EQ(text, ToNarrowString(second.GetState(), -1));
  // Consecutive, shown as eight hexadecimal digits.
  const unsigned a = std::stoul(text.substr(text.find("0x") + 2, 8), nullptr, 16);
  const unsigned b = std::stoul(text.substr(text.rfind("0x") + 2, 8), nullptr, 16);
  EXPECT_EQ(text, "table: 0x" + text.substr(text.find("0x") + 2, 8) + " table: 0x" + text.substr(text.rfind("0x") + 2));
  EXPECT_EQ(b, a + 1);
}

// The collector walks a table in the order of its slots. A key that is an address (a light userdata)
// lies where the address hashes to, in another slot in every run of the program, and moves the keys that
// meet it: the host's own keys in the registry laid it out differently from run to run, so the
// collector marked in another order, and the same game's scripts saw different counts of their memory
// and weak tables that lost different entries. The registry of a state that ran, reported errors and
// bound the game's functions holds no such key.
// What the states hold is part of the game's check (LuaState::StatesDigest): the same scripts give the
// same digest however the host's own blocks lie; a state that holds more shows, and which state it is
// shows too (its tag), and a state closed takes its part with it.
TEST(MachineAlikeTest, TheStatesDigestFollowsWhatTheStatesHold) {
  const std::uint64_t before = LuaState::StatesDigest();
  // The part of two states tagged 1 and 2 that ran the scripts, the host allocating between them.
  const auto part = [before](const wchar_t* first, const wchar_t* second, bool moved) {
    std::vector<std::unique_ptr<char[]>> blocks;
    LuaState one(true);
    one.SetDigestTag(1);
    if (moved) {
      for (int i = 0; i < 64; ++i) blocks.push_back(std::make_unique<char[]>(std::size_t(100 + 37 * i)));
    }
    LuaState two(true);
    two.SetDigestTag(2);
    EXPECT_TRUE(one.DoString(first, L"=one"));
    EXPECT_TRUE(two.DoString(second, L"=two"));
    return LuaState::StatesDigest() - before;
  };
  const wchar_t* kept = L"kept = {1, 2, 3}";
  const wchar_t* none = L"local gone = {1, 2, 3}";
  const std::uint64_t alike = part(kept, none, false);
  EXPECT_EQ(part(kept, none, true), alike);
  // The table kept in the other state, or not at all.
  EXPECT_NE(part(none, kept, false), alike);
  EXPECT_NE(part(none, none, false), alike);
  // The states are closed: their parts went with them.
  EXPECT_EQ(LuaState::StatesDigest(), before);
}

TEST(MachineAlikeTest, TheRegistryHoldsNoKeyThatIsAnAddress) {
  LuaState state(true);
  RegisterGlobalFunctions(state);
  state.DoString(L"function _ALERT(m) seen = m end error('x')", L"=registry");
  state.DoString(L"co = coroutine.create(function() error('y') end) coroutine.resume(co) setfenv(1, {})", L"=more");
  lua_State* L = state.GetState();
  int keys = 0;
  lua_pushnil(L);
  while (lua_next(L, LUA_REGISTRYINDEX) != 0) {
    lua_pop(L, 1);
    EXPECT_NE(lua_type(L, -1), LUA_TLIGHTUSERDATA) << "key " << ++keys;
  }
  EXPECT_EQ(lua_gettop(L), 0);
}

class MachineAlikeNumbersTest : public ScriptTest {};

// x ^ y is math.pow, bit for bit: the power operator used the C library's pow, whose last bits differ
// between libraries, while math.pow was already the game's own.
TEST_F(MachineAlikeNumbersTest, ThePowerOperatorIsMathPow) {
  EXPECT_EQ(Eval(L"local differ = 0"
                 L" for i = 1, 2000 do local x, y = 0.37 * i, 1.3 + i / 997"
                 L"   if x ^ y ~= math.pow(x, y) or (-x) ^ 3 ~= math.pow(-x, 3) then differ = differ + 1 end end"
                 L" result = differ"),
            "0");
}

// Numbers out of an integer's range, where C leaves the conversion undefined (the sanitizer build checks
// that none is), convert to the lowest integer as the machines the game runs on do. An int argument of
// the library is the lowest int too, as the library's charges reckon it, not the low bits of its number:
// string.rep('', -2^31 - 1) made 2^31 - 1 copies for nothing charged, for seconds, and
// table.remove(t, 2^32 + 1) moved a whole table down; string.rep(s, -2^31) was undefined.
TEST_F(MachineAlikeNumbersTest, NumbersOutOfAnIntegersRangeConvertAlike) {
  const struct {
    const wchar_t* expression;
    const char* value;
  } cases[] = {
      {L"string.format('%d', 1e300)", "-9223372036854775808"},
      {L"string.format('%d', 0/0)", "-9223372036854775808"},
      {L"string.format('%d', -2^63)", "-9223372036854775808"},
      {L"string.format('%x', 2^63 + 2^12)", "8000000000001000"},
      {L"string.format('%x', -1)", "ffffffffffffffff"},
      {L"string.format('%u', 1e300)", "9223372036854775808"},
      {L"string.format('%c', 65 + 2^32)", ""},
      {L"string.rep('x', 0/0)", ""},
      // 1e300 as a position is the lowest integer, before the start.
      {L"string.sub('hello', 1, 1e300)", ""},
      {L"({[2^31] = 'a'})[2^31]", "a"},
      {L"({[-2^31] = 'b'})[-2^31]", "b"},
      {L"select(2, ipairs({}))[2^31]", "nil"},
      {L"string.rep('ab', -2^31)", ""},
      {L"string.rep('', -2^31 - 1)", ""},
      {L"(function() local t = {1, 2, 3} table.remove(t, 2^32 + 1) return #t end)()", "3"},
      {L"math.ldexp(1, 2^32 + 1)", "0"},
      {L"pcall(select, 2^32 + 2, 'a', 'b')", "false"},
      {L"table.concat({[-2^31] = 'x'}, '', -2^31 - 1, -2^31)", "x"},
      {L"string.gsub('aaa', 'a', 'b', 2^32 + 1)", "aaa"},
  };
  for (const auto& c : cases) {
    const std::wstring expression = c.expression;
    SCOPED_TRACE(std::string(expression.begin(), expression.end()));
    EXPECT_EQ(Eval(L"result = " + expression), c.value);
  }
  // ipairs' step past the largest int.
  EXPECT_EQ(Eval(L"local f, t = ipairs({}) result = select('#', f(t, 2^31 - 1))"), "0");
}

// < and <= on strings compare their bytes, whatever the machine's locale (they followed its collation).
TEST_F(MachineAlikeNumbersTest, StringsCompareByTheirBytesInEveryLocale) {
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8", "sv_SE.UTF-8"}) {
    if (std::setlocale(LC_ALL, locale) == nullptr) continue;
    SCOPED_TRACE(locale);
    EXPECT_EQ(Eval(L"result = tostring('B' < 'a') .. tostring('a' <= 'B') .. tostring('\\xc3\\xa4' < 'b')"),
              "truefalsefalse");
  }
  std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
}  // namespace scripts::test
