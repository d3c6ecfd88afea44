// The script table "game" of the mission script: running a text in an object's script, placing,
// following, saving and restoring the mission camera, the camera lock and a message box. Every
// function is bound to the session and reads its arguments from the mission script's state; a missing
// or mistyped argument (a number that is not finite among them) makes it do nothing.
//
// The camera is each machine's own, and what a script reads of it must not be: "CameraSave" gives the
// scripts' view (Game::GetScriptView), the same on every machine and in every playback, and keeps this
// machine's camera beside it, so that "CameraRestore" of that very table, unchanged, brings each
// player's camera back to where it was.
#include <cmath>

#include "Foundation/common/Log.h"
#include "Foundation/common/Timer.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/math/Scalar.h"
#include "Game/Base/Shell.h"
#include "Game/Session/Game.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "Platform/Debug/Sinks.h"
#include "Scripts/GlobalFunctions.h"
#include "Scripts/LuaApi.h"
#include "Scripts/LuaBind.h"
#include "Scripts/LuaState.h"

namespace {

using scripts::LuaState;
using GameFunction = int (*)(Game& game, LuaState& state);

constexpr float DegreesToRadians = math::Pi / 180.0f;

// The game object an argument names, null for none (or the null game object).
objects::GameObject* GameObjectArgument(LuaState& state, int index) {
  return dynamic_cast<objects::GameObject*>(scripts::GetObject(state, index, nullptr));
}

bool IsFinite(const math::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A position stored as one value (a table or a position userdata), as "CameraSave" makes them. A
// position that is not a finite point counts as no position: the camera never takes one.
bool SinglePosition(LuaState& state, int index, math::vec3& out) {
  math::vec3 read;
  if (scripts::ReadPosition(state, index, read) != 1 || !IsFinite(read)) return false;
  out = read;
  return true;
}

int DoObjectScript(Game& /*game*/, LuaState& state) {
  if (state.GetTop() < 2 || !state.IsString(2)) return 0;
  objects::GameObject* object = GameObjectArgument(state, 1);
  if (object == nullptr) return 0;
  // The chunk's bytes as they are: the script engine compiles any bytes in its comments and strings.
  object->DoScript(scripts::ToNarrowString(state.GetState(), 2), L"?");
  return 0;
}

int CameraAt(Game& game, LuaState& state) {
  math::vec3 target;
  const int used = scripts::ReadPosition(state, 1, target);
  if (used == 0 || !IsFinite(target)) return 0;
  for (int k = 1; k <= 3; ++k) {
    if (!state.IsNumber(used + k) || !std::isfinite(state.ToNumber(used + k))) return 0;
  }
  map::MapCamera& camera = game.GetCamera();
  camera.SetViewAngles(target, static_cast<float>(state.ToNumber(used + 1)) * DegreesToRadians,
                       static_cast<float>(state.ToNumber(used + 2)) * DegreesToRadians,
                       static_cast<float>(state.ToNumber(used + 3)));
  camera.UpdateFrustum();
  game.SetCameraMoved();
  // The scripts' view as the script asked for it, before anything of this machine (its limits) acts.
  math::BaseCamera view;
  view.SetViewAngles(target, static_cast<float>(state.ToNumber(used + 1)) * DegreesToRadians,
                     static_cast<float>(state.ToNumber(used + 2)) * DegreesToRadians,
                     static_cast<float>(state.ToNumber(used + 3)));
  game.SetScriptView(view.eye, view.dir, view.up);
  return 0;
}

int CameraFollow(Game& game, LuaState& state) {
  objects::GameObject* object = GameObjectArgument(state, 1);
  if (object == nullptr) return 0;
  map::MapCamera& camera = game.GetCamera();
  camera.Follow(objects::GameObjectPtr(object));
  camera.UpdateFrustum();
  game.SetCameraMoved();
  return 0;
}

// The registry's table of the tables "CameraSave" made, each to its save's number; weak keys: a table
// the script let go of leaves it.
constexpr const char* CameraSavesKey = "game.CameraSave";

// Pushes the registry's table of saves, made on first use.
void PushCameraSaves(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, CameraSavesKey);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_createtable(L, 0, 0);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, CameraSavesKey);
}

