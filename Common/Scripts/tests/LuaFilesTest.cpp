/*
 * Checks how script files are found and loaded. The first fixture tests dofile, loadfile and
 * RunFile on files reached through virtual mounts; the second tests require, which reads real
 * folders below the working folder. Failures show in different ways: dofile and RunFile raise an
 * alert, loadfile quietly gives nil, and require raises a script error. Files that must not run
 * set the global `leaked`, so a nil there proves that they did not.
 */
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "ScriptTestUtil.h"

namespace scripts::test {
namespace {

// Scripts in a temporary folder mounted as "Scripts", the whole machine as "FS".
class LuaFilesTest : public ScriptTest {
 protected:
  void SetUp() override {
    auto root = poly::CreateRootContext();
    root->Mount(L"Scripts/", poly::PolyContext_Impl_CRT::Create(temp.Root() + L"Scripts/"));
    // The empty prefix leaves the rest of the path as it is, so "FS/" followed by an absolute path
    // names any file on the machine.
    root->Mount(L"FS/", poly::PolyContext_Impl_CRT::Create(L""));
    temp.Write("Scripts/two.lua", "return 1, 2");
    // The failing access is on the second line, so the line number in the alert can be checked.
    temp.Write("Scripts/bad.lua", "local x = nil\nreturn x.field");
    temp.Write("secret.lua", "leaked = true return 'secret'");
    ScriptTest::SetUp();
  }

  testing_support::TempFolder temp;
};

TEST_F(LuaFilesTest, DoFileReturnsTheChunkResults) {
  EXPECT_EQ(Eval(L"local a, b = dofile('Scripts/two.lua') result = a .. ',' .. b"), "1,2");
  // The four backslashes become two in the Lua source and one in the path, so Windows separators
  // work too. The extra argument changes nothing: the chunk still gives 2 results.
  EXPECT_EQ(Eval(L"result = select('#', dofile('Scripts\\\\two.lua', 'extra argument'))"), "2");
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(LuaFilesTest, DoFileErrorsReachAlertAndTheScriptGoesOn) {
  // A number and a missing argument each raise one alert and give no results; the two bad files
  // below bring the total to four.
  EXPECT_EQ(Eval(L"result = select('#', dofile(42)) + select('#', dofile())"), "0");
  EXPECT_EQ(Eval(L"result = select('#', dofile('Scripts/bad.lua'))"), "0");
  EXPECT_EQ(Eval(L"result = select('#', dofile('Scripts/missing.lua'))"), "0");
  const auto alerts = Alerts();
  ASSERT_EQ(alerts.size(), 4u);
  EXPECT_EQ(alerts[0], "Invalid parameter");
  EXPECT_EQ(alerts[1], "Invalid parameter");
  EXPECT_EQ(alerts[2].rfind("Scripts/bad.lua:2:", 0), 0u) << alerts[2];
  EXPECT_NE(alerts[3].find("Scripts/missing.lua"), std::string::npos) << alerts[3];
}

TEST_F(LuaFilesTest, ScriptPathsStayInsideTheMounts) {
  const char* const escapes[] = {"Scripts/../secret.lua", "FS/" /* + the absolute path */};
  const std::string absolute = escapes[1] + (temp / "secret.lua").string();
  for (const std::string& path : {std::string(escapes[0]), absolute}) {
    // Long brackets keep Lua from reading escapes in the path.
    const std::wstring quoted = L"[[" + common::NarrowToWide(path.c_str()) + L"]]";
    EXPECT_EQ(Eval(L"result = loadfile(" + quoted + L")"), "nil") << path;
    EXPECT_EQ(Eval(L"result = select('#', dofile(" + quoted + L"))"), "0") << path;
    EXPECT_FALSE(RunFile(state.GetState(), common::NarrowToWide(path.c_str()))) << path;
  }
  EXPECT_EQ(Eval(L"result = leaked"), "nil");
  // Two paths, each refused by dofile and by RunFile, make four alerts; loadfile adds none.
  EXPECT_EQ(Alerts().size(), 4u);
}

TEST_F(LuaFilesTest, LoadFileCompilesWithoutRunning) {
  // The chunk returns 1 and 2, and select takes the second, which gives "function2". Only calling
  // f runs the file.
  EXPECT_EQ(Eval(L"local f = loadfile('Scripts/two.lua') result = type(f) .. select(2, f())"), "function2");
  EXPECT_EQ(Eval(L"result = loadfile('Scripts/missing.lua')"), "nil");
  EXPECT_EQ(Eval(L"result = loadfile({})"), "nil");
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(LuaFilesTest, FilesAreReadInBlocks) {
  std::string text = "local t = {}\n";
  while (text.size() < 50000) text += "t[#t + 1] = 'some text to fill the file'\n";
  // Each line is 41 bytes, so passing 50,000 takes about 1,220 of them. A count above 1000 shows
  // that reading went on far into the file.
  text += "return #t";
  temp.Write("Scripts/long.lua", text);
  ASSERT_TRUE(RunFile(state.GetState(), L"Scripts/long.lua"));
  EXPECT_GT(state.ToInteger(-1), 1000);
}

TEST_F(LuaFilesTest, PrecompiledFilesAreRefused) {
  ASSERT_TRUE(state.DoString(L"return string.dump(function() leaked = true end)", L"=s"));
  temp.Write("Scripts/compiled.lua", ToNarrowString(state.GetState(), -1));
  state.SetTop(0);
  EXPECT_EQ(Eval(L"result = loadfile('Scripts/compiled.lua')"), "nil");
  EXPECT_FALSE(RunFile(state.GetState(), L"Scripts/compiled.lua"));
  EXPECT_EQ(Eval(L"dofile('Scripts/compiled.lua') result = leaked"), "nil");
  const auto alerts = Alerts();
  // RunFile and dofile raised one each; loadfile only gave nil.
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0], "Scripts/compiled.lua: precompiled chunks are not accepted");
}

// "require" reads modules from the native folders below the working folder.
class RequireTest : public ScriptTest {
 protected:
  void SetUp() override {
    // With a null buffer, getcwd allocates the string itself, so TearDown has to free it. The
    // working folder belongs to the whole process and must be put back for the tests that follow.
    previous_ = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(temp.Path().c_str()), 0);
    temp.Write("lualib/lua/first.lua", "return 'from lualib'");
    // The same module also lies in Media/Scripts, with another text, so the result tells which
    // folder is searched first.
    temp.Write("lualib/lua/both.lua", "return 'lualib wins'");
    temp.Write("Media/Scripts/both.lua", "return 'media'");
    temp.Write("Media/Scripts/pkg/inner.lua", "return 'inner'");
    temp.Write("Media/Scripts/broken.lua", "return = 1");
    temp.Write("outside.lua", "leaked = true return 'outside'");
    ScriptTest::SetUp();
  }
  void TearDown() override {
    ASSERT_EQ(::chdir(previous_), 0);
    std::free(previous_);
  }

