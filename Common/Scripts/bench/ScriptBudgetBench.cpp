// What one whole instruction budget costs in time, for each kind of work a script can pile into it:
// plain instructions, library calls charged by their work (the pattern matcher backtracking or
// scanning, strings copied and made, chunks compiled, coroutines made, tables sorted and joined), the
// engine's own operators charged by theirs (strings concatenated, compared and read as numbers, tables
// traversed past emptied slots), the pattern matcher at the deepest it goes, and allocation under the
// most eager collector a script may ask for.
// Every iteration runs one script until the budget stops it; each should take about as long as the
// plain loop, at most about a second.
#include <benchmark/benchmark.h>

#include <string>

#include "Foundation/bench/SmokeRun.h"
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
};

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
  // Stopped by the budget, not by another error.
  state.GetGlobal("alerted");
  const std::wstring alerted = state.ToString(-1);
  state.Pop();
  if (alerted.find(L"stopped after more than") == std::wstring::npos) {
    benchState.SkipWithError(std::string(alerted.begin(), alerted.end()).c_str());
  }
  scripts::SetInstructionBudget(scripts::DefaultInstructionBudget);
}

int Register() {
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
