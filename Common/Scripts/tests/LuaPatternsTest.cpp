// The pattern functions of the sandbox (string.find, match, gmatch, gsub) against the script engine's
// own, on the same calls: the same results and the same errors, while ours count their work.
#include <string>

#include <gtest/gtest.h>

#include "Scripts/LuaApi.h"
#include "Scripts/LuaRunScope.h"
#include "Scripts/LuaState.h"
#include "Scripts/ScriptBudgets.h"

namespace scripts::test {
namespace {

// Runs a chunk that returns one string in the state, protected, as a call of the engine (on a budget
// of its own): its result, or "error: " and the message without the chunk's position.
std::string RunChunk(lua_State* state, const std::string& chunk) {
  const RunScope scope(state, "=test");
  const int top = lua_gettop(state);
  std::string result;
  if (luaL_loadstring(state, chunk.c_str()) != 0 || lua_pcall(state, 0, 1, 0) != 0) {
    std::string message = lua_tostring(state, -1);
    const std::size_t at = message.find(": ");
    result = "error: " + (message.rfind("[string", 0) == 0 && at != std::string::npos ? message.substr(at + 2) : message);
  } else {
    result = lua_isstring(state, -1) ? lua_tostring(state, -1) : "not a string";
  }
  lua_settop(state, top);
  return result;
}

// A chunk returning every result of the call, as text, joined.
std::string Results(const std::string& call) {
  return "local function r(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) end "
         "return select('#', ...) .. ':' .. table.concat(t, '|') end return r(" +
         call + ")";
}

class LuaPatternsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = luaL_newstate();
    // The engine's own base, table and string libraries: the matcher ours is held to.
    for (const luaL_Reg& library : {luaL_Reg{"", luaopen_base}, luaL_Reg{LUA_TABLIBNAME, luaopen_table},
                                     luaL_Reg{LUA_STRLIBNAME, luaopen_string}}) {
      lua_pushcfunction(engine_, library.func);
      lua_pushstring(engine_, library.name);
      lua_call(engine_, 1, 0);
    }
    ours_.Create();
  }
  void TearDown() override { lua_close(engine_); }

  // The same chunk in the engine's own state and in ours gives the same text.
  void ExpectAlike(const std::string& chunk) {
    SCOPED_TRACE(chunk);
    const std::string expected = RunChunk(engine_, chunk);
    EXPECT_EQ(RunChunk(ours_.GetState(), chunk), expected);
  }

  lua_State* engine_ = nullptr;
  LuaState ours_;
};

TEST_F(LuaPatternsTest, FindMatchGmatchAndGsubGiveTheLibrarysResults) {
  struct Case {
    const char* subject;
    const char* pattern;
  };
  const Case cases[] = {
      {"hello world", "o"},          {"hello world", "l+"},           {"hello world", "^h"},
      {"hello world", "^w"},         {"hello world", "d$"},           {"hello world", "o$"},
      {"key = value", "^(%w+)%s*=%s*(%w+)$"}, {"key = value", "()=()"}, {"aaa", "a-"},
      {"aaa", "a-$"},                {"aaa", "a*"},                   {"aaa", "b*"},
      {"a.b.c", "%."},               {"a.b.c", "."},                  {"x[y]", "[%]]"},
      {"x[y]", "[^%w]"},             {"THE (quick) fox", "%((%a+)%)"}, {"f(a(b)c)d", "%b()"},
      {"THE (quick) fox", "%f[%a]%a+"}, {"hello", "(l)%1"},           {"hello", "(h)(e)(l)(l)(o)"},
      {"abc", "[a-b]+"},             {"a-z", "[a%-z]+"},              {"2024-01-02", "(%d+)-(%d+)-(%d+)"},
      {"  trim  ", "^%s*(.-)%s*$"},   {"abc", ""},                     {"", ""},
      {"", "a?"},                    {"abc", "%u"},                   {"ABC", "%U+"},
      {"a\\tb\\nc", "%c"},             {"x1y2", "%x+"},                 {"a,b;c", "%p"},
      {"a\\0b", "%z"},                {"aaab", "a-b"},                 {"ab", "(a)(b)()"},
      {"word word", "(%w+) %1"},     {"[[x]]", "%[%[(.-)%]%]"},       {"abc", "[]"},
      {"abc", "[^]"},                {"abc", "%"},                    {"abc", "(()"},
      {"abc", "a)"},                 {"abc", "%1"},                   {"abc", "%b"},
      {"abc", "%fa"},                {"abc", "(a"},                   {"a+b", "a+b"},
      {"a+b", "a%+b"},               {"caaat", "ca-t"},               {"((x))", "%b()"},
      {"abab", "()a%1"},             {"abab", "(ab)%1"},              {"aXbXc", "(X).-%1"},
  };
  for (const Case& c : cases) {
    const std::string s = "'" + std::string(c.subject) + "'";
    const std::string p = "'" + std::string(c.pattern) + "'";
    for (const std::string& call :
         {"string.find(" + s + ", " + p + ")", "string.find(" + s + ", " + p + ", 2)",
          "string.find(" + s + ", " + p + ", -3)", "string.find(" + s + ", " + p + ", 1, true)",
          "string.match(" + s + ", " + p + ")", "string.match(" + s + ", " + p + ", 3)"}) {
      ExpectAlike(Results(call));
    }
    ExpectAlike("local t = {} for a, b in string.gmatch(" + s + ", " + p +
                ") do t[#t + 1] = tostring(a) .. '/' .. tostring(b) end return table.concat(t, ',')");
    for (const char* replacement : {"'<%0>'", "'%1%1'", "'%%'", "'x%'", "{l = 'L', o = 0}", "string.upper",
                                    "function(a) return a == 'l' and false end"}) {
      ExpectAlike(Results("string.gsub(" + s + ", " + p + ", " + replacement + ")"));
      ExpectAlike(Results("string.gsub(" + s + ", " + p + ", " + replacement + ", 1)"));
    }
  }
}