  testing_support::TempFolder temp;
  char* previous_ = nullptr;
};

TEST_F(RequireTest, ModulesAreFoundAlongTheFixedPath) {
  EXPECT_EQ(Eval(L"result = require 'first'"), "from lualib");
  EXPECT_EQ(Eval(L"result = require 'both'"), "lualib wins");
  // The dot in a module name stands for a folder separator, so this loads pkg/inner.lua.
  EXPECT_EQ(Eval(L"result = require 'pkg.inner'"), "inner");
  // Changing the path from a script changes nothing.
  EXPECT_EQ(Eval(L"package.path = './?.lua' result = tostring(pcall(require, 'outside')) .. tostring(leaked)"),
            "falsenil");
}

// Links are followed before the folder is checked: one that leads out is "not found", one that stays
// inside works.
TEST_F(RequireTest, ModulesReachedThroughLinksMustLieInsideTheModuleFolders) {
  // The outside files are reached in two ways: "link" is itself a link to a file, while "away" is
  // a linked folder holding an ordinary file.
  temp.Write("elsewhere/deep.lua", "leaked = true return 'deep'");
  const auto root = temp.Path();
  ASSERT_EQ(::symlink((root / "outside.lua").c_str(), (root / "lualib/lua/link.lua").c_str()), 0);
  ASSERT_EQ(::symlink((root / "elsewhere").c_str(), (root / "Media/Scripts/away").c_str()), 0);
  // A relative target is resolved from the link's own folder, so alias.lua leads to first.lua
  // beside it.
  ASSERT_EQ(::symlink("first.lua", (root / "lualib/lua/alias.lua").c_str()), 0);
  for (const wchar_t* name : {L"link", L"away.deep"}) {
    const std::string message = Eval(std::wstring(L"local ok, m = pcall(require, '") + name + L"') result = m");
    EXPECT_NE(message.find("no file"), std::string::npos) << message;
  }
  EXPECT_EQ(Eval(L"result = leaked"), "nil");
  EXPECT_EQ(Eval(L"result = require 'alias'"), "from lualib");
}

TEST_F(RequireTest, BadModulesRaiseScriptErrors) {
  ASSERT_TRUE(state.DoString(L"return string.dump(function() leaked = true end)", L"=s"));
  temp.Write("lualib/lua/compiled.lua", ToNarrowString(state.GetState(), -1));
  state.SetTop(0);
  struct Case {
    const wchar_t* name;
    const char* message;
  };
  // The name "../outside" is refused as a name, while "missing" passes that check and fails in the
  // search, so its message lists a path that was tried.
  const Case cases[] = {
      {L"missing", "no file './lualib/lua/missing.lua'"},
      {L"broken", "error loading module 'broken'"},
      {L"compiled", "precompiled chunks are not accepted"},
      {L"../outside", "is not allowed"},
  };
  for (const Case& c : cases) {
    const std::string message = Eval(std::wstring(L"local ok, m = pcall(require, '") + c.name + L"') result = m");
    // Only a part of the message is compared, since the rest holds further text such as the other
    // paths.
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
  EXPECT_EQ(Eval(L"result = leaked"), "nil");
}

}  // namespace
}  // namespace scripts::test
