#include "Game/Session/NetCommandExecutor.h"

#include <cmath>
#include <utility>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Log.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/GameObject/GameObjectEvent.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/TickDriver.h"
#include "Network/NetGame.h"
#include "Network/NetGuards.h"
#include "Network/NetPacket.h"

struct NetCommandExecutor::Refusals {
  network::OrderRefusals log{network::NetGame::RefusalLogInterval};
  // The posts a full list refused in the process when the log last took them, and those of them that
  // were this executor's orders since.
  std::uint64_t listFullSeen = objects::GameObjectCommand::GetListFullCount();
  std::uint64_t listFullOwn = 0;
};

namespace {

const wchar_t* const ListFullReason = L"its unit's list of orders full";

network::SteadyTime Now() { return network::NetGame::Instance().Now(); }

// A player's order, refused when its unit's list is full as it is posted: counted for the player.
class PlayerOrderEvent : public objects::GameObjectEvent {
 public:
  PlayerOrderEvent(objects::GameObjectPtr object, objects::GameObjectCommandPtr command, std::int32_t mode, const NetCommand& order,
                   std::shared_ptr<NetCommandExecutor::Refusals> refusals, std::shared_ptr<NetCommandExecutor::Work> work)
      : GameObjectEvent(std::move(object), std::move(command), mode),
        order_(order),
        refusals_(std::move(refusals)),
        work_(std::move(work)) {}

  void Post() override {
    if (!Object || !Command || Command->Post(*Object, Mode) != objects::GameObjectCommand::PostResult::ListFull) return;
    ++refusals_->listFullOwn;
    ++work_->refused;
    if (!refusals_->log.Note(order_.player, ListFullReason, Now)) return;
    debug::LogFormat(common::format(L"NetCmd %d: Object with id %i refused: its list of orders holds %d already (player %d)") % order_.id %
                     order_.objectId % objects::GameObjectCommand::MaxListLength % order_.player);
  }

 private:
  NetCommand order_;
  std::shared_ptr<NetCommandExecutor::Refusals> refusals_;
  std::shared_ptr<NetCommandExecutor::Work> work_;
};

// The debug keys' order: the object's script function "Debug", at the start of the tick, as every
// order is posted.
class ScriptDebugEvent : public objects::GameObjectEvent {
 public:
  ScriptDebugEvent(objects::GameObjectPtr object, std::shared_ptr<NetCommandExecutor::Work> work)
      : GameObjectEvent(std::move(object), nullptr, 0), work_(std::move(work)) {}
  void Post() override {
    ++work_->scriptCalls;
    Object->CallScriptDebug();
  }

