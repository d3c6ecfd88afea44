#!/usr/bin/env bash
# A smoke run of the benchmarks: every benchmark binary of a build folder runs once, every benchmark
# in it with the least iterations, to show that each still runs to its end (this is no timing).
# Benchmarks whose one iteration is a long fixed loop run a few rounds of it (BENCH_SMOKE, see
# Common/Foundation/bench/SmokeRun.h). Prints one line per binary with its wall time and the tail of
# the output of any that failed; exits non-zero when any binary aborts, fails or hangs. A benchmark
# that skips itself with an error (no OpenGL device, no sample data) is named but fails nothing.
#
#   tools/bench-smoke.sh [build folder]     # default: build
set -uo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
if [ ! -d "$build" ]; then
  echo "bench-smoke: no build folder $build" >&2
  exit 2
fi
# The sample data tree holds no benchmark; a binary is one of ours by its name.
mapfile -t binaries < <(find "$build" -path "$build/SampleData" -prune -o -type f -executable -name '*_bench' -print | sort)
if [ ${#binaries[@]} -eq 0 ]; then
  echo "bench-smoke: no benchmark binaries in $build (configured with GAME_BENCHMARKS=OFF?)" >&2
  exit 2
fi

# Each binary runs from its own folder, as by hand, with no sound card and no display needed. As many
# run at once as the machine has cores (a smoke run measures nothing): most are one thread, and one
# after another they left a core of two idle for half a minute.
export BENCH_SMOKE=1 ALSOFT_DRIVERS=null SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
slots=$(nproc)
start=$SECONDS
# Each binary's output and status by its place in the list: two binaries of one name in different
# folders keep theirs apart.
smoke() {
  local binary=$1 out=$logs/$2 began=$SECONDS rc
  # The time-out ends a hang, as CTest's ends a test's: fifteen minutes for a run of seconds.
  (cd "$(dirname "$binary")" && timeout 900 "./$(basename "$binary")" --benchmark_min_time=0 >"$out.log" 2>&1)
  rc=$?
  echo "$rc $((SECONDS - began))" >"$out.status"
}
for index in "${!binaries[@]}"; do
  while (($(jobs -rp | wc -l) >= slots)); do wait -n || true; done
  smoke "${binaries[index]}" "$index" &
done
wait
failed=()
for index in "${!binaries[@]}"; do
  name=$(basename "${binaries[index]}")
  read -r rc took <"$logs/$index.status"
  log=$logs/$index.log
  skipped=$(grep -c 'ERROR OCCURRED' "$log")
  printf '  %-24s %4ds  %s%s\n' "$name" "$took" "$([ "$rc" -eq 0 ] && echo ok || echo "FAILED ($rc)")" \
    "$([ "$skipped" -gt 0 ] && echo ", $skipped skipped")"
  grep 'ERROR OCCURRED' "$log" | sed 's/^/      /'
  if [ "$rc" -ne 0 ]; then
    failed+=("$name")
    tail -n 15 "$log" | sed 's/^/      /'
  fi
done
echo "bench-smoke: ${#binaries[@]} binaries in $((SECONDS - start))s, ${#failed[@]} failed${failed[*]:+: ${failed[*]}}"
[ ${#failed[@]} -eq 0 ]
