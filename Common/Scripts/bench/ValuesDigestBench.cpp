// What the digest of the states' values costs (LuaState::ValuesDigest, LuaValueWalk.h), which the game
// takes every Game::ScriptValuesPeriod ticks for the lockstep check:
// - StateWith/KIND: one walk of a state that holds what the case's script made (a unit's script with the
//   global functions bound, tables of numbers, strings, nested tables, functions with upvalues, a table
//   past the walk's limit). Reported: the values a walk visits and the nanoseconds a value.
// - States/N: N states of a unit's script, one of which changed since the last digest: what a period
//   costs when the states stand still but for one (the others give the digest they gave).
//
//   build/Common/Scripts/bench/scripts_bench --benchmark_filter=ValuesDigest
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/bench/SmokeRun.h"
#include "Scripts/GlobalFunctions.h"
#include "Scripts/LuaBind.h"
#include "Scripts/LuaState.h"
#include "Scripts/LuaValueWalk.h"
#include "Scripts/ScriptBudgets.h"

namespace {

// The sample units' script (data/Media/Scripts/sample_unit.lua) as a unit's state holds it.
const wchar_t* const UnitScript =
    L"local function TakeDamage(amount)"
    L"  if amount == nil or amount <= 0 then return end"
    L"  health = (health or 100) - amount "
    L"end "
    L"function CheckDirectDamage(damage, caliber, position, distance, zone) TakeDamage(damage) end "
    L"function CheckSplashDamage(damage, caliber, position, factor) TakeDamage(damage * (factor or 1)) end";

struct HeldValues {
  const char* name;
  const wchar_t* script;
};

const HeldValues HeldValuesCases[] = {
    {"Unit", UnitScript},
    {"Numbers", L"t = {} for i = 1, 100000 do t[i] = i * 0.5 end"},
    {"Keyed", L"t = {} for i = 1, 100000 do t['k' .. i] = i end"},
    {"Strings", L"t = {} local s = ('x'):rep(1000) for i = 1, 10000 do t[i] = i .. s end"},
    {"Tables", L"t = {} for i = 1, 30000 do t[i] = {i, x = i, y = {i}} end"},
    {"Closures", L"t = {} for i = 1, 30000 do local n = i t[i] = function() return n end end"},
    {"PastTheLimit", L"t = {} for i = 1, 2^21 do t[i] = i end"},
};

std::unique_ptr<scripts::LuaState> MakeState(const wchar_t* script) {
  auto state = std::make_unique<scripts::LuaState>(true);
  scripts::RegisterGlobalFunctions(*state);
  scripts::SetInstructionBudget(std::int64_t{1} << 50);
  state->DoString(script, L"=bench");
  scripts::SetInstructionBudget(scripts::DefaultInstructionBudget);
  return state;
}

void BM_ValuesDigestStateWith(benchmark::State& benchState, const HeldValues& c) {
  const std::unique_ptr<scripts::LuaState> state = MakeState(c.script);
  scripts::ValueWalker walker;
  scripts::ValueWalkRules rules;
  rules.lightUserdata = &scripts::HandleDigest;
  rules.limit = scripts::LuaState::ValuesWalkLimit;
  std::int64_t values = 0;
  for (auto _ : benchState) {
    const scripts::ValueWalkResult result = walker.Walk(state->GetState(), rules);
    benchmark::DoNotOptimize(result.digest);
    values = result.values;
  }
  benchState.counters["values"] = static_cast<double>(values);
  benchState.counters["ns_per_value"] = benchmark::Counter(
      static_cast<double>(values) * static_cast<double>(benchState.iterations()) * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ValuesDigestStates(benchmark::State& benchState) {
  const int count = static_cast<int>(benchState.range(0));
  std::vector<std::unique_ptr<scripts::LuaState>> states;
  for (int i = 0; i < count; ++i) {
    states.push_back(MakeState(UnitScript));
    states.back()->SetDigestTag(static_cast<std::uint32_t>(i + 1));
  }
  benchmark::DoNotOptimize(scripts::LuaState::ValuesDigest());
  int turn = 0;
  for (auto _ : benchState) {
    // One unit's damage between two digests.
    states[static_cast<std::size_t>(turn++ % count)]->DoString(L"CheckDirectDamage(1)", L"=damage");
    benchmark::DoNotOptimize(scripts::LuaState::ValuesDigest());
  }
}

int RegisterValuesDigest() {
  for (const HeldValues& c : HeldValuesCases) {
    benchmark::RegisterBenchmark((std::string("BM_ValuesDigestStateWith/") + c.name).c_str(),
                                 &BM_ValuesDigestStateWith, c)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(bench::Rounds(20, 1));
  }
  benchmark::RegisterBenchmark("BM_ValuesDigestStates", &BM_ValuesDigestStates)
      ->Arg(100)
      ->Arg(2000)
      ->Unit(benchmark::kMicrosecond)
      ->Iterations(bench::Rounds(200, 1));
  return 0;
}

const int valuesDigestRegistered = RegisterValuesDigest();

}  // namespace
