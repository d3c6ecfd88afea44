#include <filesystem>

#include <gtest/gtest.h>

#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Log.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "ScriptTestUtil.h"
#include "Scripts/LuaValueFile.h"

namespace scripts::test {
namespace {

using Table = LuaValue::Table;

// Data under a temporary folder mounted as "Data", the scripts' own folder mounted as "ScriptData";
// "secret.xml" lies outside every mount, and the whole machine is mounted as "FS".
class LuaValueFileTest : public ScriptTest {
 protected:
  void SetUp() override {
    temp.MakeFolder("Data/Sub");
    temp.MakeFolder("ScriptData");
    auto root = poly::CreateRootContext();
    root->Mount(L"Data/", poly::PolyContext_Impl_CRT::Create(temp.Root() + L"Data/"));
    root->Mount(ScriptDataMount, poly::PolyContext_Impl_CRT::Create(temp.Root() + L"ScriptData/"));
    root->Mount(L"FS/", poly::PolyContext_Impl_CRT::Create(L""));
    temp.Write("secret.xml", ScriptDataXml(L"<which>3</which><value>secret</value>"));
    ScriptTest::SetUp();
    state.RegisterFunction(L"LoadFromXml", &LuaLoadFromXml);
    state.RegisterFunction(L"SaveToXml", &LuaSaveToXml);
  }

