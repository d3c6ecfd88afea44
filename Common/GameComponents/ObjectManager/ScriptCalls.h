#pragma once
// What the script hosts of players and mission objectives share: looking their hooks up in their own
// state, calling them, and the field protection of their script classes. A script error inside a hook
// goes to the state's _ALERT and the tick goes on.
#include <string>

#include "Scripts/LuaState.h"

namespace scripts {

// Whether the state's global of that name is a function.
bool HasGlobalFunction(LuaState& state, const char* name);
// Calls the global function of that name with no arguments and no results when there is one.
void CallGlobalFunction(LuaState& state, const char* name);
// The state's set-up failed: the reason goes to the log under the host's name.
void LogScriptSetupFailure(const std::wstring& host);
// Raises the script error "write protected value(<key>)".
[[noreturn]] void RaiseWriteProtected(LuaState& state, int keyIndex);

}  // namespace scripts
