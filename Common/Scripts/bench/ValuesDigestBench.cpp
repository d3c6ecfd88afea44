// What keeping the digest of the states' values costs (lua_valuesdigest, LuaState::ValuesDigest), which the
// lockstep check reads at every tick: the script engine keeps it as the values change, so its cost is
// the stores' and the coroutines' stops', never what the states hold.
// - Stores/KIND: a script storing into a table beside what the case's script made (nothing; a million
//   numbers; a million small tables): the nanoseconds a store, the digest's work in them (reported: the
//   values it read a store).
// - Yield/DEPTH: a coroutine that yields with DEPTH values on its stack: the nanoseconds a resume and
//   yield, which read its stack once.
// - Read/N: N states of a unit's script, one of which changed since the last read: what the check costs
//   (a read of the sum).
// - Work/KIND: a thousand operations of one kind a call (a local set, which the digest never reads, for
//   the loop itself; a table's entry, a field, a global, an upvalue; a constructor's values; a
//   coroutine's yield at a depth of 100 calls): tools/digest-instructions.sh counts the instructions each
//   costs under callgrind, beside the local's (RunDigestWork is what it counts).
//
//   build/Common/Scripts/bench/scripts_bench --benchmark_filter=ValuesDigest
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/bench/SmokeRun.h"
#include "Scripts/GlobalFunctions.h"
#include "Scripts/LuaApi.h"
#include "Scripts/LuaState.h"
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
    {"Nothing", L""},
    {"Numbers", L"held = {} for i = 1, 1000000 do held[i] = i * 0.5 end"},
    {"Tables", L"held = {} for i = 1, 1000000 do held[i] = {i} end"},
};

std::unique_ptr<scripts::LuaState> MakeState(const std::wstring& script) {
  auto state = std::make_unique<scripts::LuaState>(true);
  scripts::RegisterGlobalFunctions(*state);
  scripts::SetInstructionBudget(std::int64_t{1} << 50);
  state->DoString(script, L"=bench");
  scripts::SetInstructionBudget(scripts::DefaultInstructionBudget);
  return state;
}

