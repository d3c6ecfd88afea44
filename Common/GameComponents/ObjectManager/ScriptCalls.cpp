/*
 * Looks up and calls optional script hooks, leaving the Lua stack at the height it had before, and
 * turns set-up failures into log lines. A closed state counts as having no hooks.
 */
#include "GameComponents/ObjectManager/ScriptCalls.h"

#include <exception>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Scripts/LuaText.h"
#include "Scripts/ScriptGlobals.h"

namespace scripts {

bool HasGlobalFunction(LuaState& state, const char* name) {
  if (!state.IsOpen()) return false;
  const int top = state.GetTop();
  // The lookup pushes one value even for an undefined name, hence the SetTop afterwards.
  GetGlobalGuarded(state, name);
  const bool function = state.IsFunction(-1);
  state.SetTop(top);
  return function;
}

void CallGlobalFunction(LuaState& state, const char* name) {
  if (!state.IsOpen()) return;
  const int top = state.GetTop();
  GetGlobalGuarded(state, name);
  if (state.IsFunction(-1)) state.Call(0, 0, name);
  state.SetTop(top);
}

void LogScriptSetupFailure(const std::wstring& host) {
  std::wstring reason = L"unknown error";
  try {
    // Rethrows the exception being handled, so this function may only be called from within a
    // catch block.
    throw;
  } catch (const common::exception& e) {
    reason = e.message();
  } catch (const std::exception& e) {
    reason = WideText(e.what());
  } catch (...) {
  }
  debug::LogFormat(common::format(L"%s: script set-up failed: %s") % host % reason);
}

void RaiseWriteProtected(LuaState& state, int keyIndex) {
  state.ErrorW(L"write protected value(" + state.ToString(keyIndex) + L")");
}

}  // namespace scripts