  testing_support::TempFolder temp;
};

LuaValue SampleValue() {
  Table inner;
  inner.Numbered = {1, LuaValue(), L"three"};
  Table table;
  table.Keyed = {{L"name", L"Stra\u00dfe <&>"}, {L"empty", L""}, {L"inner", inner}, {L"flag", false}};
  table.Numbered = {0.5};
  return LuaValue(table);
}

TEST_F(LuaValueFileTest, EngineSideRoundTrip) {
  const poly::PolyContext data = poly::PolyContext().GetSubContext(poly::PolyPath(L"Data"));
  SaveLuaValueToXml(SampleValue(), "LuaData", L"sample.xml", data);
  const std::string text = temp.Read("Data/sample.xml");
  EXPECT_NE(text.find("<LuaData class_id="), std::string::npos);
  EXPECT_NE(text.find("Stra\xc3\x9f" "e &lt;&amp;&gt;"), std::string::npos) << text;  // UTF-8 on disk

  LuaValue loaded;
  LoadLuaValueFromXml(loaded, "LuaData", L"sample.xml", data);
  EXPECT_EQ(loaded, SampleValue());
}

TEST_F(LuaValueFileTest, ScriptsSaveAndLoadTheirData) {
  EXPECT_EQ(Eval(L"SaveToXml({a = 1, list = {1, 2, 'x'}, s = ''}, 'Data/save.xml')\n"
                 L"local v = LoadFromXml('Data/save.xml')\n"
                 L"result = v.a .. v.list[3] .. '[' .. v.s .. ']'"),
            "1x[]");
  EXPECT_EQ(Eval(L"SaveToXml(5, 'five.xml', 'Data/Sub') result = LoadFromXml('five.xml', 'Data/Sub')"), "5");
  EXPECT_FALSE(temp.Read("ScriptData/Data/Sub/five.xml").empty());
  // A function is no script value: nil is written.
  EXPECT_EQ(Eval(L"SaveToXml(print, 'Data/f.xml') result = select('#', LoadFromXml('Data/f.xml'))"), "1");
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(LuaValueFileTest, NumbersSurviveTheFile) {
  EXPECT_EQ(Eval(L"SaveToXml({1e-320, -0.0, 0.1, 2^53 + 2, -1.7976931348623157e308, math.huge, -math.huge, 0/0},"
                 L" 'Data/n.xml')\n"
                 L"local v = LoadFromXml('Data/n.xml')\n"
                 L"result = tostring(v[1] == 1e-320) .. tostring(1 / v[2]) .. tostring(v[3] == 0.1) .. "
                 L"tostring(v[4] == 2^53 + 2) .. tostring(v[5] == -1.7976931348623157e308) .. "
                 L"tostring(v[6] == math.huge) .. tostring(v[7] == -math.huge) .. tostring(v[8] ~= v[8])"),
            "true-inftruetruetruetruetruetrue");
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(LuaValueFileTest, WrongArgumentsGiveNothingSilently) {
  const wchar_t* calls[] = {L"LoadFromXml()", L"LoadFromXml(42)", L"LoadFromXml('Data/x.xml', 42)",
                            L"SaveToXml(1)", L"SaveToXml(1, 2)", L"SaveToXml(1, 'Data/x.xml', {})"};
  for (const wchar_t* call : calls) {
    EXPECT_EQ(Eval(std::wstring(L"result = select('#', ") + call + L")"), "0");
  }
  EXPECT_TRUE(Alerts().empty());
  EXPECT_TRUE(temp.Read("Data/x.xml").empty());
}

TEST_F(LuaValueFileTest, DamagedFilesNameTheFileAndLeaveTheValueAlone) {
  struct Case {
    const char* what;
    std::string content;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"not xml", "\x01\x02 binary junk"},
      {"truncated", ScriptDataXml(L"<which>2</which><value>1</value>").substr(0, 300)},
      {"no archive end",
       ScriptDataXml(L"<which>2</which><value>1</value>").substr(0, ScriptDataXml(L"").size() - 24)},
      {"unknown alternative", ScriptDataXml(L"<which>9</which><value>1</value>")},
      {"not a number", ScriptDataXml(L"<which>2</which><value>many</value>")},
      {"other element",
       ScriptDataXml(L"<which>0</which><value></value>").replace(ScriptDataXml(L"").find("<LuaData"), 8, "<Other")},
      {"count beyond the items",
       ScriptDataXml(L"<which>4</which><value class_id=\"2\" tracking_level=\"0\" version=\"0\"><Numbered class_id=\"3\" "
           L"tracking_level=\"0\" version=\"0\"><count>99999999999</count><item_version>0</item_version>"
           L"</Numbered></value>")},
  };
  const poly::PolyContext data = poly::PolyContext().GetSubContext(poly::PolyPath(L"Data"));
  for (const auto& c : cases) {
    temp.Write("Data/bad.xml", c.content);
    LuaValue value(L"kept");
    try {
      LoadLuaValueFromXml(value, "LuaData", L"bad.xml", data);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const common::archive_error& e) {
      EXPECT_EQ(e.path(), L"bad.xml") << c.what;
      EXPECT_EQ(std::string(e.what()).rfind("bad.xml: ", 0), 0u) << c.what << ": " << e.what();
    }
    EXPECT_EQ(value, LuaValue(L"kept")) << c.what;

    // Through the script function: the message reaches _ALERT and the script gets nothing.
    EXPECT_EQ(Eval(L"result = select('#', LoadFromXml('Data/bad.xml'))"), "0") << c.what;
    const auto alerts = Alerts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().rfind("LoadFromXml: Data/bad.xml: ", 0), 0u) << c.what << ": " << alerts.back();
  }
}

TEST_F(LuaValueFileTest, MissingFilesAndFoldersReachAlert) {
  EXPECT_EQ(Eval(L"result = select('#', LoadFromXml('Data/missing.xml'))"), "0");
  EXPECT_EQ(Eval(L"result = select('#', LoadFromXml('x.xml', 'Data/NoSuchFolder'))"), "0");
  const auto alerts = Alerts();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_NE(alerts[0].find("missing.xml"), std::string::npos) << alerts[0];
  EXPECT_EQ(alerts[0].rfind("LoadFromXml: ", 0), 0u) << alerts[0];
  EXPECT_NE(alerts[1].find("NoSuchFolder"), std::string::npos) << alerts[1];
  // Files are named as the script named them: where the game is installed is none of its business.
  const std::string installed = (temp / "").string();
  for (const std::string& alert : alerts) EXPECT_EQ(alert.find(installed), std::string::npos) << alert;
}

// A script could overwrite any file of the mounts (the ini file, another mission's record): it now
// writes below its own folder only, making the folders it names there, and reads back what it
// wrote; what it did not write it reads from the mounts as before.
TEST_F(LuaValueFileTest, ScriptsWriteIntoTheirOwnFolderOnly) {
  const std::string program = ScriptDataXml(L"<which>3</which><value>program</value>");
  temp.Write("Data/Sub/program.xml", program);
  EXPECT_EQ(Eval(L"result = LoadFromXml('Data/Sub/program.xml')"), "program");
  EXPECT_EQ(Eval(L"SaveToXml('script', 'Data/Sub/program.xml') result = LoadFromXml('Data/Sub/program.xml')"),
            "script");
  EXPECT_EQ(Eval(L"SaveToXml('other', 'program.xml', 'Data/Sub') result = LoadFromXml('program.xml', 'Data/Sub')"),
            "other");
  EXPECT_EQ(temp.Read("Data/Sub/program.xml"), program);
  EXPECT_NE(temp.Read("ScriptData/Data/Sub/program.xml").find("other"), std::string::npos);
  EXPECT_EQ(Eval(L"SaveToXml(1, 'x.xml', 'Data/NoSuchFolder') result = LoadFromXml('Data/NoSuchFolder/x.xml')"), "1");
  EXPECT_EQ(Eval(L"SaveToXml(2, 'machine.xml', 'FS/tmp') result = LoadFromXml('FS/tmp/machine.xml')"), "2");
  EXPECT_FALSE(temp.Read("ScriptData/FS/tmp/machine.xml").empty());
  EXPECT_TRUE(Alerts().empty());

  // Without the folder, scripts write nothing: the machine's lack, unseen by the script.
  poly::GetRootContext()->Unmount(ScriptDataMount);
  EXPECT_EQ(Eval(L"result = select('#', SaveToXml('x', 'Data/Sub/program.xml'))"), "0");
  EXPECT_TRUE(Alerts().empty());
  EXPECT_EQ(temp.Read("Data/Sub/program.xml"), program);
}

TEST_F(LuaValueFileTest, ScriptPathsStayInsideTheMounts) {
  const std::string secret = (temp / "secret.xml").string();
  const std::wstring absolute = common::NarrowToWide(("FS/" + secret).c_str());
  const std::wstring calls[] = {
      L"LoadFromXml('Data/../secret.xml')",
      L"LoadFromXml([[Data\\..\\secret.xml]])",
      L"LoadFromXml('Data/Sub/../../secret.xml')",
      L"LoadFromXml('../secret.xml', 'Data')",
      L"LoadFromXml('secret.xml', 'Data/..')",
      L"LoadFromXml([[" + absolute + L"]])",
      L"SaveToXml('x', 'Data/../written.xml')",
      L"SaveToXml('x', '../written.xml')",
      L"SaveToXml('x', 'written.xml', '..')",
  };
  for (const auto& call : calls) {
    EXPECT_EQ(Eval(L"result = select('#', " + call + L")"), "0");
  }
  EXPECT_EQ(Alerts().size(), std::size(calls));
  EXPECT_TRUE(temp.Read("written.xml").empty());
}

// A path deeper or longer than scripts may give is refused with a script error before anything is
// made: a chain of two thousand folders took ten seconds to make and then minutes to list.
TEST_F(LuaValueFileTest, PathsDeeperOrLongerThanScriptsMayGiveAreRefused) {
  const std::wstring calls[] = {
      L"SaveToXml({1}, ('d/'):rep(2000) .. 'deep.xml')",
      L"SaveToXml({1}, 'deep.xml', ('d/'):rep(16))",
      L"SaveToXml({1}, ('x'):rep(300) .. '.xml')",
      L"LoadFromXml(('d/'):rep(20) .. 'deep.xml')",
  };
  for (const std::wstring& call : calls) {
    const std::string message = Eval(L"local ok, m = pcall(function() " + call + L" end) result = m");
    EXPECT_NE(message.find(": refused, the path \""), std::string::npos) << message;
    EXPECT_TRUE(message.find("has more than 16 components") != std::string::npos ||
                message.find("has more than 255 characters") != std::string::npos)
        << message;
  }
  EXPECT_TRUE(std::filesystem::is_empty(temp / "ScriptData"));
  // Up to the bounds, paths are paths.
  EXPECT_EQ(Eval(L"SaveToXml(3, ('d/'):rep(15) .. 'deep.xml') result = LoadFromXml(('d/'):rep(15) .. 'deep.xml')"), "3");
}

// The script data folder holds at most so many bytes in so many files and folders, counting what
// earlier games left there: a write past either is a script error and writes nothing, a file
// written again counts once, and the bounds hold however the writes are split.
// What the scripts of a game write into their folder is bounded by what they wrote in this game,
// never by what the disk holds: the same script refuses the same write on every machine, whatever
// earlier games left in the folder (a refusal is a script error that changes the script's path, and
// two peers, or a game and its replay, took different paths). The folder on the disk still holds no
// more than the bounds: a write that what earlier games left would take past them is not made, and
// logged, as is one the disk refuses; the script sees none of it.
TEST_F(LuaValueFileTest, TheBoundsCountWhatThisGamesScriptsWrote) {
  const std::wstring script =
      L"n = 0 local ok, m = pcall(function() while true do SaveToXml(('x'):rep(500), 'f' .. n .. '.xml') n = n + 1 end end)"
      L" first = m"
      // The same file again: its old bytes go.
      L" SaveToXml('small', 'f0.xml')"
      // A folder is an entry of its own: the file in a new one is the sixth.
      L" ok, m = pcall(SaveToXml, 1, 'Sub/one.xml') second = m"
      L" result = n .. '|' .. first .. '|' .. second";
  const std::string seen =
      "4|test:1: SaveToXml: refused, the scripts of this game would have written 4230 bytes in 5 files and folders "
      "into ScriptData, more than the 4000 bytes in 5 they may|SaveToXml: refused, the scripts of this game would "
      "have written 3258 bytes in 6 files and folders into ScriptData, more than the 4000 bytes in 5 they may";
  const struct {
    const char* left;  // by earlier games
    int files;
    std::size_t bytes;
  } disks[] = {{"nothing", 0, 0}, {"a file", 1, 1000}, {"the folder full", 10, 1000}};
  for (const auto& disk : disks) {
    SCOPED_TRACE(disk.left);
    std::filesystem::remove_all(temp / "ScriptData");
    temp.MakeFolder("ScriptData");
    for (int i = 0; i < disk.files; ++i) temp.Write("ScriptData/earlier" + std::to_string(i) + ".xml", std::string(disk.bytes, 'x'));
    SetScriptDataBounds(4000, 5);
    ResetScriptDataWrites();
    EXPECT_EQ(Eval(script), seen);
    EXPECT_TRUE(Alerts().empty());
    std::uintmax_t bytes = 0;
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp / "ScriptData")) {
      ++entries;
      if (entry.is_regular_file()) bytes += entry.file_size();
    }
    if (disk.files < 5) {
      EXPECT_LE(bytes, 4000u);
      EXPECT_LE(entries, 5u);
    } else {
      // Full already: nothing more was written.
      EXPECT_EQ(entries, static_cast<std::size_t>(disk.files));
    }
    EXPECT_FALSE(std::filesystem::exists(temp / "ScriptData/Sub"));
  }
  SetScriptDataBounds(DefaultScriptDataBytes, DefaultScriptDataEntries);
  ResetScriptDataWrites();
}

