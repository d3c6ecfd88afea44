#!/usr/bin/env bash
# ProgramTestLib.sh on small programs of its own (bash loops), each case a script of its own that
# sources the helpers as a program test does, with a bound of eight seconds:
#   - the bound: a program that does nothing, and one that is busy without giving the sign, fail a wait
#     once they had the bound's own time; a program held back by a machine busy with other work (it
#     shares its core with sixteen loops that the test starts and does not wait on) gets its sign
#     however long that takes on the wall clock, and the watchdog lets it run to its end;
#   - what a failure shows: the stuck program is named as still running, with its threads' stacks (when
#     gdb is installed); a program that died by SIGSEGV, leaving a crash dump in its folder, fails
#     the wait, and the failure's output holds the dump's text, how the program ended and the folder
#     that keeps the dump; a program that crashes where the script would pass fails the test all the
#     same; a failing test with a display of its own shows that display's screen in text;
#   - a program the script ends itself (`end_program`) is not taken for one that ended early, and every
#     program test ends its programs so.
#   ProgramTestLibTest.sh [FRAMETOOL]   (the screen's case only with the frame tool and Xvfb)
set -euo pipefail
lib=$(cd "$(dirname "$0")" && pwd)/ProgramTestLib.sh
frametool=${1:+$(realpath "$1")}
work=$(mktemp -d)
hogs=()
trap 'kill "${hogs[@]}" 2>/dev/null; rm -rf "$work"' EXIT
failed=0

# case_of NAME STATUS SCRIPT TEXT...: the script (after the helpers, bound 8 or case_bound, what a
# failure keeps in $work/kept-NAME) ends with STATUS, its output holding every TEXT.
case_of() {
  local name=$1 want=$2 script=$3 status=0 out text missing=
  shift 3
  printf 'set -euo pipefail\nkept=%q\nframetool=%q\nsource %q\n%s\n' "$work/kept-$name" "$frametool" "$lib" "$script" \
    >"$work/case-$name.sh"
  out=$(cd "$work" && PROGRAM_TEST_BOUND=${case_bound:-8} bash "$work/case-$name.sh" 2>&1) || status=$?
  printf '%s\n' "$out" >"$work/case-$name.out"
  for text in "$@"; do grep -qF -- "$text" <<<"$out" || missing+=" \"$text\""; done
  if [ "$status" != "$want" ] || [ -n "$missing" ]; then
    echo "$name: ended with $status, expected $want${missing:+; its output lacks$missing}; its output:"
    echo "$out"
    failed=1
  else
    echo "$name: $(grep -m 1 '^[a-z]' <<<"$out")"
  fi
}

stacks=()
if command -v gdb >/dev/null; then stacks=("---- idle still runs:" "the stacks of the threads of"); fi
case_of stuck 1 'sleep 600 & started idle $!
wait_for "the sign" false' "no sign within 8s: the sign" "idle (pid" "still running" "${stacks[@]}"
case_of busy 1 'bash -c "while :; do :; done" & started spinning $!
wait_for "the sign" false' "no sign within 8s: the sign"

