// What the scripts of a game read: in a shared game (a network game, a recording, a playback) the same
// on every machine and in every replay, whatever earlier games left and whatever the disk refuses.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/common/Exception.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "ScriptTestUtil.h"
#include "Scripts/GlobalFunctions.h"
#include "Scripts/LuaValueFile.h"
#include "Scripts/ScriptFiles.h"

namespace scripts::test {
namespace {

// A machine laid out as the program lays it out: its base folder mounted as "./", holding the ini
// file, the player profiles ("Players/") and the script data folder ("ScriptData/"); the game's data
// mounted as "Data/".
class ScriptFilesTest : public ScriptTest {
 protected:
  void SetUp() override {
    temp.MakeFolder("Data");
    temp.Write("Data/mission.xml", ScriptDataXml(L"<which>3</which><value>data</value>"));
    NewMachine();
    auto root = poly::CreateRootContext();
    root->Mount(L"./", poly::PolyContext_Impl_CRT::Create(temp.Root() + L"Base/"));
    root->Mount(L"Data/", poly::PolyContext_Impl_CRT::Create(temp.Root() + L"Data/"));
    root->Mount(L"Players/", poly::PolyContext_Impl_CRT::Create(temp.Root() + L"Base/Players/"));
    root->Mount(ScriptDataMount, poly::PolyContext_Impl_CRT::Create(temp.Root() + L"Base/ScriptData/"));
    ScriptTest::SetUp();
    state.RegisterFunction(L"LoadFromXml", &LuaLoadFromXml);
    state.RegisterFunction(L"SaveToXml", &LuaSaveToXml);
    state.RegisterFunction(L"IsFileExists", &LuaIsFileExists);
    state.RegisterFunction(L"EnumerateFiles", &LuaEnumerateFiles);
  }
  void TearDown() override {
    BeginScriptFiles(false);
    ResetScriptDataWrites();
  }

  // A base folder with nothing in it but its ini file and the folders the program makes.
  void NewMachine() {
    std::filesystem::remove_all(temp / "Base");
    temp.MakeFolder("Base/Players");
    temp.MakeFolder("Base/ScriptData");
    temp.Write("Base/VRK.ini", "[Game]\nName=Sample\n");
  }

  // A new game on this machine, shared or not.
  void NewGame(bool shared) {
    ResetScriptDataWrites();
    BeginScriptFiles(shared, {L"./", L"Players/"});
    state.DoString(L"alerts = {}", L"=new game");
  }

