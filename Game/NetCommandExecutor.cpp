/*
 * Turns a network command into a selection and a queued order for one unit. Execute ignores ids of
 * zero or less and hands camera commands to a callback. For the rest it checks that the object
 * exists, is a unit and belongs to the sender, and throws before changing anything if one check
 * fails. Only then does it select the unit and queue what BuildOrder made as an event.
 */
#include "Game/NetCommandExecutor.h"

#include "Foundation/common/Exception.h"
#include "Game/Game.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/GameObject/GameObjectEvent.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/TickDriver.h"
#include "Network/NetPacket.h"

namespace {

[[noreturn]] void RefuseOrder(const NetCommand& command, const wchar_t* why) {
  throw common::failure(COMMON_HERE, (common::format(L"NetCmd %d: Object with id %i %s") % command.id % command.objectId % why).str());
}

// A null result means there is nothing to queue. The mode is set to Replace first, so only a case
// that appends has to touch it.
objects::GameObjectCommandPtr BuildOrder(const NetCommand& command, objects::Unit& unit, std::int32_t& mode) {
  using namespace objects;
  const math::vec3 point(command.x, command.y, command.z);
  const map::GameMap& map = map::GameMap::Instance();
  mode = GameObjectCommand::Replace;
  switch (command.id) {
    case NetCommand::StopAll: return new StopAllCommand(true);
    case NetCommand::MovingBehaviour: return new ChangeMovingBehaviourCommand(command.parameter, true);
    case NetCommand::FiringBehaviour: return new ChangeFiringBehaviourCommand(command.parameter, true);
    case NetCommand::SoldierBehaviour: return new ChangeSoldierBehaviourCommand(command.parameter, true);
    case NetCommand::MovingStyle: return new ChangeMovingStyleCommand(command.parameter, true);
    case NetCommand::BattleState: return new ChangeBattleStateCommand(command.parameter, true);
    // These values are written straight to the unit, so they apply at once and do not pass through
    // the event queue.
    case NetCommand::DefaultBehaviours:
      unit.SetMovingBehaviour(2);
      unit.FiringBehaviour = 2;
      unit.SoldierBehaviour = 3;
      return nullptr;
    case NetCommand::MoveTo:
      // A parameter of 1 appends the move to the unit's orders; 0 or -1 replaces them.
      if (command.parameter > 0) mode = GameObjectCommand::Append;
      return new MoveToCommand(point, true, 0.0f);
    case NetCommand::TurnTo: return new TurnToCommand(point, true);
    case NetCommand::AttackObject: return new AttackObjectCommand(map.GetObjectById(command.parameter), point, true);
    case NetCommand::AttackPlace: return new AttackPlaceCommand(point, true);
    case NetCommand::Connect:
      // A negative parameter means no target, which builds the same command as Disconnect.
      return new ConnectCommand(command.parameter < 0 ? GameObjectPtr() : map.GetObjectById(command.parameter), true);
    case NetCommand::Disconnect: return new ConnectCommand(GameObjectPtr(), true);
    case NetCommand::Board: return new BoardCommand(map.GetObjectById(command.parameter), true);
    case NetCommand::Load: return new LoadCommand(map.GetObjectById(command.parameter), true);
    case NetCommand::UnloadOne:
      // A negative parameter names no passenger, so everything is unloaded.
      if (command.parameter < 0) return new UnloadAllCommand(true);
      return new UnloadCommand(map.GetObjectById(command.parameter), true);
    case NetCommand::UnloadAll: return new UnloadAllCommand(true);
    case NetCommand::LayMine: return new MineCommand(point, true);
    case NetCommand::SearchMines: return new MineSearchCommand(true);
    case NetCommand::Demine: return new DemineCommand(true);
    default: return nullptr;  // supply and heal name no target: the unit is only selected
  }
}

}  // namespace

// Zero stands for the current player and a negative number for the null player. Of the positive
// numbers, the host's maps to the player named "Player" and every other one to "Enemy".
objects::PlayerPtr NetCommandExecutor::PlayerOf(std::int32_t sessionPlayer) {
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  if (sessionPlayer == 0) return manager.GetCurrentPlayer();
  if (sessionPlayer < 0) return manager.GetNullPlayer();
  return manager.FindPlayerByName(sessionPlayer == HostPlayerId ? L"Player" : L"Enemy");
}

void NetCommandExecutor::Execute(const NetCommand& command, std::int32_t tick) {
  if (command.id <= 0) return;
  if (command.IsCamera()) {
    if (CameraOrders) CameraOrders(command);
    return;
  }
  map::GameMap& map = map::GameMap::Instance();
  const objects::GameObjectPtr object = map.GetObjectById(command.objectId);
  // An object with id 0 counts as not found, just like a null pointer.
  if (!object || object->GetId() == 0) RefuseOrder(command, L"not found");
  auto* unit = dynamic_cast<objects::Unit*>(object.get());
  if (object->GetKind() != 0 || unit == nullptr) RefuseOrder(command, L"is not unit");
  const objects::PlayerPtr sender = PlayerOf(command.player);
  // The null player is refused separately; otherwise a command with a negative player number would
  // pass the ownership test for an object that the null player owns.
  if (sender == managers::ObjectManager::Instance().GetNullPlayer() || object->GetOwnerPlayer() != sender) {
    RefuseOrder(command, L"is not the sender's");
  }

  // Commands of one tick build one selection: at tick 40 the first unit is selected alone and the
  // second is added, while a command at tick 41 starts afresh.
  if (tick == lastUnitTick_) {
    map.SelectObject(object, map::GameMap::SelectAdd);
  } else {
    lastUnitTick_ = tick;
    map.SelectObject(object, map::GameMap::SelectOnly);
  }
  std::int32_t mode = objects::GameObjectCommand::Replace;
  const objects::GameObjectCommandPtr order = BuildOrder(command, *unit, mode);
  // Without an order the unit still stays selected.
  if (order) Game::Instance().GetTickDriver().QueueEvent(new objects::GameObjectEvent(object, order, mode));
}
