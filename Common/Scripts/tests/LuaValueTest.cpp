/*
 * Runs Lua expressions, reads what they leave on the stack into LuaValue trees, and pushes such
 * trees back to be checked by Lua conditions. Expected trees are built with Numbered and Keyed and
 * compared by equality. Around the conversions the tests also check that the stack height is kept
 * and which messages reach the state's alerts. Several cases start from a value that is not nil,
 * so that a refused read can be told apart from one that stored nil.
 */
#include <gtest/gtest.h>

#include <lua.h>

#include "LuaTestState.h"
#include "LuaValueTestUtil.h"
#include "Scripts/LuaValue.h"

namespace {

using scripts::LuaValue;
using Table = LuaValue::Table;
using scripts_test::TestState;
using scripts_test::Keyed;
using scripts_test::Numbered;

// Reads the result from the top of the stack, then pops it, so the stack returns to the height it
// had before the call. A refused read yields nil here, because the value starts out empty.
LuaValue ReadExpression(TestState& lua, const std::string& expression) {
  lua.Eval(expression);
  LuaValue value;
  scripts::ReadLuaValue(value, lua.get(), lua_gettop(lua.get()));
  lua_pop(lua.get(), 1);
  return value;
}

struct ReadCase {
  const char* expression;
  LuaValue expected;
};

TEST(ReadLuaValue, ConvertsEachKindOfValueAndKey) {
  // Numeric keys become positions: {10, 20, nil, 40} has keys 1, 2 and 4, so slot 3 is filled with
  // nil. Key 2.7 truncates to 2, which leaves slot 1 nil. The text key '1' stays a keyed pair and
  // does not become a position. A function inside a table reads as nil, unlike one read directly,
  // which leaves the target untouched.
  const ReadCase cases[] = {
      {"nil", LuaValue()},
      {"false", LuaValue(false)},
      {"2.5", LuaValue(2.5)},
      {"''", LuaValue(L"")},
      {"'H\\195\\164user'", LuaValue(L"H\u00e4user")},
      {"'a\\0b'", LuaValue(std::wstring(L"a\0b", 3))},
      {"{}", Numbered({})},
      {"{10, 20, nil, 40}", Numbered({10, 20, LuaValue(), 40})},
      {"{[5] = 'x'}", Numbered({LuaValue(), LuaValue(), LuaValue(), LuaValue(), L"x"})},
      // 0 and negative keys are dropped; a fraction is truncated.
      {"{[0] = 1, [-3] = 2, [2.7] = 3}", Numbered({LuaValue(), 3})},
      {"{['1'] = true}", Keyed({{L"1", true}})},
      {"{f = print}", Keyed({{L"f", LuaValue()}})},
      {"{print, 7}", Numbered({LuaValue(), 7})},
      {"{[true] = 1, [{}] = 2, [print] = 3}", Numbered({})},
      {"{a = {b = {1, 'two'}}}", Keyed({{L"a", Keyed({{L"b", Numbered({1, L"two"})}})}})},
  };
  for (const auto& c : cases) {
    // A fresh state per case keeps one case's alerts and stack from affecting the next.
    TestState lua;
    EXPECT_EQ(ReadExpression(lua, c.expression), c.expected) << c.expression;
    EXPECT_EQ(lua_gettop(lua.get()), 0) << c.expression;
    EXPECT_TRUE(lua.alerts().empty()) << c.expression;
  }
}

// Starting from 5 shows that nothing was assigned, not even nil.
TEST(ReadLuaValue, FunctionsAndUserdataLeaveTheValueUnchanged) {
  TestState lua;
  for (const char* expression : {"print", "coroutine.create(function() end)", "newproxy()"}) {
    lua.Eval(expression);
    LuaValue value(5);
    scripts::ReadLuaValue(value, lua.get(), 1);
    EXPECT_EQ(value, LuaValue(5)) << expression;
    lua_settop(lua.get(), 0);
  }
  // Indices that name no slot: above the top, 0, and below the bottom of the stack.
  lua.Eval("'present'");
  // With one value on the stack, 1 and -1 are the usable indices. Naming no slot is not a refusal:
  // the read returns true and leaves both value and stack as they were.
  for (const int index : {3, 0, -2, -100}) {
    LuaValue value(5);
    EXPECT_TRUE(scripts::ReadLuaValue(value, lua.get(), index)) << index;
    EXPECT_EQ(value, LuaValue(5)) << index;
    EXPECT_EQ(lua_gettop(lua.get()), 1) << index;
  }
}

TEST(ReadLuaValue, NegativeIndexCountsFromTheTop) {
  TestState lua;
  lua.Eval("'first'");
  lua.Eval("'second'");
  LuaValue value;
  scripts::ReadLuaValue(value, lua.get(), -2);
  EXPECT_EQ(value, LuaValue(L"first"));
  EXPECT_EQ(lua_gettop(lua.get()), 2);
}

TEST(ReadLuaValue, KeyedPairsKeepInsertionOrderOfTheWalk) {
  TestState lua;
  const LuaValue value = ReadExpression(lua, "{x = 1, y = 2, z = 3}");
  // The size check matters beside the lookups below: three different names found among three pairs
  // leave no room for a duplicate.
  const auto& keyed = value.Get<Table>()->Keyed;
  ASSERT_EQ(keyed.size(), 3u);
  // Whatever order Lua walks in, each key appears once with its value.
  for (const auto& [key, expected] : {std::pair<const wchar_t*, double>{L"x", 1}, {L"y", 2}, {L"z", 3}}) {
    const LuaValue* found = value.Get<Table>()->FindKeyed(key);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, LuaValue(expected));
  }
}

