# The helpers of the program tests (Game/tests/*.sh), sourced by each of them once it has read its
# arguments (and set its own `bound`, if it has one):
#
#   source "$(dirname "$0")/ProgramTestLib.sh"
#
# Every wait here is for a sign (a log line, a file, a screen that changes, a tick count that grows)
# within a bound that only a lost sign reaches, whatever else the machine does: `bound` seconds of the
# programs' own time, the wall time less the time the machine held them back (their threads ready to
# run, waiting for a processor). A program that a busy machine gives a fifth of a core takes five times
# as long, and is not failed for it; a stuck one, or a busy one that never gives the sign, is. No wait
# is for a fixed time, and nothing is judged by how long it took. An action whose sign does not come
# fails the test: input is never given twice. CTest's time-out stays the last resort.
#
# What a script sets before sourcing this file:
#   sample     the sample data tree (build/SampleData), from its arguments; the helpers below that
#              run the sample or read its names and places take them from there
# What a script finds set:
#   base       a fresh temporary folder, removed at the end however the script ends
#   bound      seconds of the programs' own time a wait gives its sign: PROGRAM_TEST_BOUND in the
#              environment, else the `bound` the script set before sourcing this file, else 240
# What a script may set:
#   run        the run under way, named at the head of every failure
#   game_log   the log `wait_log` reads when it is given none
#   frametool  the frame tool, for the screen helpers (`differs`, `act`)
#   on_failure a function: what else a failure shows or keeps, beside what every failure shows
#              (below). It runs once, however the script fails, before anything is ended.
#   kept       the folder a failure keeps its files in (by default below the test's working folder,
#              the build tree: failed/SCRIPT-WORDS-PID, WORDS the script's arguments that are not paths)
#
# Every failure prints, into the test's output (which CTest shows, and so CI's log), why: the message
# of `fail`, wherever it ran (in a command substitution such as `port=$(free_port)`, whose output is
# the variable's, or in any other subshell, it is written down and the script's own shell prints it),
# or else the command that stopped the script (set -e) and where, with the calls that led there. Then
# what shows the cause: how each program the script started ended (its exit status, the signal that
# killed it) or that it still runs, in whichever shell it was started; the crash dump of every program
# that died, whole (its first 200 lines), and the report of a sanitizer; the stacks of the threads of
# each program still running (one that gave no sign); the screen of each X display the test uses,
# described in text; the end of every log. It keeps in `kept`, and names it, those files, the screens
# and every file the test's folder holds that is not the sample tree's own (each run folder's logs,
# checks, recordings and what the test wrote into it). A crash fails the test even where the script
# would pass: a program that died by a fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) or left a
# crash dump below $base.
#
# The programs a script starts (in the background) it names with `started NAME PID`, in whichever
# shell it starts them (a helper run in a command substitution too): the pid is in pid_NAME, every
# wait of that shell fails at once when the program ends early (until `stopped NAME`), a failure
# reports it, and the clean-up ends it if it still runs. A program that runs in $base/NAME writes its
# log to $base/NAME/game.log and its checks (TACTICS_CHECK_LOG) to $base/NAME/checks: `logged`,
# `lines`, `last_tick` and `at_least` read them.
#
# The scripts run under `set -o pipefail`, so a pipe ends in `sed -n 1,Np` (or `grep >/dev/null`),
# never `head` or `grep -q`: those stop reading early, and the command before them, if it writes on,
# dies of SIGPIPE and fails the pipe (and the script), now and then, as the writer's timing goes.