int CameraSave(Game& game, LuaState& state) {
  const Game::ScriptView& view = game.GetScriptView();
  state.CreateTable(3, 0);
  const math::vec3 parts[3] = {view.eye, view.dir, view.up};
  for (int k = 0; k < 3; ++k) {
    scripts::PushPosition(state, parts[k]);
    state.RawSetI(-2, k + 1);
  }
  // The save's number is the same on every machine: the registry's entry is too.
  const int number = game.KeepCameraForScripts();
  lua_State* L = state.GetState();
  PushCameraSaves(L);
  lua_pushvalue(L, -2);
  lua_pushinteger(L, number);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  return 1;
}

int CameraRestore(Game& game, LuaState& state) {
  if (!state.IsTable(1)) return 0;
  math::vec3 parts[3];
  for (int k = 0; k < 3; ++k) {
    state.RawGetI(1, k + 1);
    const bool read = SinglePosition(state, -1, parts[k]);
    state.Pop();
    if (!read) return 0;
  }
  lua_State* L = state.GetState();
  PushCameraSaves(L);
  lua_pushvalue(L, 1);
  lua_rawget(L, -2);
  const int number = lua_isnumber(L, -1) ? static_cast<int>(lua_tointeger(L, -1)) : 0;
  lua_pop(L, 2);
  if (number > 0 && game.RestoreKeptCamera(number, {parts[0], parts[1], parts[2]})) return 0;
  map::MapCamera& camera = game.GetCamera();
  camera.SetViewNormalized(parts[0], parts[1], parts[2]);
  camera.UpdateFrustum();
  game.SetCameraMoved();
  game.SetScriptView(parts[0], parts[1], parts[2]);
  return 0;
}

int CameraLock(Game& game, LuaState& state) {
  game.SetCameraLocked(state.GetTop() < 1 || state.ToBoolean(1));
  return 0;
}

int ShowMessageBox(Game& game, LuaState& state) {
  if (state.IsString(1)) game.ShowScriptMessage(state.ToString(1));
  return 0;
}

// The closures carry the session; each call finds its arguments in the mission script's state.
template <GameFunction F>
int GameMethod(void* object, LuaState& state) {
  Game& game = *static_cast<Game*>(object);
  return F(game, state);
}

struct GameMethodEntry {
  const wchar_t* name;
  scripts::ObjectMethod method;
  // What sets the scripts' view of the camera, the same on every machine, is marked: every call of one
  // is in every tick's check. Following an object, the lock and the box act on this machine's camera
  // and screen alone.
  scripts::Effect effect = scripts::Effect::Reads;
};

const GameMethodEntry GameMethods[] = {
    {L"DoObjectScript", &GameMethod<&DoObjectScript>},
    {L"CameraAt", &GameMethod<&CameraAt>, scripts::Effect::Changes},
    {L"CameraFollow", &GameMethod<&CameraFollow>},
    {L"CameraSave", &GameMethod<&CameraSave>, scripts::Effect::Changes},
    {L"CameraRestore", &GameMethod<&CameraRestore>, scripts::Effect::Changes},
    {L"CameraLock", &GameMethod<&CameraLock>},
    {L"MessageBox", &GameMethod<&ShowMessageBox>},
};

}  // namespace

void Game::ShowScriptMessage(const std::wstring& text) {
  // While the box is up the game clock is held and no tick runs, whatever the frames of its loop do.
  if (shell_ == nullptr) {
    debug::LogLine(L"Message: " + text);
    platform::MessageBox(nullptr, text, std::wstring(), platform::MB_OK);
    return;
  }
  shell_->TellPlayer(text, nullptr, [this](bool up) {
    managers::TimeManager::Instance().Clock().Pause(up);
    scriptBoxes_ += up ? 1 : -1;
  });
}

void Game::RegisterScriptFunctions() {
  scripts::RegisterGlobalFunctions(scriptState_);
  for (const GameMethodEntry& entry : GameMethods) {
    scriptState_.RegisterMethod(entry.name, entry.method, this, L"game", entry.effect);
  }
}
