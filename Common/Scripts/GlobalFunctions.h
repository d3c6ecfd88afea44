#pragma once
// The global script functions every script state of the game gets right after its host created it:
// mission objectives, players, groups, game objects and the game session. They are the scripts' door
// to the engine: the log and _ALERT, file queries, the on-screen log (ScreenOutput), game objects,
// players, zones, script groups, the map and its waypoints (GameServices, filled by the game object
// model), named events, sound (SoundOutput), game time, random numbers and script data files; and the
// table "terrains".
//
// Every function follows the binding rules: a missing or mistyped argument gives no values and does
// nothing; a string argument must be a string (a number is not taken for one), a number a number. Only
// "FindPlayer" ("Incorrect argument") and "GetZoneObjects" ("Incorrect player") raise script errors of
// their own. An engine failure inside a function (an unknown group or waypoint, a missing folder, an
// unreadable file) reaches _ALERT as the function's name and message, and the call gives no values.
#include <cstddef>
#include <string>

#include "Scripts/LuaState.h"

namespace scripts {

// Registers the functions in the state as globals in the library's order, then the table "terrains";
// the stack is left as it was. A script may redefine any of them afterwards, and the engine then calls
// the script's version wherever it looks one up by name ("_ALERT" for errors, "ScreenWarning" for
// notices).
void RegisterGlobalFunctions(LuaState& state);

// The library in its order of registration.
struct GlobalFunction {
  const wchar_t* name;
  ScriptFunction function;
  // Whether its calls change the game beyond the scripts' own states (LuaState::ChangesDigest).
  Effect effect = Effect::Reads;
};
const GlobalFunction* GlobalFunctionsBegin();
const GlobalFunction* GlobalFunctionsEnd();

// Shows a notice by calling the state's global "ScreenWarning" with the text, in protected mode (its
// failure goes to _ALERT). The object and unit tables give their obsolescence notices through it.
void ScriptWarning(LuaState& state, const std::wstring& text);

// Writes a script's text to the log as a line of its own (a line under way is ended first), when it
// fits the game's script output (ScriptBudgets.h); false, writing nothing, when not.
bool WriteScriptLogLine(const std::wstring& text);
// A line of the engine that a script's call caused (a notice, a failure logged rather than raised):
// it counts as the script's output, and is dropped when that is full.
void WriteScriptNotice(const std::wstring& text);

// ---- Log and alert ------------------------------------------------------------------------------
// "_ALERT" (message): a string message goes to the log as a line of its own; returns the value on top
// of its arguments (nothing without arguments). Every script error is sent here.
int LuaAlert(LuaState& state);
// "log" (text): the text to the log, as _ALERT does; past the game's script output a script error
// (_ALERT then drops its messages).
int LuaLog(LuaState& state);

// ---- Files: paths from scripts stay inside the mounts (no "..", not the whole machine, no link out
// of a mount's folder) -------------------------------------------------------------------------------
// "IsFileExists" (path, [folder]): whether the path names a file (not a folder) of the root or of the
// folder. An empty path or folder gives nothing; a missing folder raises.
int LuaIsFileExists(LuaState& state);
// "EnumerateFiles" ([folder], [prefix]): every file below the root or the folder, depth first, as
// prefix/name paths at 1..n. Symbolic links are neither listed nor followed.
int LuaEnumerateFiles(LuaState& state);

// ---- On-screen log ----------------------------------------------------------------------------------
// "ScreenLog", "ScreenError", "ScreenWarning" (text): a line of that kind on the on-screen log (which
// copies it to the log, so it counts as the script's output).
int LuaScreenLog(LuaState& state);
int LuaScreenError(LuaState& state);
int LuaScreenWarning(LuaState& state);
// "ScreenLogUser" (text, [colour index]): a line in the user colour; without a number a normal line.
int LuaScreenLogUser(LuaState& state);
// "EnableScreenLog" and "ShowScreenLog" (shown, a boolean): shows or hides the on-screen log.
int LuaEnableScreenLog(LuaState& state);
// "SetupScreenLog" (x, y, [seconds]): position in pixels and time per line (3 seconds by default).
int LuaSetupScreenLog(LuaState& state);

// ---- Game objects ---------------------------------------------------------------------------------
// "AssignPlayer" (object, player id or name): a new owner for the object (with its crew and passengers).
int LuaAssignPlayer(LuaState& state);
// "GetObjectId" (object): the id; nothing when no object is found.
int LuaGetObjectId(LuaState& state);
// "GetPosition" (object) and "SetPosition" (object, position).
int LuaGetPosition(LuaState& state);
int LuaSetPosition(LuaState& state);
// "CreateDecal" (name, [position], [size], [angle]).
int LuaCreateDecal(LuaState& state);
// "CreateObject" (name, [position], [yaw]) and "CreateDetonation" (name, terrain type, position, [yaw]):
// the new object's handle. A failure is logged ("Lua::CreateObject: Unable to create object(%s)") and
// gives nil; nothing reaches _ALERT.
int LuaCreateObject(LuaState& state);
int LuaCreateDetonation(LuaState& state);
// "SetupDieEvent" (object handle or id, event name).
int LuaSetupDieEvent(LuaState& state);
// "DoObjectScript" (object, text, [chunk name]): runs the text in the object's own state.
int LuaDoObjectScript(LuaState& state);

// ---- Players and zones --------------------------------------------------------------------------
// "FindPlayer" (id or name): the player's table, the null player's when none matches; any other
// argument raises "Incorrect argument".
int LuaFindPlayer(LuaState& state);
// "GetZoneObjects" (zone name, player): the zone's live objects of the player, by ascending id. The
// player is an id, a name or a player's object userdata; anything else raises "Incorrect player".
int LuaGetZoneObjects(LuaState& state);

// ---- Script groups ----------------------------------------------------------------------------------
// "AddGroup" (name): true. "AssignScriptToGroup" (name, text). "AssignUnitToGroup" (name, unit): other
// objects are ignored. "AssignGroupToPlayer" (name, player id or name; anything else the null player).
int LuaAddGroup(LuaState& state);
int LuaAssignScriptToGroup(LuaState& state);
int LuaAssignUnitToGroup(LuaState& state);
int LuaAssignGroupToPlayer(LuaState& state);

// ---- Map, terrain and waypoints --------------------------------------------------------------------
// "GetTerrainPoint" (position, [ground]): the position at the height of the ground (a true flag) or
// of the surface.
int LuaGetTerrainPoint(LuaState& state);
// "GetTerrainType" (position): a value of "terrains".
int LuaGetTerrainType(LuaState& state);
// "GetWayPoint" (name): the waypoint's position; an unknown name raises.
int LuaGetWayPoint(LuaState& state);
// "GetMapSize" (): the map's size.
int LuaGetMapSize(LuaState& state);
// "CalcDistance" (position, position): the distance in three dimensions.
int LuaCalcDistance(LuaState& state);
// "GetRandomRadiusPoint" (position, radius): obsolete; a random point near the position inside the map.
int LuaGetRandomRadiusPoint(LuaState& state);

// ---- Sound --------------------------------------------------------------------------------------
// "PlaySound" (name, [position]), "PlaySound2D" (name), "PlayMusic" (file, in the speech slot 1).
int LuaPlaySound(LuaState& state);
int LuaPlaySound2D(LuaState& state);
int LuaPlayMusic(LuaState& state);

// ---- Time and random numbers ------------------------------------------------------------------------
// "GetGameTime" (): the simulated tick in seconds (ticks of 0.1 s), the same on every peer and replay.
int LuaGetGameTime(LuaState& state);
// "GetGameEpoch" (): the game clock's tick.
int LuaGetGameEpoch(LuaState& state);
// "GetRandomNumber" ([scale]) and "GetRandomNumberh" ([scale]): obsolete, each logs its notice first.
int LuaGetRandomNumber(LuaState& state);
int LuaGetRandomNumberh(LuaState& state);

}  // namespace scripts
