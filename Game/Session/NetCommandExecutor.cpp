#include "Game/Session/NetCommandExecutor.h"

#include <cmath>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Log.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/GameObject/GameObjectEvent.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/TickDriver.h"
#include "Network/NetGame.h"
#include "Network/NetPacket.h"

namespace {

// A refused record is logged and skipped: every peer refuses it alike, so the game goes on in step.
bool RefuseOrder(const NetCommand& command, const wchar_t* why) {
  debug::LogFormat(common::format(L"NetCmd %d: Object with id %i %s") % command.id % command.objectId % why);
  return false;
}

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
    case NetCommand::DefaultBehaviours:
      unit.SetMovingBehaviour(2);
      unit.FiringBehaviour = 2;
      unit.SoldierBehaviour = 3;
      return nullptr;
    case NetCommand::MoveTo:
      if (command.parameter > 0) mode = GameObjectCommand::Append;
      return new MoveToCommand(point, true, 0.0f);
    case NetCommand::TurnTo: return new TurnToCommand(point, true);
    case NetCommand::AttackObject:
      // The secondary fire's context order travels under this id, without a target.
      if (command.parameter == -1) return new SecondaryFireToCommand(point, true);
      return new AttackObjectCommand(map.GetObjectById(command.parameter), point, true);
    case NetCommand::AttackPlace: return new AttackPlaceCommand(point, true);
    case NetCommand::Connect:
      return new ConnectCommand(command.parameter < 0 ? GameObjectPtr() : map.GetObjectById(command.parameter), true);
    case NetCommand::Disconnect: return new ConnectCommand(GameObjectPtr(), true);
    case NetCommand::Board: return new BoardCommand(map.GetObjectById(command.parameter), true);
    case NetCommand::Load: return new LoadCommand(map.GetObjectById(command.parameter), true);
    case NetCommand::UnloadOne:
      if (command.parameter < 0) return new UnloadAllCommand(true);
      return new UnloadCommand(map.GetObjectById(command.parameter), true);
    case NetCommand::UnloadAll: return new UnloadAllCommand(true);
    case NetCommand::LayMine: return new MineCommand(point, true);
    case NetCommand::SearchMines: return new MineSearchCommand(true);
    case NetCommand::Demine: return new DemineCommand(true);
    case NetCommand::Supply: return new SupplyCommand(map.GetObjectById(command.parameter), true);
    case NetCommand::Heal: return new HealCommand(map.GetObjectById(command.parameter), true);
    default: return nullptr;
  }
}

}  // namespace

objects::PlayerPtr NetCommandExecutor::PlayerOf(std::int32_t sessionPlayer) {
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  if (sessionPlayer == 0) return manager.GetCurrentPlayer();
  if (sessionPlayer < 0) return manager.GetNullPlayer();
  return manager.FindPlayerByName(sessionPlayer == HostPlayerId ? L"Player" : L"Enemy");
}

bool NetCommandExecutor::Execute(const NetCommand& command, std::int32_t tick) {
  if (command.id <= 0) return false;
  if (!std::isfinite(command.x) || !std::isfinite(command.y) || !std::isfinite(command.z)) {
    debug::LogFormat(common::format(L"NetCmd %d: Object with id %i: point not finite") % command.id % command.objectId);
    return false;
  }
  if (command.IsCamera()) {
    if (!CameraOrders) return false;
    CameraOrders(command);
    return true;
  }
  map::GameMap& map = map::GameMap::Instance();
  const objects::GameObjectPtr object = map.GetObjectById(command.objectId);
  if (!object || object->GetId() == 0) return RefuseOrder(command, L"not found");
  auto* unit = dynamic_cast<objects::Unit*>(object.get());
  if (object->GetKind() != 0 || unit == nullptr) return RefuseOrder(command, L"is not unit");
  // Units of no player (id 0) take anyone's orders.
  const managers::ObjectManager& objects = managers::ObjectManager::Instance();
  const objects::PlayerPtr owner = object->GetOwnerPlayer();
  const bool ownerless = !owner || owner == objects.GetNullPlayer() || owner->Id == 0;
  const objects::PlayerPtr sender = PlayerOf(command.player);
  if (!ownerless && (sender == objects.GetNullPlayer() || owner != sender)) return RefuseOrder(command, L"is not the sender's");

  // The selection follows the orders only while a command replay plays back: the viewer sees whom
  // the recorded player ordered. A peer's orders leave the player's own selection alone.
  if (network::NetGame::Instance().IsPlayback()) {
    if (tick == lastUnitTick_) {
      map.SelectObject(object, map::GameMap::SelectAdd);
    } else {
      lastUnitTick_ = tick;
      map.SelectObject(object, map::GameMap::SelectOnly);
    }
  }
  std::int32_t mode = objects::GameObjectCommand::Replace;
  const objects::GameObjectCommandPtr order = BuildOrder(command, *unit, mode);
  if (order) driver_().QueueEvent(new objects::GameObjectEvent(object, order, mode));
  return true;
}