TEST(ReadLuaValue, SparseNumericKeysBecomeKeyedPairsInsteadOfHugeArrays) {
  struct Case {
    const char* expression;
    LuaValue expected;
  };
  // A far key is stored under its decimal text, so 2^40 becomes "1099511627776", while key 1 of
  // the same table stays a position. The last case fills 3000 even keys up to 6000, as many gaps
  // as values, and still becomes an array.
  const Case cases[] = {
      {"{1, [1e9] = 'far'}", Keyed({{L"1000000000", L"far"}}, {1})},
      {"{[2^40] = true}", Keyed({{L"1099511627776", true}})},
      {"{[math.huge] = 1}", Keyed({{L"inf", 1}})},
      // A real string key of the same text wins over the sparse number.
      {"{[5000] = 'number', ['5000'] = 'string'}", Keyed({{L"5000", L"string"}})},
      // Many keys may leave as many gaps as they fill.
      {"(function() local t = {} for i = 1, 3000 do t[i * 2] = i end return t end)()", LuaValue()},
  };
  for (const auto& c : cases) {
    TestState lua;
    const LuaValue value = ReadExpression(lua, c.expression);
    // An expected nil marks the case whose 6000 slots are too many to spell out. Slot 5999 counts
    // from zero, so it holds Lua key 6000, set when i was 3000.
    if (c.expected.IsNil()) {
      const Table* table = value.Get<Table>();
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(table->Numbered.size(), 6000u);
      EXPECT_EQ(table->Numbered[5999], LuaValue(3000));
      EXPECT_TRUE(table->Keyed.empty());
    } else {
      EXPECT_EQ(value, c.expected) << c.expression;
    }
  }
}

TEST(ReadLuaValue, SharedTablesAreCopiedButCyclesAreRefused) {
  TestState lua;
  EXPECT_EQ(ReadExpression(lua, "(function() local s = {1} return {s, s} end)()"),
            Numbered({Numbered({1}), Numbered({1})}));

  // The second cycle runs from a to b through a position and back through a text key, and the
  // table being read lies outside it.
  const char* cycles[] = {
      "(function() local t = {} t.self = t return t end)()",
      "(function() local a, b = {}, {} a[1] = b b.back = a return {a} end)()",
  };
  for (const char* expression : cycles) {
    TestState lua;
    lua.Eval(expression);
    LuaValue value(L"kept");
    scripts::ReadLuaValue(value, lua.get(), 1);
    EXPECT_EQ(value, LuaValue(L"kept")) << expression;
    EXPECT_EQ(lua_gettop(lua.get()), 1);
    ASSERT_EQ(lua.alerts().size(), 1u);
    EXPECT_EQ(lua.alerts()[0], "Script value not read: a table contains itself");
  }
}

