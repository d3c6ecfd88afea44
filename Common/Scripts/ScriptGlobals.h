#pragma once
// Reading and writing globals of a state from the engine outside any call into the state: a host
// looking its hooks up ("Main", "PreSave"), a warning looking up "ScreenWarning". A script may have
// given its globals a metatable (a strict mode that raises on unknown names, an inheritance through
// __index); a metamethod that raises would otherwise have no protected call to catch it. These
// functions run the access protected when the globals have a metatable and hand its error to
// _ALERT, so a hook lookup can never throw into the engine.
#include "Scripts/LuaState.h"

namespace scripts {

// Pushes the global of that name (nil when a metamethod raised); 1.
int GetGlobalGuarded(LuaState& state, const char* name);
// Pops the top value into the global of that name; false when a metamethod raised (value dropped).
bool SetGlobalGuarded(LuaState& state, const char* name);

}  // namespace scripts
