#pragma once
// Helpers for tests of object scripts: the results of a script expression evaluated in an object's own
// state, and the screen output that records its lines.
#include <string>

#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "Scripts/tests/RecordingScreen.h"

namespace objects::testing {

using scripts::test::RecordingScreen;

// The values of the expression list evaluated in the object's state, joined by ','. nil, booleans,
// numbers (as the script engine prints them) and strings show as themselves, other values by their
// type; no values give the empty text. The stack is left as it was.
std::string Results(GameObject& object, const std::wstring& expressions);
// The same in any script state (a player's, an objective's).
std::string Results(scripts::LuaState& state, const std::wstring& expressions);

}  // namespace objects::testing