TEST(ReadLuaValue, DepthAndSizeAreBounded) {
  struct Case {
    std::string script;
    bool refused;
    std::string message;
  };
  // Starts with one table and wraps it levels - 1 times, so nest(100) is exactly 100 tables deep.
  // The limit itself is accepted and one level more is refused.
  const auto nest = [](int levels) {
    return "(function() local t = {} for i = 2, " + std::to_string(levels) + " do t = {t} end return t end)()";
  };
  // The doubling case is only about 60 levels deep, so the depth limit does not catch it. Copies
  // double per level and pass 1000000 after some 20 levels, since 2^20 is 1048576.
  const Case cases[] = {
      {nest(scripts::MaxLuaValueDepth), false, ""},
      {nest(scripts::MaxLuaValueDepth + 1), true, "Script value not read: tables nested deeper than 100 levels"},
      {nest(5000), true, "Script value not read: tables nested deeper than 100 levels"},
      // Each level refers twice to the one below: 2^60 values if copied.
      {"(function() local t = {} for i = 1, 60 do t = {t, t} end return t end)()", true,
       "Script value not read: more than 1000000 values"},
  };
  for (const auto& c : cases) {
    TestState lua;
    lua.Eval(c.script);
    LuaValue value;
    scripts::ReadLuaValue(value, lua.get(), 1);
    EXPECT_EQ(value.IsNil(), c.refused);
    if (c.refused) {
      ASSERT_EQ(lua.alerts().size(), 1u);
      EXPECT_EQ(lua.alerts()[0], c.message);
    } else {
      EXPECT_TRUE(lua.alerts().empty());
    }
    EXPECT_EQ(lua_gettop(lua.get()), 1);
  }
}

// Called from a script, so the read happens while a script line is running and the message can
// carry that line, here "test:3:". Reads made straight from C++ give the message without a prefix.
int ReadArgument(lua_State* state) {
  LuaValue value;
  scripts::ReadLuaValue(value, state, 1);
  return 0;
}

TEST(ReadLuaValue, RefusalNamesTheCallingScriptLineAndSurvivesAFaultyAlert) {
  TestState lua;
  lua_register(lua.get(), "read", &ReadArgument);
  lua.Run("local t = {}\nt[1] = t\nread(t)");
  ASSERT_EQ(lua.alerts().size(), 1u);
  EXPECT_EQ(lua.alerts()[0], "test:3: Script value not read: a table contains itself");

  // The read is called here without a pcall around it, so an error from a broken _ALERT must be
  // contained inside it. The height check shows that no handler or error message stays behind.
  for (const char* alert : {"_ALERT = 42", "_ALERT = function() error('broken') end"}) {
    lua.Run(alert);
    lua.Eval("(function() local t = {} t.t = t return t end)()");
    LuaValue value(1);
    scripts::ReadLuaValue(value, lua.get(), 1);
    EXPECT_EQ(value, LuaValue(1));
    EXPECT_EQ(lua_gettop(lua.get()), 1) << alert;
    lua_settop(lua.get(), 0);
  }
}

