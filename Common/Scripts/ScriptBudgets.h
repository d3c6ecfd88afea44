#pragma once
// The two bounds every script runs under. Both count what a script asks for, never time or what the
// system reports, so every peer and every replay stops the same script at the same point.
//
// Instructions: every call of the engine into a state (LuaState::DoString, Call, RunFile; and a
// global read or written through a script's metatable) may run so many script instructions, counted
// by a count hook in steps of InstructionStep. Library functions that loop on a number a script gives
// them (table.insert's shift, string.rep) count their steps alike. A script past the budget gets a
// script error naming the script and the entry point, "<script>: <entry> stopped after more than N
// instructions", raised again at every further instruction until control has left the script, so
// the error reaches the engine (and its _ALERT, the log) as any other script error does.
//
// Memory: all the states of the process together may hold so many bytes, counted as the script
// engine asks for them. A request past it is refused, which the script sees as the engine's memory
// error ("not enough memory").
#include <cstdint>

struct lua_State;

namespace scripts {

constexpr std::int64_t DefaultInstructionBudget = 10'000'000;
constexpr int InstructionStep = 1000;
constexpr std::int64_t DefaultMemoryBudget = std::int64_t{1} << 30;

std::int64_t InstructionBudget();
// For tests; a budget below InstructionStep counts as InstructionStep.
void SetInstructionBudget(std::int64_t instructions);

std::int64_t MemoryBudget();
// For tests: states already holding more keep what they hold; their next requests are refused.
void SetMemoryBudget(std::int64_t bytes);
// The bytes all states of the process hold now.
std::int64_t MemoryInUse();

// Counts work a library function is about to do for the running script, as that many instructions;
// raises the budget's script error in the state when it is past the budget.
void ChargeInstructions(lua_State* state, double work);

}  // namespace scripts
