// What the scripts keep beyond their values, as every tick's check carries it: the generators they draw
// from (LuaState::GeneratorsDigest), the files a shared game's scripts wrote (ScriptFilesDigest) and
// what they changed in the game through the bindings (LuaState::ChangesDigest). The same history gives
// the same digest, a draw, a seed, a byte, a call or an argument apart gives another, and each is kept
// as it changes: nothing is walked when it is read.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/common/TextConversion.h"
#include "Foundation/math/Random.h"
#include "Scripts/LazyFields.h"
#include "Scripts/LuaApi.h"
#include "Scripts/LuaBind.h"
#include "Scripts/LuaRunScope.h"
#include "Scripts/LuaState.h"
#include "Scripts/ScriptFiles.h"
#include "TestObjects.h"

namespace scripts::test {
namespace {

struct ScriptPair {
  const char* what;
  const wchar_t* first;
  const wchar_t* second;
};

// ---- the generators --------------------------------------------------------------------------------

// What two fresh states add to GeneratorsDigest once each ran its script (tags 1 and 2); both are
// closed before it returns, and the digest is back where it was.
std::uint64_t GeneratorsAfter(const wchar_t* first, const wchar_t* second) {
  const std::uint64_t before = LuaState::GeneratorsDigest();
  std::uint64_t added = 0;
  {
    LuaState one(true);
    LuaState two(true);
    one.SetDigestTag(1);
    two.SetDigestTag(2);
    EXPECT_TRUE(one.DoString(first, L"=one")) << common::WideToNarrow(first);
    EXPECT_TRUE(two.DoString(second, L"=two")) << common::WideToNarrow(second);
    added = LuaState::GeneratorsDigest() - before;
  }
  EXPECT_EQ(LuaState::GeneratorsDigest(), before) << "closed states leave their parts behind";
  return added;
}

TEST(KeptDigests, EveryStatesGeneratorIsInTheCheckByItsSeedAndDraws) {
  // A state whose scripts never draw adds nothing: nor does one seeded with the seed it starts from.
  EXPECT_EQ(GeneratorsAfter(L"", L""), 0u);
  EXPECT_EQ(GeneratorsAfter(L"math.randomseed(1)", L"x = 1"), 0u);
  const ScriptPair alike[] = {
      {"the same draws", L"math.random() math.random(6)", L"math.random(1, 6) math.random()"},
      {"the same seed and draws", L"math.randomseed(7) math.random()", L"math.randomseed(7) math.random(3)"},
      {"a draw and its seed given back", L"math.random() math.randomseed(1)", L"math.randomseed(9) math.random() math.randomseed(1)"},
  };
  for (const ScriptPair& pair : alike) {
    SCOPED_TRACE(pair.what);
    // Each script in the first state, the second state idle, then the other way round.
    EXPECT_EQ(GeneratorsAfter(pair.first, L""), GeneratorsAfter(pair.second, L""));
    EXPECT_EQ(GeneratorsAfter(L"", pair.first), GeneratorsAfter(L"", pair.second));
  }
  const ScriptPair apart[] = {
      {"a draw more", L"math.random()", L"math.random() math.random()"},
      {"another seed", L"math.randomseed(7)", L"math.randomseed(1) math.randomseed(8)"},
      {"a seed the same draws follow", L"math.randomseed(7) math.random()", L"math.randomseed(8) math.random()"},
      {"a draw where none was", L"", L"math.random()"},
  };
  for (const ScriptPair& pair : apart) {
    SCOPED_TRACE(pair.what);
    EXPECT_NE(GeneratorsAfter(pair.first, L""), GeneratorsAfter(pair.second, L""));
  }
  // Which state drew shows (by its tag), and the parts of two states never cancel.
  EXPECT_NE(GeneratorsAfter(L"math.random()", L""), GeneratorsAfter(L"", L"math.random()"));
  EXPECT_NE(GeneratorsAfter(L"math.random()", L"math.random()"), 0u);
}

TEST(KeptDigests, AGeneratorTheGameBoundIsTheGamesToCheck) {
  // An object's state draws from the object's generator, which the objects' check reads: the scripts'
  // digest takes nothing of it, and the state's own generator comes back as it was when the game lets
  // go of the binding.
  math::RandomGenerator game;
  const std::uint64_t before = LuaState::GeneratorsDigest();
  LuaState state(true);
  state.SetDigestTag(5);
  state.SetRandomGenerator(&game);
  ASSERT_TRUE(state.DoString(L"math.randomseed(4) math.random() math.random()", L"=bound"));
  EXPECT_EQ(game.GetCalls(), 2u);
  EXPECT_EQ(LuaState::GeneratorsDigest(), before);
  state.SetRandomGenerator(nullptr);
  ASSERT_TRUE(state.DoString(L"math.random()", L"=own"));
  const std::uint64_t drawn = LuaState::GeneratorsDigest() - before;
  EXPECT_NE(drawn, 0u);
  // A tag given after the draws weighs them as though it had been given first; a closed state takes its
  // part out.
  state.SetDigestTag(6);
  const std::uint64_t retagged = LuaState::GeneratorsDigest() - before;
  EXPECT_NE(retagged, drawn);
  state.Close();
  EXPECT_EQ(LuaState::GeneratorsDigest(), before);
  LuaState other(true);
  other.SetDigestTag(6);
  ASSERT_TRUE(other.DoString(L"math.random()", L"=other"));
  EXPECT_EQ(LuaState::GeneratorsDigest() - before, retagged);
}

// ---- the files ------------------------------------------------------------------------------------

struct KeptWrite {
  std::vector<std::wstring> path;
  std::string bytes;
};

std::uint64_t FilesAfter(const std::vector<KeptWrite>& writes, bool shared = true) {
  ForgetKeptScriptFiles();
  BeginScriptFiles(shared);
  for (const KeptWrite& write : writes) KeepScriptFile(write.path, write.bytes);
  const std::uint64_t digest = ScriptFilesDigest();
  ForgetKeptScriptFiles();
  BeginScriptFiles(false);
  return digest;
}

TEST(KeptDigests, TheFilesASharedGamesScriptsWroteAreInTheCheckByNameAndBytes) {
  EXPECT_EQ(FilesAfter({}), 0u);
  EXPECT_NE(FilesAfter({{{L"a.xml"}, ""}}), 0u);
  // A game that is not shared keeps nothing, and checks nothing of it.
  EXPECT_EQ(FilesAfter({{{L"a.xml"}, "1"}}, false), 0u);
  struct Case {
    const char* what;
    std::vector<KeptWrite> first;
    std::vector<KeptWrite> second;
    bool alike;
  };
  const Case cases[] = {
      {"the same files written in another order", {{{L"a.xml"}, "1"}, {{L"d", L"b.xml"}, "2"}},
       {{{L"d", L"b.xml"}, "2"}, {{L"a.xml"}, "1"}}, true},
      {"a file written again with what it held", {{{L"a.xml"}, "1"}}, {{{L"a.xml"}, "2"}, {{L"a.xml"}, "1"}}, true},
      {"a file found whatever its case, listed under its first name", {{{L"A.xml"}, "1"}},
       {{{L"A.xml"}, "2"}, {{L"a.XML"}, "1"}}, true},
      {"one byte apart", {{{L"a.xml"}, "<v>1</v>"}}, {{{L"a.xml"}, "<v>2</v>"}}, false},
      {"a byte more", {{{L"a.xml"}, "1"}}, {{{L"a.xml"}, "1 "}}, false},
      {"another name", {{{L"a.xml"}, "1"}}, {{{L"b.xml"}, "1"}}, false},
      {"listed under another name", {{{L"A.xml"}, "1"}}, {{{L"a.xml"}, "1"}}, false},
      {"in another folder", {{{L"d", L"a.xml"}, "1"}}, {{{L"e", L"a.xml"}, "1"}}, false},
      {"a file more", {{{L"a.xml"}, "1"}}, {{{L"a.xml"}, "1"}, {{L"b.xml"}, ""}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FilesAfter(c.first) == FilesAfter(c.second), c.alike);
  }
}

// ---- the changes --------------------------------------------------------------------------------

int TouchGame(LuaState&) { return 0; }
int TouchGameMethod(void*, LuaState&) { return 0; }

// A fresh state of the tag with the bindings "set" and "get" (the same function, one marked as changing
// the game), the method "object.set" and the lazy global "lazyset", both changing; what ChangesDigest
// holds once the script ran, from nothing.
std::uint64_t ChangesAfter(const wchar_t* script, std::uint32_t tag = 1) {
  static const LazyFieldSet lazy({{"lazyset", FunctionField{&TouchGame, "lazyset", Effect::Changes}},
                                  {"lazyget", FunctionField{&TouchGame, "lazyget"}}});
  LuaState state(true);
  state.SetDigestTag(tag);
  state.RegisterFunction(L"set", &TouchGame, Effect::Changes);
  state.RegisterFunction(L"get", &TouchGame);
  static int object = 0;
  state.RegisterMethod(L"set", &TouchGameMethod, &object, L"object", Effect::Changes);
  state.RegisterMethod(L"get", &TouchGameMethod, &object, L"object");
  PushLazyTable(state.GetState(), lazy, nullptr);
  state.SetGlobal("lazy");
  // Handles of the objects with ids 7 and 8, as the bindings push them.
  const TestObject seven(7, 0);
  const TestObject eight(8, 0);
  PushObjectHandle(state, &seven);
  state.SetGlobal("seven");
  PushObjectHandle(state, &eight);
  state.SetGlobal("eight");
  ResetScriptChanges();
  EXPECT_TRUE(state.DoString(script, L"=changes")) << common::WideToNarrow(script);
  const std::uint64_t digest = LuaState::ChangesDigest();
  ResetScriptChanges();
  return digest;
}

TEST(KeptDigests, EveryCallThatChangesTheGameIsInTheCheckWithItsArguments) {
  // Calls of what only reads add nothing; of what changes the game, something.
  EXPECT_EQ(ChangesAfter(L"get(1) object.get('x') lazy.lazyget(2) x = 1"), 0u);
  EXPECT_NE(ChangesAfter(L"set()"), 0u);
  EXPECT_NE(ChangesAfter(L"object.set()"), 0u);
  EXPECT_NE(ChangesAfter(L"lazy.lazyset()"), 0u);
  const ScriptPair alike[] = {
      {"the same calls", L"set(1, 'a', true, seven, {1, 2, 3}) object.set(nil)",
       L"set(1, 'a', true, seven, {1, 2, 3}) object.set(nil)"},
      {"what only reads beside them", L"set(2) get(3)", L"get(4) set(2) x = {}"},
      {"a number by its value", L"set(2)", L"set(4 / 2)"},
      {"a string by its bytes", L"set('ab')", L"set('a' .. 'b')"},
      {"a handle by its object", L"set(seven)", L"local s = seven set(s)"},
  };
  for (const ScriptPair& pair : alike) {
    SCOPED_TRACE(pair.what);
    EXPECT_EQ(ChangesAfter(pair.first), ChangesAfter(pair.second));
  }
  const ScriptPair apart[] = {
      {"a call more", L"set(1)", L"set(1) set(1)"},
      {"another function", L"set(1)", L"object.set(1)"},
      {"another number", L"set(1)", L"set(2)"},
      {"-0 and 0", L"set(0)", L"set(-0)"},
      {"another string", L"set('probevqdgaa')", L"set('probevgphaa')"},
      {"a boolean", L"set(true)", L"set(false)"},
      {"nil and false", L"set(nil)", L"set(false)"},
      {"a handle of another object", L"set(seven)", L"set(eight)"},
      {"another position", L"set({1, 2, 3})", L"set({1, 2, 4})"},
      {"an argument more", L"set(1)", L"set(1, nil)"},
      {"the calls in another order", L"set(1) set(2)", L"set(2) set(1)"},
  };
  for (const ScriptPair& pair : apart) {
    SCOPED_TRACE(pair.what);
    EXPECT_NE(ChangesAfter(pair.first), ChangesAfter(pair.second));
  }
  // The same call from another state.
  EXPECT_NE(ChangesAfter(L"set(1)", 1), ChangesAfter(L"set(1)", 2));
}

}  // namespace
}  // namespace scripts::test