// A thousand stores a call: half new values over old ones, half new keys and their removal.
void BM_ValuesDigestStores(benchmark::State& benchState, const HeldValues& c) {
  const std::unique_ptr<scripts::LuaState> state = MakeState(
      std::wstring(c.script) +
      L" t = {} function Stores() for i = 1, 250 do t[i] = i t[i] = i + 0.5 t['k'] = i t['k'] = nil end end");
  const std::uint64_t reads = scripts::LuaState::ValuesDigestReads();
  for (auto _ : benchState) {
    state->GetGlobal("Stores");
    state->Call(0, 0);
  }
  const double stores = 1000.0 * static_cast<double>(benchState.iterations());
  benchState.counters["reads_per_store"] = double(scripts::LuaState::ValuesDigestReads() - reads) / stores;
  benchState.counters["ns_per_store"] =
      benchmark::Counter(stores * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ValuesDigestYield(benchmark::State& benchState) {
  const std::unique_ptr<scripts::LuaState> state = MakeState(
      L"local function Deep(n) if n > 0 then local a, b, c = n, n, n return Deep(n - 1) + a end "
      L"  while true do coroutine.yield() end end "
      L"co = coroutine.wrap(function(n) Deep(n) end) co(" + std::to_wstring(benchState.range(0)) + L") "
      L"function Yield() for i = 1, 100 do co() end end");
  for (auto _ : benchState) {
    state->GetGlobal("Yield");
    state->Call(0, 0);
  }
  benchState.counters["ns_per_yield"] = benchmark::Counter(
      100.0 * static_cast<double>(benchState.iterations()) * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ValuesDigestRead(benchmark::State& benchState) {
  const int count = static_cast<int>(benchState.range(0));
  std::vector<std::unique_ptr<scripts::LuaState>> states;
  for (int i = 0; i < count; ++i) {
    states.push_back(MakeState(UnitScript));
    states.back()->SetDigestTag(static_cast<std::uint32_t>(i + 1));
  }
  int turn = 0;
  for (auto _ : benchState) {
    // One unit's damage between two reads.
    states[static_cast<std::size_t>(turn++ % count)]->DoString(L"CheckDirectDamage(1)", L"=damage");
    benchmark::DoNotOptimize(scripts::LuaState::ValuesDigest());
  }
}

// One kind of work a thousand times a call ("Run"), beside what the set-up made; each kind beside one
// without what the digest reads (tools/digest-instructions.sh takes the one from the other).
struct DigestWork {
  const char* name;
  const wchar_t* script;
};

const DigestWork DigestWorkCases[] = {
    // A local set, which the digest never reads: the loop of the four stores beside it.
    {"Local", L"function Run() local v = 0 for i = 1, 1000 do v = i end end"},
    {"Table", L"t = {} for i = 1, 1000 do t[i] = 0 end function Run() local t = t for i = 1, 1000 do t[i] = i end end"},
    {"Field", L"t = {x = 0} function Run() local t = t for i = 1, 1000 do t.x = i end end"},
    {"Global", L"x = 0 function Run() for i = 1, 1000 do x = i end end"},
    {"Upvalue", L"local u = 0 function Run() for i = 1, 1000 do u = i end end"},
    // Ten tables of a hundred values each, beside ten empty ones.
    {"Constructor",
     L"local function Make(...) for i = 1, 10 do local t = {...} end end local v = {} for i = 1, 100 do v[i] = i end "
     L"function Run() Make(unpack(v)) end"},
    {"ConstructorEmpty",
     L"local function Make(...) for i = 1, 10 do local t = {...} end end local v = {} "
     L"function Run() Make(unpack(v)) end"},
    // A thousand resumes and yields of a coroutine 100 calls deep (a few values each), beside one that
    // yields from its first call.
    {"Yield",
     L"local function Deep(n) if n > 0 then local a, b, c = n, n, n return Deep(n - 1) + a end "
     L"  while true do coroutine.yield() end end "
     L"local co = coroutine.wrap(function() Deep(100) end) co() "
     L"function Run() for i = 1, 1000 do co() end end"},
    {"YieldShallow",
     L"local co = coroutine.wrap(function() while true do coroutine.yield() end end) co() "
     L"function Run() for i = 1, 1000 do co() end end"},
};

// What the instruction count of tools/digest-instructions.sh takes in: the calls alone.
__attribute__((noinline)) void RunDigestWork(scripts::LuaState& state) {
  state.GetGlobal("Run");
  state.Call(0, 0);
}

void BM_ValuesDigestWork(benchmark::State& benchState, const DigestWork& c) {
  const std::unique_ptr<scripts::LuaState> state = MakeState(c.script);
  for (auto _ : benchState) RunDigestWork(*state);
  benchState.counters["ns_per_operation"] = benchmark::Counter(
      1000.0 * static_cast<double>(benchState.iterations()) * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

int RegisterValuesDigest() {
  for (const DigestWork& c : DigestWorkCases) {
    benchmark::RegisterBenchmark((std::string("BM_ValuesDigestWork/") + c.name).c_str(), &BM_ValuesDigestWork, c)
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(bench::Rounds(2000, 10));
  }
  for (const HeldValues& c : HeldValuesCases) {
    benchmark::RegisterBenchmark((std::string("BM_ValuesDigestStores/") + c.name).c_str(),
                                 &BM_ValuesDigestStores, c)
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(bench::Rounds(2000, 1));
  }
  benchmark::RegisterBenchmark("BM_ValuesDigestYield", &BM_ValuesDigestYield)
      ->Arg(1)
      ->Arg(100)
      ->Unit(benchmark::kMicrosecond)
      ->Iterations(bench::Rounds(2000, 1));
  benchmark::RegisterBenchmark("BM_ValuesDigestRead", &BM_ValuesDigestRead)
      ->Arg(100)
      ->Arg(2000)
      ->Unit(benchmark::kMicrosecond)
      ->Iterations(bench::Rounds(200, 1));
  return 0;
}

const int valuesDigestRegistered = RegisterValuesDigest();

}  // namespace
