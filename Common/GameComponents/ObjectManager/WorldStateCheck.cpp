/*
 * Writes the state of the whole mission into one stream, going from counters to players,
 * visibility and map objects. The order is part of the format: two streams can only be compared
 * when both were written in it.
 */
#include "GameComponents/ObjectManager/WorldStateCheck.h"

#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"

namespace objects {

void WriteWorldStateCheck(StateWriter& out) {
  const managers::ObjectManager& manager = managers::ObjectManager::Instance();
  out.Put(manager.GetObjectIds());
  out.Put(manager.GetPlayerIds());
  out.Put(manager.GetAllianceIds());
  out.Put(manager.GetObjectiveIds());
  for (const PlayerPtr& player : manager.GetPlayers()) player->WriteStateCheck(out);
  map::GameMap::Instance().GetVisibilityMap().WriteStateCheck(out);
  const map::ObjectSet& objects = map::GameMap::Instance().GetObjects();
  // The count comes first, so a missing object shows up before the objects' own values.
  out.Put(static_cast<std::uint32_t>(objects.Size()));
  for (const GameObjectPtr& object : objects) object->WriteStateCheck(out);
}

}  // namespace objects