 private:
  std::shared_ptr<NetCommandExecutor::Work> work_;
};

// The order of a record, built as its issuer built it; none for the default behaviours, which are set
// on the unit itself, and for ids that name no order.
objects::GameObjectCommandPtr BuildOrder(const NetCommand& command, std::int32_t& mode) {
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

NetCommandExecutor::NetCommandExecutor(std::function<TickDriver&()> driver)
    : driver_(std::move(driver)), refusals_(std::make_shared<Refusals>()), work_(std::make_shared<Work>()) {}

NetCommandExecutor::~NetCommandExecutor() = default;

void NetCommandExecutor::EndMission() {
  EndTick();
  refusals_->log.FlushAll();
  refusals_ = std::make_shared<Refusals>();
  countedTick_ = -1;
  counted_.clear();
  scripted_.clear();
}

void NetCommandExecutor::Reset() {
  EndMission();
  lastUnitTick_ = -1;
  CameraOrders = nullptr;
}

std::uint64_t NetCommandExecutor::GetRefusedCount() const { return refusals_->log.GetCount(); }

NetCommandExecutor::Work NetCommandExecutor::GetWork() const { return *work_; }

std::int32_t NetCommandExecutor::LocalPlayer() {
  const network::NetGame& session = network::NetGame::Instance();
  return session.IsNetworked() ? session.GetOwnPlayerId() : 0;
}

void NetCommandExecutor::EndTick() {
  Refusals& refusals = *refusals_;
  const std::uint64_t listFull = objects::GameObjectCommand::GetListFullCount() - refusals.listFullSeen;
  refusals.listFullSeen += listFull;
  const std::uint64_t mission = listFull > refusals.listFullOwn ? listFull - refusals.listFullOwn : 0;
  refusals.listFullOwn = 0;
  if (refusals.log.Note(network::OrderRefusals::Mission, ListFullReason, Now, mission)) {
    debug::LogFormat(common::format(L"NetCmd: an order the mission gave itself refused: its unit's list of orders holds %d already") %
                     objects::GameObjectCommand::MaxListLength);
  }
  refusals.log.Flush(Now);
}

bool NetCommandExecutor::Refuse(const NetCommand& command, const wchar_t* reason, const wchar_t* why) {
  ++work_->refused;
  if (refusals_->log.Note(command.player, reason, Now)) {
    debug::LogFormat(common::format(L"NetCmd %d: Object with id %i %s (player %d)") % command.id % command.objectId % why % command.player);
  }
  return false;
}

bool NetCommandExecutor::RefuseTarget(const NetCommand& command) {
  // Each kind is counted apart: the log names every kind a player's orders were refused for.
  const wchar_t* reason = L"a hook-up of the enemy's";
  const wchar_t* why = L"is the enemy's";
  switch (command.id) {
    case NetCommand::AttackObject:
      reason = L"an attack on its own side";
      why = L"is itself or of its own side";
      break;
    case NetCommand::UnloadOne:
      reason = L"an unload of what is not aboard";
      why = L"is not aboard it";
      break;
    case NetCommand::Board: reason = L"boarding the enemy's"; break;
    case NetCommand::Load: reason = L"loading the enemy's"; break;
    case NetCommand::Supply: reason = L"a supply of the enemy's"; break;
    case NetCommand::Heal: reason = L"a heal of the enemy's"; break;
    default: break;
  }
  ++work_->refused;
  if (refusals_->log.Note(command.player, reason, Now)) {
    debug::LogFormat(common::format(L"NetCmd %d: Object with id %i refused: its target %i %s (player %d)") % command.id % command.objectId %
                     command.parameter % why % command.player);
  }
  return false;
}

bool NetCommandExecutor::CountOrder(const NetCommand& command, std::int32_t tick) {
  if (tick != countedTick_) {
    countedTick_ = tick;
    counted_.clear();
    scripted_.clear();
  }
  // Camera orders are counted apart: they never travel, and a replay's tick may hold as many of them.
  const bool camera = command.IsCamera();
  int& count = counted_[{command.player, camera}];
  if (count < network::NetGame::MaxOrdersPerTick) {
    ++count;
    return true;
  }
  ++work_->refused;
  if (refusals_->log.Note(command.player, camera ? L"more camera orders in a tick than it carries" : L"more orders in a tick than it carries",
                          Now)) {
    debug::LogFormat(common::format(L"NetCmd %d: Object with id %i refused: player %d gave more than %d %s in one tick") % command.id %
                     command.objectId % command.player % network::NetGame::MaxOrdersPerTick % (camera ? L"camera orders" : L"orders"));
  }
  return false;
}

bool NetCommandExecutor::FirstScriptCall(const NetCommand& command) {
  if (scripted_.insert({command.objectId, command.id}).second) return true;
  Refuse(command, L"its script called for this order once this tick already",
         L"refused: its script was called for this order once this tick already");
  return false;
}

objects::PlayerPtr NetCommandExecutor::PlayerOf(std::int32_t sessionPlayer) {
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  if (sessionPlayer == 0) return manager.GetCurrentPlayer();
  if (sessionPlayer < 0) return manager.GetNullPlayer();
  return manager.FindPlayerByName(sessionPlayer == HostPlayerId ? L"Player" : L"Enemy");
}

bool NetCommandExecutor::Execute(const NetCommand& command, std::int32_t tick) {
  if (command.id <= 0) return false;
  if (!CountOrder(command, tick)) return false;
  if (!std::isfinite(command.x) || !std::isfinite(command.y) || !std::isfinite(command.z)) {
    return Refuse(command, L"point not finite", L"refused: point not finite");
  }
  if (command.IsCamera()) {
    // This machine's camera takes its own player's orders alone: a peer's would move it.
    if (command.player != LocalPlayer()) {
      return Refuse(command, L"a camera order of another machine", L"refused: a camera order acts on its sender's machine alone");
    }
    if (!CameraOrders) return false;
    ++work_->run;
    CameraOrders(command);
    return true;
  }
  map::GameMap& map = map::GameMap::Instance();
  const objects::GameObjectPtr object = map.GetObjectById(command.objectId);
  if (!object || object->GetId() == 0) return Refuse(command, L"not found", L"not found");
  const managers::ObjectManager& objects = managers::ObjectManager::Instance();
  const objects::PlayerPtr owner = object->GetOwnerPlayer();
  const objects::PlayerPtr sender = PlayerOf(command.player);
  if (command.id == NetCommand::ScriptDebug) {
    // No order to a unit but the script's own debugging: of the sender's own objects in a network
    // game, of any object for the single player and in its replays, as the key alone always ran it.
    if (command.player != 0 && (!owner || sender == objects.GetNullPlayer() || owner != sender)) {
      return Refuse(command, L"is not the sender's", L"is not the sender's");
    }
    if (!FirstScriptCall(command)) return false;
    ++work_->run;
    driver_().QueueEvent(new ScriptDebugEvent(object, work_));
    return true;
  }
  auto* unit = dynamic_cast<objects::Unit*>(object.get());
  if (object->GetKind() != 0 || unit == nullptr) return Refuse(command, L"is not unit", L"is not unit");
  // Units of no player (id 0) take anyone's orders.
  const bool ownerless = !owner || owner == objects.GetNullPlayer() || owner->Id == 0;
  if (!ownerless && (sender == objects.GetNullPlayer() || owner != sender)) {
    return Refuse(command, L"is not the sender's", L"is not the sender's");
  }
  if (command.id == NetCommand::DefaultBehaviours) {
    if (!FirstScriptCall(command)) return false;
    ++work_->scriptCalls;
  }
  // The target is held to the rule of its kind for the sender's side: the unit's owner, or the sender
  // for a unit of no player, whom the unit would otherwise serve against anyone.
  std::int32_t mode = objects::GameObjectCommand::Replace;
  const objects::GameObjectCommandPtr order = BuildOrder(command, mode);
  if (order && !order->MayNameTarget(*sender, *unit)) return RefuseTarget(command);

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
  if (command.id == NetCommand::DefaultBehaviours) {
    // The setter calls the unit's script.
    unit->SetMovingBehaviour(2);
    unit->FiringBehaviour = 2;
    unit->SoldierBehaviour = 3;
  }
  if (order) driver_().QueueEvent(new PlayerOrderEvent(object, order, mode, command, refusals_, work_));
  ++work_->run;
  return true;
}