  testing_support::TempFolder temp;
};

// The counter of a mission script: read from the script data folder, written back one more, and the
// next move picked by it. In a shared game every machine reads the same counts, with the same
// messages (a script may redefine _ALERT and read them): a machine that played before, whose folder
// holds what its earlier game wrote, and one whose disk refuses the write (a file where the folder
// would be), read what this game's scripts wrote and nothing else. A single player's game reads what
// earlier games left, as it always did.
TEST_F(ScriptFilesTest, TheCounterOfASharedGameReadsTheSameOnEveryMachine) {
  const std::wstring counter =
      L"local reads = {}"
      L" for i = 1, 4 do"
      L"   local n = LoadFromXml('counter.xml', 'game') or 0"
      L"   reads[#reads + 1] = n"
      L"   SaveToXml(n + 1, 'counter.xml', 'game')"
      L" end"
      L" result = table.concat(reads, ',') .. ' | ' .. table.concat(alerts, ' | ')";
  struct Machine {
    const char* what;
    const char* path;  // below the base folder
    std::string content;
    const char* single;  // what a single player's game reads there
  };
  const Machine machines[] = {
      {"a new machine", nullptr, "", "0,1,2,3"},
      {"one that played before", "ScriptData/game/counter.xml", ScriptDataXml(L"<which>2</which><value>7</value>"),
       "7,8,9,10"},
      {"one whose disk refuses the write", "ScriptData/game", "a file in the way", "0,0,0,0"},
  };
  std::string shared;
  for (const Machine& machine : machines) {
    SCOPED_TRACE(machine.what);
    for (const bool isShared : {true, false}) {
      NewMachine();
      if (machine.path != nullptr) temp.Write(std::string("Base/") + machine.path, machine.content);
      NewGame(isShared);
      const std::string seen = Eval(counter);
      EXPECT_EQ(seen.substr(0, seen.find(" |")), isShared ? "0,1,2,3" : machine.single);
      if (!isShared) continue;
      if (shared.empty()) shared = seen;
      EXPECT_EQ(seen, shared);
    }
  }
  // What a shared game wrote the disk keeps, as ever: a later single player's game reads it.
  NewMachine();
  NewGame(true);
  Eval(counter);
  NewGame(false);
  EXPECT_EQ(Eval(L"result = LoadFromXml('counter.xml', 'game')"), "4");
}

// Every way a script reads a file finds, in a shared game, none of what this machine keeps for itself:
// what earlier games left in the script data folder (by its mount, through the base folder, by a
// folder argument), the base folder's own files, the player profiles. The game's data reads the same
// in both kinds of game.
TEST_F(ScriptFilesTest, ASharedGameSeesNoneOfWhatThisMachineKeeps) {
  temp.Write("Base/ScriptData/left.xml", ScriptDataXml(L"<which>3</which><value>left</value>"));
  temp.Write("Base/ScriptData/mod.lua", "result = 'ran'");
  temp.Write("Base/Players/Someone/profile.xml", "<profile/>");
  struct Case {
    const wchar_t* script;
    const char* single;
    const char* shared;
  };
  const Case cases[] = {
      {L"result = LoadFromXml('left.xml')", "left", "nil"},
      {L"result = LoadFromXml('left.xml', 'ScriptData')", "left", "nil"},
      {L"result = LoadFromXml('ScriptData/left.xml')", "left", "nil"},
      {L"result = LoadFromXml('left.xml', './ScriptData')", "left", "nil"},
      {L"result = IsFileExists('ScriptData/left.xml')", "true", "false"},
      {L"result = IsFileExists('left.xml', 'ScriptData')", "true", "false"},
      {L"result = IsFileExists('./ScriptData/left.xml')", "true", "nil"},
      {L"result = IsFileExists('./VRK.ini')", "true", "nil"},
      {L"result = IsFileExists('Players/Someone/profile.xml')", "true", "nil"},
      {L"result = #EnumerateFiles('ScriptData')", "2", "0"},
      {L"result = #(EnumerateFiles('Players') or {})", "1", "0"},
      {L"dofile('ScriptData/mod.lua')", "ran", "nil"},
      {L"result = loadfile('./ScriptData/mod.lua') ~= nil", "true", "false"},
      {L"result = LoadFromXml('mission.xml', 'Data')", "data", "data"},
      {L"result = IsFileExists('Data/mission.xml')", "true", "true"},
  };
  for (const bool shared : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(common::WideToNarrow(c.script) + (shared ? " (shared)" : " (single)"));
      NewGame(shared);
      state.DoString(L"result = nil", L"=reset");
      EXPECT_EQ(Eval(c.script), shared ? c.shared : c.single);
    }
  }
  // The whole listing of a shared game holds the game's data and nothing of this machine's.
  NewGame(true);
  EXPECT_EQ(Eval(L"SaveToXml(1, 'mine.xml') result = table.concat(EnumerateFiles(), ',')"),
            "Data/mission.xml,ScriptData/mine.xml");
}

// What a shared game's scripts wrote they read back every way, under the folder and file names they
// gave (the case of a name does not matter, as on the disk), even where the disk refused it; the next
// game starts with none of it.
TEST_F(ScriptFilesTest, ASharedGameReadsBackWhatItsScriptsWroteEveryWay) {
  temp.Write("Base/ScriptData/Sub", "a file where the folder would be");
  NewGame(true);
  EXPECT_EQ(Eval(L"SaveToXml({n = 5}, 'Count.xml', 'Sub') SaveToXml('x', 'Sub/Deeper/other.xml')"
                 L" result = LoadFromXml('count.xml', 'SUB').n .. ' ' .. LoadFromXml('Sub/Count.xml').n .. ' '"
                 L" .. tostring(IsFileExists('ScriptData/Sub/Count.xml')) .. ' '"
                 L" .. tostring(IsFileExists('Count.xml', 'ScriptData/Sub')) .. ' '"
                 L" .. tostring(IsFileExists('ScriptData/Sub')) .. ' '"
                 L" .. table.concat(EnumerateFiles('ScriptData', 'at'), ',')"),
            "5 5 true true false at/Sub/Count.xml,at/Sub/Deeper/other.xml");
  EXPECT_TRUE(Alerts().empty());
  EXPECT_EQ(temp.Read("Base/ScriptData/Sub"), "a file where the folder would be");

  // Read only: a script may not remove or write through what it reads.
  EXPECT_THROW(ScriptFiles().OpenStream(poly::PolyPath(L"ScriptData/Sub/Count.xml"), poly::PolyStreamDefs::Write),
               common::access_violation_error);

  NewGame(true);
  EXPECT_EQ(Eval(L"result = tostring((IsFileExists('Count.xml', 'ScriptData/Sub'))) .. #EnumerateFiles('ScriptData')"),
            "nil0");
}

}  // namespace
}  // namespace scripts::test
