/*
 * Keeps the mission's players, the creators by class name and the id counters, and makes objects
 * from them. CreateObject takes the next id, and Create goes from descriptor to class name to
 * creator. Searches that find no player give the neutral one, which also stands in as current and
 * mission player until one is set. The constructor hands the script side its object directory and
 * services, and the destructor takes them back before it clears the players. Clear ends a mission
 * but keeps the creators, while Reset drops them too.
 */
#include "GameComponents/ObjectManager/ObjectManager.h"

#include <algorithm>
#include <limits>

#include "Descs/descs/DescCache.h"
#include "Foundation/common/Exception.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/NullGameObject.h"
#include "GameComponents/ObjectManager/GlobalScriptServices.h"

namespace managers {

ObjectManager& ObjectManager::Instance() { return common::Singleton<ObjectManager>::Instance(); }

ObjectManager::ObjectManager()
    : nullPlayer_(new objects::NullPlayer), currentPlayer_(nullPlayer_), missionPlayer_(nullPlayer_) {
  // The null object is handed its player directly, as this manager is still being made.
  nullObject_ = new objects::NullGameObject(nullPlayer_);
  scripts::SetObjectDirectory(&directory_);
  scripts::SetGameServices(&objects::GlobalScriptServices::Instance());
}

ObjectManager::~ObjectManager() {
  // Withdraws only its own entries; a directory or services installed by someone else meanwhile
  // stay.
  if (scripts::GetObjectDirectory() == &directory_) scripts::SetObjectDirectory(nullptr);
  if (scripts::GetGameServices() == &objects::GlobalScriptServices::Instance()) scripts::SetGameServices(nullptr);
  // Players and their objects hold each other; clearing breaks the rings before the last release.
  Clear();
}

void ObjectManager::Reset() {
  Clear();
  // Create fails for every class after this until the creators are registered again.
  creators_.clear();
  // A new object, so a pointer to the earlier neutral player no longer equals what GetNullPlayer
  // gives.
  nullPlayer_ = new objects::NullPlayer;
  currentPlayer_ = nullPlayer_;
  missionPlayer_ = nullPlayer_;
  nullObject_ = new objects::NullGameObject(nullPlayer_);
  scripts::SetObjectDirectory(&directory_);
  scripts::SetGameServices(&objects::GlobalScriptServices::Instance());
}

std::int32_t ObjectManager::NewObjectId() {
  // Tested before the increment, since going past the largest int would be undefined.
  if (objectIds_ == std::numeric_limits<std::int32_t>::max()) {
    throw common::failure(COMMON_HERE, L"No object id left after %d") % objectIds_;
  }
  return ++objectIds_;
}

// Only ever raises the counter: with 12 handed out, reserving 40 makes the next id 41, while
// reserving 5 changes nothing.
void ObjectManager::ReserveObjectId(std::int32_t id) { objectIds_ = std::max(objectIds_, id); }

void ObjectManager::RegisterCreator(const std::wstring& className, Creator creator) {
  // A second registration under the same name replaces the first.
  creators_[className] = creator;
}

objects::GameObjectPtr ObjectManager::Create(const std::wstring& descName, std::int32_t id,
                                             const objects::Transformation& placement) {
  const descs::BasicDescPtr desc = descs::FindDesc(descName);
  const std::wstring& className = desc->GetClassName();
  const auto creator = creators_.find(className);
  if (creator == creators_.end()) throw common::failure(COMMON_HERE, L"Unknown ClassName %s") % className;
  return creator->second(descName, id, placement);
}

void ObjectManager::Clear() {
  objectIds_ = 0;
  playerIds_ = 0;
  allianceIds_ = 0;
  objectiveIds_ = 0;
  networkGame_ = false;
  currentPlayer_ = nullPlayer_;
  missionPlayer_ = nullPlayer_;
  std::vector<objects::PlayerPtr> players;
  // The list is emptied before any player is cleared, so code reached from there finds no
  // half-cleared player in the manager and cannot change the list being walked. The local copy
  // lets go of the players at the end.
  players.swap(players_);
  for (const objects::PlayerPtr& player : players) player->Clear();
}

void ObjectManager::SetCurrentPlayer(const objects::PlayerPtr& player) {
  missionPlayer_ = player;
  SetLocalPlayer(player);
}

void ObjectManager::SetLocalPlayer(const objects::PlayerPtr& player) {
  currentPlayer_ = player;
  map::GameMap& gameMap = map::GameMap::Instance();
  // Without a loaded map only the pointer changes, as there is no visibility map to tell.
  if (gameMap.IsLoaded()) gameMap.GetVisibilityMap().SetViewingPlayer(player);
}

bool ObjectManager::SetCurrentPlayerByName(const std::wstring& name) {
  for (const objects::PlayerPtr& player : players_) {
    if (player->Name == name) {
      SetCurrentPlayer(player);
      return true;
    }
  }
  return false;
}

objects::PlayerPtr ObjectManager::FindPlayerByName(const std::wstring& name) const {
  for (const objects::PlayerPtr& player : players_) {
    if (player->Name == name) return player;
  }
  // An unknown name is not told by null: a caller who must know compares with the neutral player.
  return nullPlayer_;
}

objects::PlayerPtr ObjectManager::FindPlayerById(std::int32_t id) const {
  for (const objects::PlayerPtr& player : players_) {
    if (player->Id == id) return player;
  }
  return nullPlayer_;
}

void ObjectManager::SetIds(std::int32_t objects, std::int32_t players, std::int32_t alliances,
                           std::int32_t objectives) {
  // Sets the counters outright, even to lower values, so it belongs before any ReserveObjectId: 10
  // set after reserving 40 would hand out 11 next.
  objectIds_ = objects;
  playerIds_ = players;
  allianceIds_ = alliances;
  objectiveIds_ = objectives;
}

}  // namespace managers

namespace objects {

GameObjectPtr CreateObject(const std::wstring& descName, const Transformation& placement) {
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  // The id is drawn before the descriptor is looked up: if creation with id 7 throws, the next
  // object gets 8.
  const std::int32_t id = manager.NewObjectId();
  return manager.Create(descName, id, placement);
}

GameObjectPtr GetNullGameObject() { return managers::ObjectManager::Instance().GetNullGameObject(); }
PlayerPtr GetNullPlayer() { return managers::ObjectManager::Instance().GetNullPlayer(); }
PlayerPtr GetCurrentPlayer() { return managers::ObjectManager::Instance().GetCurrentPlayer(); }
PlayerPtr GetMissionPlayer() { return managers::ObjectManager::Instance().GetMissionPlayer(); }
PlayerPtr FindPlayerByName(const std::wstring& name) {
  return managers::ObjectManager::Instance().FindPlayerByName(name);
}
PlayerPtr FindPlayerById(std::int32_t id) { return managers::ObjectManager::Instance().FindPlayerById(id); }

}  // namespace objects
