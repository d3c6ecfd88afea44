// The script table "soldier", registered after the unit's: the soldier's stance, its unconscious state,
// its mine order and its shelter. An argument of the wrong type is a script error naming the function
// and the argument; a mine point outside the map orders nothing.
#include <cstdint>
#include <string>

#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Soldier/Soldier.h"
#include "Scripts/LuaBind.h"

namespace objects {

namespace soldierscript {

using scripts::LuaState;
using SoldierFunction = int (*)(Soldier& self, LuaState& state);

// The stance of each script mode: "Prone" 1, "Crouch" 2, "Stand" 3; 0 and anything else stands too.
constexpr std::int32_t StanceOfMode[] = {Soldier::Running, Soldier::Crawling, Soldier::Sitting, Soldier::Running};

[[noreturn]] void BadArgument(LuaState& state, const char* function, const char* expected) {
  state.Error(std::string("bad argument #1 to '") + function + "' (" + expected + " expected)");
}

int GetPlayerMovementMode(Soldier& self, LuaState& state) {
  state.PushInteger(self.SoldierBehaviour);
  return 1;
}

int SetMovementMode(Soldier& self, LuaState& state) {
  if (!state.IsNumber(1)) BadArgument(state, "SetMovementMode", "number");
  std::int32_t mode = state.ToInteger(1);
  if (mode < 0 || mode > 3) mode = 0;
  self.SetMovementMode(StanceOfMode[mode]);
  return 0;
}

int SetUnconsciousState(Soldier& self, LuaState& state) {
  if (!state.IsBoolean(1)) BadArgument(state, "SetUnconsciousState", "boolean");
  const bool unconscious = state.ToBoolean(1);
  if (unconscious) {
    self.StopMovement();
    self.OnStopped();
    self.StopFiring();
  }
  self.Unconscious = unconscious ? 1 : 0;
  return 0;
}

int Mine(Soldier& self, LuaState& state) {
  math::vec3 point;
  if (scripts::ReadPosition(state, 1, point) == 0) BadArgument(state, "Mine", "position");
  if (!map::GameMap::Instance().IsInsideMap(point)) return 0;
  const GameObjectCommandPtr command(new MineCommand(point, false));
  command->Post(self, GameObjectCommand::Replace);
  return 0;
}

int IsInTrench(Soldier& self, LuaState& state) { return state.PushBoolean(self.IsInTrench()); }

template <SoldierFunction F>
int SoldierMethod(void* object, LuaState& state) {
  auto& self = *static_cast<Soldier*>(object);
  return F(self, state);
}

struct SoldierMethodEntry {
  const wchar_t* name;
  scripts::ObjectMethod method;
  // What sets the soldier's mode or state, or orders it, is marked: every call of one is in every
  // tick's check.
  scripts::Effect effect = scripts::Effect::Reads;
};

const SoldierMethodEntry SoldierMethods[] = {
    {L"GetPlayerMovementMode", &SoldierMethod<&GetPlayerMovementMode>},
    {L"SetMovementMode", &SoldierMethod<&SetMovementMode>, scripts::Effect::Changes},
    {L"SetUnconsciousState", &SoldierMethod<&SetUnconsciousState>, scripts::Effect::Changes},
    {L"Mine", &SoldierMethod<&Mine>, scripts::Effect::Changes},
    {L"IsInTrench", &SoldierMethod<&IsInTrench>},
};

struct SoldierConstant {
  const char* name;
  std::int32_t value;
};

constexpr SoldierConstant SoldierConstants[] = {{"Stand", 3}, {"Crouch", 2}, {"Prone", 1}};

}  // namespace soldierscript

void Soldier::RegisterScriptFunctions() {
  Unit::RegisterScriptFunctions();
  scripts::LuaState& state = scriptState_;
  const int top = state.GetTop();
  for (const soldierscript::SoldierMethodEntry& entry : soldierscript::SoldierMethods) {
    state.RegisterMethod(entry.name, entry.method, this, L"soldier", entry.effect);
  }
  state.GetGlobal("soldier");
  for (const soldierscript::SoldierConstant& constant : soldierscript::SoldierConstants) {
    state.PushInteger(constant.value);
    state.SetField(-2, constant.name);
  }
  state.SetTop(top);
}

}  // namespace objects
