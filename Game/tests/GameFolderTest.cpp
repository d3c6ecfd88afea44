/*
 * Checks how the session takes a mission folder under "Games/", runs the folder's Script.lua, and
 * chooses which player this machine controls. The script tests share one path: write the files,
 * name the folder with SetGameFolder, then call LoadMissionScript and look at the script's globals
 * and the hooks flag. Names that leave the games folder, and missing folders, must fail without
 * leaving a name behind. The session, object manager, event table and random generator are
 * process-wide, so the fixture and the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <filesystem>
#include <string>

#include "Foundation/common/Exception.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/math/Random.h"
#include "Foundation/poly/PolyContext.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "Game/Session/Game.h"
#include "MissionScriptGlobal.h"
#include "NetworkRole.h"
#include "Game/Session/GameFolders.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Network/NetGame.h"
#include "Scripts/EventTable.h"

namespace {

// "Games/" mounted on a temporary folder, the session fresh.
class GameFolderTest : public ::testing::Test {
 protected:
  GameFolderTest() {
    folder.Write("Media/Games/.keep");
    folder.Write("Media/Descs/.keep");
    folder.Write("Media/Scripts/.keep");
    std::wstring base = folder.Root();
    // Root()'s last character is dropped because the calls below add their own slash after `base`.
    base.pop_back();
    InitFileSystem(poly::BuiltInMounts(), base + L'/');
    MountFolder(L"Games", base + L"/Media/Games");
    Game::Instance().Reset();
  }
  // This body runs before the `folder` member is destroyed, so the session is reset and the root
  // context replaced while the temporary folder is still there.
  ~GameFolderTest() override {
    Game::Instance().Reset();
    managers::TimeManager::Instance().Reset();
    poly::CreateRootContext();
  }


  TempFolder folder;
};

TEST_F(GameFolderTest, TheMissionScriptRunsUnderItsFileNameAndEnablesTheHooks) {
  folder.Write("Media/Games/Bridge/Script.lua", "loaded = 7\nerror('stop')\n");
  Game& game = Game::Instance();
  game.SetGameFolder(L"Bridge");
  EXPECT_TRUE(game.HasName());
  EXPECT_EQ(game.GetName(), L"Bridge");
  game.ResetForLoad();
  EXPECT_EQ(game.GetName(), L"Bridge");
  // The handler has to be in place before the load, as it catches the message raised during it. It
  // comes after ResetForLoad so that the reset cannot take it away.
  ASSERT_TRUE(game.GetScriptState().DoString(L"function _ALERT(message) alert = message end", L"test"));
  game.LoadMissionScript();
  EXPECT_TRUE(game.HasScripts());
  EXPECT_EQ(MissionScriptGlobal("loaded"), 7.0);
  scripts::LuaState& state = game.GetScriptState();
  state.GetGlobal("alert");
  // rfind from position 0 succeeds only at the very start, so the message must begin with the
  // script's mounted path and the failing line, 2.
  EXPECT_EQ(state.ToString(-1).rfind(L"Games/Bridge/Script.lua:2:", 0), 0u) << state.ToString(-1);
  state.Pop();
}

// Script events and the process-wide generator outlive a game. A network game, a recording and its
// playback start from what a fresh program holds: the other machine, or the playback's program, did not
// play the games before; a game of one machine alone keeps them.
TEST_F(GameFolderTest, AGameThatMustGoAlikeStartsWithoutWhatEarlierGamesLeft) {
  Game& game = Game::Instance();
  network::NetGame& session = network::NetGame::Instance();
  for (const int mode : {network::NetGame::ModeNone, network::NetGame::ModeRecord, network::NetGame::ModePlayback}) {
    SCOPED_TRACE(mode);
    math::ResetRandom();
    // Draws the first number after a reset. If ResetForLoad restarts the generator, the next draw
    // repeats this number; otherwise it is the second of the sequence and differs.
    const int first = math::Random(32768);
    scripts::EventTable::Instance().Set(L"left", scripts::EventPtr(new scripts::Event));
    session.SetMode(mode);
    game.ResetForLoad();
    session.SetMode(network::NetGame::ModeNone);
    const bool fresh = mode != network::NetGame::ModeNone;
    EXPECT_EQ(scripts::EventTable::Instance().IsPresent(L"left"), !fresh);
    EXPECT_EQ(math::Random(32768) == first, fresh);
  }
  // The rounds leave draws made and may leave the event set, which later tests in this process
  // would see.
  scripts::EventTable::Instance().ClearAll();
  math::ResetRandom();
}

TEST_F(GameFolderTest, AScriptThatDoesNotCompileFailsNamingItsFileAndLine) {
  // The parameter list is never closed, so the whole chunk fails to compile and even its valid
  // first line does not run, unlike a script that fails halfway through.
  folder.Write("Media/Games/Broken/Script.lua", "loaded = 7\nfunction Initialize(\n");
  Game& game = Game::Instance();
  game.SetGameFolder(L"Broken");
  try {
    game.LoadMissionScript();
    ADD_FAILURE() << "the damaged script loaded";
  } catch (const common::failure& error) {
    // The path appears twice, once from the loader's own wording and once from Lua's message
    // inside the brackets.
    EXPECT_NE(error.message().find(L"Error with file \"Games/Broken/Script.lua\" (Games/Broken/Script.lua:"),
              std::wstring::npos)
        << error.message();
  }
  EXPECT_FALSE(game.HasScripts());
  // Nothing of it ran.
  EXPECT_EQ(MissionScriptGlobal("loaded"), 0.0);
}

// A mission script is the bytes its file holds: one byte that is not UTF-8 (a comment, a string in an
// older code page) made it fail with "std::bad_cast", naming nothing. A script that does not compile
// names its file, whatever bytes its message quotes.
TEST_F(GameFolderTest, AMissionScriptsBytesNeedNotBeText) {
  // In Lua # counts bytes, so the two-byte string gives 2; a conversion to text on the way in
  // could change that count.
  folder.Write("Media/Games/Latin/Script.lua", "-- caf\xe9\nloaded = #'\xe9\xff'\n");
  Game& game = Game::Instance();
  game.SetGameFolder(L"Latin");
  game.LoadMissionScript();
  EXPECT_TRUE(game.HasScripts());
  EXPECT_EQ(MissionScriptGlobal("loaded"), 2.0);

  folder.Write("Media/Games/Latin/Script.lua", "loaded = '\xff\n");
  try {
    game.LoadMissionScript();
    ADD_FAILURE() << "the damaged script loaded";
  } catch (const common::failure& error) {
    // The stray byte 0xFF cannot be shown as text, so the message carries the replacement
    // character U+FFFD in its place.
    EXPECT_NE(error.message().find(L"Error with file \"Games/Latin/Script.lua\" (Games/Latin/Script.lua:1: "
                                   L"unfinished string near ''\xFFFD'"),
              std::wstring::npos)
        << error.message();
  }
}

TEST_F(GameFolderTest, AFolderWithoutScriptLeavesTheHooksOff) {
  folder.Write("Media/Games/Plain/Game.dat", "x");
  Game& game = Game::Instance();
  game.SetGameFolder(L"Plain");
  // The flag is turned on first, so the check below shows that the load itself turns it off.
  game.SetScriptsLoaded(true);
  game.LoadMissionScript();
  EXPECT_FALSE(game.HasScripts());
}

TEST_F(GameFolderTest, NamesLeavingTheGamesFolderAreRefusedBeforeAnyFolderIsMade) {
  Game& game = Game::Instance();
  // "a/.." ends at the games folder itself and is refused too, so a name may not merely cancel
  // itself out.
  for (const wchar_t* name : {L"..", L"../Maps", L"a/../../b", L"a/.."}) {
    SCOPED_TRACE(std::string(name, name + std::wcslen(name)));
    EXPECT_THROW(game.SetGameFolder(name, true), common::access_violation_error);
    EXPECT_FALSE(game.HasName());
  }
  // These are places a folder could have appeared had creation come before the check: "../Maps"
  // leads to Media/Maps, and "a" is the first step of "a/../../b".
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Media" / "Maps"));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Media" / "Games" / "a"));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "b"));
}

TEST_F(GameFolderTest, ANewFolderIsMadeOnlyWhenAsked) {
  Game& game = Game::Instance();
  // Without the second argument a missing folder is an error, and the failed call leaves the
  // session unnamed.
  EXPECT_THROW(game.SetGameFolder(L"Missing"), common::io_error);
  EXPECT_FALSE(game.HasName());
  game.SetGameFolder(L"Saved/Slot1", true);
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "Media" / "Games" / "Saved" / "Slot1"));
  game.Clear();
  EXPECT_FALSE(game.HasName());
  EXPECT_FALSE(game.HasScripts());
}

// One role of the machine with what ChooseLocalPlayer must make of it: the name of the current
// player and which of the two sides are marked human.
struct LocalPlayerCase {
  Role role;
  const wchar_t* current;
  bool playerHuman;
  bool enemyHuman;
};

TEST_F(GameFolderTest, TheLocalPlayerDependsOnTheMachinesRoleAndNetworkGamesFlagBothSides) {
  // Alone and hosting both play "Player", but hosting marks "Enemy" human as well, since another
  // person plays it. Joining swaps only the current player.
  const LocalPlayerCase cases[] = {
      {Role::Alone, L"Player", true, false},
      {Role::Hosting, L"Player", true, true},
      {Role::Joining, L"Enemy", true, true},
  };
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  OtherHost other;
  for (const LocalPlayerCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.role));
    TakeRole(c.role, other.Port());
    // The players of the round before are removed, so the choice by name meets one "Player" and
    // one "Enemy".
    manager.Clear();
    const objects::PlayerPtr player(new objects::Player(L"Player"));
    const objects::PlayerPtr enemy(new objects::Player(L"Enemy"));
    player->Id = manager.NewPlayerId();
    enemy->Id = manager.NewPlayerId();
    manager.AddPlayer(player);
    manager.AddPlayer(enemy);
    Game::Instance().ChooseLocalPlayer();
    EXPECT_EQ(manager.GetCurrentPlayer()->Name, c.current);
    EXPECT_EQ(player->IsHumanControlled, c.playerHuman);
    EXPECT_EQ(enemy->IsHumanControlled, c.enemyHuman);
    EXPECT_FALSE(manager.GetNullPlayer()->IsHumanControlled);
    // The object table's "IsHumanPlayer" answers by the human mark in a network game.
    EXPECT_EQ(manager.IsNetworkGame(), c.role != Role::Alone);
  }
  // The role outlasts the test unless it is given up here.
  LeaveRole();
  manager.Clear();
}

TEST_F(GameFolderTest, AMissionWithoutItsPlayersLeavesTheNeutralPlayerCurrent) {
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  manager.Clear();
  Game::Instance().ChooseLocalPlayer();
  EXPECT_EQ(manager.GetCurrentPlayer(), manager.GetNullPlayer());
  EXPECT_FALSE(manager.GetNullPlayer()->IsHumanControlled);
}

}  // namespace
