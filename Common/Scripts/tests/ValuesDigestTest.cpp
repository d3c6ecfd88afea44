// The digest of what a state holds (lua_valuesdigest, kept by the script engine as the values change)
// and of every state of the process (LuaState::ValuesDigest), which the lockstep check carries: states
// with the same script history digest alike, however the stores came and whatever came and went; a
// value that differs anywhere a script can reach it shows, however much the state holds beside it; a
// part leaves the digest as it came, so a value put back and an object collected leave no trace; and
// keeping the digest costs what the stores cost, never what the state holds.
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/common/TextConversion.h"
#include "Scripts/LuaApi.h"
#include "Scripts/LuaBind.h"
#include "Scripts/LuaState.h"
#include "Scripts/ScriptBudgets.h"
#include "ScriptTestUtil.h"

namespace scripts::test {
namespace {

// A state whose scripts may run the large cases at once.
class ValuesDigestTest : public ::testing::Test {
 protected:
  void SetUp() override { SetInstructionBudget(std::int64_t{1} << 40); }
  void TearDown() override { SetInstructionBudget(DefaultInstructionBudget); }
};

std::uint64_t Digest(LuaState& state) { return lua_valuesdigest(state.GetState()); }

void Collect(LuaState& state) { lua_gc(state.GetState(), LUA_GCCOLLECT, 0); }

// The digest of a fresh state once the script ran in it and the collector took what nothing holds (the
// script's own chunk among it).
std::uint64_t DigestAfter(const std::wstring& script) {
  LuaState state(true);
  EXPECT_TRUE(state.DoString(script, L"=held")) << common::WideToNarrow(script);
  Collect(state);
  return Digest(state);
}

struct Pair {
  const wchar_t* first;
  const wchar_t* second;
};

// The same values made in the same order, the stores come otherwise.
TEST_F(ValuesDigestTest, StatesOfTheSameHistoryDigestAlike) {
  const Pair alike[] = {
      {L"t = {} t.a = 1 t.b = 'x' t.c = true", L"t = {} t.c = true t.b = 'x' t.a = 1"},
      // Array part or hash part: the same keys; 0 and -0 are one key.
      {L"t = {10, 20, 30}", L"t = {} t[3] = 30 t[2] = 20 t[1] = 10"},
      {L"t = {} t[0] = 1", L"t = {} t[-0] = 1"},
      // What came and went, a value put back, what no script can reach any more once collected.
      {L"t = {a = 1}", L"t = {a = 1} t.gone = 2 t.more = {} t.gone = nil t.more = nil"},
      {L"x = 1", L"x = 1 x = 2 x = 'a' x = 1"},
      {L"local n = 0 for i = 1, 100 do n = n + i end x = n", L"x = 5050"},
      {L"t = setmetatable({}, {__mode = 'k'}) x = 1", L"t = setmetatable({}, {__mode = 'k'}) t[{}] = 1 x = 1"},
      {L"u = nil", L"local f = function() end local co = coroutine.create(f) u = nil"},
  };
  for (const Pair& pair : alike) {
    EXPECT_EQ(DigestAfter(pair.first), DigestAfter(pair.second))
        << common::WideToNarrow(pair.first) << " / " << common::WideToNarrow(pair.second);
  }
  // The same script in two states: the same digest, wherever their blocks lie and whatever they held
  // before the engine wrote them (a field the engine leaves unset must not reach the digest).
  const wchar_t* whole =
      L"t = {1, 'two', {3}, f = function(a) return a end, [true] = 0.5} s = ('x'):rep(100) "
      L"local n = 1 function Up() n = n + 1 return n end "
      L"co = coroutine.create(function(a) local b = a * 2 coroutine.yield(b) end) coroutine.resume(co, 4) "
      L"local function t(n) if n > 0 then return t(n - 1) end coroutine.yield() end "
      L"deep = coroutine.wrap(function() t(10) end) deep() "
      L"dead = coroutine.create(function() error('x') end) coroutine.resume(dead)";
  FillNewScriptMemory(0x00);
  LuaState one(true);
  const bool oneRan = one.DoString(whole, L"=whole");
  FillNewScriptMemory(0xA5);
  LuaState two(true);
  const bool twoRan = two.DoString(whole, L"=whole");
  FillNewScriptMemory(-1);
  ASSERT_TRUE(oneRan && twoRan);
  EXPECT_EQ(Digest(one), Digest(two));
}

// One value apart, wherever a script can reach it, however much the state holds beside it.
TEST_F(ValuesDigestTest, AValueThatDiffersAnywhereShows) {
  const Pair apart[] = {
      {L"x = 1", L"x = 2"},
      {L"x = 'a'", L"x = 'b'"},
      {L"x = true", L"x = false"},
      {L"x = false", L"x = nil"},
      {L"x = 0.1 + 0.2", L"x = 0.3"},
      {L"x = 0", L"x = -0"},
      // Every byte of a long string, the middle one too.
      {L"s = ('x'):rep(50000) .. 'a' .. ('x'):rep(50000)", L"s = ('x'):rep(50000) .. 'b' .. ('x'):rep(50000)"},
      {L"t = {a = {b = {c = 1}}}", L"t = {a = {b = {c = 2}}}"},
      {L"t = {a = 1}", L"t = {b = 1}"},
      {L"t = {1, 2, 3}", L"t = {1, 3, 2}"},
      // Beside a table of more than a million values, and its last value.
      {L"big = {} for i = 1, 1100000 do big[i] = i end x = 1", L"big = {} for i = 1, 1100000 do big[i] = i end x = 2"},
      {L"big = {} for i = 1, 1100000 do big[i] = i end", L"big = {} for i = 1, 1100000 do big[i] = i end big[#big] = 0"},
      // A script's locals live in its functions' upvalues.
      {L"local n = 1 function f() return n end", L"local n = 2 function f() return n end"},
      {L"local n = 1 function f() n = 3 end f()", L"local n = 1 function f() n = 4 end f()"},
      {L"t = setmetatable({}, {x = 1})", L"t = setmetatable({}, {x = 2})"},
      {L"t = setmetatable({}, {})", L"t = {} local m = {}"},
      {L"f = function() end setfenv(f, {v = 1})", L"f = function() end setfenv(f, {v = 2})"},
      // Another function in the same place: its code, its constants.
      {L"f = function(a) return a end", L"f = function(a, b) return a end"},
      {L"f = function() return 1 end", L"f = function() return 2 end"},
      // The registry: what a module keeps in package.loaded.
      {L"package.loaded.m = {v = 1}", L"package.loaded.m = {v = 2}"},
      // A coroutine: a value on its stack, the place where it waits, its own globals.
      {L"co = coroutine.create(function(a) coroutine.yield() end) coroutine.resume(co, 1)",
       L"co = coroutine.create(function(a) coroutine.yield() end) coroutine.resume(co, 2)"},
      {L"co = coroutine.wrap(function() coroutine.yield() coroutine.yield() coroutine.yield() end) co()",
       L"co = coroutine.wrap(function() coroutine.yield() coroutine.yield() coroutine.yield() end) co() co()"},
      {L"co = coroutine.create(function() setfenv(0, {v = 1}) coroutine.yield() end) coroutine.resume(co)",
       L"co = coroutine.create(function() setfenv(0, {v = 2}) coroutine.yield() end) coroutine.resume(co)"},
      {L"co = coroutine.create(function() local g = {} setfenv(0, g) coroutine.yield() end) coroutine.resume(co)",
       L"co = coroutine.create(function() local g = {} coroutine.yield() end) coroutine.resume(co)"},
      // A coroutine's local, written by a function of another thread while it waits.
      {L"local set co = coroutine.wrap(function() local v = 1 set = function(x) v = x end coroutine.yield() end) "
       L"co() set(2)",
       L"local set co = coroutine.wrap(function() local v = 1 set = function(x) v = x end coroutine.yield() end) "
       L"co() set(3)"},
      // The same local twenty calls below where the coroutine waits, and the coroutine resumed once more.
      {L"local set co = coroutine.wrap(function() local v = 1 set = function(x) v = x end "
       L"local function deep(n) if n > 0 then return deep(n - 1) + 0 end while true do coroutine.yield() end end "
       L"deep(20) end) co() set(2) co()",
       L"local set co = coroutine.wrap(function() local v = 1 set = function(x) v = x end "
       L"local function deep(n) if n > 0 then return deep(n - 1) + 0 end while true do coroutine.yield() end end "
       L"deep(20) end) co() set(3) co()"},
      {L"co = coroutine.create(function() error('x') end) coroutine.resume(co)",
       L"co = coroutine.create(function() error('y') end) coroutine.resume(co)"},
  };
  for (const Pair& pair : apart) {
    EXPECT_NE(DigestAfter(pair.first), DigestAfter(pair.second))
        << common::WideToNarrow(pair.first) << " / " << common::WideToNarrow(pair.second);
  }
}

// Two strings of `length` letters that the engine's string table hashes alike (StringHash: every byte of
// a string shorter than 32 in 32 bits), found as one finds such pairs: by drawing strings until two meet.
std::pair<std::string, std::string> SameHash(std::size_t length) {
  std::unordered_map<unsigned, std::string> seen;
  for (std::uint64_t n = 0;; ++n) {
    std::string text(length, 'a');
    std::uint64_t rest = n * 0x9e3779b97f4a7c15ull;
    for (char& c : text) {
      c = static_cast<char>('a' + rest % 26);
      rest /= 26;
    }
    const auto [at, added] = seen.emplace(StringHash(text), text);
    if (!added && at->second != text) return {at->second, text};
  }
}

// A string's part is 64 bits of every byte, whatever its length: two strings the string table's 32-bit
// hash takes for one (a pair a search finds in under a second) differ in every place a script keeps
// them, and so do a key and its value swapped.
TEST_F(ValuesDigestTest, NoTwoStringsShareAPart) {
  std::vector<std::pair<std::string, std::string>> pairs = {{"probevqdgaa", "probevgphaa"}};
  for (std::size_t length : {4, 7, 16, 23, 31}) pairs.push_back(SameHash(length));
  // Longer strings, whose hash reads every other byte: apart in a byte it passes over.
  pairs.push_back({std::string(40, 'x') + "ab" + std::string(20, 'x'), std::string(40, 'x') + "bb" + std::string(20, 'x')});
  for (const auto& [one, other] : pairs) {
    ASSERT_NE(one, other);
    if (one.size() < 32) {
      ASSERT_EQ(StringHash(one), StringHash(other)) << one << " / " << other;
    }
    const std::wstring a = L"'" + common::NarrowToWide(one.c_str()) + L"'";
    const std::wstring b = L"'" + common::NarrowToWide(other.c_str()) + L"'";
    const std::wstring apart[][2] = {
        // A global on each side.
        {L"x = " + a, L"x = " + b},
        // Swapped under two keys.
        {L"t = {k = " + a + L", l = " + b + L"}", L"t = {k = " + b + L", l = " + a + L"}"},
        // As keys.
        {L"t = {[" + a + L"] = 1}", L"t = {[" + b + L"] = 1}"},
        // A key and its value swapped.
        {L"t = {[" + a + L"] = " + b + L"}", L"t = {[" + b + L"] = " + a + L"}"},
        // On a coroutine's stack, in an upvalue.
        {L"co = coroutine.wrap(function(s) coroutine.yield() end) co(" + a + L")",
         L"co = coroutine.wrap(function(s) coroutine.yield() end) co(" + b + L")"},
        {L"local s = " + a + L" function f() return s end", L"local s = " + b + L" function f() return s end"},
    };
    for (const auto& pair : apart) {
      EXPECT_NE(DigestAfter(pair[0]), DigestAfter(pair[1]))
          << common::WideToNarrow(pair[0]) << " / " << common::WideToNarrow(pair[1]);
    }
  }
  // Every byte of strings of every length up to 70, the last of an 8-byte piece and the length among
  // them: each string one byte apart from another gives a digest of its own.
  LuaState state(true);
  lua_State* L = state.GetState();
  std::set<std::uint64_t> digests;
  std::size_t strings = 0;
  for (std::size_t length = 0; length <= 70; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      std::string text(length, 'a');
      if (at < length) text[at] = 'b';
      lua_pushlstring(L, text.data(), text.size());
      lua_setglobal(L, "x");
      digests.insert(Digest(state));
      ++strings;
    }
  }
  EXPECT_EQ(digests.size(), strings);
}

// Light userdata: an object handle by the id it names, an address (which differs from machine to
// machine) by nothing; a position by its coordinates.
TEST_F(ValuesDigestTest, UserdataAreKnownByWhatTheySayAlikeEverywhere) {
  const auto digest = [](void* light, float z) {
    LuaState state(true);
    lua_State* L = state.GetState();
    lua_pushlightuserdata(L, light);
    lua_setglobal(L, "light");
    PushPositionUserdata(state, 1.0f, 2.0f, z);
    lua_setglobal(L, "at");
    return Digest(state);
  };
  int here = 0;
  int there = 0;
  EXPECT_EQ(digest(&here, 3.0f), digest(&there, 3.0f));
  EXPECT_NE(digest(&here, 3.0f), digest(&here, 4.0f));
  // Handles: the tag above, the object's id below.
  const auto handle = [](std::uint64_t id) { return reinterpret_cast<void*>(0xB0B1EC7000000000ull | id); };
  EXPECT_NE(HandleDigest(handle(7)), 0u);
  EXPECT_EQ(HandleDigest(&here), 0u);
  EXPECT_NE(digest(handle(7), 3.0f), digest(handle(8), 3.0f));
  EXPECT_EQ(digest(handle(7), 3.0f), digest(handle(7), 3.0f));
}

// Every part goes as it came: what a call made and the collector took, a value put back, a metatable
// taken off, a coroutine run and gone leave the digest as it was; so does a table inside itself.
TEST_F(ValuesDigestTest, APartLeavesTheDigestAsItCame) {
  LuaState state(true);
  ASSERT_TRUE(state.DoString(
      L"t = {x = 1} t.self = t keep = {} "
      L"function Make() local g = {1, 'two', {3}} g.g = g local f = function() return g end "
      L"  local co = coroutine.create(function(a) local up = a coroutine.yield(function() return up end) end) "
      L"  coroutine.resume(co, g) setmetatable(keep, {__index = g}) keep.now = f end "
      L"function Unmake() setmetatable(keep, nil) keep.now = nil end "
      L"function Set(v) t.x = v end "
      L"weak = setmetatable({}, {__mode = 'v'})",
      L"=parts"));
  Collect(state);
  const std::uint64_t before = Digest(state);
  state.GetGlobal("Set");
  state.PushNumber(2);
  ASSERT_TRUE(state.Call(1, 0));
  EXPECT_NE(Digest(state), before);
  state.GetGlobal("Set");
  state.PushNumber(1);
  ASSERT_TRUE(state.Call(1, 0));
  EXPECT_EQ(Digest(state), before);

  state.GetGlobal("Make");
  ASSERT_TRUE(state.Call(0, 0));
  EXPECT_NE(Digest(state), before);
  state.GetGlobal("Unmake");
  ASSERT_TRUE(state.Call(0, 0));
  Collect(state);
  EXPECT_EQ(Digest(state), before);

  // A weak entry the collector clears leaves with its table's part.
  ASSERT_TRUE(state.DoString(L"weak[1] = {} weak.k = function() end", L"=weak"));
  Collect(state);
  EXPECT_EQ(Digest(state), before);
}

// Keeping the digest reads what a store changes, a coroutine's stack when it stops: never what the state
// holds besides, however much. Reading it reads nothing.
TEST_F(ValuesDigestTest, KeepingTheDigestCostsWhatTheStoresCost) {
  LuaState state(true);
  state.SetDigestTag(5);
  ASSERT_TRUE(state.DoString(L"big = {} for i = 1, 1000000 do big[i] = i end "
                             L"function Line() big[7] = big[7] + 1 end "
                             L"co = coroutine.wrap(function() while true do coroutine.yield() end end) "
                             L"local function deep(n) if n > 0 then return deep(n - 1) + 0 end "
                             L"  while true do coroutine.yield() end end "
                             L"deepCo = coroutine.wrap(function() deep(1000) end) deepCo()",
                             L"=large"));
  const auto reads = [&](const char* function) {
    const std::uint64_t start = LuaState::ValuesDigestReads();
    state.GetGlobal(function);
    EXPECT_TRUE(state.Call(0, 0));
    return LuaState::ValuesDigestReads() - start;
  };
  EXPECT_LE(reads("Line"), 2u);
  // A coroutine's stop reads its few stack slots and calls; one that waits a thousand calls deep, the
  // last one, which ran (what lies below is kept).
  EXPECT_LE(reads("co"), 16u);
  EXPECT_LE(reads("deepCo"), 16u);
  const std::uint64_t start = LuaState::ValuesDigestReads();
  for (int i = 0; i < 1000; ++i) LuaState::ValuesDigest();
  EXPECT_EQ(LuaState::ValuesDigestReads(), start);
}

// Every state a wrapper owns, weighted by its tag: which state holds what shows; a state closed takes
// its part with it; a change by a script or by the host shows at once, and a value put back by the host
// gives the digest it gave.
TEST_F(ValuesDigestTest, TheProcessDigestCoversEveryStateByItsTag) {
  const std::uint64_t before = LuaState::ValuesDigest();
  const auto part = [before](const wchar_t* first, const wchar_t* second) {
    LuaState one(true);
    one.SetDigestTag(1);
    LuaState two(true);
    two.SetDigestTag(2);
    EXPECT_TRUE(one.DoString(first, L"=one"));
    EXPECT_TRUE(two.DoString(second, L"=two"));
    return LuaState::ValuesDigest() - before;
  };
  EXPECT_EQ(part(L"x = 1", L"x = 2"), part(L"x = 1", L"x = 2"));
  EXPECT_NE(part(L"x = 1", L"x = 2"), part(L"x = 2", L"x = 1"));
  EXPECT_EQ(LuaState::ValuesDigest(), before);

  LuaState state(true);
  ASSERT_TRUE(state.DoString(L"x = 1 function Bump() x = x + 1 end", L"=state"));
  const std::uint64_t first = LuaState::ValuesDigest();
  EXPECT_EQ(LuaState::ValuesDigest(), first);
  state.GetGlobal("Bump");
  ASSERT_TRUE(state.Call(0, 0));
  const std::uint64_t bumped = LuaState::ValuesDigest();
  EXPECT_NE(bumped, first);
  // The host sets a number where a number was: nothing is allocated, and it shows all the same.
  state.PushNumber(1);
  state.SetGlobal("x");
  EXPECT_EQ(LuaState::ValuesDigest(), first);
  // A new tag moves the state's part within the sum.
  state.SetDigestTag(9);
  EXPECT_NE(LuaState::ValuesDigest(), first);
  state.Close();
  EXPECT_EQ(LuaState::ValuesDigest(), before);
}

}  // namespace
}  // namespace scripts::test
