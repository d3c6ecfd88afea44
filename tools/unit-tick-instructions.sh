#!/usr/bin/env bash
# Counts the instructions a unit and tick of the sample mission's scaling benchmark under callgrind:
# N units (N / 2 a side in ranks of 40, 6 apart) under orders for TICKS ticks, counted in the game's
# tick (Game::Update) from the first tick to the last: the loading and placing, the orders handed to
# the session and the state digests between the ticks are not counted. Prints the benchmark's state
# checks, the total and the figure, and the share of the check of the scripts' values in it; leaves
# callgrind's file for callgrind_annotate. Counting is slow (about a minute per billion instructions)
# but gives the same figure on a busy machine as on a quiet one.
#
#   tools/unit-tick-instructions.sh UNITS [TICKS] [build folder]     # default: 1000 ticks, build
#   tools/unit-tick-instructions.sh 5000 200
set -euo pipefail
cd "$(dirname "$0")/.."

units=${1:?usage: tools/unit-tick-instructions.sh UNITS [TICKS] [build folder]}
ticks=${2:-1000}
build=${3:-build}
bench=$build/Game/bench/game_bench
if ! command -v valgrind >/dev/null; then
  echo "unit-tick-instructions: valgrind is not installed (tools/install-deps.sh installs it)" >&2
  exit 2
fi
if [ ! -x "$bench" ]; then
  echo "unit-tick-instructions: no $bench (configure with -DGAME_BENCHMARKS=ON and build)" >&2
  exit 2
fi

out=$build/callgrind.units$units.ticks$ticks.out
log=$(mktemp)
trap 'rm -f "$log"' EXIT
BENCH_TICKS=$ticks valgrind --tool=callgrind --instr-atstart=no --toggle-collect='Game::Update()' \
  --callgrind-out-file="$out" \
  "$bench" --benchmark_filter="SampleMissionUnits/$units/" >"$log" 2>&1 || {
  tail -n 30 "$log" >&2
  exit 1
}
grep ' check ' "$log" || true
grep -E 'SampleMissionUnits|ERROR' "$log" || true
total=$(sed -n 's/^totals: *//p' "$out")
if [ -z "$total" ]; then
  echo "unit-tick-instructions: no totals in $out" >&2
  exit 1
fi
echo "instructions: $total over $ticks ticks of $units units"
awk -v total="$total" -v units="$units" -v ticks="$ticks" \
  'BEGIN { printf "instructions a unit-tick: %.0f (ticks 0-%d)\n", total / units / ticks, ticks - 1 }'
# The lockstep check of the scripts' values inside the ticks: the script engine's own functions that keep
# its digest (their code inlined into them counted with them) and the host's that it calls.
check=$(callgrind_annotate --threshold=100 "$out" 2>/dev/null |
  grep -E 'lua[A-Z]_[a-z]*digest|digestslots|calldigest|LightUserdataDigest|NativeFunctionDigest|lua_valuesdigest|LuaState::ValuesDigest' |
  awk '{ gsub(",", "", $1); sum += $1 } END { print sum + 0 }')
awk -v check="$check" -v total="$total" \
  'BEGIN { printf "of which the check of the scripts'"'"' values: %d instructions (%.4f %%)\n", check, 100 * check / total }'
echo "callgrind file: $out"
