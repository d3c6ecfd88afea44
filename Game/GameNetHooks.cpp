#include "Game/GameNetHooks.h"

#include "Foundation/common/Exception.h"
#include "Foundation/common/Log.h"
#include "Game/ErrorMessage.h"
#include "Game/Game.h"
#include "Gui/Dialog.h"
#include "Gui/Message.h"
#include "Gui/WindowManager.h"

void GameNetHooks::ExecuteCommand(const NetCommand& command) {
  Game& game = Game::Instance();
  try {
    game.GetNetCommandExecutor().Execute(command, game.GetEpoch() + 1);
  } catch (const common::failure& error) {
    if (!network::NetGame::Instance().IsNetworked()) throw;
    debug::LogLine(L"NetGame: order of player " + std::to_wstring(command.player) + L" refused: " + ErrorMessage(error));
  }
}

void GameNetHooks::IssueOrder(const NetCommand& command) {
  network::NetGame& session = network::NetGame::Instance();
  if (!session.IsNetworked()) {
    NetCommand own = command;
    own.player = 0;
    Game& game = Game::Instance();
    game.GetNetCommandExecutor().Execute(own, game.GetEpoch() + 1);
  }
  if (session.IsNetworkedOrRecording()) session.QueueCommand(command);
}

void GameNetHooks::EndReplay() {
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
