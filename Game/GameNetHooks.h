#pragma once
// The game's side of the network session (network::NetGame): every order of a tick goes straight to
// the game screen's ExecuteNetCommand (the game's command executor when no screen exists), whichever
// window is in front, and the end of a replayed command stream ends the screen in front; the replay's
// camera records come from and go to the mission camera. Installed by the application at start-up.
//
// An order the executor refuses (a missing unit, or one that is not its sender's) is logged and
// skipped, in a network game and in a replay alike: every machine refuses it the same way, so the
// game goes on in step.
#include "Network/NetGame.h"

class GameNetHooks : public NetGameHooks {
 public:
  void ExecuteCommand(const NetCommand& command) override;
  // The mission camera's eye, direction and up.
  network::NetReplayer::CameraRecord GetCamera() override;
  // A replayed camera corrects the mission camera once the mission is past its opening (epoch 31)
  // and only when it drifted more than 10 units, so that the player's own looking around stays.
  void SetCamera(const network::NetReplayer::CameraRecord& camera) override;
  // "Replay ended" in the log, then the front top-level window: a dialog ends with OK; any other
  // window is sent the command 1001 with its own control id (the game screen closes on it).
  void EndReplay() override;

  static constexpr std::int32_t EndReplayCommand = 1001;
  static constexpr int FirstCorrectedEpoch = 31;
  static constexpr float CameraDrift = 10.0f;

  // An order given on this machine (by the game window). In a network game it only travels: it runs
  // at the session's command tick on every machine, this one included. Otherwise it runs now, as
  // player 0's, and a recording session records it at the coming tick.
  static void IssueOrder(const NetCommand& command);
};
