#pragma once
// Reads a number the mission script left in a global, for the session's tests.
#include "Game/Session/Game.h"

inline double MissionScriptGlobal(const char* name) {
  scripts::LuaState& state = Game::Instance().GetScriptState();
  state.GetGlobal(name);
  const double value = state.ToNumber(-1);
  state.Pop();
  return value;
}
