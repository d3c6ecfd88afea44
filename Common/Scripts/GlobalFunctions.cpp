#include "Scripts/GlobalFunctions.h"

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Scripts/LuaApi.h"

#include "Foundation/common/Log.h"
#include "Scripts/EventTable.h"
#include "Scripts/LazyFields.h"
#include "Scripts/LuaText.h"
#include "Scripts/LuaValueFile.h"
#include "Scripts/ScreenOutput.h"
#include "Scripts/ScriptBudgets.h"
#include "Scripts/ScriptGlobals.h"
#include "Scripts/TerrainTypes.h"

namespace scripts {

const wchar_t* const TerrainTypeNames[TerrainTypeCount] = {
    L"No_pasaran", L"Heavy_going", L"Asphalt", L"Rut",   L"Sand",    L"Swampland", L"Dirt",    L"Grass",
    L"Stones",     L"Water",       L"Armor",   L"House", L"AntiAir", L"Stand",     L"Dynamic",
};

namespace {

constexpr float DefaultScreenLogSeconds = 3.0f;

// Takes a script's text of that many bytes from the game's output, raising the script error past it.
void TakeOutput(LuaState& state, const char* function, std::size_t bytes) {
  ChargeMadeBytes(state.GetState(), static_cast<double>(bytes));
  if (!TakeScriptOutput(bytes + 1)) state.Error(std::string(function) + ": " + ScriptOutputFull());
}

// The text argument of a screen-log function, when there is one and an output to send it to; its
// bytes count as the script's output.
ScreenOutput* ScreenTextTarget(LuaState& state, const char* function) {
  if (!state.IsString(1)) return nullptr;
  ScreenOutput* output = GetScreenOutput();
  if (output != nullptr) TakeOutput(state, function, lua_objlen(state.GetState(), 1));
  return output;
}

// The library's order of registration. The functions that change what a shared game keeps beyond the
// scripts' own states are marked (Effect::Changes): their calls are in every tick's check. The others
// read, write to the screen, the log or the sound, or change only what another check covers as it
// stands: events (the events' digest), script data files (the kept files' digest), the process-wide
// generator (every check value is a draw of it), another object's script (its state's digests).
const GlobalFunction globalFunctionTable[] = {
    {L"_ALERT", &LuaAlert},
    {L"log", &LuaLog},
    {L"EnumerateFiles", &LuaEnumerateFiles},
    {L"IsFileExists", &LuaIsFileExists},
    {L"ScreenLog", &LuaScreenLog},
    {L"ScreenError", &LuaScreenError},
    {L"ScreenWarning", &LuaScreenWarning},
    {L"ScreenLogUser", &LuaScreenLogUser},
    {L"EnableScreenLog", &LuaEnableScreenLog},
    {L"ShowScreenLog", &LuaEnableScreenLog},
    {L"SetupScreenLog", &LuaSetupScreenLog},
    {L"AssignPlayer", &LuaAssignPlayer, Effect::Changes},
    {L"GetObjectId", &LuaGetObjectId},
    {L"GetPosition", &LuaGetPosition},
    {L"SetPosition", &LuaSetPosition, Effect::Changes},
    {L"CreateDecal", &LuaCreateDecal, Effect::Changes},
    {L"CreateObject", &LuaCreateObject, Effect::Changes},
    {L"CreateDetonation", &LuaCreateDetonation, Effect::Changes},
    {L"SetEvent", &LuaSetEvent},
    {L"GetEvent", &LuaGetEvent},
    {L"ClearEvent", &LuaClearEvent},
    {L"IsEventPresent", &LuaIsEventPresent},
    {L"SetupDieEvent", &LuaSetupDieEvent, Effect::Changes},
    {L"GetTerrainPoint", &LuaGetTerrainPoint},
    {L"GetTerrainType", &LuaGetTerrainType},
    {L"PlaySound", &LuaPlaySound},
    {L"PlaySound2D", &LuaPlaySound2D},
    {L"PlayMusic", &LuaPlayMusic},
    {L"GetGameTime", &LuaGetGameTime},
    {L"GetGameEpoch", &LuaGetGameEpoch},
    {L"GetRandomRadiusPoint", &LuaGetRandomRadiusPoint},
    {L"LoadFromXml", &LuaLoadFromXml},
    {L"SaveToXml", &LuaSaveToXml},
    {L"CalcDistance", &LuaCalcDistance},
    {L"GetRandomNumber", &LuaGetRandomNumber},
    {L"GetRandomNumberh", &LuaGetRandomNumberh},
    {L"DoObjectScript", &LuaDoObjectScript},
    {L"AssignUnitToGroup", &LuaAssignUnitToGroup, Effect::Changes},
    {L"AssignGroupToPlayer", &LuaAssignGroupToPlayer, Effect::Changes},
    {L"AddGroup", &LuaAddGroup, Effect::Changes},
    {L"AssignScriptToGroup", &LuaAssignScriptToGroup, Effect::Changes},
    {L"GetWayPoint", &LuaGetWayPoint},
    {L"GetMapSize", &LuaGetMapSize},
    {L"GetZoneObjects", &LuaGetZoneObjects},
    {L"FindPlayer", &LuaFindPlayer},
};

// "terrains": the terrain types by name, then the two names the air units use for theirs.
void PushTerrains(LuaState& state, int, void*) {
  state.CreateTable(TerrainTypeCount - 1, 1);
  for (int i = 0; i < TerrainTypeCount; ++i) {
    state.PushInteger(i);
    state.SetFieldW(-2, TerrainTypeNames[i]);
  }
  state.PushInteger(1);
  state.SetField(-2, "Air");
  state.PushInteger(2);
  state.SetField(-2, "AirStrip");
}

// Every global but _ALERT, made on first use: _ALERT is read raw when an error is reported, where
// nothing may be made.
const LazyFieldSet& LazyGlobals() {
  static const LazyFieldSet set = [] {
    std::vector<LazyField> fields;
    for (const GlobalFunction& entry : globalFunctionTable) {
      if (entry.function == &LuaAlert) continue;
      const std::string name = NarrowText(entry.name);
      fields.push_back({name, FunctionField{entry.function, name, entry.effect}});
    }
    fields.push_back({"terrains", CustomField{&PushTerrains}});
    return LazyFieldSet(std::move(fields));
  }();
  return set;
}

}  // namespace

const GlobalFunction* GlobalFunctionsBegin() { return std::begin(globalFunctionTable); }
const GlobalFunction* GlobalFunctionsEnd() { return std::end(globalFunctionTable); }

bool WriteScriptLogLine(const std::wstring& text) {
  if (!TakeScriptOutput(text.size() + 1)) return false;
  debug::LogFile::Instance().EndLine();
  debug::LogLine(text);
  return true;
}

void WriteScriptNotice(const std::wstring& text) { WriteScriptLogLine(text); }

int LuaAlert(LuaState& state) {
  // Dropped past the game's output: _ALERT itself must not fail.
  if (state.IsString(1) && TakeScriptOutput(lua_objlen(state.GetState(), 1) + 1)) {
    debug::LogFile::Instance().EndLine();
    debug::LogLine(state.ToString(1));
  }
  return state.GetTop() > 0 ? 1 : 0;
}

int LuaLog(LuaState& state) {
  if (!state.IsString(1)) return 0;
  TakeOutput(state, "log", lua_objlen(state.GetState(), 1));
  debug::LogFile::Instance().EndLine();
  debug::LogLine(state.ToString(1));
  return 0;
}

int LuaScreenLog(LuaState& state) {
  if (ScreenOutput* output = ScreenTextTarget(state, "ScreenLog")) output->ScreenLog(state.ToString(1));
  return 0;
}

int LuaScreenError(LuaState& state) {
  if (ScreenOutput* output = ScreenTextTarget(state, "ScreenError")) output->ScreenError(state.ToString(1));
  return 0;
}

int LuaScreenWarning(LuaState& state) {
  if (ScreenOutput* output = ScreenTextTarget(state, "ScreenWarning")) output->ScreenWarning(state.ToString(1));
  return 0;
}

int LuaScreenLogUser(LuaState& state) {
  ScreenOutput* output = ScreenTextTarget(state, "ScreenLogUser");
  if (output == nullptr) return 0;
  if (state.IsNumber(2)) {
    output->ScreenLogUser(state.ToString(1), state.ToInteger(2));
  } else {
    output->ScreenLog(state.ToString(1));
  }
  return 0;
}

int LuaEnableScreenLog(LuaState& state) {
  ScreenOutput* output = GetScreenOutput();
  if (output != nullptr && state.IsBoolean(1)) output->EnableScreenLog(state.ToBoolean(1));
  return 0;
}

int LuaSetupScreenLog(LuaState& state) {
  ScreenOutput* output = GetScreenOutput();
  if (output == nullptr || !state.IsNumber(1) || !state.IsNumber(2)) return 0;
  const float seconds = state.IsNumber(3) ? static_cast<float>(state.ToNumber(3)) : DefaultScreenLogSeconds;
  output->SetupScreenLog(state.ToInteger(1), state.ToInteger(2), seconds);
  return 0;
}

void RegisterGlobalFunctions(LuaState& state) {
  const int top = state.GetTop();
  lua_State* L = state.GetState();
  if (lua_getmetatable(L, LUA_GLOBALSINDEX) == 0) {
    state.RegisterFunction(L"_ALERT", &LuaAlert);
    MakeLazy(L, LUA_GLOBALSINDEX, LazyGlobals(), nullptr);
  } else {
    // Registered again, or into globals with a metatable of the script's: every global of the
    // library is made at once, anew.
    state.SetTop(top);
    MakeAllFields(L, LUA_GLOBALSINDEX);
    for (const GlobalFunction& entry : globalFunctionTable) state.RegisterFunction(entry.name, entry.function, entry.effect);
    PushTerrains(state, 0, nullptr);
    state.SetGlobal("terrains");
  }
  state.SetTop(top);
}

void ScriptWarning(LuaState& state, const std::wstring& text) {
  const int top = state.GetTop();
  GetGlobalGuarded(state, "ScreenWarning");
  state.PushString(text);
  state.Call(1, 0, "ScreenWarning");
  state.SetTop(top);
}

}  // namespace scripts
