#include "GameComponents/ObjectManager/TickDriver.h"

#include "Engine/sound/SoundManager.h"
#include "Foundation/managers/TimeManager.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GroupManager/GroupManager.h"
#include "GameComponents/ObjectManager/ObjectContainer.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Scripts/ScriptBudgets.h"

namespace {

// Kinds 0 to 5 live; trees (kind 6) stand still for the whole mission.
constexpr int FirstTickedKind = objects::KindUnit;
constexpr int EndOfTickedKinds = objects::KindTree;

}  // namespace

void TickDriver::PostAll(std::vector<objects::GameObjectEventPtr>& queue) {
  // Taken out first: posting may queue further events, which wait for the next round.
  std::vector<objects::GameObjectEventPtr> events;
  events.swap(queue);
  for (const objects::GameObjectEventPtr& event : events) event->Post();
}

void TickDriver::Update(std::int32_t tick) {
  if (tick <= lastTick_) return;
  // The tick's scripts share one allowance: however many scripted objects there are, a tick's
  // scripts run a bounded number of instructions.
  const scripts::TickScope scripts;
  map::GameMap& gameMap = map::GameMap::Instance();
  gameMap.GetGridMap().ResetSearchBudget();
  lastTick_ = tick;
  managers::TimeManager::Instance().SetExecutedTick(tick);

  PostAll(tickQueue_);
  gameMap.FlushRemovedObjects();

  map::ObjectSet& all = gameMap.GetObjects();
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  // Both passes re-read the end of the ticked kinds at every step: objects made during a pass join
  // their kind's group, and are visited in this tick when that group lies ahead.
  for (auto it = all.KindBegin(FirstTickedKind); it != all.KindBegin(EndOfTickedKinds); ++it) {
    (*it)->ApplyChanges();
  }
  for (const objects::PlayerPtr& player : manager.GetPlayers()) player->ApplyChanges();

  // The set's own reference keeps each object alive through its Live: removals wait for the next
  // tick's flush, so no holder of ours is needed.
  for (auto it = all.KindBegin(FirstTickedKind); it != all.KindBegin(EndOfTickedKinds); ++it) (*it)->Live(tick);
  // A player's tick may add or drop players; the copy keeps the walk on the players of the tick.
  const std::vector<objects::PlayerPtr> players = manager.GetPlayers();
  for (const objects::PlayerPtr& player : players) player->Live(tick);
  managers::GroupManager::Instance().RunMain();

  sound::SoundManager::Instance().NotifyTick();
}

void TickDriver::Reset() {
  map::GameMap& gameMap = map::GameMap::Instance();
  map::ObjectSet& all = gameMap.GetObjects();
  for (auto it = all.begin(); it != all.end(); ++it) {
    const objects::GameObjectPtr object = *it;
    managers::SetUpOrFail(*object, [&object] { object->Start(); });
  }
  for (const objects::GameObjectPtr& object : all) object->ApplyChanges();
  const std::vector<objects::PlayerPtr> players = managers::ObjectManager::Instance().GetPlayers();
  for (const objects::PlayerPtr& player : players) player->Reset();
  managers::GroupManager::Instance().InitializeAll();
}

void TickDriver::RunPendingEvents() { PostAll(frameQueue_); }