base=$(mktemp -d)
# Files whose time is not before this one's the run wrote or the test made (a failure keeps them).
touch "$base/.began"
bound=${PROGRAM_TEST_BOUND:-${bound:-240}}
run=${run:-}
game_log=${game_log:-}
kept=${kept:-$PWD/failed/$(basename "$0" .sh)$(for word in "$@"; do
  case $word in */* | "") ;; *) printf -- '-%s' "${word//[^A-Za-z0-9_.]/_}" ;; esac
done)-$$}
# What every shell of the script writes down for the failure's report, in files of $base (a subshell
# shares no variable with the script): .programs, "PID START NAME" of each program started or tracked
# (START its start time, so that a pid the system has given to another process since is never taken
# for it; NAME "-" for a helper of the script's own); .ended, "PID STATUS" of each program whose end a
# shell saw; .expected, the pid of each program the script made crash; .failures, what a `fail` in a
# subshell said.
touch "$base/.programs" "$base/.ended" "$base/.expected" "$base/.failures"
failures_said=0
# running: the programs the waits of this shell need; program_shell: the shell that started each pid
# (whose child it is: only that shell can read its end); program_reaped: those whose end it wrote down.
# (The lib's names are long enough that no script's own clash with them.)
declare -A running=() program_shell=() program_reaped=()
displays=()
watchdog_pid=
# The display the test runs on (tools/with-xvfb.sh's), whose screen a failure shows too.
test_display=${DISPLAY:-}

program_test_cleanup() {
  local status=$? pid
  trap - EXIT ERR
  set +e
  if [ "$status" = 0 ] && crashed; then
    echo "${run:+$run: }a program crashed, though the test's own checks passed"
    status=1
  fi
  if [ "$status" != 0 ]; then
    subshell_failures
    if declare -F on_failure >/dev/null; then (on_failure) || true; fi
    what_the_programs_left
  fi
  if [ -n "$watchdog_pid" ]; then kill -TERM "$watchdog_pid" 2>/dev/null || true; fi
  for pid in $(jobs -p); do [ "$pid" = "$watchdog_pid" ] || kill -KILL "$pid" 2>/dev/null || true; done
  end_programs
  wait 2>/dev/null || true
  rm -rf "$base"
  exit "$status"
}
trap program_test_cleanup EXIT
# Ended from outside (CTest's time-out, Ctrl+C), the script still ends what it started.
trap 'exit 143' TERM
trap 'exit 130' INT
# A command that fails outside a condition stops the script (set -e) in any function: it says which.
set -o errtrace
trap 'stopped_by $? "$BASH_COMMAND" "$LINENO"' ERR

# fail MESSAGE: the test fails, saying why (after the run's name, when there is one). In a subshell (a
# command substitution, a pipeline, a group in the background) its output may be a variable's or a
# file's: the message is written down for the script's shell, which prints it when the test fails, and
# the ends of the programs this subshell started are written down with it; in a subshell that sets
# `probing` (a look whether something would fail) it only ends that subshell.
fail() {
  # A probe (a subshell that only asks whether something would fail) says nothing.
  [ -z "${probing:-}" ] || exit 1
  if [ "$BASHPID" = "$$" ]; then
    echo "${run:+$run: }$1"
  else
    echo "${run:+$run: }$1" >>"$base/.failures"
    reap_ended
  fi
  exit 1
}
# subshell_failures: what each `fail` in a subshell said, once.
subshell_failures() {
  local line n=0
  while IFS= read -r line; do
    ((++n > failures_said)) && echo "$line"
  done <"$base/.failures"
  failures_said=$n
}
# stopped_by STATUS COMMAND LINE: the ERR trap of the script's shell (a subshell's failure stops the
# script through the command that ran it): what the subshells said, then the command, its status,
# where it stands and the calls that led there.
stopped_by() {
  local status=$1 command=$2 line=$3 where i
  [ "$BASHPID" = "$$" ] || return 0
  subshell_failures
  where="${BASH_SOURCE[1]##*/} line $line"
  for ((i = 1; i < ${#FUNCNAME[@]} - 1; i++)); do
    where+=", in ${FUNCNAME[i]}, called from ${BASH_SOURCE[i + 1]##*/} line ${BASH_LINENO[i]}"
  done
  echo "${run:+$run: }the script stopped: \`$command\` ended with $status ($where)"
}

# ---- the programs ----------------------------------------------------------------------------------

# started NAME PID: the program NAME, started in the background by this shell, is the script's: its
# pid in pid_NAME, every wait of this shell fails once it ends, a failure reports it, and the watchdog
# and the clean-up end it.
started() {
  printf -v "pid_$1" '%s' "$2"
  running[$1]=$2
  program_shell[$2]=$BASHPID
  track "$2" "$1"
}
# track PID [NAME]: a process the watchdog and the clean-up end as well; with a NAME, a program of the
# script's whose end a failure reports (a helper started without `started`, one no wait needs).
track() {
  local start
  start_of "$1" start
  echo "$1 $start ${2:--}" >>"$base/.programs"
}
# start_of PID VARIABLE: the start time of the process PID (in the kernel's ticks since the machine
# started; "-" when there is no such process) into VARIABLE. It starts no process.
start_of() {
  local stat fields
  if ! read -r stat 2>/dev/null <"/proc/$1/stat"; then
    printf -v "$2" '%s' -
    return 0
  fi
  read -ra fields <<<"${stat##*) }"
  printf -v "$2" '%s' "${fields[19]}"
}
# still_runs PID START: the process PID still runs (a zombie has ended), and is the one that started at START.
still_runs() {
  local now stat
  start_of "$1" now
  [ "$now" = "$2" ] && [ "$now" != - ] || return 1
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}
# end_programs: every process the script's shells started or tracked that still runs is killed.
end_programs() {
  local pid start name
  while read -r pid start name; do
    still_runs "$pid" "$start" && kill -KILL "$pid" 2>/dev/null
  done <"$base/.programs"
  return 0
}
# stopped NAME: waits no longer need the program NAME running.
stopped() { unset "running[$1]"; }
# end_program NAME [SIGNAL]: the script ends the program NAME itself (by SIGNAL, TERM when none is
# given: INT, KILL, or SEGV for a crash it makes). The program is first taken off those the waits
# need, so that no wait, for its end or for any other sign, counts its end as one that came early,
# however long it takes to end and however late the wait looks. Its end is read as any other's
# (`ends`, `finish`). A script ends every program of its own this way; a signal that does not end a
# program (STOP, CONT) it sends itself.
end_program() {
  local pid
  pid=$(pid_of "$1")
  [ -n "$pid" ] || fail "end_program $1: no program of that name was started"
  stopped "$1"
  # One whose end was read already is gone: its pid may be another process's by now.
  [ -z "${program_reaped[$pid]+x}" ] || return 0
  kill -"${2:-TERM}" "$pid" 2>/dev/null || true
}
# noted_end PID STATUS: the program PID ended with STATUS, written down for the failure's report.
noted_end() {
  program_reaped[$1]=1
  echo "$1 $2" >>"$base/.ended"
}
# finish NAME: waits for the program NAME to end (as long as it takes: the script's signs or its
# watchdog bound it); its exit status in `status`.
finish() {
  local pid_var=pid_$1
  stopped "$1"
  status=0
  wait "${!pid_var}" || status=$?
  noted_end "${!pid_var}" "$status"
}
# crash_expected NAME DUMP: the program NAME, which has ended, was made to crash by the script itself,
# which has read its dump DUMP: neither fails the test any more (the dump is removed).
crash_expected() {
  local pid_var=pid_$1
  echo "${!pid_var}" >>"$base/.expected"
  rm -f "$2"
}
# pid_of NAME: the pid of the program NAME (empty before it started).
pid_of() {
  local pid_var=pid_$1
  echo "${!pid_var:-}"
}
# gone NAME: the program NAME has ended (or was never started).
gone() {
  local pid
  pid=$(pid_of "$1")
  [ -z "$pid" ] || ! kill -0 "$pid" 2>/dev/null
}
# ends NAME: until the program NAME ends, within the bound; its exit status in `status`.
ends() {
  stopped "$1"
  wait_for "$1 to end" gone "$1"
  finish "$1"
}
# alive: fails when a program the waits need has ended. A script may define its own.
alive() {
  local name
  for name in "${!running[@]}"; do
    kill -0 "${running[$name]}" 2>/dev/null || fail "$name ended early"
  done
}
# watchdog SECONDS: whatever the script started still runs is killed once its programs have had SECONDS
# of their own time (below) since, so that a wait nothing else bounds (a program's whole run) fails
# before CTest's time-out would end the test, and a busy machine kills nothing that works.
watchdog() {
  (
    trap 'exit 0' TERM
    progress_begin
    until progress_spent "$1"; do sleep 2; done
    end_programs
  ) >/dev/null 2>&1 &
  watchdog_pid=$!
}

# ---- the bound: the programs' own time -----------------------------------------------------------

# The bound is of the programs' own time: the wall time since a wait began, less the time the machine
# held them back, their threads ready to run and waiting for a processor (the kernel counts it for
# each thread, /proc/PID/task/TID/schedstat). A stuck program (waiting on a lock, a socket, a sign
# that was lost) or a busy one that never gives the sign spends its own time and reaches the bound;
# one that a busy machine gives a fifth of a core spends four fifths of the wall time held back, and
# does not. Each look adds the most any one thread of the programs was held back since the look
# before.

# program_pids: each program the script started (the pids `started` and `track` name) and each process
# those started in turn (its X servers, its message boxes).
program_pids() {
  local pid roots=
  while read -r pid _; do roots+="$pid "; done <"$base/.programs"
  cat /proc/[0-9]*/stat 2>/dev/null | awk -v roots="$roots" '
    { parent[$1] = $0; sub(/^.*\) /, "", parent[$1]); split(parent[$1], field, " "); parent[$1] = field[2] }
    END {
      n = split(roots, root, " ")
      for (i = 1; i <= n; i++) if (root[i] in parent) ours[root[i]] = 1
      do {
        grown = 0
        for (pid in parent) if (!(pid in ours) && (parent[pid] in ours)) { ours[pid] = 1; grown = 1 }
      } while (grown)
      for (pid in ours) print pid
    }'
}
# program_waits: "PID/TID NANOSECONDS" for each thread of those processes: how long it has waited for a
# processor so far while it was ready to run.
program_waits() {
  local pid files=()
  for pid in $(program_pids); do files+=(/proc/"$pid"/task/*/schedstat); done
  ((${#files[@]})) || return 0
  grep -H '' "${files[@]}" 2>/dev/null | awk -F'[/: ]' '{ print $3 "/" $5, $(NF - 1) }'
}
# progress_begin: the measure of a wait (or of the watchdog) starts here; progress_spent reads it.
progress_begin() {
  local task ns
  declare -gA progress_waits=()
  while read -r task ns; do progress_waits[$task]=$ns; done < <(program_waits)
  progress_began=$SECONDS
  progress_held=0
  progress_own=0
}
# progress_spent SECONDS: whether the programs have had SECONDS of their own time since progress_begin
# (in progress_own; the time they were held back is in progress_held, in seconds).
progress_spent() {
  local task ns held=0
  local -A now=()
  while read -r task ns; do now[$task]=$ns; done < <(program_waits)
  for task in "${!now[@]}"; do
    ns=$((now[$task] - ${progress_waits[$task]:-0}))
    ((ns > held)) && held=$ns
  done
  progress_waits=()
  for task in "${!now[@]}"; do progress_waits[$task]=${now[$task]}; done
  progress_held=$((progress_held + held / 1000000))
  progress_own=$((SECONDS - progress_began - progress_held / 1000))
  ((progress_own >= $1))
}

# ---- signs ---------------------------------------------------------------------------------------

# wait_for WHAT COMMAND...: until the command succeeds, within the bound: `bound` seconds of the
# programs' own time (above), looked at every two seconds; a program that ends early fails the wait
# at once. Between two tries it pauses a tenth of a second, or as long as the try took: a look at the
# screen (the X server's copy of it, then the frame tool's) takes a core for most of a second, and
# tried without a pause it would take from the programs the processor they need to give the sign.
wait_for() {
  local what=$1 look=$((SECONDS + 2)) began took
  shift
  "$@" && return 0
  progress_begin
  while :; do
    # A program that gave the sign and ended meanwhile ended after it, not early.
    if ! (probing=1 && alive) >/dev/null 2>&1; then
      "$@" && return 0
      alive
    fi
    if ((SECONDS >= look)); then
      look=$((SECONDS + 2))
      if progress_spent "$bound"; then
        # A sign that came while this script waited for a processor came in time: a program that gave
        # it and ended is no longer counted as held back.
        "$@" && return 0
        fail "no sign within ${bound}s: $what ($((SECONDS - progress_began))s of wall time, of which the machine held the programs back $((progress_held / 1000))s)"
      fi
    fi
    began=${EPOCHREALTIME/./}
    "$@" && return 0
    took=$((${EPOCHREALTIME/./} - began))
    ((took > 100000)) || took=100000
    printf -v took '%d.%06d' $((took / 1000000)) $((took % 1000000))
    nap "$took"
  done
}
# nap SECONDS: a pause that starts no process (a read that times out): the waits pause ten times a
# second, and a process started for each pause costs a busy machine as much as the look itself.
exec {nap_fd}<> <(:)
nap() { read -r -t "$1" -u "$nap_fd" _ || true; }
# holds LOG TEXT: the log holds the text.
holds() { grep -qaF "$2" "$1" 2>/dev/null; }
# wait_log TEXT [LOG]: until the log (game_log when none is given) holds the text.
wait_log() {
  local log=${2:-$game_log}
  wait_for "\"$1\" in $(basename "$log")" holds "$log" "$1"
}
# logged NAME TEXT: the log of the program NAME holds the text.
logged() { holds "$base/$1/game.log" "$2"; }
# lines NAME: how many ticks the program NAME has checked so far.
lines() { if [ -f "$base/$1/checks" ]; then wc -l <"$base/$1/checks"; else echo 0; fi; }
# at_least NAME COUNT: the program NAME has checked at least COUNT ticks.
at_least() { [ "$(lines "$1")" -ge "$2" ]; }
# last_tick NAME: the last tick the program NAME checked (empty before its first).
last_tick() { tail -1 "$base/$1/checks" 2>/dev/null | cut -d' ' -f1; }
# host_port [NAME]: the port the program NAME ("host" when none is given) hosts its network game on (it
# takes any free one).
host_port() { sed -n 's/.*hosted on port \([0-9]*\) .*/\1/p' "$base/${1:-host}/game.log" | sed -n 1p; }

# network_folder NAME NET PORT [INI-LINES]: the run folder $base/NAME of one machine of a network game
# of the sample tree, straight to the sample mission: the tree's media linked, its mission copied (a
# script may add to it), "Net" NET (2 hosts, 1 joins, 0 plays alone) on PORT of this machine;
# INI-LINES ("[Section]\nKey=Value\n") go into its VRK.ini after its [Game] section.
network_folder() {
  local dir=$base/$1 entry
  # INI-LINES are whole sections: anything else would run into the [Replay] header.
  case ${4:-} in "" | "["*"\n") ;; *) fail "network_folder $1: INI-LINES \"$4\" are not sections" ;; esac
  mkdir -p "$dir/Media/Games"
  for entry in "$sample"/Media/*; do
    case $(basename "$entry") in Games | Replays) ;; *) ln -s "$entry" "$dir/Media/$(basename "$entry")" ;; esac
  done
  cp -r --preserve=timestamps "$sample/Media/Games/Sample" "$dir/Media/Games/"
  cp --preserve=timestamps "$sample/Common.ini" "$sample/Locale.lng" "$dir/"
  printf '[Game]\nLogFile=game.log\nName=Sample\n%b[Replay]\nType=0\n[Network]\nName=%s\nHost=Test\nNet=%s\nPort=%s\nAddress=127.0.0.1\n' \
    "${4:-}" "$1" "$2" "$3" >"$dir/VRK.ini"
}

# ---- screens and input (an X display: the script's own, or the one given) -------------------------

# display NAME: an Xvfb server of 1024 x 768 of its own for the program NAME, started here; its display
# in the variable display_NAME (display_of NAME says it).
display() {
  exec 3>"$base/$1.display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$base/$1.xvfb" 2>&1 &
  exec 3>&-
  started "xvfb_$1" $!
  wait_for "an X display for $1" test -s "$base/$1.display"
  printf -v "display_$1" ':%s' "$(head -1 "$base/$1.display")"
  displays+=("$1")
}
# display_of NAME: the X display of NAME (empty before it has one).
display_of() {
  local display_var=display_$1
  echo "${!display_var:-}"
}

# shot FILE [DISPLAY]: the screen, read back.
shot() { DISPLAY=${2:-${DISPLAY:-}} xwd -root -silent >"$1"; }
# click X Y [DISPLAY]: a left click of 30 ms. One xdotool for the press and the release: a second
# process started late on a busy machine would make it a long press.
click() { DISPLAY=${3:-${DISPLAY:-}} xdotool mousemove "$1" "$2" mousedown 1 sleep 0.03 mouseup 1; }
# tap KEY [DISPLAY]: a key tap of 50 ms, in one xdotool too: a release that came late would hold the
# key past the system's repeat delay, a real hold rather than a tap.
tap() { DISPLAY=${2:-${DISPLAY:-}} xdotool keydown "$1" sleep 0.05 keyup "$1"; }
# differs REFERENCE LEFT TOP RIGHT BOTTOM: the screen's rectangle now differs from the reference's in
# at least 20 pixels; the screen is left in $base/now.xwd.
differs() {
  shot "$base/now.xwd"
  [ "$("$frametool" differ "$base/now.xwd" "$1" "$2" "$3" "$4" "$5" 40)" -ge 20 ]
}
# act WHAT LEFT TOP RIGHT BOTTOM: the action once (a click "X,Y" or a key "key:NAME"), then its sign:
# the rectangle changes against the screen before it, which stays in $base/before.xwd.
act() {
  local what=$1
  shift
  shot "$base/before.xwd"
  case $what in
    key:*) tap "${what#key:}" ;;
    *) click ${what//,/ } ;;
  esac
  wait_for "$what to change $*" differs "$base/before.xwd" "$@"
}
# window_named VARIABLE PATTERN [DISPLAY]: a visible window whose name matches PATTERN is there; its id in
# VARIABLE.
window_named() {
  local id
  id=$(DISPLAY=${3:-${DISPLAY:-}} xdotool search --onlyvisible --name "$2" 2>/dev/null | sed -n 1p)
  [ -n "$id" ] && printf -v "$1" '%s' "$id"
}
# wait_window VARIABLE PATTERN [DISPLAY]: until a window named so shows, within the bound; its id in
# VARIABLE.
wait_window() { wait_for "a window named $2" window_named "$@"; }
# focused ID [DISPLAY]: the window has the keyboard focus.
focused() {
  local id
  id=$(DISPLAY=${2:-${DISPLAY:-}} xdotool getwindowfocus 2>/dev/null) || return 1
  [ -n "$id" ] && ((id == $1))
}
# focus ID [DISPLAY]: the window is given the keyboard focus, and has it within the bound.
focus() {
  DISPLAY=${2:-${DISPLAY:-}} xdotool windowfocus "$1"
  wait_for "the focus on window $1" focused "$@"
}
# row N: the rectangle of the sample GUI's menu button in row N (0 the top one) on a 1024 x 768 window.
row() { echo "415 $((184 + 40 * $1)) 607 $((216 + 40 * $1))"; }

# ---- what a failure shows ------------------------------------------------------------------------

# log_tail LOG [LINES] [SKIP]: the log's last LINES lines (15 when none is given), its script's screen
# lines and those that match the pattern SKIP left out, under a line naming it.
log_tail() {
  echo "---- $1"
  grep -av " SL${3:+\|$3}" "$1" | tail -"${2:-15}" || true
  echo "$1" >>"$base/.printed"
}
# print_logs [LINES] [SKIP]: what every program the script ran left: the end of each run folder's log
# (log_tail) and of each program's standard output kept as $base/NAME.out. A log printed before (by the
# script's on_failure) is not printed again.
print_logs() {
  local log out
  for log in "$base"/*/game.log; do
    [ -f "$log" ] && ! printed "$log" && log_tail "$log" "${1:-15}" "${2:-}"
  done
  for out in "$base"/*.out; do
    [ -f "$out" ] && ! printed "$out" && { echo "---- $out"; tail -5 "$out"; echo "$out" >>"$base/.printed"; }
  done
  return 0
}
printed() { grep -qxF "$1" "$base/.printed" 2>/dev/null; }

# thread_stacks PID FILE: the stack of every thread of the running program PID, written to FILE, and
# its main thread's printed, so that a program stuck on a busy machine says where (a lock, the X
# server, the network) instead of only that a sign did not come. gdb is given the bound of the
# programs' own time (its own included). Needs gdb; without it, or when the program is gone, nothing
# is written.
thread_stacks() {
  local pid=$1 file=$2 gdb_pid
  kill -0 "$pid" 2>/dev/null || return 0
  echo "$pid" >>"$base/.stacked"
  command -v gdb >/dev/null || { echo "(no gdb here: no stacks of $pid)"; return 0; }
  { echo "threads of $pid, $(date -u +%T) (load $(cut -d' ' -f1-3 /proc/loadavg)):"
    ps -L -o tid,stat,pcpu,time,wchan:32 -p "$pid" || true
  } >"$file" 2>&1
  gdb -p "$pid" -batch -ex "info threads" -ex "echo ---- the main thread\n" -ex "thread 1" -ex "bt 40" \
    -ex "echo ---- every thread\n" -ex "thread apply all bt 30" >>"$file" 2>&1 &
  gdb_pid=$!
  track "$gdb_pid"
  progress_begin
  while kill -0 "$gdb_pid" 2>/dev/null; do
    if progress_spent "$bound"; then
      kill -KILL "$gdb_pid" 2>/dev/null
      echo "(gdb stopped: it had ${bound}s of its own time)" >>"$file"
      break
    fi
    nap 1
  done
  wait "$gdb_pid" 2>/dev/null
  echo "the stacks of the threads of $pid, whole in $(realpath "$file"); its main thread:"
  sed -n '/^---- the main thread/,/^---- every thread/p' "$file" | grep -av '^\[New LWP\|^----' | sed -n 1,45p
  return 0
}

# fault_signal STATUS: the name of the fault signal (SEGV, BUS, ILL, FPE, ABRT) that an exit status
# says ended a program; fails for any other status.
fault_signal() {
  case $1 in
    132) echo ILL ;;
    134) echo ABRT ;;
    135) echo BUS ;;
    136) echo FPE ;;
    139) echo SEGV ;;
    *) return 1 ;;
  esac
}
# how_ended STATUS: an exit status in words.
how_ended() {
  local signal
  if signal=$(fault_signal "$1"); then
    echo "died by SIG$signal (status $1)"
  elif (($1 > 128)); then
    echo "ended by SIG$(kill -l $(($1 - 128)) 2>/dev/null || echo $(($1 - 128))) (status $1)"
  else
    echo "ended with $1"
  fi
}
# reap_ended: the exit status of each program this shell started that has ended, written down.
reap_ended() {
  local pid status
  for pid in "${!program_shell[@]}"; do
    [ "${program_shell[$pid]}" = "$BASHPID" ] && [ -z "${program_reaped[$pid]+x}" ] || continue
    if [ -d "/proc/$pid" ] && ! grep -q '^[0-9]* (.*) Z ' "/proc/$pid/stat" 2>/dev/null; then continue; fi
    status=0
    wait "$pid" 2>/dev/null || status=$?
    noted_end "$pid" "$status"
  done
}
# read_ends: what every shell wrote down of the programs' ends, into ended_with (by pid) and
# made_to_crash.
read_ends() {
  local pid status
  declare -gA ended_with=() made_to_crash=()
  while read -r pid status; do ended_with[$pid]=$status; done <"$base/.ended"
  while read -r pid; do made_to_crash[$pid]=1; done <"$base/.expected"
}
# crash_dumps: the crash dumps below $base, and any other the programs named on standard error ("Check
# dump file PATH."), one a line; a dump the sample tree brought along is not this run's.
crash_dumps() {
  local dump
  { find "$base" -type f -name '*.dmp' 2>/dev/null
    sed -n 's/.*Check dump file \(\/.*[^.]\)\.\{0,1\}[[:space:]]*$/\1/p' "$base"/*.out 2>/dev/null
  } | sort -u | while IFS= read -r dump; do
    [ -f "$dump" ] || continue
    [ -n "${sample:-}" ] && cmp -s "$dump" "$sample/$(basename "$dump")" 2>/dev/null && continue
    echo "$dump"
  done
}
# crashed: a program of the script's died by a fault, or a crash dump lies below $base.
crashed() {
  local pid start name
  reap_ended
  read_ends
  while read -r pid start name; do
    [ "$name" != - ] && [ -n "${ended_with[$pid]+x}" ] && [ -z "${made_to_crash[$pid]+x}" ] || continue
    fault_signal "${ended_with[$pid]}" >/dev/null && return 0
  done <"$base/.programs"
  [ -n "$(crash_dumps)" ]
}
# show_screen NAME DISPLAY: the screen of the X display, kept as screen-NAME.xwd (and .png) in `kept`
# and described in text (frametool text), when the script has the frame tool.
show_screen() {
  local file=$kept/screen-$1.xwd
  if ! shot "$file" "$2" 2>/dev/null; then
    rm -f "$file"
    echo "---- the screen of $1 (display $2): not read (the display is gone)"
    return 0
  fi
  echo "---- the screen of $1 (display $2), kept as $file"
  if [ -n "${frametool:-}" ] && [ -x "$frametool" ]; then
    "$frametool" text "$file" 64 || true
    "$frametool" png "$file" "${file%.xwd}.png" >/dev/null 2>&1 || true
  fi
}
# keep_files: every file below $base that the run wrote or the test made or changed since it began, into
# `kept` under its path below $base (the copies of the sample tree keep its files' times, and a file of
# the tree the same as the tree's is left out whatever its time); one larger than 16 MB is named only.
keep_files() {
  local size path below keep=() large=()
  while IFS=' ' read -r -d '' size path; do
    case $path in .* | */.stacked) continue ;; esac
    below=${path#*/}
    if [ -n "${sample:-}" ] && [ "$below" != "$path" ] && [ -f "$sample/$below" ] && cmp -s "$base/$path" "$sample/$below"; then
      continue
    fi
    if ((size > 16 * 1024 * 1024)); then large+=("$path ($size bytes)"); else keep+=("$path"); fi
  done < <(find "$base" -type f -newer "$base/.began" -printf '%s %P\0' 2>/dev/null)
  ((${#keep[@]} == 0)) || (cd "$base" && printf '%s\0' "${keep[@]}" | xargs -0 cp --parents -t "$kept/")
  ((${#large[@]} == 0)) || printf -- '---- not kept, too large: %s\n' "${large[@]}"
}
# what_the_programs_left: what every failure prints and keeps (see the head of this file).
what_the_programs_left() {
  local pid start name dump out line
  local -a still=()
  mkdir -p "$kept"
  echo "==== what the programs left${run:+ ($run)}"
  reap_ended
  read_ends
  while read -r pid start name; do
    [ "$name" != - ] || continue
    if [ -n "${ended_with[$pid]+x}" ]; then
      echo "$name (pid $pid): $(how_ended "${ended_with[$pid]}")${made_to_crash[$pid]+, as the test made it}"
    elif still_runs "$pid" "$start"; then
      echo "$name (pid $pid): still running"
      case $name in xvfb_*) ;; *) still+=("$name $pid") ;; esac
    else
      echo "$name (pid $pid): ended, its status unread (the subshell that started it ended first)"
    fi
  done <"$base/.programs"
  while IFS= read -r dump; do
    echo "---- the crash dump $dump (its first 200 lines; kept whole):"
    head -n 200 "$dump"
    cp "$dump" "$kept/"
  done < <(crash_dumps)
  for out in "$base"/*.out "$base"/*/game.log; do
    line=$(grep -anm1 -e 'ERROR: AddressSanitizer' -e 'ERROR: LeakSanitizer' -e 'runtime error:' "$out" 2>/dev/null | cut -d: -f1)
    [ -n "$line" ] || continue
    echo "---- a sanitizer's report in $out (60 lines from its start):"
    tail -n "+$line" "$out" | sed -n 1,60p
  done
  for line in "${still[@]}"; do
    name=${line% *}
    pid=${line##* }
    grep -qxF "$pid" "$base/.stacked" 2>/dev/null && continue
    echo "---- $name still runs:"
    thread_stacks "$pid" "$kept/$name-$pid-stacks.txt"
  done
  [ -z "$test_display" ] || show_screen test "$test_display"
  for name in "${displays[@]}"; do show_screen "$name" "$(display_of "$name")"; done
  print_logs
  keep_files
  echo "==== kept: the logs, screens, stacks, dumps and the run folders' files in $kept"
}

# ---- the sample's names and places -------------------------------------------------------------

# place_of NAME: "X Z", where the object of that name stands as the sample mission begins (its record
# of objects, Media/Games/Sample/Objects.xml); fails, saying so, when the mission has no such object.
place_of() {
  local place
  place=$(awk -v name="$1" '
    index($0, "<Name>" name "</Name>") { found = 1 }
    found && /<_41>/ { gsub(/<[^>]*>|[ \t]/, ""); x = $0 }
    found && /<_43>/ { gsub(/<[^>]*>|[ \t]/, ""); printf "%g %g\n", x, $0; exit }' "$sample/Media/Games/Sample/Objects.xml")
  # Said on standard error: the caller reads the place through a command substitution.
  [ -n "$place" ] || { echo "the sample mission has no object \"$1\"" >&2; return 1; }
  echo "$place"
}

# endless FOLDER: the sample mission there never ends. Its objectives end it (and a game whose mission
# ended closes its screen, which ends a bounded run): their scripts in its record ("Game.dat", wide
# text of four bytes a character) lose their "Main", each renamed "Mai_", and so are never over.
endless() {
  local record=$1/Media/Games/Sample/Game.dat at
  local main='M\x00\x00\x00a\x00\x00\x00i\x00\x00\x00n\x00\x00\x00\(\x00\x00\x00'
  [ "$(LC_ALL=C grep -obUaP "$main" "$record" | wc -l)" = 2 ] || fail "the sample's record has not two objectives' Main"
  for at in $(LC_ALL=C grep -obUaP "$main" "$record" | cut -d: -f1); do
    printf '_' | dd of="$record" bs=1 seek=$((at + 12)) conv=notrunc status=none
  done
}

# ---- bounded runs on copies of the sample tree (they need $program and $ticks) --------------------

# fresh NAME: a new copy of the sample tree; prints its folder.
fresh() {
  rm -rf "${base:?}/$1"
  cp -r --preserve=timestamps "$sample" "$base/$1"
  echo "$base/$1"
}
# play_ticks FOLDER: runs the program there for $ticks ticks, prints its standard output.
play_ticks() {
  (cd "$1" && TACTICS_TICKS=$ticks "$program")
}
# expect_failure NAME TEXT: the run in the copy NAME fails as a bounded run short of its ticks (status
# 1, Game/Application/ExitStatus.h), and its output (where the load's message box goes headless) or its
# log holds TEXT.
expect_failure() {
  local status=0
  play_ticks "$base/$1" >"$base/$1.out" 2>&1 || status=$?
  [ "$status" -ne 0 ] || fail "$1: the run succeeded"
  [ "$status" -eq 1 ] || { cat "$base/$1.out"; fail "$1: the run ended with $status, not 1"; }
  cat "$base/$1/game.log" >>"$base/$1.out"
  grep -qF "$2" "$base/$1.out" || { cat "$base/$1.out"; fail "$1: neither the output nor the log names $2"; }
  echo "$1: stopped with $status: $(grep -F "$2" "$base/$1.out" | sed -n 1p)"
}
# strike_line FOLDER: the sample mission of the tree in FOLDER (a copy, or a network run folder) gets a
# script of the test's: at the mission's twentieth second the player's line dies, and so falls: the
# units its objectives watch (Record/Front.lua, whose names it reads).
strike_line() {
  cat >>"$1/Media/Games/Sample/Script.lua" <<'LUA'

-- Added by the test: at the twentieth second the player's line is struck down.
local front = {}
setfenv(assert(loadfile("Games/Sample/Record/Front.lua")), front)()
local sampleMain = Main
local struck = false
function Main()
  sampleMain()
  if struck or GetGameTime() < 20 then return end
  struck = true
  for _, name in ipairs(front.line) do
    DoObjectScript(name, "object.SetHealth(0) object.Die()")
  end
end
LUA
}
