/*
 * Runs small scripts against the global function library and checks what they return, what reaches
 * the log file and what reaches the recording screen. The first fixture registers the library in a
 * fresh state and points the process-wide log at a file in a temporary folder, so a test runs a
 * script and then compares whole texts. The second puts a metatable that raises on the globals
 * table and checks that guarded reads and writes hand the error to _ALERT and keep the stack
 * balanced. The log is shared by the whole process, so it is reset both before and after a test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/common/Log.h"
#include "Foundation/tests/TempFolder.h"
#include "RecordingScreen.h"
#include "ScriptTestUtil.h"
#include "Scripts/GlobalFunctions.h"
#include "Scripts/ScreenOutput.h"
#include "Scripts/ScriptGlobals.h"

namespace {

// A state with the global library whose _ALERT is the library's own, writing to a log file of its own.
class GlobalFunctionsTest : public scripts::test::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    scripts::RegisterGlobalFunctions(state);
    debug::LogFile& log = debug::LogFile::Instance();
    // The log may still hold what an earlier test set up, so it is reset before this test's file
    // is opened.
    log.Reset();
    log.Open(folder.Path("script.log"));
    log.SetFlags(debug::LogFile::FileOutput);
  }
  void TearDown() override { debug::LogFile::Instance().Reset(); }

  std::string LogText() const { return folder.Read("script.log"); }

  testing_support::TempFolder folder;
  scripts::test::RecordingScreen screen;
};

TEST_F(GlobalFunctionsTest, AlertWritesStringsAsLinesOfTheirOwnAndReturnsItsLastArgument) {
  // This leaves a line open. The first alert has to end it, which is why ' first' starts a line of
  // its own in the expected text.
  debug::Log << L"a line under way";
  EXPECT_EQ(Eval(L"result = _ALERT('first')"), "first");
  EXPECT_EQ(Eval(L"result = _ALERT(42)"), "42");  // a number is no string: nothing written
  // select('#', ...) counts results, so "0" means no value came back at all, which a plain
  // assignment could not tell from nil.
  EXPECT_EQ(Eval(L"result = select('#', _ALERT())"), "0");
  EXPECT_EQ(Eval(L"result = _ALERT('a', 'b')"), "b");
  state.DoString(L"log('from log') log(7) error('raised')", L"@raiser.lua");
  // Of _ALERT('a', 'b') the text 'a' is written though 'b' is returned. log(7) leaves nothing, and
  // the error ends the chunk and arrives with its position in front.
  EXPECT_EQ(LogText(), " a line under way\n first\n a\n from log\n raiser.lua:1: raised\n");
}

TEST_F(GlobalFunctionsTest, ScreenFunctionsReachTheInstalledOutputWithStringsOnly) {
  // Numbers given as text are dropped, an unusable colour falls back to the plain log, and 1.9 is
  // cut to 1. SetupScreenLog needs two numbers; without the third, 3.0 is passed on.
  state.DoString(
      L"ScreenLog('plain') ScreenLog(5) ScreenError('bad') ScreenWarning('careful')"
      L" ScreenLogUser('blue', 2) ScreenLogUser('no colour', 'x') ScreenLogUser(3)"
      L" EnableScreenLog(false) EnableScreenLog(1) ShowScreenLog(true)"
      L" SetupScreenLog(10, 20) SetupScreenLog(1.9, 2, 0.5) SetupScreenLog(1)",
      L"=test");
  const std::vector<std::wstring> expected = {
      L"log:plain", L"error:bad",  L"warning:careful", L"user2:blue",           L"log:no colour",
      L"hidden",    L"shown",      L"setup:10,20,3.000000", L"setup:1,2,0.500000"};
  EXPECT_EQ(screen.Lines, expected);
  EXPECT_EQ(LogText(), "");
}

TEST_F(GlobalFunctionsTest, WithoutAnOutputScreenLinesGoNowhere) {
  scripts::SetScreenOutput(nullptr);
  // DoString returning true shows that the calls are no script errors even with no output to take
  // them.
  EXPECT_TRUE(state.DoString(L"ScreenLog('x') ScreenError('y') EnableScreenLog(true) SetupScreenLog(1, 2)", L"=test"));
  EXPECT_TRUE(screen.Lines.empty());
}

TEST_F(GlobalFunctionsTest, EventAndDataFileFunctionsAreRegistered) {
  EXPECT_EQ(Eval(L"SetEvent('registered') result = IsEventPresent('registered') ClearEvent('registered')"), "true");
  // The three type names are joined so that one comparison covers three functions.
  EXPECT_EQ(Eval(L"result = type(LoadFromXml) .. type(SaveToXml) .. type(GetEvent)"), "functionfunctionfunction");
}

TEST_F(GlobalFunctionsTest, WarningsGoThroughTheScriptsScreenWarning) {
  scripts::ScriptWarning(state, L"OBSOLETE!");
  state.DoString(L"function ScreenWarning(text) heard = text end", L"=test");
  // The global is looked up at the time of the warning, so the script's replacement hears this one
  // and the recorder keeps only the first.
  scripts::ScriptWarning(state, L"redefined");
  EXPECT_EQ(Eval(L"result = heard"), "redefined");
  EXPECT_EQ(screen.Lines, std::vector<std::wstring>{L"warning:OBSOLETE!"});

  // Without the global the call fails in the script (reported to _ALERT), never in the engine.
  const int top = state.GetTop();
  state.DoString(L"ScreenWarning = nil", L"=test");
  EXPECT_EQ(LogText(), "");
  scripts::ScriptWarning(state, L"lost");
  // The failed call may leave neither the function nor its error message on the stack.
  EXPECT_EQ(state.GetTop(), top);
  EXPECT_NE(LogText().find("attempt to call"), std::string::npos) << LogText();
}

// Globals with a metatable that raises on unknown names, as a script's strict mode does.
class GuardedGlobalsTest : public scripts::test::ScriptTest {
 protected:
  // Known is set before the metatable, so reading it never reaches __index. __newindex stores with
  // rawset because a plain assignment of a new name there would call __newindex again.
  void SetUp() override {
    ScriptTest::SetUp();
    ASSERT_TRUE(state.DoString(
        L"Known = 1 setmetatable(_G, {"
        L" __index = function(t, k) if k == 'Inherited' then return 'base' end error('unknown ' .. k) end,"
        L" __newindex = function(t, k, v) if k == 'Locked' then error('locked ' .. k) end rawset(t, k, v) end})",
        L"=strict"));
  }
};

TEST_F(GuardedGlobalsTest, ReadsConsultTheMetatableAndHandItsErrorsToAlert) {
  const int top = state.GetTop();
  scripts::GetGlobalGuarded(state, "Known");
  EXPECT_EQ(state.ToNumber(-1), 1.0);
  scripts::GetGlobalGuarded(state, "Inherited");
  EXPECT_EQ(state.ToString(-1), L"base");
  scripts::GetGlobalGuarded(state, "Main");
  EXPECT_TRUE(state.IsNil(-1));
  // A guarded read pushes one value whatever happens, nil when the metatable raised, hence three
  // more for three reads.
  EXPECT_EQ(state.GetTop(), top + 3);
  state.SetTop(top);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_NE(Alerts()[0].find("unknown Main"), std::string::npos);
}

TEST_F(GuardedGlobalsTest, WritesConsultTheMetatableAndHandItsErrorsToAlert) {
  const int top = state.GetTop();
  state.PushNumber(2);
  EXPECT_TRUE(scripts::SetGlobalGuarded(state, "Free"));
  state.PushNumber(3);
  EXPECT_FALSE(scripts::SetGlobalGuarded(state, "Locked"));
  // The value to write is taken off the stack on success and on failure alike.
  EXPECT_EQ(state.GetTop(), top);
  EXPECT_EQ(Eval(L"result = Free"), "2");
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_NE(Alerts()[0].find("locked Locked"), std::string::npos);
}

TEST(GuardedGlobals, PlainGlobalsAreReadAndWrittenDirectly) {
  scripts::LuaState state(true);
  state.PushString(L"value");
  EXPECT_TRUE(scripts::SetGlobalGuarded(state, "Plain"));
  scripts::GetGlobalGuarded(state, "Plain");
  EXPECT_EQ(state.ToString(-1), L"value");
  scripts::GetGlobalGuarded(state, "Absent");
  EXPECT_TRUE(state.IsNil(-1));
  // The write consumed "value" and the two reads pushed one value apiece, which leaves two.
  EXPECT_EQ(state.GetTop(), 2);
}

}  // namespace
