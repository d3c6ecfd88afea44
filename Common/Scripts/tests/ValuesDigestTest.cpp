// The digest of what a state holds (LuaValueWalk.h) and of every state of the process
// (LuaState::ValuesDigest), which the lockstep check carries: states that hold the same values digest
// alike however they came to hold them and wherever their blocks lie; a value that differs anywhere a
// script can reach it shows; the walk ends on cycles and at its limit, and changes nothing in the state.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/common/TextConversion.h"
#include "Scripts/LuaApi.h"
#include "Scripts/LuaBind.h"
#include "Scripts/LuaState.h"
#include "Scripts/LuaValueWalk.h"

namespace scripts::test {
namespace {

ValueWalkRules Rules(std::int64_t limit = LuaState::ValuesWalkLimit) {
  ValueWalkRules rules;
  rules.lightUserdata = &HandleDigest;
  rules.limit = limit;
  return rules;
}

ValueWalkResult Walk(LuaState& state, std::int64_t limit = LuaState::ValuesWalkLimit) {
  ValueWalker walker;
  return walker.Walk(state.GetState(), Rules(limit));
}

// The digest of a fresh state once the script ran in it.
std::uint64_t DigestAfter(const std::wstring& script) {
  LuaState state(true);
  EXPECT_TRUE(state.DoString(script, L"=held")) << common::WideToNarrow(script);
  return Walk(state).digest;
}

struct Pair {
  const wchar_t* first;
  const wchar_t* second;
};

// The same values, come by otherwise.
TEST(ValuesDigestTest, StatesHoldingTheSameValuesDigestAlike) {
  const Pair alike[] = {
      {L"t = {} t.a = 1 t.b = 'x' t.c = true", L"t = {} t.c = true t.b = 'x' t.a = 1"},
      // Array part or hash part: the same keys.
      {L"t = {10, 20, 30}", L"t = {} t[3] = 30 t[2] = 20 t[1] = 10"},
      {L"t = {a = 1}", L"t = {a = 1} t.gone = 2 t.more = {} t.gone = nil t.more = nil"},
      {L"t = {x = {1, 2}, y = {z = 'a'}}", L"t = {} t.y = {} t.y.z = 'a' t.x = {} t.x[2] = 2 t.x[1] = 1"},
      // Tables as keys, made in another order: by what they hold, not by when they were made.
      {L"t = {} t[{1}] = 'one' t[{2}] = 'two'", L"t = {} t[{2}] = 'two' t[{1}] = 'one'"},
      // A table held twice or two tables that hold the same.
      {L"local s = {1} t = {s, s}", L"t = {{1}, {1}}"},
      // What no script can reach any more does not count (it counts in the state's bytes until collected).
      {L"local garbage = {1, 2, 3} x = 1", L"x = 1"},
      {L"local n = 0 for i = 1, 100 do n = n + i end x = n", L"x = 5050"},
  };
  for (const Pair& pair : alike) {
    EXPECT_EQ(DigestAfter(pair.first), DigestAfter(pair.second))
        << common::WideToNarrow(pair.first) << " / " << common::WideToNarrow(pair.second);
  }
}

// One value apart, wherever a script can reach it.
TEST(ValuesDigestTest, AValueThatDiffersAnywhereShows) {
  const Pair apart[] = {
      {L"x = 1", L"x = 2"},
      {L"x = 'a'", L"x = 'b'"},
      {L"x = true", L"x = false"},
      {L"x = false", L""},
      {L"x = 0.1 + 0.2", L"x = 0.3"},
      {L"s = ('x'):rep(1000) .. 'a'", L"s = ('x'):rep(1000) .. 'b'"},
      {L"t = {a = {b = {c = 1}}}", L"t = {a = {b = {c = 2}}}"},
      {L"t = {a = 1}", L"t = {b = 1}"},
      {L"t = {1, 2, 3}", L"t = {1, 3, 2}"},
      {L"t = {} t[{1}] = 'x'", L"t = {} t[{2}] = 'x'"},
      // A script's locals live in its functions' upvalues.
      {L"local n = 1 function f() return n end", L"local n = 2 function f() return n end"},
      {L"t = setmetatable({}, {x = 1})", L"t = setmetatable({}, {x = 2})"},
      {L"f = function() end setfenv(f, {v = 1})", L"f = function() end setfenv(f, {v = 2})"},
      {L"co = coroutine.create(function(a) coroutine.yield() end) coroutine.resume(co, 1)",
       L"co = coroutine.create(function(a) coroutine.yield() end) coroutine.resume(co, 2)"},
      // The registry: what a module keeps in package.loaded.
      {L"package.loaded.m = {v = 1}", L"package.loaded.m = {v = 2}"},
      // Another function in the same place.
      {L"f = function(a) return a end", L"f = function(a, b) return a end"},
  };
  for (const Pair& pair : apart) {
    EXPECT_NE(DigestAfter(pair.first), DigestAfter(pair.second))
        << common::WideToNarrow(pair.first) << " / " << common::WideToNarrow(pair.second);
  }
}

// A table inside itself, or two inside each other: the walk ends, gives the same digest for the same
// values and shows a value that differs inside the cycle.
TEST(ValuesDigestTest, CyclesEndAndStillShowWhatTheyHold) {
  const wchar_t* self = L"t = {x = 1} t.self = t";
  const wchar_t* mutual = L"a, b = {}, {v = 1} a.b = b b.a = a a.a = a";
  EXPECT_EQ(DigestAfter(self), DigestAfter(self));
  EXPECT_NE(DigestAfter(self), DigestAfter(L"t = {x = 2} t.self = t"));
  EXPECT_EQ(DigestAfter(mutual), DigestAfter(mutual));
  EXPECT_NE(DigestAfter(mutual), DigestAfter(L"a, b = {}, {v = 2} a.b = b b.a = a a.a = a"));
  EXPECT_NE(DigestAfter(L"t = {} t[t] = t"), DigestAfter(L"t = {} t[t] = 1"));
}

// Light userdata: an object handle by the id it names, an address (which differs from machine to
// machine) by nothing; a position by its coordinates.
TEST(ValuesDigestTest, UserdataAreKnownByWhatTheySayAlikeEverywhere) {
  const auto digest = [](void* light, float z) {
    LuaState state(true);
    lua_State* L = state.GetState();
    lua_pushlightuserdata(L, light);
    lua_setglobal(L, "light");
    PushPositionUserdata(state, 1.0f, 2.0f, z);
    lua_setglobal(L, "at");
    return Walk(state).digest;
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

// However large a state, a walk visits at most its limit of values (a string one for every 64 bytes),
// the same ones for the same state, and says that it stopped there.
TEST(ValuesDigestTest, AWalkStopsAtItsLimit) {
  LuaState state(true);
  ASSERT_TRUE(state.DoString(L"t = {} for i = 1, 300000 do t[i] = {i} end s = ('x'):rep(2^20)", L"=large"));
  const ValueWalkResult whole = Walk(state);
  EXPECT_FALSE(whole.cut);
  EXPECT_GT(whole.values, 600000);
  const ValueWalkResult cut = Walk(state, 1000);
  EXPECT_TRUE(cut.cut);
  EXPECT_LE(cut.values, 1001 + (1 << 20) / 64);
  EXPECT_EQ(Walk(state, 1000).digest, cut.digest);
  EXPECT_NE(cut.digest, whole.digest);
}

// The walk is no event of the state's: its memory, its collector's count and its stack stay as they
// were, and a script sees nothing of it.
TEST(ValuesDigestTest, AWalkChangesNothingInTheState) {
  LuaState state(true);
  ASSERT_TRUE(state.DoString(L"t = setmetatable({}, {__index = function(t, k) hits = (hits or 0) + 1 end})"
                             L" w = setmetatable({}, {__mode = 'k'}) w[{}] = 1 co = coroutine.create(function() end)",
                             L"=state"));
  const std::int32_t bytes = state.BytesInUse();
  const int top = state.GetTop();
  Walk(state);
  EXPECT_EQ(state.BytesInUse(), bytes);
  EXPECT_EQ(state.GetTop(), top);
  state.GetGlobal("hits");
  EXPECT_TRUE(state.IsNil(-1));
  state.Pop();
}

// Every state a wrapper owns, weighted by its tag: which state holds what shows; a state closed takes
// its part with it; a state walked again without change gives what it gave; a change by a script or by
// the host shows at the next digest.
TEST(ValuesDigestTest, TheProcessDigestCoversEveryStateByItsTag) {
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
}

}  // namespace
}  // namespace scripts::test
