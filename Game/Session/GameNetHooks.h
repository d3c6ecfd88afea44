#pragma once
// The game's side of the network session (network::NetGame), the session's knowledge of its own state:
// every order of a tick goes to the game's command executor, whichever window is in front; the end of
// a replayed command stream, or of this machine's place in the network game's session, ends the game
// through the application (its menu takes the game screen down), or without a menu's game the screen
// in front; the replay's camera records come from and go to the mission camera; the tick packets'
// check value covers the mission's state. Installed by the application at start-up.
//
// An order the executor refuses (a missing unit, or one that is not its sender's) is logged and
// skipped, in a network game and in a replay alike: every machine refuses it the same way, so the
// game goes on in step.
#include <cstdint>
#include <vector>

#include "Network/NetGame.h"

namespace map {
class ObjectSet;
}
namespace objects {
class GameObject;
}

class GameNetHooks : public NetGameHooks {
 public:
  void ExecuteCommand(const NetCommand& command) override;
  // The mission's state as the tick packet's check value covers it, when the packet goes out (after
  // the tick before): the object and player counters and, for every object on the map, its id,
  // owner, place, health, fuel, ammunition, random draws and the lengths of its order lists. A
  // summary of the state check TACTICS_CHECK_LOG writes, which costs more than a tick at 2,000 units;
  // games that part ways differ in it within a tick or two all the same.
  std::uint64_t StateDigest() override;
  // The scripts' own state (their memory, events, generators, files and changes to the game):
  // Game::ScriptsDigest, none without a mission.
  std::uint64_t ScriptDigest() override;
  // What the scripts hold, value by value: Game::ScriptValuesDigest.
  std::uint64_t ScriptValuesDigest() override;
  // The mission camera's eye, direction and up.
  network::NetReplayer::CameraRecord GetCamera() override;
  // A replayed camera corrects the mission camera once the mission is past its opening (epoch 31)
  // and only when it drifted more than 10 units, so that the player's own looking around stays.
  void SetCamera(const network::NetReplayer::CameraRecord& camera) override;
  // "Replay ended" in the log, then the game ends (Shell::EndGame): its screen leaves at once and goes
  // at the top of the next frame (this call runs inside the game's tick), and the menu comes back.
  // Without a menu's game screen, the front top-level window ends instead: a dialog with OK, any other
  // window on the command EndReplayCommand with its own control id.
  void EndReplay() override;
  // "Network game ended: this machine is no longer in the session" in the log, then the game ends as
  // at the end of a replay, and the player is told why in a box over the menu.
  void EndSession() override;

  static constexpr const wchar_t* SessionLostText =
      L"The network game is over: the host has left the game, or this computer has lost its place in the "
      L"session.";
  static constexpr const wchar_t* SessionLostBeforeBeginText =
      L"The network game could not begin: the host has left the game, or this computer has lost its place in "
      L"the session.";
  static constexpr int FirstCorrectedEpoch = 31;
  static constexpr float CameraDrift = 10.0f;

 private:
  // StateDigest's copy of the map's objects, kind by kind, with the kind's revision it was made at.
  struct KindCopy {
    std::uint32_t revision = 0;
    std::vector<objects::GameObject*> objects;
  };
  const map::ObjectSet* set_ = nullptr;
  std::vector<KindCopy> kinds_;
};
