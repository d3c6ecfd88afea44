/*
 * Passes lookups by id and by name to the map and the null object request to the object manager,
 * keeping no state, so each call asks those singletons anew.
 */
#include "GameComponents/ObjectManager/GameObjectDirectory.h"

#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/ObjectManager/ObjectManager.h"

namespace objects {

scripts::ScriptObjectPtr GameObjectDirectory::GetObjectById(std::int32_t id) {
  return map::GameMap::Instance().GetObjectById(id);
}

scripts::ScriptObjectPtr GameObjectDirectory::GetObjectByName(const std::wstring& name) {
  return map::GameMap::Instance().GetObjectByName(name);
}

scripts::ScriptObjectPtr GameObjectDirectory::GetNullObject() {
  return managers::ObjectManager::Instance().GetNullGameObject();
}

}  // namespace objects
