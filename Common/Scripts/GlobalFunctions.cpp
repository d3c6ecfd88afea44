#include "Scripts/GlobalFunctions.h"

#include <vector>

#include "Foundation/common/Log.h"
#include "Scripts/EventTable.h"
#include "Scripts/LuaValueFile.h"
#include "Scripts/ScreenOutput.h"
#include "Scripts/ScriptGlobals.h"

namespace scripts {

namespace {

constexpr float DefaultScreenLogSeconds = 3.0f;

// The text argument of a screen-log function, when there is one and an output to send it to.
ScreenOutput* ScreenTextTarget(LuaState& state) {
  return state.IsString(1) ? GetScreenOutput() : nullptr;
}

}  // namespace

void WriteScriptLogLine(const std::wstring& text) {
  debug::LogFile::Instance().EndLine();
  debug::LogLine(text);
}

int LuaAlert(LuaState& state) {
  if (state.IsString(1)) WriteScriptLogLine(state.ToString(1));
  return state.GetTop() > 0 ? 1 : 0;
}

int LuaLog(LuaState& state) {
  if (state.IsString(1)) WriteScriptLogLine(state.ToString(1));
  return 0;
}

int LuaScreenLog(LuaState& state) {
  if (ScreenOutput* output = ScreenTextTarget(state)) output->ScreenLog(state.ToString(1));
  return 0;
}

int LuaScreenError(LuaState& state) {
  if (ScreenOutput* output = ScreenTextTarget(state)) output->ScreenError(state.ToString(1));
  return 0;
}

int LuaScreenWarning(LuaState& state) {
  if (ScreenOutput* output = ScreenTextTarget(state)) output->ScreenWarning(state.ToString(1));
  return 0;
}

int LuaScreenLogUser(LuaState& state) {
  ScreenOutput* output = ScreenTextTarget(state);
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

namespace {

struct GameFunction {
  std::wstring name;
  ScriptFunction function;
};

std::vector<GameFunction>& GameFunctions() {
  static std::vector<GameFunction> functions;
  return functions;
}

}  // namespace

void AddGameFunction(const std::wstring& name, ScriptFunction function) {
  for (GameFunction& entry : GameFunctions()) {
    if (entry.name == name) {
      entry.function = function;
      return;
    }
  }
  GameFunctions().push_back({name, function});
}

void RegisterGlobalFunctions(LuaState& state) {
  struct Entry {
    const wchar_t* name;
    ScriptFunction function;
  };
  // The library's order of registration.
  static const Entry functions[] = {
      {L"_ALERT", &LuaAlert},
      {L"log", &LuaLog},
      {L"ScreenLog", &LuaScreenLog},
      {L"ScreenError", &LuaScreenError},
      {L"ScreenWarning", &LuaScreenWarning},
      {L"ScreenLogUser", &LuaScreenLogUser},
      {L"EnableScreenLog", &LuaEnableScreenLog},
      {L"ShowScreenLog", &LuaEnableScreenLog},
      {L"SetupScreenLog", &LuaSetupScreenLog},
      {L"SetEvent", &LuaSetEvent},
      {L"GetEvent", &LuaGetEvent},
      {L"ClearEvent", &LuaClearEvent},
      {L"IsEventPresent", &LuaIsEventPresent},
      {L"LoadFromXml", &LuaLoadFromXml},
      {L"SaveToXml", &LuaSaveToXml},
  };
  const int top = state.GetTop();
  for (const Entry& entry : functions) state.RegisterFunction(entry.name, entry.function);
  for (const GameFunction& entry : GameFunctions()) state.RegisterFunction(entry.name, entry.function);
  state.SetTop(top);
}

void ScriptWarning(LuaState& state, const std::wstring& text) {
  const int top = state.GetTop();
  GetGlobalGuarded(state, "ScreenWarning");
  state.PushString(text);
  state.Call(1, 0);
  state.SetTop(top);
}

}  // namespace scripts