// Positions and counts of any size, and arguments of the wrong kind, as the library takes them.
TEST_F(LuaPatternsTest, ArgumentsOfAnyKindAndSizeAsTheLibraryTakesThem) {
  for (const char* call : {
           "string.find('abc', 'b', 0)", "string.find('abc', 'b', -100)", "string.find('abc', 'b', 100)",
           "string.find('abc', '', 4)", "string.find('abc', '', 5)", "string.find('abc', 'b', 1.9)",
           "string.find('abc', 'b', '2')", "string.find(123, 2)", "string.match('abc', '.', -1)",
           "string.gsub('abc', '', '-')", "string.gsub('abc', '%w', '%2')", "string.gsub('abc', '%w', true)",
           "string.gsub('abc', '%w', 'x', 2.7)", "string.gsub('abc', '%w', 'x', -1)", "string.gsub('abc', '%w', 'x', 0/0)",
           "string.gsub('abc', '^%w', 'x')", "string.gsub('abc', '%w', {a = {}})", "string.gsub('hello', 'l', 7)",
           "('x'):find('x')", "string.find()", "string.match('a', nil)", "string.gsub('a')",
       }) {
    ExpectAlike(Results(call));
  }
  ExpectAlike("local t = {} for k in string.gmatch('a1b2', '%a') do t[#t + 1] = k end return table.concat(t)");
  ExpectAlike("local f = string.gmatch('abc', '') local n = 0 while f() do n = n + 1 end return tostring(n)");
  ExpectAlike("local t = {} for k in string.gmatch('^a^b', '^.') do t[#t + 1] = k end return table.concat(t)");
}

// The work is charged: a pattern that backtracks without end, or scans a long subject lazily, is
// stopped by the budget in its first call; one that does little costs little.
TEST_F(LuaPatternsTest, TheMatchersWorkCountsAgainstTheBudget) {
  ASSERT_TRUE(ours_.DoString(L"s = ('a'):rep(30) p = ('a*'):rep(30) .. 'b' long = ('a'):rep(100000)", L"=setup"));
  SetInstructionBudget(200000);
  const auto count = [this](const std::wstring& loop) {
    EXPECT_FALSE(ours_.DoString(L"n = 0 " + loop, L"=loop"));
    return std::stoi(RunChunk(ours_.GetState(), "return tostring(n)"));
  };
  EXPECT_EQ(count(L"while true do s:find(p) n = n + 1 end"), 0);
  EXPECT_EQ(count(L"while true do long:find('.-b') n = n + 1 end"), 0);
  EXPECT_EQ(count(L"while true do long:gsub('a', '%0%0') n = n + 1 end"), 0);
  // Plain searches and short subjects cost their bytes: many fit into one budget.
  const int plain = count(L"local s = s:rep(30) while true do s:find('b', 1, true) s:match('(a+)$') n = n + 1 end");
  EXPECT_GT(plain, 100);
  EXPECT_LT(plain, 200000 / 60);
  SetInstructionBudget(DefaultInstructionBudget);
}

}  // namespace
}  // namespace scripts::test
