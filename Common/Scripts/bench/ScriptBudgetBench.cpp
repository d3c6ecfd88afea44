// What one whole instruction budget costs in time, for each kind of work a script can pile into it:
// plain instructions, library calls charged by their work (the pattern matcher backtracking or
// scanning, strings copied and made, chunks compiled, coroutines made, tables sorted and joined), the
// engine's own work charged by itself (strings concatenated, compared and read as numbers, tables
// traversed past emptied slots, rehashed, measured and searched along chains of keys that meet,
// varargs spread, errors raised and named, chunks whose compilation walks long lists), the pattern
// matcher at the deepest it goes, allocation under the most eager collector a script may ask for (beside
// a large table, a table written to, a weak table, a deep stack, a long chain of the string table, every
// cycle walking them), and a script that goes on after its host let go of its state.
// Every iteration runs one script until the budget stops it; each should take about as long as the
// plain loop, at most about a second.
#include <benchmark/benchmark.h>

#include <string>

#include "Foundation/bench/SmokeRun.h"
#include "Foundation/common/Exception.h"
#include "Scripts/GameServices.h"
#include "Scripts/GlobalFunctions.h"
#include "Scripts/LuaState.h"
#include "Scripts/ScriptBudgets.h"

namespace {

struct Case {
  const char* name;
  // Run once before the loop (not counted against the budget the loop runs on).
  const char* setUp;
  // Runs until the budget stops it.
  const char* loop;
};

const Case Cases[] = {
    {"Instructions", "", "local n = 0 while true do n = n + 1 end"},
    {"Backtracking", "s = ('a'):rep(30) p = ('a*'):rep(30) .. 'b'", "while true do s:find(p) end"},
    {"LazyScan", "s = ('a'):rep(2^20)", "while true do s:find('.-b') end"},
    {"PlainFind", "s = ('a'):rep(2^20)", "while true do s:find('b', 1, true) end"},
    {"PlainFindRepeats", "s = ('a'):rep(2^20) p = ('a'):rep(1000) .. 'b'", "while true do s:find(p, 1, true) end"},
    {"Captures", "s = ('a'):rep(2^20)", "while true do s:match('(a*)') end"},
    {"Gsub", "s = ('ab'):rep(2^19)", "while true do s:gsub('.', '%0%0') end"},
    {"GsubFunction", "s = ('ab'):rep(2^19)", "while true do s:gsub('.', string.upper) end"},
    {"RepeatShort", "", "while true do local r = ('x'):rep(2^20) end"},
    {"RepeatLong", "s = ('x'):rep(2^20)", "while true do local r = s:rep(9) end"},
    {"Upper", "s = ('a'):rep(2^20)", "while true do local u = s:upper() end"},
    {"Reverse", "s = ('a'):rep(2^20)", "while true do local u = s:reverse() end"},
    {"Sub", "s = ('a'):rep(2^20)", "while true do local u = s:sub(2) end"},
    {"Byte", "s = ('a'):rep(2^20)", "while true do local u = s:byte(1, 7000) end"},
    {"Char", "t = {} for i = 1, 7000 do t[i] = 65 end", "while true do local u = string.char(unpack(t)) end"},
    {"FormatQuoted", "s = ('\\n'):rep(2^20)", "while true do local u = string.format('%q', s) end"},
    {"FormatString", "s = ('a'):rep(2^20)", "while true do local u = string.format('%s', s) end"},
    {"Tonumber", "s = ('0'):rep(2^20)", "while true do tonumber(s) end"},
    {"Loadstring", "c = ('x = 1 '):rep(2^18)", "while true do loadstring(c) end"},
    {"LoadstringLongString", "c = 'return [[' .. ('x'):rep(2^20) .. ']]'", "while true do loadstring(c) end"},
    {"LoadstringTable", "c = 'return {' .. ('1,'):rep(2^18) .. '}'", "while true do loadstring(c) end"},
    {"Coroutines", "f = function() end", "while true do coroutine.create(f) end"},
    {"Concat", "t = {} for i = 1, 10000 do t[i] = ('x'):rep(100) end", "while true do table.concat(t) end"},
    {"ConcatShort", "t = {} for i = 1, 100000 do t[i] = 'x' end", "while true do table.concat(t) end"},
    {"SortStrings", "t = {} for i = 1, 10000 do t[i] = ('x'):rep(1000) end", "while true do table.sort(t) end"},
    {"SortNumbers", "t = {} for i = 1, 100000 do t[i] = (i * 7919) % 100003 end", "while true do table.sort(t) end"},
    {"Remove", "t = {} for i = 1, 100000 do t[i] = i end", "while true do table.remove(t, 1) t[#t + 1] = 1 end"},
    {"Unpack", "t = {} for i = 1, 7000 do t[i] = i end", "while true do unpack(t) end"},
    {"Maxn", "t = {} for i = 1, 100000 do t[i] = i end", "while true do table.maxn(t) end"},
    {"Collect", "t = {} for i = 1, 100000 do t[i] = {} end", "while true do collectgarbage() end"},
    {"ConcatOperator", "s = ('x'):rep(2^25)", "while true do local t = s .. s end"},
    {"ConcatOperatorGrowing", "s = ('x'):rep(2^20)", "local t = '' while true do t = t .. s end"},
    {"ConcatOperatorShort", "s = ('x'):rep(100)", "local n = 0 while true do local t = s .. n n = n + 1 end"},
    {"CompareLong", "s, t = ('x'):rep(2^25) .. 'a', ('x'):rep(2^25) .. 'b'", "while true do local r = s < t end"},
    {"CompareZeros", "s, t = ('\\0'):rep(2^22) .. 'a', ('\\0'):rep(2^22) .. 'b'", "while true do local r = s <= t end"},
    {"TablesGrowing", "", "while true do local t = {} for i = 1, 1000 do t[i] = i end end"},
    {"CollectorSettings",
     "t = {} for i = 1, 1000000 do t[i] = {} end collectgarbage('setpause', 0) collectgarbage('setstepmul', 1e9)",
     "while true do local x = {} end"},
    {"CoercionPadded", "s = '1' .. (' '):rep(2^23)", "while true do local r = s + 0 end"},
    {"CoercionLeading", "s = (' '):rep(2^23) .. '1'", "while true do for i = 1, s do break end end"},
    {"CoercionDigits", "s = ('1'):rep(2^20)", "while true do local r = -s end"},
    {"CoercionLibrary", "s = '1' .. (' '):rep(2^23)", "while true do math.floor(s) end"},
    {"PatternDeep", "s = ('a'):rep(3999) p = ('a?'):rep(3999)", "while true do s:find(p) end"},
    {"NextEmptiedArray", "t = {} for i = 1, 2^22 do t[i] = i end for i = 1, 2^22 do t[i] = nil end",
     "while true do next(t) end"},
    {"NextEmptiedHash", "t = {} for i = 1, 2^22 do t[i + 0.5] = i end for i = 1, 2^22 do t[i + 0.5] = nil end",
     "while true do next(t) end"},
    {"MaxnEmptied", "t = {} for i = 1, 2^22 do t[i + 0.5] = i end for i = 1, 2^22 do t[i + 0.5] = nil end",
     "while true do table.maxn(t) end"},
    {"Pairs", "t = {} for i = 1, 2^20 do t['k' .. i] = i end", "while true do for k, v in pairs(t) do end end"},
    {"PairsNumbers", "t = {} for i = 1, 2^20 do t[i + 0.5] = i end", "while true do for k, v in pairs(t) do end end"},
    {"PairsTables", "t = {} for i = 1, 2^20 do t[{}] = i end", "while true do for k, v in pairs(t) do end end"},
    // A store that finds the hash part full (dead keys count) rehashes and counts the whole array part.
    {"RehashArrayScan",
     "t = {} for i = 1, 2^22 do t[i] = true end t.x = 1 keys = {} for i = 1, 4096 do keys[i] = 'k' .. i end",
     "local i = 0 while true do i = i % 4096 + 1 local k = keys[i] t[k] = true t[k] = nil end"},
    // Integer keys doubling past the largest int send the length operator to its linear search.
    {"LengthFallback",
     "t = {} local k = 2^22 + 1 while k < 2^31 do t[k] = true k = k * 2 end for i = 1, 2^22 do t[i] = true end",
     "while true do local n = #t end"},
    // Keys that all meet in one chain of a table of 2^20 slots, and a lookup of one more that walks it.
    {"HashChain",
     "t = {} for i = 1, 1000000 do t['f' .. i] = i end local m = 2^20 - 1"
     " for j = 1, 4096 do t[2^52 + j * m] = j end miss = 2^52 + 5000 * m",
     "while true do local v = t[miss] end"},
    {"IndexHops", "local t = {} for i = 1, 99 do t = setmetatable({}, {__index = t}) end deep = t",
     "while true do local v = deep.x end"},
    {"Varargs", "function f(...) while true do local n = select('#', ...) end end t = {} for i = 1, 7000 do t[i] = i end",
     "f(unpack(t))"},
    {"VarargResults",
     "function r(...) return ... end function f(...) while true do r(...) end end t = {} for i = 1, 7000 do t[i] = i end",
     "f(unpack(t))"},
    {"TailCalls", "function g(...) return g(...) end t = {} for i = 1, 7000 do t[i] = i end", "g(unpack(t))"},
    {"ListConstructor", "function f(...) while true do local t = {...} end end t = {} for i = 1, 7000 do t[i] = i end",
     "f(unpack(t))"},
    // What the digest of the state's values reads: stores of every kind, a coroutine's stops (a hundred
    // calls deep, 200 locals in its last), strings digested as they are first stored.
    {"Stores", "t = {} local u = 0 function up(i) u = i end",
     "local i = 0 while true do i = i + 1 t[i % 1024] = i t.x = i x = i up(i) end"},
    {"CoroutineStops",
     "local last = loadstring('return function() local ' .. ('a,'):rep(198) .. 'a while true do coroutine.yield() end end')()"
     " local function deep(n) if n > 0 then return deep(n - 1) + 0 end last() end co = coroutine.wrap(deep) co(100)",
     "while true do co() end"},
    {"StringDigests", "s = ('x'):rep(1000) t = {}", "local i = 0 while true do i = i + 1 t[1] = s .. i end"},
    {"Errors", "", "while true do pcall(error) end"},
    // An error naming a value of a long function reads the function up to the error.
    {"ErrorNames",
     "local body = {'local a = 0 if a == 1 then'} for i = 1, 20000 do body[#body + 1] = 'a = a + 1' end"
     " body[#body + 1] = 'end return x.y' f = loadstring(table.concat(body, ' '))",
     "while true do pcall(f) end"},
    {"ErrorLocalNames",
     "local body = {'if x then'} for i = 1, 20000 do body[#body + 1] = 'do local a' .. i .. ' end' end"
     " body[#body + 1] = 'end local a return a.x' f = loadstring(table.concat(body, ' '))",
     "while true do pcall(f) end"},
    // A level 15,000 calls down, passed frame by frame.
    {"ErrorLevels", "function deep(n) if n == 0 then while true do pcall(error, 'x', 15000) end end return deep(n - 1) + 0 end",
     "deep(15000)"},
    // Chunks whose compilation walks a list as long as the chunk for every item of it.
    {"CompileBreaks", "c = 'while x do ' .. ('if x then break end '):rep(2^16) .. 'end'", "while true do loadstring(c) end"},
    {"CompileElseif", "c = 'if x then ' .. ('elseif x then '):rep(2^16) .. 'end'", "while true do loadstring(c) end"},
    {"CompileOr", "c = 'return x' .. (' or x'):rep(2^16)", "while true do loadstring(c) end"},
    {"CompileNames",
     "local locals = 'local ' .. ('a,'):rep(199) .. 'a ' c = ('function f() ' .. locals):rep(60)"
     " .. ('x = x '):rep(2^14) .. ('end '):rep(60)",
     "while true do loadstring(c) end"},
    // An order whose pivots defeat table.sort's quicksort, found by letting a comparator choose its values
    // as the sort asks for them.
    {"SortQuadratic",
     "local n, val, gas, solid, candidate, ptr = 4096, {}, 4097, 0, nil, {}"
     " for i = 1, n do ptr[i] = i val[i] = gas end"
     " table.sort(ptr, function(x, y)"
     "   if val[x] == gas and val[y] == gas then"
     "     if x == candidate then val[x] = solid else val[y] = solid end solid = solid + 1 end"
     "   if val[x] == gas then candidate = x elseif val[y] == gas then candidate = y end"
     "   return val[x] < val[y] end) killer = val",
     "while true do local c = {} for i = 1, #killer do c[i] = killer[i] end table.sort(c) end"},
    {"CollectorWeak",
     "w = setmetatable({}, {__mode = 'k'}) keep = {} for i = 1, 2^20 do local k = {} keep[i] = k w[k] = i end"
     " collectgarbage('setpause', 100) collectgarbage('setstepmul', 400)",
     "while true do local x = {} end"},
    // The collector's own walks under the most eager settings: a cycle starts as the last ends, and one
    // step walks a whole table, a whole stack or a whole chain of the string table.
    {"CollectorLargeArray",
     "t = {} for i = 1, 2^22 do t[i] = i end collectgarbage('setpause', 100) collectgarbage('setstepmul', 400)",
     "while true do local x = {} end"},
    {"CollectorLargeHash",
     "t = {} for i = 1, 2^20 do t[i + 0.5] = i end collectgarbage('setpause', 100) collectgarbage('setstepmul', 400)",
     "while true do local x = {} end"},
    {"CollectorWrittenArray",
     "t = {} for i = 1, 2^22 do t[i] = i end collectgarbage('setpause', 100) collectgarbage('setstepmul', 400)",
     "while true do t[1] = {} end"},
    {"CollectorDeepStack",
     "deep = loadstring('return function(d) local ' .. ('a,'):rep(198) .. 'a if d > 0 then return (deep(d - 1)) end'"
     " .. ' coroutine.yield() end')() co = coroutine.create(deep) coroutine.resume(co, 19000)"
     " collectgarbage('setpause', 100) collectgarbage('setstepmul', 400)",
     "while true do local x = {} end"},
    {"CollectorStringChain",
     "keep = {} local tail = ('x'):rep(4000) for i = 1, 10000 do keep[i] = string.format('%08d', i) .. tail end"
     " collectgarbage('setpause', 100) collectgarbage('setstepmul', 400)",
     "while true do local x = {} end"},
    {"CollectorWeakValues",
     "w = setmetatable({}, {__mode = 'v'}) for i = 1, 2^22 do w[i] = i end"
     " collectgarbage('setpause', 100) collectgarbage('setstepmul', 400)",
     "while true do local x = {} end"},
};

// The loop was stopped by the budget, not by another error: the last report says so.
void ExpectStopped(benchmark::State& benchState, const std::string& alerted) {
  if (alerted.find("stopped after more than") == std::string::npos) benchState.SkipWithError(alerted.c_str());
}

void BM_WholeBudget(benchmark::State& benchState, const Case& c) {
  scripts::LuaState state(true);
  state.DoString(L"function _ALERT(m) alerted = m end", L"=alert");
  // The set-up runs on a budget without bound.
  scripts::SetInstructionBudget(std::int64_t{1} << 50);
  const bool ready = state.DoString(std::wstring(c.setUp, c.setUp + std::char_traits<char>::length(c.setUp)), L"=setup");
  scripts::SetInstructionBudget(bench::SmokeRun() ? 100000 : scripts::DefaultInstructionBudget);
  if (!ready) {
    benchState.SkipWithError("the set-up failed");
    return;
  }
  const std::wstring loop(c.loop, c.loop + std::char_traits<char>::length(c.loop));
  for (auto _ : benchState) {
    // Stopped by the budget, never ended.
    if (state.DoString(loop, L"=loop")) benchState.SkipWithError("the loop ended");
  }
  state.GetGlobal("alerted");
  ExpectStopped(benchState, scripts::ToNarrowString(state.GetState(), -1));
  state.Pop();
  scripts::SetInstructionBudget(scripts::DefaultInstructionBudget);
}

// The growing concatenation after the state's host has let go of it in the same call (an object's script
// that killed its object and goes on): charged as before the death.
std::string deathAlert;
void BM_WholeBudgetAfterDeath(benchmark::State& benchState) {
  scripts::SetInstructionBudget(bench::SmokeRun() ? 100000 : scripts::DefaultInstructionBudget);
  for (auto _ : benchState) {
    benchState.PauseTiming();
    scripts::LuaState state(true);
    state.RegisterFunction(L"Die", [](scripts::LuaState& view) {
      scripts::LuaState::FromState(view.GetState())->Close();
      return 0;
    });
    state.RegisterFunction(L"_ALERT", [](scripts::LuaState& view) {
      deathAlert = scripts::ToNarrowString(view.GetState(), 1);
      return 0;
    });
    deathAlert.clear();
    benchState.ResumeTiming();
    if (state.DoString(L"Die() local s = '' while true do s = s .. 'xxxxxxxxxx' end", L"=loop")) {
      benchState.SkipWithError("the loop ended");
    }
  }
  ExpectStopped(benchState, deathAlert);
  scripts::SetInstructionBudget(scripts::DefaultInstructionBudget);
}

// A global function whose engine call fails every time (a waypoint no map has): the engine's exception
// is raised and caught on the native stack, and reported.
class FailingServices : public scripts::GameServices {
 public:
  bool GetWayPoint(const std::wstring& name, math::vec3&) override {
    throw common::failure(COMMON_HERE, L"Unknown waypoint(%s)") % name;
  }
};

void BM_WholeBudgetEngineFailures(benchmark::State& benchState) {
  FailingServices services;
  scripts::SetGameServices(&services);
  scripts::LuaState state(true);
  scripts::RegisterGlobalFunctions(state);
  state.DoString(L"function _ALERT(m) alerted = m end", L"=alert");
  scripts::SetInstructionBudget(bench::SmokeRun() ? 100000 : scripts::DefaultInstructionBudget);
  for (auto _ : benchState) {
    if (state.DoString(L"while true do GetWayPoint('nowhere') end", L"=loop")) benchState.SkipWithError("the loop ended");
  }
  state.GetGlobal("alerted");
  ExpectStopped(benchState, scripts::ToNarrowString(state.GetState(), -1));
  scripts::SetInstructionBudget(scripts::DefaultInstructionBudget);
  scripts::SetGameServices(nullptr);
}

int Register() {
  benchmark::RegisterBenchmark("BM_WholeBudget/ConcatAfterDeath", &BM_WholeBudgetAfterDeath)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(bench::Rounds(3, 1));
  benchmark::RegisterBenchmark("BM_WholeBudget/EngineFailures", &BM_WholeBudgetEngineFailures)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(bench::Rounds(3, 1));
  for (const Case& c : Cases) {
    benchmark::RegisterBenchmark((std::string("BM_WholeBudget/") + c.name).c_str(), &BM_WholeBudget, c)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(bench::Rounds(3, 1));
  }
  return 0;
}

const int registered = Register();

}  // namespace

BENCHMARK_MAIN();
