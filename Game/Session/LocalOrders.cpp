/*
 * Runs an order at once outside a network session, as a copy with player 0, and queues the
 * untouched command when networked or recording.
 */
#include "Game/Session/LocalOrders.h"

#include "Game/Session/Game.h"
#include "Network/NetGame.h"
#include "Network/NetPacket.h"

void IssueOrder(const NetCommand& command) {
  network::NetGame& session = network::NetGame::Instance();
  if (!session.IsNetworked()) {
    NetCommand own = command;
    own.player = 0;
    Game& game = Game::Instance();
    game.GetNetCommandExecutor().Execute(own, game.GetEpoch() + 1);
  }
  if (session.IsNetworkedOrRecording()) session.QueueCommand(command);
}
