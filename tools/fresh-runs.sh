#!/usr/bin/env bash
# Fresh runs of CI as a new machine makes them, several at once on a busy host: each run a fresh clone
# with an empty home folder (no compiler cache, no shader cache: ccache keeps its cache below the home
# folder, Mesa its own below XDG_CACHE_HOME) on two cores of its own (taskset), while busy loops take
# the host's other cores. Prints each run's summary: its wall time per step, its whole time, its result
# and the tests that failed; keeps each run's whole output.
#
#   tools/fresh-runs.sh [-n RUNS] [-l LOOPS] [-c COMMAND] [SOURCE]
#
#   -n RUNS     runs at once, on cores 0-1, 2-3, ... (default 2)
#   -l LOOPS    busy loops on the cores the runs leave (default: two a core; 0: a quiet host)
#   -c COMMAND  what each run runs in its clone (default: bash .ci/run)
#   SOURCE      what is cloned: a clone or a URL (default: this clone; its committed HEAD, not the
#               changes in its working tree)
#
# Run as CI runs (root on a Debian 12 machine, the test command's packages installed or installable).
# A run's clone, home folder and output stay in the folder it names, until the next invocation: the
# environment's FRESH_RUNS_DIR, else build-fresh-runs/ of this clone (ignored by git, as every build
# folder is).
set -euo pipefail
runs=2
loops=
command="bash .ci/run"
while getopts n:l:c: option; do
  case $option in
    n) runs=$OPTARG ;;
    l) loops=$OPTARG ;;
    c) command=$OPTARG ;;
    *) sed -n '8,14p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
root=$(cd "$(dirname "$0")/.." && pwd)
source=${1:-$root}
cores=$(nproc)
if ((2 * runs > cores)); then
  echo "fresh-runs: $runs runs need $((2 * runs)) cores, this machine has $cores" >&2
  exit 2
fi
loops=${loops:-$((2 * (cores - 2 * runs)))}
work=${FRESH_RUNS_DIR:-$root/build-fresh-runs}
rm -rf "$work"
mkdir -p "$work"

# The load: busy loops on the cores no run has, ended (by their own pids) however this script ends.
load=()
stop_load() { ((${#load[@]} == 0)) || kill "${load[@]}" 2>/dev/null || true; }
trap stop_load EXIT
if ((loops > 0 && cores > 2 * runs)); then
  for ((i = 0; i < loops; i++)); do
    taskset -c "$((2 * runs))-$((cores - 1))" sh -c 'while :; do :; done' &
    load+=($!)
  done
fi
echo "fresh-runs: $runs runs of \"$command\" at once, $loops busy loops on cores $((2 * runs))-$((cores - 1)); in $work"

pids=()
for ((i = 0; i < runs; i++)); do
  dir=$work/run-$i
  mkdir -p "$dir/home/.cache"
  (
    git clone -q "$source" "$dir/clone" &&
      cd "$dir/clone" &&
      HOME=$dir/home XDG_CACHE_HOME=$dir/home/.cache taskset -c "$((2 * i)),$((2 * i + 1))" bash -c "$command"
  ) >"$dir/output.log" 2>&1 &
  pids+=($!)
done
failed=0
for ((i = 0; i < runs; i++)); do
  status=0
  wait "${pids[i]}" || status=$?
  ((status == 0)) || failed=1
  log=$work/run-$i/output.log
  echo "== run $i (cores $((2 * i)),$((2 * i + 1))): $([ "$status" = 0 ] && echo green || echo "red ($status)"); whole output: $log"
  awk '/^== wall time per step/ { on = 1; print; next } on && /^  / { print; next } { on = 0 }' "$log"
  grep -a '^== .ci/run:' "$log" || true
  sed -n '/^The following tests FAILED:/,/^Errors while running CTest/p' "$log"
done
exit "$failed"
