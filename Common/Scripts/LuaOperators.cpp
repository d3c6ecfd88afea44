// The script engine's own work whose length grows with its operands, charged against the instruction
// budget by that work. The count hook sees each of the engine's operators as one instruction however
// long its strings, its table or its list of values; the project's changes to the engine
// (engine/project.patch) report that work here as the engine does it, the same on every machine.
#include <cstddef>
#include <cstdint>

#include "Foundation/math/Transcendental.h"
#include "Scripts/LuaApi.h"
#include "Scripts/LuaRunScope.h"
#include "Scripts/ScriptBudgets.h"
#include "Scripts/engine/EngineHooks.h"

namespace scripts {

namespace {

// What the engine's work costs, in sixteenths of an instruction (UnseenBytesPerInstruction).
std::int64_t Cost(EngineWork work, std::size_t count) {
  const auto n = static_cast<std::int64_t>(count);
  switch (work) {
    case EngineWork::Bytes:
      return n * EngineByteCost;
    case EngineWork::Compare:
      return n * EngineByteCost + std::int64_t{UnseenBytesPerInstruction} * ComparisonCost;
    case EngineWork::Traversal:
      return n * UnseenBytesPerInstruction / PassedSlotsPerInstruction +
             std::int64_t{UnseenBytesPerInstruction} * TraversalStepCost;
    case EngineWork::Slots:
      return n * UnseenBytesPerInstruction / PassedSlotsPerInstruction;
    case EngineWork::Chain:
      return n * ChainStepCost;
    case EngineWork::Hops:
      return n * HopCost;
    case EngineWork::Values:
      return n * MovedValueCost;
    case EngineWork::Frames:
      return n * FrameCost;
    case EngineWork::Code:
      return n * CodeStepCost;
    case EngineWork::Naming:
      return n * NamingStepCost;
    case EngineWork::Length:
      return n * LengthStepCost;
    case EngineWork::Error:
      return n * UnseenBytesPerInstruction * ErrorCost;
    case EngineWork::CollectorValues:
      return n * UnseenBytesPerInstruction / CollectedValuesPerInstruction;
    case EngineWork::CollectorObjects:
      return n * UnseenBytesPerInstruction * CollectedObjectCost;
    case EngineWork::DigestValues:
      return n * DigestValueCost;
    case EngineWork::StringDigest:
      return n * EngineByteCost + std::int64_t{UnseenBytesPerInstruction} * StringDigestCost;
  }
  return 0;
}

}  // namespace

void ChargeEngineWork(EngineWork work, std::size_t count) { ChargeUnseen(Cost(work, count)); }

void ChargeCompilerWork(lua_State* state, std::size_t steps) {
  if (steps > 0) ChargeUnseen(Cost(EngineWork::Code, steps));
  StopIfPastBudget(state);
}

bool EngineBudgetSpent() { return PastBudget(); }

void ChargeLibraryElements(lua_State* state, double elements) { ChargeInstructions(state, elements * ElementCost); }

void ChargeLibraryCall(lua_State* state) { ChargeInstructions(state, ReplacementCallCost); }

double EnginePower(double base, double exponent) { return math::Pow(base, exponent); }

}  // namespace scripts