// A write the disk refuses (here a file where the script's folder would be) is logged, at most sixteen
// a game; the script goes on as though it had been made, and its bounds count it.
TEST_F(LuaValueFileTest, AWriteTheDiskRefusesIsLoggedAndUnseen) {
  debug::LogFile& log = debug::LogFile::Instance();
  log.Reset();
  log.Open(temp.Path("script.log"));
  log.SetFlags(debug::LogFile::FileOutput);
  temp.Write("ScriptData/Blocked", "a file");
  ResetScriptDataWrites();
  SetScriptDataBounds(DefaultScriptDataBytes, 21);
  EXPECT_EQ(Eval(L"local ok = true for i = 1, 20 do ok = ok and pcall(SaveToXml, i, 'Blocked/f' .. i .. '.xml') end"
                 L" result = tostring(ok) .. ',' .. tostring(pcall(SaveToXml, 1, 'Blocked/one-too-many.xml'))"),
            "true,false");
  EXPECT_TRUE(Alerts().empty());
  log.Reset();
  const std::string logged = temp.Read("script.log");
  EXPECT_NE(logged.find("Scripts: SaveToXml: the disk refused to write ScriptData/Blocked/f1.xml"), std::string::npos)
      << logged;
  EXPECT_NE(logged.find("further refusals this game are not logged"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("Blocked/f17.xml"), std::string::npos) << logged;
  EXPECT_EQ(logged.find(temp.Path().string()), std::string::npos) << logged;
  SetScriptDataBounds(DefaultScriptDataBytes, DefaultScriptDataEntries);
  ResetScriptDataWrites();
}

TEST_F(LuaValueFileTest, RefusedValuesAreNotWritten) {
  temp.Write("ScriptData/keep.xml", "old content");
  EXPECT_EQ(Eval(L"local t = {} t.t = t result = select('#', SaveToXml(t, 'keep.xml'))"), "0");
  EXPECT_EQ(temp.Read("ScriptData/keep.xml"), "old content");
  const auto alerts = Alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "test:1: Script value not read: a table contains itself");
}

}  // namespace
}  // namespace scripts::test
