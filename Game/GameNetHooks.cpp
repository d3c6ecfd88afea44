/*
 * Carries orders between the network session and the game, and the camera between a replay and the
 * mission. An order given here enters through IssueOrder, and one that the session delivers enters
 * through ExecuteCommand. Where no game screen takes it, both run it on the game's executor for
 * the epoch after the current one.
 */
#include "Game/GameNetHooks.h"

#include "Foundation/common/Log.h"

#include "Game/Game.h"
#include "Game/GameApplication.h"
#include "Game/GameWindow.h"
#include "Game/StartDialog.h"
#include "Gui/Dialog.h"
#include "Gui/Message.h"
#include "Gui/WindowManager.h"

void GameNetHooks::ExecuteCommand(const NetCommand& command) {
  // Straight to the game screen, whatever window is in front; without one (a headless session) to
  // the game's executor, which the screen uses too.
  const StartDialog* menu = GameApplication::Instance().GetMainDialog();
  if (GameWindow* window = menu != nullptr ? menu->GetGameWindow() : nullptr) {
    window->ExecuteNetCommand(command);
    return;
  }
  Game& game = Game::Instance();
  game.GetNetCommandExecutor().Execute(command, game.GetEpoch() + 1);
}

network::NetReplayer::CameraRecord GameNetHooks::GetCamera() {
  map::CameraPosition position;
  Game::Instance().GetCamera().GetCameraPos(position);
  // Nine floats: eye at 0 to 2, direction at 3 to 5, up at 6 to 8. SetCamera reads them by the
  // same positions.
  return {position.Eye.x, position.Eye.y, position.Eye.z, position.Dir.x, position.Dir.y,
          position.Dir.z, position.Up.x,  position.Up.y,  position.Up.z};
}

void GameNetHooks::SetCamera(const network::NetReplayer::CameraRecord& camera) {
  Game& game = Game::Instance();
  if (game.GetEpoch() < FirstCorrectedEpoch) return;
  map::MapCamera& current = game.GetCamera();
  const math::vec3 eye(camera[0], camera[1], camera[2]);
  // Only the eye's distance counts: an offset of (6, 8, 0) is exactly 10 long and is still left
  // alone, and a camera that merely turned is not corrected.
  if ((eye - current.eye).Length() <= CameraDrift) return;
  current.JumpTo(eye, math::vec3(camera[3], camera[4], camera[5]), math::vec3(camera[6], camera[7], camera[8]));
}

void GameNetHooks::IssueOrder(const NetCommand& command) {
  network::NetGame& session = network::NetGame::Instance();
  if (!session.IsNetworked()) {
    NetCommand own = command;
    own.player = 0;
    Game& game = Game::Instance();
    game.GetNetCommandExecutor().Execute(own, game.GetEpoch() + 1);
  }
  // The queue gets the command as the caller passed it; the change to player 0 is made only on the
  // copy that ran above.
  if (session.IsNetworkedOrRecording()) session.QueueCommand(command);
}

void GameNetHooks::EndReplay() {
  debug::LogLine(L"Replay ended");
  const std::vector<gui::Window*>& windows = gui::WindowManager::Instance().GetTopLevel();
  if (windows.empty()) return;
  gui::Window* top = windows.front();
  if (auto* dialog = dynamic_cast<gui::Dialog*>(top)) {
    dialog->OnOK();
    return;
  }
  gui::Message message;
  message.id = gui::MsgCommand;
  message.code = EndReplayCommand;
  message.controlId = top->GetControlId();
  top->SendMessage(message);
}