# A crash: the program writes its dump where it runs, says so and dies by SIGSEGV, as the program's
# crash writer does. Its failure shows the dump; so does a crash in a script that would pass. These
# cases and the screen's are not of the bound: they have the program tests' own (an X server that
# starts on a busy machine took more than eight seconds of its own time).
crasher='mkdir -p "$base/crasher"
(cd "$base/crasher" && exec bash -c "printf \"the crash dump of the test: signal 11 (SIGSEGV), fault address 0xdead\\\\n\" >\"Test build_1_VRK.dmp\"
  echo \"[Unknown error] Check dump file.\" >&2
  kill -SEGV \$\$") 2>"$base/crasher.out" &
started crasher $!'
case_bound=240 case_of crashed 1 "$crasher"'
wait_for "the sign" test -f "$base/sign"' \
  "crasher ended early" "crasher (pid" "died by SIGSEGV (status 139)" \
  "the crash dump of the test: signal 11 (SIGSEGV), fault address 0xdead" "[Unknown error] Check dump file." \
  "kept: the logs, screens, stacks, dumps and the run folders' files in $work/kept-crashed"
if [ ! -f "$work/kept-crashed/Test build_1_VRK.dmp" ]; then
  echo "crashed: the dump was not kept in $work/kept-crashed"
  failed=1
fi
case_bound=240 case_of crashed_quietly 1 "$crasher"'
finish crasher
echo "the script went on to its end"' \
  "a program crashed, though the test's own checks passed" "died by SIGSEGV (status 139)" \
  "the crash dump of the test: signal 11 (SIGSEGV), fault address 0xdead"

if [ -n "$frametool" ] && command -v Xvfb >/dev/null; then
  case_bound=240 case_of screen 1 'display shown
fail "a failure with a display of its own"' \
    "a failure with a display of its own" "---- the screen of shown (display :" "a frame of 1024x768: mean colour"
fi

# A program the script ends itself while it waits for a sign that comes only once that program is
# gone (a display ended under the program that uses it): told to the library (`end_program`), its end
# is no early one, however late the wait looks; a signal sent behind the library's back is.
ended='sleep 600 & started doomed $!
# A signal that comes before the shell that forked it has become the program may be lost.
wait_for "doomed to run" grep -qx sleep "/proc/$pid_doomed/comm"
tries=0
sign() { gone doomed && ((++tries >= 3)); }'
case_of ended_on_purpose 0 "$ended"'
end_program doomed
wait_for "the sign after doomed went" sign
ends doomed
echo "the sign came once doomed was gone: $(how_ended "$status")"' "the sign came once doomed was gone: ended by SIGTERM (status 143)"
case_of ended_unsaid 1 "$ended"'
kill -TERM "$pid_doomed"
wait_for "the sign after doomed went" sign' "doomed ended early"
# So every program test ends its programs by `end_program`: a signal it sends a program's pid itself
# only holds the program or lets it go on.
unsaid=$(grep -n 'kill \(-[A-Z0-9]* \)\{0,1\}"\$\(pid_\|(pid_of\)' "$(dirname "$lib")"/*.sh |
  grep -v '^[^:]*/ProgramTestLib\(Test\)\{0,1\}\.sh:\|kill -\(STOP\|CONT\|0\) ' || true)
if [ -n "$unsaid" ]; then
  echo "programs ended without end_program:"
  echo "$unsaid"
  failed=1
fi

# A failure anywhere says why, and what the programs of every shell left. Each helper that fails here
# runs a program of its own first (in a folder copied from a small tree that stands for the sample
# tree), which writes its log and a file, and changes a file of the tree.
tree=$work/tree
mkdir -p "$tree/Media"
echo "the tree's own file" >"$tree/Media/own.txt"
echo "the tree's file the run changes" >"$tree/Media/changed.txt"
runner='sample='"$tree"'
# run_in NAME: a program in a fresh copy of the tree, which logs, writes a file, changes one of the
# tree'"'"'s and then waits for good.
run_in() {
  local folder
  folder=$(fresh "$1")
  (cd "$folder" && exec bash -c "echo \"$1 began\" >game.log; echo written >written.txt; echo changed >>Media/changed.txt; exec sleep 600") \
    >"$base/$1.out" 2>&1 &
  started "$1" $!
  wait_for "$1 to begin" logged "$1" "began"
}'
# kept_as NAME FILE... : each FILE (below the case's kept folder) is there; kept_not NAME FILE...: none is.
kept_as() {
  local name=$1 file
  shift
  for file in "$@"; do
    [ -f "$work/kept-$name/$file" ] || { echo "$name: $file was not kept in $work/kept-$name"; failed=1; }
  done
}
kept_not() {
  local name=$1 file
  shift
  for file in "$@"; do
    [ ! -e "$work/kept-$name/$file" ] || { echo "$name: the tree's own $file was kept"; failed=1; }
  done
}
# ended_all NAME: every program the case named in its output ("NAME (pid PID): ...") has ended (a
# zombie too: one whose subshell ended is its new parent's to reap).
ended_all() {
  local pid
  for pid in $(sed -n 's/^[a-z_]* (pid \([0-9]*\)): .*/\1/p' "$work/case-$1.out"); do
    if [ -e "/proc/$pid" ] && ! grep -q '^[0-9]* (.*) Z ' "/proc/$pid/stat" 2>/dev/null; then
      echo "$1: the program $pid still runs after the test"
      failed=1
    fi
  done
}
# A helper run in a command substitution (as `port=$(free_port)`): its program still runs when its
# wait fails. Its message, the command that ran it and the program's end and log are printed, its
# folder kept (what the run wrote and changed, not the tree's own), and the program ended.
case_of substitution 1 "$runner"'
helper() {
  run_in helped
  wait_for "the helper'"'"'s sign" false
  echo 5000
}
port=$(helper)
echo "not reached: $port"' \
  "no sign within 8s: the helper's sign" 'the script stopped: `port=$(helper)` ended with 1' \
  "helped (pid" "still running" "---- helped still runs:" "helped began"
kept_as substitution helped/game.log helped/written.txt helped/Media/changed.txt
kept_not substitution helped/Media/own.txt
ended_all substitution
# A subshell, a pipeline and a group in the background, each failing after a program of its own ended:
# the program's status comes through the subshell to the report.
for how in subshell pipeline background; do
  case $how in
    subshell) shape='( %s )' ;;
    pipeline) shape='echo line | while read -r _; do %s; done' ;;
    background) shape='{ %s; } & wait $!' ;;
  esac
  # shellcheck disable=SC2059
  case_of "$how" 1 "$runner"'
