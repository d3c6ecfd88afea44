#!/usr/bin/env bash
# Installs what is missing, builds the plain and the sanitizer configurations and runs every test.
# Ends with the wall time of each step, so that a slow step shows in the CI log.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

# The cache must hold both configurations of the whole engine, or a build evicts what the next one
# needs. Only ever raised: the cache may be shared with other work on this machine.
cache_size_gb=10
current=$(ccache -k max_size)  # "5.0G", "500.0M", or "0" for no limit
if [[ $current != 0 ]] && awk -v size="$current" -v want="$cache_size_gb" 'BEGIN {
    unit = substr(size, length(size)); n = size + 0
    gb = unit == "T" ? n * 1024 : unit == "G" ? n : unit == "M" ? n / 1024 : n / 1048576
    exit !(gb < want) }'; then
  ccache --max-size "${cache_size_gb}G" >/dev/null
fi

jobs=$(nproc)
timings=()
report() {
  if ((${#timings[@]})); then
    echo "== wall time per step"
    printf '  %s\n' "${timings[@]}"
  fi
}
# A build left running in the background (below) ends with the script, however it ends.
background=
stop_background() { [[ -z $background ]] || kill -- "-$background" 2>/dev/null || true; }
trap 'stop_background; report' EXIT

timed() {
  local label=$1 start=$SECONDS
  shift
  "$@"
  timings+=("$(printf '%-22s %4ds' "$label" $((SECONDS - start)))")
}

# The optimised build's program tests spend part of their time waiting on a game clock or another
# program's packets: two more of them than there are cores keep the cores busy (on two cores they took
# 300 s instead of 379 s, every wait still far inside its bound). The sanitizer build's tests keep the
# cores busy one a core: on two cores they took 659 s so, 898 s with four at once and more than 750 s
# with three, for a sanitizer process shares a core badly (its memory is mapped and unmapped all the
# time, and every switch between processes costs the more for it).
plain_test_jobs=$((jobs + 2))
asan_test_jobs=$jobs

# The program tests say how many copies of the program each runs at once (the resource "programs",
# Game/CMakeLists.txt). The optimised build's tests that start together never run more of them than
# the machine has cores: most draw on Mesa's rasterizer, a core each. The sanitizer build's run twice
# as many: there the last twenty tests are network games of two programs on the game's clock, which
# wait more than they work, and with a core's worth of programs each they ran one after another with
# the cores half idle (two minutes of a fresh run on two cores).
programs_file() {
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"programs": [{"id": "cores", "slots": %d}]}]}\n' \
    "$2" >"$1/programs.json"
}

build_config() {
  timed "$2 configure" cmake --preset "$1"
  timed "$2 build" cmake --build "$2" -j "$jobs"
}

test_config() {
  local dir=$1 test_jobs=$2 programs=$3
  shift 3
  programs_file "$dir" "$programs"
  timed "$dir tests" ctest --test-dir "$dir" --output-on-failure -j "$test_jobs" \
    --resource-spec-file "$PWD/$dir/programs.json" "$@"
}

# The configurations are CMakePresets.json's (cmake/README.md says what each builds and checks).
# Every test binary runs as one process (or a few shards), its failing cases named in the output.
# Each test runs once: the optimised configuration runs the program tests only it can (the windows, the
# demos' golden frames, the whole floods of the units' lists: label "optimised") and the benchmarks;
# the sanitizer configuration every other test, the short floods among them, and the unit test
# binaries (tools/stress-tests.sh -c plain runs them all optimised).
build_config plain build
# The sanitizer configuration builds beside the optimised build's tests, on what they leave of the
# cores (its compilers at the lowest priority): those tests wait on the game's pace, on their programs'
# packets and on the screens they read back for much of their time. Its output goes to a file, shown
# when it fails.
# Its tests look for a use of a stack frame after its function returned as well (a test's local that
# an object it made outlived): the unit tests cost no more processor time with it than the runs of the
# same tests differ by. The program tests set their own options (Game/CMakeLists.txt).
asan_options=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
ubsan_options=print_stacktrace=1
asan_log=build/build-asan-build.log
asan_began=$SECONDS
set -m
(
  renice -n 19 -p "$BASHPID" >/dev/null
  export ASAN_OPTIONS=$asan_options UBSAN_OPTIONS=$ubsan_options
  cmake --preset asan && cmake --build build-asan -j "$jobs"
) >"$asan_log" 2>&1 &
background=$!
set +m
test_config build "$plain_test_jobs" "$((jobs < 2 ? 2 : jobs))" -L optimised
# Each benchmark binary once with the least iterations: a benchmark that aborts fails the command.
timed "bench smoke" tools/bench-smoke.sh build
waited=$SECONDS
asan_status=0
wait "$background" || asan_status=$?
background=
timings+=("$(printf '%-22s %4ds' "build-asan (beside)" $((SECONDS - asan_began)))")
timings+=("$(printf '%-22s %4ds' "build-asan waited for" $((SECONDS - waited)))")
if ((asan_status != 0)); then
  tail -n 60 "$asan_log"
  echo "the sanitizer configuration's build failed ($asan_status): its whole output is $asan_log" >&2
  exit "$asan_status"
fi
# The sanitizer configuration builds everything but the benchmarks.
ASAN_OPTIONS=$asan_options UBSAN_OPTIONS=$ubsan_options test_config build-asan "$asan_test_jobs" "$((jobs < 2 ? 4 : 2 * jobs))"

# Both configurations compile in batches, where a file could lean on another file of its batch for a
# declaration and still compile; a build without batches (cmake/README.md, "Building by hand") would
# then stop. Each batched file is compiled on its own too, but for those whose inputs passed before
# (cmake/compiles-alone.txt); the list is written again for this tree, to be committed with the change
# that made it differ (it says so), so that nobody refreshes it by hand.
timed "compile alone" python3 tools/compile-alone.py --update -j "$jobs" build build-asan

# ThreadSanitizer: a configuration of its own that builds only the test binaries holding threaded tests
# and runs only their "*Threads.*" cases (suites named so: "SoundThreads", "NetThreads", ...).
# gamecomponents_tests has one too (an object read by the sound thread while ticks move it): that
# library under ThreadSanitizer would add two minutes to a cold run on two cores, so the case runs with
# the other unit tests in the sanitizer configuration only, where a torn read fails it.
tsan_targets=(engine_tests network_tests)
timed "build-tsan configure" cmake --preset tsan
timed "build-tsan build" cmake --build build-tsan -j "$jobs" --target "${tsan_targets[@]}"
tsan_tests() {
  local target binary
  for target in "${tsan_targets[@]}"; do
    binary=$(find build-tsan -name "$target" -type f -executable | sed -n 1p)
    (cd "$(dirname "$binary")" &&
      ALSOFT_DRIVERS=null TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        "./$target" --gtest_filter='*Threads.*')
  done
}
timed "build-tsan tests" tsan_tests
