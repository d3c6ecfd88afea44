#!/usr/bin/env bash
# Fresh runs of CI as a new machine makes them, several at once on a busy host: each run a fresh clone
# with an empty home folder (no compiler cache, no shader cache: ccache keeps its cache below the home
# folder, Mesa its own below XDG_CACHE_HOME) on two cores of its own (taskset), while a load takes the
# host's other cores: busy loops, or work of the tests' own kind (programs that draw, network games,
# sanitizer processes that map and unmap their memory all the time), which also takes the memory's
# bandwidth and the caches the runs share. Prints each run's summary: its wall time per step, its whole
# time, its result and the tests that failed; keeps each run's whole output.
#
#   tools/fresh-runs.sh [-n RUNS] [-l LOOPS | -L LOAD] [-c COMMAND] [SOURCE]
#
#   -n RUNS     runs at once, on cores 0-1, 2-3, ... (default 2)
#   -l LOOPS    busy loops on the cores the runs leave (default: two a core; 0: a quiet host)
#   -L LOAD     instead of the loops, the shell command LOAD, run over and over on the cores the runs
#               leave until the runs end (then ended with all it started), its output in the folder's
#               load.log; for instance a campaign of repeats of the whole suite beside them:
#               -L 'tools/stress-tests.sh -c asan -n 1 -j 4 -l 4; tools/stress-tests.sh -c plain -n 1 -j 4 -l 4'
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
load_command=
command="bash .ci/run"
while getopts n:l:L:c: option; do
  case $option in
    n) runs=$OPTARG ;;
    l) loops=$OPTARG ;;
    L) load_command=$OPTARG ;;
    c) command=$OPTARG ;;
    *) sed -n '10,21p' "$0" >&2; exit 2 ;;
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

# The load on the cores no run has, ended however this script ends: the loops by their own pids, the
# load command with everything it started (a process group of its own).
load=()
load_group=
stop_load() {
  ((${#load[@]} == 0)) || kill "${load[@]}" 2>/dev/null || true
  [ -z "$load_group" ] || kill -TERM -- "-$load_group" 2>/dev/null || true
}
trap stop_load EXIT
free_cores=$((2 * runs))-$((cores - 1))
if [ -n "$load_command" ]; then
  ((cores > 2 * runs)) || { echo "fresh-runs: no core is left for the load" >&2; exit 2; }
  # setsid runs it in a group of its own (this script's job is no group leader: it does not fork).
  # A round that ends within ten seconds did no work (a mistyped command): the load stops rather than
  # fill its log for as long as the runs take.
  (cd "$root" && exec setsid taskset -c "$free_cores" bash -c "while :; do began=\$SECONDS; $load_command
    ((SECONDS - began >= 10)) || { echo 'fresh-runs: the load ended within 10 s: no more of it'; exit 1; }; done") >"$work/load.log" 2>&1 &
  load_group=$!
  loads="the load \"$load_command\" over and over"
else
  if ((loops > 0 && cores > 2 * runs)); then
    for ((i = 0; i < loops; i++)); do
      taskset -c "$free_cores" sh -c 'while :; do :; done' &
      load+=($!)
    done
  fi
  loads="$loops busy loops"
fi
echo "fresh-runs: $runs runs of \"$command\" at once, $loads on cores $free_cores; in $work"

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
