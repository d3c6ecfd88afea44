#pragma once
// The global script functions every script state of the game gets right after its host created it:
// mission objectives, players, groups, game objects and the game session. They are the scripts' door
// to the engine: the log and _ALERT, the on-screen log (through the ScreenOutput hook), named events
// and script data files. Functions of the game layers above (objects, players, groups, the map, sound,
// time) join this library as those layers land.
//
// Every function follows the binding rules: a missing or mistyped argument gives no values and does
// nothing; a string argument must be a string (a number is not taken for one).
#include <string>

#include "Scripts/LuaState.h"

namespace scripts {

// Registers the functions in the state as globals; the stack is left as it was. A script may redefine
// any of them afterwards, and the engine then calls the script's version wherever it looks one up by
// name ("_ALERT" for errors, "ScreenWarning" for notices).
void RegisterGlobalFunctions(LuaState& state);

// Registration hook for functions of the game layers above (the map's waypoints and the like):
// RegisterGlobalFunctions registers them after the library's own, in the order they were added. A
// name added again replaces the function. The game adds them once at start-up.
void AddGameFunction(const std::wstring& name, ScriptFunction function);

// Shows a notice by calling the state's global "ScreenWarning" with the text, in protected mode (its
// failure goes to _ALERT). The object and unit tables give their obsolescence notices through it.
void ScriptWarning(LuaState& state, const std::wstring& text);

// Writes a script's text to the log as a line of its own (a line under way is ended first).
void WriteScriptLogLine(const std::wstring& text);

// "_ALERT" (message): a string message goes to the log as a line of its own; returns the value on top
// of its arguments (nothing without arguments). Every script error is sent here.
int LuaAlert(LuaState& state);
// "log" (text): the text to the log, as _ALERT does.
int LuaLog(LuaState& state);
// "ScreenLog", "ScreenError", "ScreenWarning" (text): a line of that kind on the on-screen log.
int LuaScreenLog(LuaState& state);
int LuaScreenError(LuaState& state);
int LuaScreenWarning(LuaState& state);
// "ScreenLogUser" (text, [colour index]): a line in the user colour; without a number a normal line.
int LuaScreenLogUser(LuaState& state);
// "EnableScreenLog" and "ShowScreenLog" (shown, a boolean): shows or hides the on-screen log.
int LuaEnableScreenLog(LuaState& state);
// "SetupScreenLog" (x, y, [seconds]): position in pixels and time per line (3 seconds by default).
int LuaSetupScreenLog(LuaState& state);

}  // namespace scripts
