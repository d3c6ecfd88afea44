// The global functions over the game above the script host: objects, players, zones, groups, the map.
#include <algorithm>
#include <string>
#include <vector>

#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/math/Random.h"
#include "Foundation/math/Scalar.h"
#include "Foundation/math/Transcendental.h"
#include "Scripts/GameServices.h"
#include "Scripts/GlobalFunctions.h"
#include "Scripts/LuaApi.h"
#include "Scripts/LuaBind.h"
#include "Scripts/ScriptBudgets.h"

namespace scripts {

namespace {

// Caps the draws in LuaGetRandomRadiusPoint: when the eleventh step still ends outside the map,
// the script gets no point.
constexpr int RandomRadiusAttempts = 11;

// A player named by id (a number) or name (a string); false for any other value.
bool ReadPlayerIdOrName(LuaState& state, int index, PlayerRef& player) {
  // Strings are tested first, so a value that passed both tests would be read as a name, not as an
  // id.
  if (state.IsString(index)) {
    player.by = PlayerRef::By::Name;
    player.name = state.ToString(index);
    return true;
  }
  if (state.IsNumber(index)) {
    player.by = PlayerRef::By::Id;
    player.id = state.ToInteger(index);
    return true;
  }
  // The player is left untouched here, which lets LuaAssignGroupToPlayer ignore the result and
  // pass on a default PlayerRef.
  return false;
}

// A string argument that is not empty.
bool ReadNonEmptyString(LuaState& state, int index, std::wstring& out) {
  if (!state.IsString(index)) return false;
  // An empty string is still written to the output before false is returned, so callers may use it
  // only after true.
  out = state.ToString(index);
  return !out.empty();
}

// The object argument, found with an id of 1 or more.
ScriptObject* FoundObject(LuaState& state, int index) { return GetObject(state, index, nullptr); }

// The yaw after a position that was read: the number right after it.
const float* ReadYawAfter(LuaState& state, int index, float& yaw) {
  if (!state.IsNumber(index)) return nullptr;
  yaw = static_cast<float>(state.ToNumber(index));
  // The pointer leads to the caller's own variable, so that variable must outlive the service call
  // that gets it. Null means that no yaw was given, which differs from a yaw of 0.
  return &yaw;
}

// The objects' handles by ascending id, each object once.
int PushObjectSet(LuaState& state, std::vector<ScriptObjectPtr> objects) {
  // Nulls go first because both comparisons below dereference their arguments.
  objects.erase(std::remove(objects.begin(), objects.end(), nullptr), objects.end());
  std::sort(objects.begin(), objects.end(),
            [](const ScriptObjectPtr& a, const ScriptObjectPtr& b) { return a->GetObjectId() < b->GetObjectId(); });
  // std::unique drops only equal neighbours, so it depends on the sort before it. Ids 7, 3, null,
  // 7 become 3, 7, 7 and then 3, 7.
  objects.erase(std::unique(objects.begin(), objects.end(),
                            [](const ScriptObjectPtr& a, const ScriptObjectPtr& b) {
                              return a->GetObjectId() == b->GetObjectId();
                            }),
                objects.end());
  return PushObjectList(state, objects);
}

// Pushes the handle of what the maker made. Any failure of making, starting or placing it is logged
// under the function's name and gives nothing: a descriptor that is missing or broken is the
// mission's fault, and the script goes on.
template <class Make>
int PushCreated(LuaState& state, const wchar_t* function, const std::wstring& descName, Make make) {
  ScriptObjectPtr object;
  try {
    // Only the making runs inside the try. A refusal by CheckRoomForObject has to be raised before
    // PushCreated is called, or the catch-all would turn it into a mere notice.
    object = make();
  } catch (...) {
    WriteScriptNotice((common::format(L"Lua::%s: Unable to create object(%s)") % function % descName).str());
    return 0;
  }
  // A maker that returns null without throwing also gives the script nothing, but no notice is
  // written.
  if (!object) return 0;
  return PushObjectHandle(state, object.get());
}

// Objects are made only while the game holds fewer than scripts may make it hold; each costs its making.
void CheckRoomForObject(LuaState& state, GameServices& services, const char* function) {
  // Charged before the count is looked at, so a refused creation costs the script as much as one
  // that goes ahead.
  ChargeInstructions(state.GetState(), CreationCost);
  const std::size_t held = services.GetObjectCount();
  // Holding exactly MaxObjectsForScripts is already too many: the last creation let through starts
  // with one object fewer.
  if (held >= MaxObjectsForScripts) {
    state.Error(std::string(function) + ": refused, the game holds " + std::to_string(held) +
                " objects, the most scripts may make it hold");
  }
}

}  // namespace

// ---- Game objects -------------------------------------------------------------------------------

int LuaAssignPlayer(LuaState& state) {
  GameServices* services = GetGameServices();
  // Returning 0 means no results in Lua, so a missing game or argument is passed over quietly and
  // raises no script error. Most functions below follow the same convention.
  if (services == nullptr || state.GetTop() < 2) return 0;
  const ScriptObjectPtr object = GetObjectRef(state, 1);
  PlayerRef player;
  if (!object || !ReadPlayerIdOrName(state, 2, player)) return 0;
  services->AssignPlayer(*object, player);
  return 0;
}

// Needs no game services: the id is read from the object itself, and an argument that finds no
// object gives no value.
int LuaGetObjectId(LuaState& state) {
  const ScriptObject* object = FoundObject(state, 1);
  if (object == nullptr) return 0;
  return state.PushInteger(object->GetObjectId());
}

int LuaGetPosition(LuaState& state) {
  GameServices* services = GetGameServices();
  ScriptObject* object = FoundObject(state, 1);
  math::vec3 position;
  // The order matters: the object is dereferenced only once it is known to exist, and the position
  // is used only when the service says it filled it in.
  if (services == nullptr || object == nullptr || !services->GetPosition(*object, position)) return 0;
  return PushPosition(state, position);
}

int LuaSetPosition(LuaState& state) {
  GameServices* services = GetGameServices();
  ScriptObject* object = FoundObject(state, 1);
  math::vec3 position;
  // ReadPosition returns 0 when it reads no position, and the object then stays where it is.
  if (services == nullptr || object == nullptr || ReadPosition(state, 2, position) == 0) return 0;
  services->SetPosition(*object, position);
  return 0;
}

int LuaCreateDecal(LuaState& state) {
  GameServices* services = GetGameServices();
  std::wstring name;
  if (services == nullptr || !ReadNonEmptyString(state, 1, name)) return 0;
  // A decal costs as much as an object but is not checked against the object limit, since
  // CheckRoomForObject is not called.
  ChargeInstructions(state.GetState(), CreationCost);
  math::vec3 position;
  float size = -1.0f;
  float angle = 0.0f;
  // The result is the number of arguments the position took, and later arguments are found from
  // it. If it took three, from 2 to 4, the size is at 5 and the angle at 6.
  const int used = ReadPosition(state, 2, position);
  if (used != 0) {
    // Size and angle are tested separately, so a script can pass nil for the size, keep the -1
    // default and still give an angle. Without a position neither is read.
    if (state.IsNumber(2 + used)) size = static_cast<float>(state.ToNumber(2 + used));
    if (state.IsNumber(3 + used)) angle = static_cast<float>(state.ToNumber(3 + used));
  }
  services->CreateDecal(name, position, size, angle);
  return 0;
}

int LuaCreateObject(LuaState& state) {
  GameServices* services = GetGameServices();
  std::wstring name;
  if (services == nullptr || !ReadNonEmptyString(state, 1, name)) return 0;
  // Must stay outside the maker passed to PushCreated, so that the refusal reaches the script as
  // an error.
  CheckRoomForObject(state, *services, "CreateObject");
  math::vec3 position;
  float yaw = 0.0f;
  const int used = ReadPosition(state, 2, position);
  // A yaw counts only after a position. Without one, the service gets null for both.
  const float* yawGiven = used != 0 ? ReadYawAfter(state, 2 + used, yaw) : nullptr;
  // The lambda captures locals by reference, which holds because PushCreated runs it before
  // returning and does not keep it.
  return PushCreated(state, L"CreateObject", name,
                     [&] { return services->CreateObject(name, used != 0 ? &position : nullptr, yawGiven); });
}

int LuaCreateDetonation(LuaState& state) {
  GameServices* services = GetGameServices();
  std::wstring name;
  if (services == nullptr || state.GetTop() < 3 || !ReadNonEmptyString(state, 1, name) || !state.IsNumber(2)) return 0;
  CheckRoomForObject(state, *services, "CreateDetonation");
  const int terrainType = state.ToInteger(2);
  math::vec3 position;
  float yaw = 0.0f;
  const int used = ReadPosition(state, 3, position);
  // The position starts at 3 here, after the name and the terrain type, so a position of one
  // argument puts the yaw at 4.
  const float* yawGiven = used != 0 ? ReadYawAfter(state, 3 + used, yaw) : nullptr;
  return PushCreated(state, L"CreateDetonation", name,
                     [&] { return services->CreateDetonation(name, terrainType, position, yawGiven); });
}

int LuaSetupDieEvent(LuaState& state) {
  GameServices* services = GetGameServices();
  if (services == nullptr || state.GetTop() < 2 || !state.IsString(2)) return 0;
  // By handle or id only: a name could match another object than the one meant.
  const int type = lua_type(state.GetState(), 1);
  // lua_type reports the value's real type without conversion, so even a string of digits such as
  // "12" is refused.
  if (type != LUA_TLIGHTUSERDATA && type != LUA_TNUMBER) return 0;
  ScriptObject* object = FoundObject(state, 1);
  if (object == nullptr) return 0;
  services->SetupDieEvent(*object, state.ToString(2));
  return 0;
}

int LuaDoObjectScript(LuaState& state) {
  GameServices* services = GetGameServices();
  if (services == nullptr || state.GetTop() < 2 || !state.IsString(2)) return 0;
  // The chunk's bytes as they are: the script engine compiles any bytes in its comments and strings.
  const std::string text = ToNarrowString(state.GetState(), 2);
  // An empty chunk ends here, before the object is looked up.
  if (text.empty()) return 0;
  ScriptObject* object = FoundObject(state, 1);
  if (object == nullptr) return 0;
  const std::wstring chunkName = state.IsString(3) ? state.ToString(3) : std::wstring(L"?");
  services->DoObjectScript(*object, text, chunkName);
  return 0;
}

// ---- Players and zones --------------------------------------------------------------------------

int LuaFindPlayer(LuaState& state) {
  PlayerRef player;
  // The argument is judged before the services are fetched, so a wrong one is a script error even
  // when there is no game.
  if (!ReadPlayerIdOrName(state, 1, player)) state.ErrorW(L"Incorrect argument");
  GameServices* services = GetGameServices();
  // The service pushes the player itself, and its return value is the result count handed to Lua.
  return services != nullptr ? services->PushPlayer(state, player) : 0;
}

int LuaGetZoneObjects(LuaState& state) {
  if (state.GetTop() < 2) return 0;
  PlayerRef player;
  if (state.IsUserdata(2)) {
    // Only a player's own reference is a player; any other userdata could be anything.
    player.object = state.GetClassName(2) == L"Player" ? state.ToObject(2) : nullptr;
    // Reached both by userdata of another class and by a Player reference that yields no object.
    if (!player.object) state.ErrorW(L"Incorrect player");
    player.by = PlayerRef::By::Object;
  } else if (!ReadPlayerIdOrName(state, 2, player)) {
    state.ErrorW(L"Incorrect player");
  }
  GameServices* services = GetGameServices();
  // Checked after the player, so a bad player raises an error even when the zone name is no
  // string.
  if (services == nullptr || !state.IsString(1)) return 0;
  std::vector<ScriptObjectPtr> objects;
  // False gives the script no value, while true with an empty list still goes on to PushObjectSet.
  if (!services->GetZoneObjects(state.ToString(1), player, objects)) return 0;
  return PushObjectSet(state, std::move(objects));
}

// ---- Script groups ----------------------------------------------------------------------------------

int LuaAddGroup(LuaState& state) {
  GameServices* services = GetGameServices();
  if (services == nullptr || !state.IsString(1)) return 0;
  services->AddGroup(state.ToString(1));
  // True tells the script that the name was passed on; without services or a string name it gets
  // no value.
  return state.PushBoolean(true);
}

int LuaAssignScriptToGroup(LuaState& state) {
  GameServices* services = GetGameServices();
  if (services == nullptr || !state.IsString(1) || !state.IsString(2)) return 0;
  services->AssignScriptToGroup(state.ToString(1), state.ToString(2));
  return 0;
}

int LuaAssignUnitToGroup(LuaState& state) {
  GameServices* services = GetGameServices();
  if (services == nullptr || !state.IsString(1)) return 0;
  ScriptObject* unit = FoundObject(state, 2);
  // Only objects of kind 0 can join a group; others are ignored without an error.
  if (unit == nullptr || unit->GetObjectKind() != 0) return 0;
  services->AssignUnitToGroup(state.ToString(1), *unit);
  return 0;
}

int LuaAssignGroupToPlayer(LuaState& state) {
  GameServices* services = GetGameServices();
  // The second argument must be present but may be nil: a group with an explicit nil goes on with
  // the default PlayerRef, while a group alone does nothing.
  if (services == nullptr || state.GetTop() < 2 || !state.IsString(1)) return 0;
  PlayerRef player;  // any other value: the null player
  ReadPlayerIdOrName(state, 2, player);
  services->AssignGroupToPlayer(state.ToString(1), player);
  return 0;
}

// ---- Map, terrain and waypoints --------------------------------------------------------------------

int LuaGetTerrainPoint(LuaState& state) {
  GameServices* services = GetGameServices();
  math::vec3 point;
  const int used = ReadPosition(state, 1, point);
  if (services == nullptr || used == 0) return 0;
  float height = 0.0f;
  // The value right after the position is handed on as GetHeight's flag, and the height is used
  // only when the call succeeds.
  if (!services->GetHeight(point, state.ToBoolean(1 + used), height)) return 0;
  // Only y is replaced, so the script gets back the x and z it asked about.
  point.y = height;
  return PushPosition(state, point);
}

int LuaGetTerrainType(LuaState& state) {
  GameServices* services = GetGameServices();
  math::vec3 point;
  if (services == nullptr || ReadPosition(state, 1, point) == 0) return 0;
  return state.PushInteger(services->GetTerrainType(point));
}

int LuaGetWayPoint(LuaState& state) {
  GameServices* services = GetGameServices();
  math::vec3 position;
  if (services == nullptr || !state.IsString(1) || !services->GetWayPoint(state.ToString(1), position)) return 0;
  return PushPosition(state, position);
}

int LuaGetMapSize(LuaState& state) {
  GameServices* services = GetGameServices();
  float size = 0.0f;
  if (services == nullptr || !services->GetMapSize(size)) return 0;
  return state.PushNumber(size);
}

int LuaCalcDistance(LuaState& state) {
  math::vec3 a;
  math::vec3 b;
  const int used = ReadPosition(state, 1, a);
  // The second position begins where the first ended: at 2 if that took one argument, at 4 if it
  // took three.
  if (used == 0 || ReadPosition(state, 1 + used, b) == 0) return 0;
  // The height difference counts too: (0, 0, 0) and (3, 4, 12) are 13 apart, not 5.
  return state.PushNumber((a - b).Length());
}

int LuaGetRandomRadiusPoint(LuaState& state) {
  WriteScriptNotice(L"Lua::GetRandomRadiusPoint: Obsolete, do not use!");
  GameServices* services = GetGameServices();
  math::vec3 point;
  const int used = ReadPosition(state, 1, point);
  // The starting point must itself be on the map, and the radius must follow it directly.
  if (services == nullptr || used == 0 || !services->IsInsideMap(point) || !state.IsNumber(1 + used)) return 0;
  const float radius = static_cast<float>(state.ToNumber(1 + used));
  bool inside = false;
  // Each attempt moves on from the one before: a point near the edge wanders back in.
  for (int attempt = 0; attempt < RandomRadiusAttempts && !inside; ++attempt) {
    // A draw of 50 with a radius of 20 gives a step of 10. The distance is drawn before the angle;
    // swapping the two would give other points from the same sequence of draws.
    const float distance = static_cast<float>(math::Random(100)) * 0.01f * radius;
    // Maps the draw to a signed angle in radians: 50 gives half of Pi, 100 gives 0 and 150 gives
    // minus half of Pi.
    const float angle = static_cast<float>(100 - math::Random(200)) * 0.01f * math::Pi;
    // Steps add up, so after several attempts the point can lie further from the start than the
    // radius.
    point.x += math::Cos(angle) * distance;
    point.z += math::Sin(angle) * distance;
    inside = services->IsInsideMap(point);
  }
  float height = 0.0f;
  // The height is asked for only once a step has landed inside the map; if it cannot be had, the
  // script gets no point.
  if (!inside || !services->GetHeight(point, false, height)) return 0;
  point.y = height;
  return PushPosition(state, point);
}

}  // namespace scripts
