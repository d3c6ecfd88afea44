#pragma once
// What the global script functions ask of the game above the script host: game objects, players,
// zones, script groups, the map and its waypoints. The script host lies below all of them, so the game
// object model fills this interface and installs it (SetGameServices); the script functions read and
// check their arguments here and hand plain values over. Without services installed, or where an
// implementation leaves an operation at its default, the functions give nothing.
//
// The sound the scripts play goes through SoundOutput, which the application installs next to its
// screen output.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Foundation/common/Counted.h"
#include "Foundation/math/Vector.h"
#include "Scripts/ScriptObject.h"

namespace scripts {

class LuaState;

// A player as a script names it: by id, by name, as the player's own script table ("__Pointer", an
// object userdata of the class "Player"), or not at all (the null player).
struct PlayerRef {
  enum class By { Null, Id, Name, Object };
  By by = By::Null;
  std::int32_t id = 0;
  std::wstring name;
  boost::intrusive_ptr<common::basic_counted> object;
};

class GameServices {
 public:
  virtual ~GameServices() = default;

  // ---- Game objects ------------------------------------------------------------------------------
  // The translation of the object's current state; false when it has none.
  virtual bool GetPosition(ScriptObject& object, math::vec3& position);
  // Moves the object's next state to the position and re-indexes it on the map.
  virtual void SetPosition(ScriptObject& object, const math::vec3& position);
  // The objects the game holds now (those a script may add to are bounded, ScriptBudgets.h).
  virtual std::size_t GetObjectCount();
  // Makes, starts (with its crew, for a unit) and places an object; the yaw when given. Raises on any
  // failure; the script function logs it.
  virtual ScriptObjectPtr CreateObject(const std::wstring& descName, const math::vec3* position, const float* yaw);
  // Makes a detonation, sets it off on the terrain type, starts and places it. Raises on any failure.
  virtual ScriptObjectPtr CreateDetonation(const std::wstring& descName, int terrainType, const math::vec3& position,
                                           const float* yaw);
  // A decal on the ground; a size of -1 is the decal's own.
  virtual void CreateDecal(const std::wstring& descName, const math::vec3& position, float size, float angle);
  // Runs the chunk's bytes, as the script gave them, in the object's own script state; nothing for an
  // object without a script.
  virtual void DoObjectScript(ScriptObject& object, const std::string& text, const std::wstring& chunkName);
  // Gives the object (a unit with its crew and passengers) to the player, when scripts may.
  virtual void AssignPlayer(ScriptObject& object, const PlayerRef& player);
  // The script event raised at the object's death.
  virtual void SetupDieEvent(ScriptObject& object, const std::wstring& eventName);

  // ---- Players and zones -------------------------------------------------------------------------
  // Pushes the player's script table (the null player when none matches); the count pushed.
  virtual int PushPlayer(LuaState& state, const PlayerRef& player);
  // The objects of the named zone owned by the player; false when the map has no such zone.
  virtual bool GetZoneObjects(const std::wstring& zoneName, const PlayerRef& player, std::vector<ScriptObjectPtr>& out);

  // ---- Script groups (an unknown group name raises) ----------------------------------------------
  virtual void AddGroup(const std::wstring& name);
  virtual void AssignScriptToGroup(const std::wstring& name, const std::wstring& script);
  virtual void AssignUnitToGroup(const std::wstring& name, ScriptObject& unit);
  virtual void AssignGroupToPlayer(const std::wstring& name, const PlayerRef& player);

  // ---- The map -----------------------------------------------------------------------------------
  // The height at (x, z): of the ground, under water too, or of the surface, never below the sea.
  // False when there is no map to ask.
  virtual bool GetHeight(const math::vec3& point, bool ground, float& height);
  virtual int GetTerrainType(const math::vec3& point);
  virtual bool IsInsideMap(const math::vec3& point);
  // False when there is no map to ask.
  virtual bool GetMapSize(float& size);
  // The named waypoint's position; an unknown name raises.
  virtual bool GetWayPoint(const std::wstring& name, math::vec3& position);
};

// Registration hook (not owned; null uninstalls, which is also the reset for tests).
void SetGameServices(GameServices* services);
GameServices* GetGameServices();

// Where the scripts' sounds go: the sound manager, installed by the application. Without one the
// sounds are not played.
class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // A positional sound without an owner.
  virtual void PlayAt(const math::vec3& position, const std::wstring& name) = 0;
  // The one current interface sound.
  virtual void PlayInterfaceSound(const std::wstring& name) = 0;
  // Streams the file in the slot (0 music, 1 speech).
  virtual void PlayMusic(int slot, const std::wstring& file) = 0;
};

void SetSoundOutput(SoundOutput* output);
SoundOutput* GetSoundOutput();

}  // namespace scripts
