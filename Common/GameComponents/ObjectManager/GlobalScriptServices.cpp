/*
 * Carries out the global requests of scripts by passing them to the map and to the object, group
 * and way point managers. Objects arrive as script objects and are cast to GameObject; players
 * arrive as a PlayerRef, which ResolvePlayer turns into a player before use. New objects are
 * created at a placement, started and only then added to the map, with the steps special to units
 * and detonations fitted in before the map sees them.
 */
#include "GameComponents/ObjectManager/GlobalScriptServices.h"

#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameObjects/EffectObject/Detonation.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GroupManager/GroupManager.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/WayPointManager/WayPointManager.h"

namespace objects {

namespace {

constexpr int DetonationLeafId = 6;
// The value scripts set detonations off with.
constexpr float ScriptDetonationValue = -1.0f;

// The objects scripts name are the map's game objects (the object manager's directory finds no other).
GameObject& AsGameObject(scripts::ScriptObject& object) { return static_cast<GameObject&>(object); }

// An id or a name gives whatever the manager finds. A null reference, or an object that is not a
// Player, gives the null player.
PlayerPtr ResolvePlayer(const scripts::PlayerRef& player) {
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  switch (player.by) {
    case scripts::PlayerRef::By::Id:
      return manager.FindPlayerById(player.id);
    case scripts::PlayerRef::By::Name:
      return manager.FindPlayerByName(player.name);
    case scripts::PlayerRef::By::Object:
      // The cast also yields null for an empty object reference, which then falls through to the
      // null player.
      if (auto* found = dynamic_cast<Player*>(player.object.get())) return found;
      break;
    case scripts::PlayerRef::By::Null:
      break;
  }
  return manager.GetNullPlayer();
}

// Starts a new object and puts it on the map, as every maker of objects does.
void StartAndPlace(const GameObjectPtr& object) {
  object->Start();
  map::GameMap::Instance().AddObject(object);
}

}  // namespace

// The single instance is built on the first call, so it does not depend on the order in which
// other static objects are initialised.
GlobalScriptServices& GlobalScriptServices::Instance() {
  static GlobalScriptServices services;
  return services;
}

bool GlobalScriptServices::GetPosition(scripts::ScriptObject& object, math::vec3& position) {
  position = AsGameObject(object).CurrentState().GetPosition();
  return true;
}

void GlobalScriptServices::SetPosition(scripts::ScriptObject& object, const math::vec3& position) {
  GameObject& moved = AsGameObject(object);
  // The move is written to the next state, whereas GetPosition reads the current one.
  moved.NextStateRef().SetTranslation(position);
  moved.SetFlags(flags::Changed);
  // The map is told last, when the new position and the Changed flag are already in place.
  map::GameMap::Instance().MoveObject(GameObjectPtr(&moved));
}

// The map's objects (those carried inside others come with their carriers, a few each).
std::size_t GlobalScriptServices::GetObjectCount() { return map::GameMap::Instance().GetObjects().Size(); }

scripts::ScriptObjectPtr GlobalScriptServices::CreateObject(const std::wstring& descName, const math::vec3* position,
                                                            const float* yaw) {
  Transformation placement;
  // A null position or yaw leaves that part of the placement at its default.
  if (position != nullptr) placement.SetTranslation(*position);
  if (yaw != nullptr) placement.SetAngle(*yaw);
  const GameObjectPtr object = objects::CreateObject(descName, placement);
  object->Start();
  // The crew is made between Start and AddObject, so the unit enters the map already manned. This
  // step is why StartAndPlace is not used here.
  if (object->GetKind() == KindUnit) {
    if (auto* unit = dynamic_cast<Unit*>(object.get())) unit->CreateCrew();
  }
  map::GameMap::Instance().AddObject(object);
  return object;
}

scripts::ScriptObjectPtr GlobalScriptServices::CreateDetonation(const std::wstring& descName, int terrainType,
                                                                const math::vec3& position, const float* yaw) {
  Transformation placement;
  // The angle starts at 0, and a yaw, when given, replaces it.
  placement.Set(math::vec3(0.0f, 1.0f, 0.0f), 0.0f, position);
  if (yaw != nullptr) placement.SetAngle(*yaw);
  const GameObjectPtr object = objects::CreateObject(descName, placement);
  // The leaf id is what permits the static_cast, so the constant must stay in step with the id of
  // Detonation. An object of another leaf skips Detonate and is simply started and placed.
  if (object->GetLeafId() == DetonationLeafId) {
    // Detonate comes before Start, so the object already has its terrain type and value when it
    // starts and joins the map.
    static_cast<Detonation&>(*object).Detonate(terrainType, ScriptDetonationValue);
  }
  StartAndPlace(object);
  return object;
}

void GlobalScriptServices::CreateDecal(const std::wstring& descName, const math::vec3& position, float size,
                                       float angle) {
  map::GameMap::Instance().AddDecal(descName, position, size, angle);
}

void GlobalScriptServices::DoObjectScript(scripts::ScriptObject& object, const std::string& text,
                                          const std::wstring& chunkName) {
  AsGameObject(object).DoScript(text, chunkName);
}

void GlobalScriptServices::AssignPlayer(scripts::ScriptObject& object, const scripts::PlayerRef& player) {
  GameObject& owned = AsGameObject(object);
  // An object without this option keeps its owner, and its crew and passengers are not touched
  // either.
  if ((owned.GetOptions() & options::Bit1) == 0) return;
  const PlayerPtr owner = ResolvePlayer(player);
  owned.SetPlayer(owner);
  if (owned.GetKind() != KindUnit) return;
  if (auto* unit = dynamic_cast<Unit*>(&owned)) {
    // Copies: a change of owner may run scripts that move members.
    const std::vector<GameObjectPtr> crew = unit->GetCrew().Members();
    const std::vector<GameObjectPtr> passengers = unit->GetPassengers().Members();
    // Members get SetPlayer directly, so the option tested above for the carrier is not tested for
    // them. Both lists were taken after the carrier's own change of owner and before the first
    // member's.
    for (const GameObjectPtr& member : crew) member->SetPlayer(owner);
    for (const GameObjectPtr& member : passengers) member->SetPlayer(owner);
  }
}

void GlobalScriptServices::SetupDieEvent(scripts::ScriptObject& object, const std::wstring& eventName) {
  // This only stores the name, so a second call replaces the first.
  AsGameObject(object).DieEventName = eventName;
}

int GlobalScriptServices::PushPlayer(scripts::LuaState& state, const scripts::PlayerRef& player) {
  // The player is resolved first, so a reference that names no player object pushes the null
  // player.
  return ResolvePlayer(player)->PushToScript(state);
}

bool GlobalScriptServices::GetZoneObjects(const std::wstring& zoneName, const scripts::PlayerRef& player,
                                          std::vector<scripts::ScriptObjectPtr>& out) {
  map::GameMap& gameMap = map::GameMap::Instance();
  const map::Zone* zone = gameMap.GetZones().FindByName(zoneName);
  // False means an unknown zone. A known zone without matching objects gives true and adds nothing
  // to the list.
  if (zone == nullptr) return false;
  // Objects are matched by owner id, so a null reference collects those whose owner id is that of
  // the null player.
  const std::int32_t owner = ResolvePlayer(player)->Id;
  const int leaves = gameMap.GetObjectTree().GetLeafCount();
  for (const std::int32_t leaf : zone->Leaves) {
    // A zone read with a map of another size may name leaves this map does not have.
    if (leaf < 0 || leaf >= leaves) continue;
    for (const GameObjectPtr& object : gameMap.GetObjectLeaf(leaf).Objects) {
      // Matches are appended; what the caller's list already held stays in front.
      if (object->GetOwnerId() == owner) out.push_back(object);
    }
  }
  return true;
}

void GlobalScriptServices::AddGroup(const std::wstring& name) { managers::GroupManager::Instance().AddGroup(name); }

void GlobalScriptServices::AssignScriptToGroup(const std::wstring& name, const std::wstring& script) {
  managers::GroupManager::Instance().GetGroup(name)->SetScript(script);
}

void GlobalScriptServices::AssignUnitToGroup(const std::wstring& name, scripts::ScriptObject& unit) {
  managers::GroupManager::Instance().GetGroup(name)->AddUnit(GameObjectPtr(&AsGameObject(unit)));
}

void GlobalScriptServices::AssignGroupToPlayer(const std::wstring& name, const scripts::PlayerRef& player) {
  managers::GroupManager::Instance().GetGroup(name)->AssignToPlayer(ResolvePlayer(player));
}

bool GlobalScriptServices::GetHeight(const math::vec3& point, bool ground, float& height) {
  map::GameMap& gameMap = map::GameMap::Instance();
  // The point's own y is the starting value: if the map's call leaves height alone, a point at y
  // 12 gives 12. The result is true either way.
  height = point.y;
  if (ground) {
    gameMap.GetGroundHeight(point, height);
  } else {
    gameMap.GetSurfaceHeight(point, height);
  }
  return true;
}

int GlobalScriptServices::GetTerrainType(const math::vec3& point) {
  return map::GameMap::Instance().GetTerrainType(point);
}

bool GlobalScriptServices::IsInsideMap(const math::vec3& point) { return map::GameMap::Instance().IsInsideMap(point); }

bool GlobalScriptServices::GetMapSize(float& size) {
  // The size comes from the map's info data, not from GameMap, which answers the other terrain
  // queries here.
  size = map::MapInfoData::Instance().MapSize;
  return true;
}

bool GlobalScriptServices::GetWayPoint(const std::wstring& name, math::vec3& position) {
  // The coordinates are copied into the caller's vector, so later changes to the way point do not
  // reach it.
  position = managers::WayPointManager::Instance().Find(name).Coords;
  return true;
}

}  // namespace objects
