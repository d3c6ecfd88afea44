#!/usr/bin/env bash
# Runs a configuration's whole test suite several times over on a machine kept busy by a load this
# script starts itself, and lists every case that failed at least once: a test that passes only on a
# quiet machine shows here rather than in a landing on a busy one. Not part of the test command.
#
#   tools/stress-tests.sh [-c plain|asan] [-n RUNS] [-l LOAD] [-j JOBS] [-R REGEX]
#
#   -c  the configuration: plain (that of the test command's `build`, the default, with the unit test
#       binaries, which the test command runs in the sanitizer configuration only) or asan (that of
#       its `build-asan`, run with the test command's sanitizer options)
#   -n  how many times the suite runs (default 5)
#   -l  CPU-bound load processes kept running throughout (default twice the cores); 0 for none
#   -j  tests run at once, and compile jobs of the build (default the cores, as in the test command)
#   -R  only the tests whose CTest names match the regular expression
#
# Every GoogleTest case is a CTest entry of its own, so that a failure names its case and a slow case
# cannot hide in its binary: the script configures and builds a folder of its own, `build-stress` or
# `build-asan-stress`, with the test command's options and GAME_TESTS_PER_CASE=ON (the objects are
# the same as the test command's, so ccache serves them). The load is stress-ng, installed from Debian
# when missing; start the script under `nice -n 19` on a machine shared with others: the load inherits
# it. Each run's CTest output, with the output of every failing case, is kept in the build folder's
# `stress/run-N.log`.
#
# Exits non-zero when any case failed in any run.
set -euo pipefail
cd "$(dirname "$0")/.."

config=plain
runs=5
load=$(($(nproc) * 2))
jobs=$(nproc)
filter=()
while getopts "c:n:l:j:R:h" option; do
  case $option in
    c) config=$OPTARG ;;
    n) runs=$OPTARG ;;
    l) load=$OPTARG ;;
    j) jobs=$OPTARG ;;
    R) filter=(-R "$OPTARG") ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2 ;;
  esac
done

case $config in
  plain)
    dir=build-stress
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DGAME_UNITY_BUILD=ON -DGAME_BENCHMARKS=OFF) ;;
  asan)
    dir=build-asan-stress
    options=(-DCMAKE_BUILD_TYPE=Debug -DENABLE_SANITIZERS=ON -DGAME_BENCHMARKS=OFF)
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1 UBSAN_OPTIONS=print_stacktrace=1 ;;
  *) echo "stress-tests: -c takes plain or asan, not $config" >&2; exit 2 ;;
esac

if ((load > 0)) && ! command -v stress-ng >/dev/null; then
  echo "stress-tests: installing stress-ng"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends stress-ng ||
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends stress-ng; }
fi

cmake -S . -B "$dir" -G Ninja -DWARNINGS_AS_ERRORS=ON -DGAME_TESTS_PER_CASE=ON "${options[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"

out=$dir/stress
rm -rf "$out"
mkdir -p "$out"

# What this script started, ended with it however it ends (by their ids: nothing else is touched).
loader=
tests=
stop() {
  local pid
  for pid in $tests $loader; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  tests=
  loader=
}
trap stop EXIT
trap 'exit 130' INT TERM
if ((load > 0)); then
  stress-ng --cpu "$load" --quiet >/dev/null 2>&1 &
  loader=$!
fi

declare -A failures=()
durations=()
started=$SECONDS
for run in $(seq 1 "$runs"); do
  began=$SECONDS
  status=0
  # In the background, so that an interrupt ends the run at once rather than after it.
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure "${filter[@]}" \
    --output-junit "stress/run-$run.xml" >"$out/run-$run.log" 2>&1 &
  tests=$!
  wait "$tests" || status=$?
  tests=
  durations+=("$((SECONDS - began))")
  failed=()
  list=$dir/Testing/Temporary/LastTestsFailed.log
  if ((status != 0)) && [ -f "$list" ]; then
    mapfile -t failed < <(cut -d: -f2- "$list")
  fi
  for name in "${failed[@]}"; do
    failures[$name]=$((${failures[$name]:-0} + 1))
  done
  summary=$(grep -E "tests passed|tests failed" "$out/run-$run.log" | tail -n 1 || true)
  printf 'run %d of %d: %4ds, %s%s\n' "$run" "$runs" "${durations[-1]}" "${summary:-no summary (status $status)}" \
    "${failed[*]:+: ${failed[*]}}"
done
stop

echo "== $config: $runs runs at a load of $load beside $jobs tests at once, $((SECONDS - started))s in all" \
  "(runs: ${durations[*]} s)"
# The slowest cases of all runs, from CTest's JUnit reports: a case close to its time-out is the next
# failure on a busier machine. awk rather than head takes the first ten: head leaving early would end
# sort with SIGPIPE, and so the script (pipefail) before it lists the failures.
echo "== slowest cases (seconds, the longest of the runs)"
cat "$out"/run-*.xml 2>/dev/null |
  sed -n 's/.*<testcase name="\([^"]*\)".* time="\([0-9.]*\)".*/\2 \1/p' |
  sort -k2,2 -k1,1gr | awk '!seen[$2]++' | sort -gr | awk 'NR <= 10 {printf "  %7.1f  %s\n", $1, $2}'
if ((${#failures[@]} == 0)); then
  echo "== no case failed"
  exit 0
fi
echo "== cases that failed at least once (failures of $runs runs)"
for name in "${!failures[@]}"; do printf '  %d  %s\n' "${failures[$name]}" "$name"; done | sort -k2
exit 1
