#!/usr/bin/env bash
# The bound of ProgramTestLib.sh's waits, on small programs of its own (bash loops) and a bound of eight
# seconds: a program that does nothing, and one that is busy without giving the sign, fail a wait once
# they had the bound's own time; a program held back by a machine busy with other work (it shares its
# core with many others that the test starts and does not wait on) gets its sign however long that
# takes on the wall clock, and the watchdog lets it run to its end. Each case runs in a script of its
# own, which sources the helpers as a program test does.
set -euo pipefail
lib=$(cd "$(dirname "$0")" && pwd)/ProgramTestLib.sh
work=$(mktemp -d)
hogs=()
trap 'kill "${hogs[@]}" 2>/dev/null; rm -rf "$work"' EXIT
failed=0

# case_of NAME STATUS TEXT SCRIPT: the script (after the helpers, bound 8) ends with STATUS, its output
# holding TEXT.
case_of() {
  local name=$1 want=$2 text=$3 status=0 out
  printf 'set -euo pipefail\nsource %q\n%s\n' "$lib" "$4" >"$work/$name.sh"
  out=$(PROGRAM_TEST_BOUND=8 bash "$work/$name.sh" 2>&1) || status=$?
  if [ "$status" != "$want" ] || ! grep -qF "$text" <<<"$out"; then
    echo "$name: ended with $status, expected $want and \"$text\"; its output:"
    echo "$out"
    failed=1
  else
    echo "$name: $(tail -n 1 <<<"$out")"
  fi
}

case_of stuck 1 "no sign within 8s: the sign" \
  'sleep 600 & started idle $!
wait_for "the sign" false'
case_of busy 1 "no sign within 8s: the sign" \
  'bash -c "while :; do :; done" & started spinning $!
wait_for "the sign" false'

# The busy machine: one core of this script's, and sixteen loops on it besides the program. The
# program's work is a fixed amount (not a time), half a second or so of a core alone, some ten seconds
# of the wall clock among the loops: a slower machine takes longer over it and is still inside the
# bound (a core whose twin runs other work, as on a machine running several test commands at once,
# made it four seconds of the program's own time once).
core=$(taskset -cp $$ | sed 's/.*: *//; s/[-,].*//')
for i in $(seq 16); do
  taskset -c "$core" bash -c 'while :; do :; done' &
  hogs+=($!)
done
slow='taskset -c '"$core"' bash -c '"'"'n=0; while [ $n -lt 200000 ]; do n=$((n + 1)); done; touch "$1/sign"'"'"' slow "$base" & started slow $!'
case_of held 0 "the sign came" "$slow"'
wait_for "the sign" test -f "$base/sign"
echo "the sign came after ${SECONDS}s"'
case_of watched 0 "the held program ran to its end" 'watchdog 8
'"$slow"'
finish slow
[ "$status" = 0 ] || fail "the watchdog killed a working program ($status)"
echo "the held program ran to its end after ${SECONDS}s"'
exit "$failed"
