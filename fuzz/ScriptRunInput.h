#pragma once
// One input of the script target, also replayed by the script tests: the bytes run as a chunk of a
// sandboxed state with the global function library, on a small instruction budget and a small
// memory budget. Whatever the chunk does (library calls of any size, patterns, coroutines, files,
// loads), the run ends within its budget: a library call whose work is not charged shows as a run
// that takes far longer than the budget allows (libFuzzer's timeout), a fault as a crash.
#include <string>

#include "Scripts/GlobalFunctions.h"
#include "Scripts/LuaState.h"
#include "Scripts/LuaText.h"
#include "Scripts/ScriptBudgets.h"

namespace fuzz {

inline void RunScript(const std::string& data) {
  scripts::SetInstructionBudget(200000);
  scripts::SetMemoryBudget(scripts::MemoryInUse() + (std::int64_t{64} << 20));
  {
    scripts::LuaState state(true);
    scripts::RegisterGlobalFunctions(state);
    state.DoString(L"function _ALERT() end", L"=alert");
    state.DoString(scripts::WideText(data), L"=fuzz");
  }
  scripts::SetMemoryBudget(scripts::DefaultMemoryBudget);
  scripts::SetInstructionBudget(scripts::DefaultInstructionBudget);
}

}  // namespace fuzz