'"$(printf "$shape" 'run_in quitter; end_program quitter; finish quitter; fail "said in a '"$how"'"')"'
echo "not reached"' \
    "said in a $how" "the script stopped: " "quitter (pid" "ended by SIGTERM (status 143)" "quitter began"
  kept_as "$how" quitter/game.log quitter/written.txt
  ended_all "$how"
done
# A helper of the script's own shell that no `fail` ends: the command that failed, where, and the
# calls that led there.
case_of helper 1 'has_line() { grep -q "a line it lacks" "$base/file"; }
check() { has_line; }
echo "a line" >"$base/file"
check
echo "not reached"' \
  'the script stopped: `grep -q "a line it lacks" "$base/file"` ended with 1' \
  "(case-helper.sh line 5, in has_line, called from case-helper.sh line 6, in check, called from case-helper.sh line 8)"

# The busy machine: one core of this script's, and sixteen loops on it besides the program. The
# program is busy (counting) until the kernel has held it back, waiting for that core, longer than
# the bound (ten seconds of the wall clock at least, so the bound of eight would have failed a wait
# on the wall clock), then gives its sign: its work is not a fixed amount that a slower machine takes
# longer over, and its own time stays small. A machine whose kernel does not see it held back (a
# hypervisor that takes the processor from under it, a busy twin thread of its core: on a busy host
# the loops once held a program back 5 s of 24) would keep it busy for good: it gives its sign once
# its own time comes to half the bound, and the case then says it could not prove the bound's hold.
core=$(taskset -cp $$ | sed 's/.*: *//; s/[-,].*//')
for i in $(seq 16); do
  taskset -c "$core" bash -c 'while :; do :; done' &
  hogs+=($!)
done
cat >"$work/program-held.sh" <<'HELD'
# program-held.sh SIGN: busy until held back 10 s, or until its own time is 4 s; then writes SIGN.
began=${EPOCHREALTIME/./}
read -r _ before _ </proc/$BASHPID/schedstat
while :; do
  for ((n = 0; n < 20000; n++)); do :; done
  read -r _ delay _ </proc/$BASHPID/schedstat
  now=${EPOCHREALTIME/./}
  held=$(((delay - before) / 1000))
  if ((held > 10000000)); then
    echo "held back $((held / 1000000))s of $(((now - began) / 1000000))s" >"$1"
    exit 0
  fi
  if ((now - began - held > 4000000)); then
    echo "held back only $((held / 1000000))s of $(((now - began) / 1000000))s: the bound's hold is not proven here" >"$1"
    exit 0
  fi
done
HELD
held='taskset -c '"$core"' bash '"$work"'/program-held.sh "$base/sign" & started held $!'
case_of held 0 "$held"'
wait_for "the sign" test -s "$base/sign"
echo "the sign came after ${SECONDS}s: $(cat "$base/sign")"' "the sign came"
case_of watched 0 'watchdog 8
'"$held"'
finish held
[ "$status" = 0 ] || fail "the watchdog killed a working program ($status)"
echo "the held program ran to its end after ${SECONDS}s: $(cat "$base/sign")"' "the held program ran to its end"
exit "$failed"