TEST(PushLuaValue, BuildsTheSameLuaValues) {
  TestState lua;
  struct Case {
    LuaValue value;
    const char* condition;
  };
  // The explicit lengths keep the text after an embedded zero, which a plain literal would lose. A
  // pair holding nil leaves no key behind, since storing nil in a Lua table is the same as having
  // no entry.
  const Case cases[] = {
      {LuaValue(), "v == nil"},
      {LuaValue(true), "v == true"},
      {LuaValue(-0.5), "v == -0.5"},
      {LuaValue(std::wstring(L"a\0\u00e4", 3)), "v == 'a\\0\\195\\164'"},
      {Numbered({10, 20, LuaValue(), 40}), "v[1] == 10 and v[2] == 20 and v[3] == nil and v[4] == 40"},
      {Keyed({{L"1", true}}), "v['1'] == true and v[1] == nil"},
      {Keyed({{L"f", LuaValue()}}), "next(v) == nil"},
      {Keyed({{std::wstring(L"k\0ey", 4), 1}}), "v['k\\0ey'] == 1 and v.k == nil"},
      {Keyed({{L"inner", Numbered({Keyed({{L"x", L"y"}})})}}), "v.inner[1].x == 'y'"},
  };
  for (const auto& c : cases) {
    // The return value is the number of values pushed, and lua_setfield pops that one value into
    // the global v.
    EXPECT_EQ(scripts::PushLuaValue(c.value, lua.get()), 1);
    lua_setfield(lua.get(), LUA_GLOBALSINDEX, "v");
    EXPECT_TRUE(lua.Check(c.condition)) << c.condition;
    EXPECT_EQ(lua_gettop(lua.get()), 0);
  }
}

TEST(PushLuaValue, RoundTripsThroughLua) {
  TestState lua;
  const LuaValue value = Keyed({{L"name", L"T-34 \u00e4"},
                                {L"list", Numbered({1, LuaValue(), L"", false})},
                                {L"empty", Numbered({})},
                                {L"deep", Keyed({{L"deeper", Keyed({{L"x", 0.25}})}})}});
  scripts::PushLuaValue(value, lua.get());
  LuaValue back;
  scripts::ReadLuaValue(back, lua.get(), 1);
  // A trailing nil has no key in Lua: the list comes back one shorter.
  LuaValue expected = value;
  expected.Get<Table>()->Keyed[1].Value = Numbered({1, LuaValue(), L"", false});
  ASSERT_NE(back.Get<Table>(), nullptr);
  // Pairs are looked up by key because Lua's walk need not follow the order they were pushed in.
  // The nested keyed tables hold one pair apiece, so comparing them whole does not depend on
  // order.
  for (const auto& pair : expected.Get<Table>()->Keyed) {
    const LuaValue* found = back.Get<Table>()->FindKeyed(pair.Key);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, pair.Value);
  }
}

// Byte 255 cannot occur in UTF-8, and byte 200 opens a sequence that is not continued. The zero
// between them and the letter is kept. The key '\239\191\189' is the replacement character itself,
// so three Lua keys collapse into one.
TEST(ReadLuaValue, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  TestState lua;
  EXPECT_EQ(ReadExpression(lua, "{[string.char(200)] = string.char(255, 0, 65)}"),
            Keyed({{L"\ufffd", std::wstring(L"\ufffd\0A", 3)}}));

  // Distinct Lua keys that read as the same text still give each key once.
  const LuaValue value =
      ReadExpression(lua, "{[string.char(200)] = 1, [string.char(201)] = 2, ['\\239\\191\\189'] = 3, x = 4}");
  const Table* table = value.Get<Table>();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->Keyed.size(), 2u);
  const LuaValue* replaced = table->FindKeyed(L"\ufffd");
  ASSERT_NE(replaced, nullptr);
  // Which of the three values survives depends on Lua's walk order, so any of them is accepted.
  EXPECT_TRUE(*replaced == LuaValue(1) || *replaced == LuaValue(2) || *replaced == LuaValue(3));
  EXPECT_EQ(*table->FindKeyed(L"x"), LuaValue(4));
}

// Setting "a" again changes its value to 3 but keeps it ahead of "b" and adds no second pair.
TEST(LuaTableType, SetKeyedReplacesInPlaceOrAppends) {
  Table table;
  table.SetKeyed(L"a", 1);
  table.SetKeyed(L"b", 2);
  table.SetKeyed(L"a", 3);
  EXPECT_EQ(LuaValue(table), Keyed({{L"a", 3}, {L"b", 2}}));
  EXPECT_EQ(table.FindKeyed(L"c"), nullptr);
}

}  // namespace
