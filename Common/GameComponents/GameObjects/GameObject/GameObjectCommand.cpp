#include "GameComponents/GameObjects/GameObject/GameObjectCommand.h"

#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/GameObjects/Unit/Unit.h"

namespace objects {

namespace {

// A unit changing between march and battle (or aligning for towing) takes no orders from players.
bool RefusesHumanOrders(const GameObject& object) {
  if (object.GetKind() != KindUnit) return false;
  const Unit* unit = dynamic_cast<const Unit*>(&object);
  return unit != nullptr && (unit->MoveFlags & Unit::ModeChange) != 0;
}

}  // namespace

CommandList& GameObjectCommand::TargetList(GameObject& object) const { return object.DefaultCommands; }
CommandList& StateBaseCommand::TargetList(GameObject& object) const { return object.StateCommands; }
CommandList& MoveBaseCommand::TargetList(GameObject& object) const { return object.MoveCommands; }
CommandList& AttackBaseCommand::TargetList(GameObject& object) const { return object.AttackCommands; }

void GameObjectCommand::Post(GameObject& object, std::int32_t mode) {
  if (object.GetFlags() & flags::NoMoreCommands) return;
  if (IsHuman && RefusesHumanOrders(object)) return;
  if (object.GetFlags() & flags::Logged) LogStart(object);
  CommandList& list = TargetList(object);
  switch (mode) {
    case Replace:
      for (const GameObjectCommandPtr& command : list) command->Cancel();
      list.push_back(this);
      break;
    case Front:
      list.push_front(this);
      break;
    case Append:
      list.push_back(this);
      break;
    default:
      break;
  }
}

void GameObjectCommand::Finish(GameObject& object) {
  if (object.GetFlags() & flags::Logged) LogFinished(object);
  const GameObjectCommandPtr self(this);
  TargetList(object).remove(self);
}

void GameObjectCommand::LogStart(GameObject& /*object*/) {}

void GameObjectCommand::LogFinished(GameObject& /*object*/) {}

void GameObjectCommand::Update(GameObject& object) {
  switch (State) {
    case New:
    case Running:
    case Cancelled:
      Execute(object);
      break;
    case Done:
    case Failed:
      Finish(object);
      break;
    default:
      break;
  }
}

bool RunFrontCommand(GameObject& object, CommandList& list) {
  if (list.empty()) return false;
  const GameObjectCommandPtr front = list.front();
  front->Update(object);
  return true;
}

}  // namespace objects
