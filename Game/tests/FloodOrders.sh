#!/usr/bin/env bash
# A network game of the sample mission against a joiner that floods the host with valid orders
# (HOSTILE-PEER, which keeps the lockstep and sends in every tick's packet as many orders as a tick
# carries, network::NetGame::MaxOrdersPerTick):
#   FloodOrders.sh PROGRAM SAMPLE-TREE replace|append|foreign|over HOSTILE-PEER
#
# replace:  move orders for its own six units, each replacing the unit's orders;
# append:   the same orders, each after the unit's orders;
# foreign:  move orders for the ids 1 to 4,096: the host's units, objects that are no units and ids
#           that are nobody's, all refused;
# over:     replacing orders as in replace, 8,000 a tick: more than a tick carries.
#
# Beside the flooded host a control host plays the same mission with a joiner that sends no orders, at
# the same time on the same machine: the control's ticks are the clock. Once the flooded host has run
# its first ticks (its units' lists are full by then), its ticks are counted over two stretches of the
# control's ticks, and so are its memory and its log:
#   ticks   the flooded host runs at least one tick for every TICK_FACTOR the control runs: a tick
#           under the flood costs what its orders cost, the same the thousandth time as the first (a
#           tick that cost more each time would soon fall behind any factor);
#   memory  the flooded host's resident memory grows by at most MEMORY_GROWTH_MB from the first
#           stretch's start to the second's end, and stays within MEMORY_MB of the control's;
#   log     the flooded host's log holds at most a line a tick for each kind of refusal ("NetCmd"),
#           and grows by at most LOG_BYTES_PER_TICK a tick over the control's.
# Every wait is for a sign (a check log's length) within the bound of ProgramTestLib.sh; nothing is
# timed.
set -euo pipefail
program=$(realpath "$1")
sample=$(realpath "$2")
mode=$3
hostile=$(realpath "$4")
source "$(dirname "$0")/ProgramTestLib.sh"
on_failure() { print_logs; }

TICK_FACTOR=80
MEMORY_GROWTH_MB=4
MEMORY_MB=24
LOG_BYTES_PER_TICK=512
# The control's ticks in each stretch.
STRETCH=2500
# The orders a tick carries (network::NetGame::MaxOrdersPerTick).
TICK_ORDERS=4096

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

# start NAME: a host of the sample mission in $base/NAME, an effectively endless bounded run (of a
# mission that never ends) that checks every tick, in the background. The mission's script gives no
# orders and starts nothing (no advance, no battle, no airplanes, no train): the armies stand, and a
# tick of the control costs what the one before did, a clock the flooded host's ticks are counted by.
start() {
  network_folder "$1" 2 0
  endless "$base/$1"
  printf '\n-- Added by the flood test: a mission at rest.\nfunction Initialize() end\nfunction Main() end\n' \
    >>"$base/$1/Media/Games/Sample/Script.lua"
  (cd "$base/$1" && exec env TACTICS_HEADLESS=1 TACTICS_TICKS=1000000 TACTICS_CHECK_LOG="$base/$1/checks" "$program" \
    >"$base/$1.out" 2>&1) &
  started "$1" $!
}

# join NAME ARGUMENTS...: the hostile player (play ARGUMENTS...) joins the host NAME.
join() {
  local name=$1
  shift
  wait_for "$name's port" logged "$name" "hosted on port"
  "$hostile" "$(host_port "$name")" play "$@" >"$base/$name-hostile.out" 2>&1 &
  track $!
}

# The ids of the units of "Enemy", the joiner's side, as --unit arguments.
enemy_units() {
  awk '/<Name>Enemy / { found = 1 } found && /<Id>/ { gsub(/[^0-9]/, ""); printf "--unit %s ", $0; found = 0 }' \
    "$sample/Media/Games/Sample/Objects.xml"
}

# resident NAME: the resident memory of the program NAME in kB.
resident() { awk '/^VmRSS:/ { print $2 }' "/proc/$(pid_of "$1")/status"; }
log_bytes() { stat -c %s "$base/$1/game.log"; }

case $mode in
  replace) flood=(--flood replace "$TICK_ORDERS") ;;
  append) flood=(--flood append "$TICK_ORDERS") ;;
  foreign) flood=(--flood foreign "$TICK_ORDERS") ;;
  over) flood=(--flood replace 8000) ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
if [ "$mode" != foreign ]; then
  units=$(enemy_units)
  [ "$(echo "$units" | wc -w)" = 12 ] || fail "the sample mission's Enemy has not six units: $units"
  read -ra unit_args <<<"$units"
  flood+=("${unit_args[@]}")
fi

watchdog $((bound * 3))
start control
start flood
join control
join flood "${flood[@]}"
wait_for "the hostile player's flood" holds "$base/flood-hostile.out" "floods"
echo "hostile player: $(head -2 "$base/flood-hostile.out" | tr '\n' ';')"

# The flooded host under way: its first ticks filled the lists of the units it floods.
wait_for "the flooded host's first ticks" at_least flood 20
from=$(lines flood)
start_control=$(lines control)
start_memory=$(resident flood)
wait_for "the control's first stretch" at_least control $((start_control + STRETCH))
middle=$(lines flood)
wait_for "the control's second stretch" at_least control $((start_control + 2 * STRETCH))
to=$(lines flood)
control_ticks=$(lines control)
end_memory=$(resident flood)
control_memory=$(resident control)
flood_log=$(log_bytes flood)
control_log=$(log_bytes control)
refusals=$(grep -ac "NetCmd" "$base/flood/game.log" || true)
first=$((middle - from))
second=$((to - middle))
echo "the flooded host ran $first and $second ticks while the control ran $STRETCH and $STRETCH (from its tick $start_control)"
echo "memory: the flooded host $start_memory kB, then $end_memory kB; the control $control_memory kB"
echo "log: the flooded host $flood_log bytes after $to ticks, $refusals lines of refused orders; the control $control_log bytes after $control_ticks ticks"

# Nothing went out of step: the flood's orders ran on the host as a game runs them.
! grep -aq "Out of sync at" "$base/flood/game.log" || fail "the check values differed: $(grep -a "Out of sync at" "$base/flood/game.log" | head -1)"
! logged flood "refused packets within" || fail "the host dropped the flooding player for its packets"
[ "$((TICK_FACTOR * (first + second)))" -ge $((2 * STRETCH)) ] ||
  fail "the flooded host ran $((first + second)) ticks while the control ran $((2 * STRETCH)): fewer than one for every $TICK_FACTOR"
[ "$end_memory" -le $((start_memory + MEMORY_GROWTH_MB * 1024)) ] ||
  fail "the flooded host's memory grew from $start_memory kB to $end_memory kB"
[ "$end_memory" -le $((control_memory + MEMORY_MB * 1024)) ] ||
  fail "the flooded host holds $end_memory kB, the control $control_memory kB"
[ "$refusals" -le $((4 * (to + 1))) ] || fail "$refusals lines of refused orders in $to ticks"
[ "$flood_log" -le $((control_log + LOG_BYTES_PER_TICK * to)) ] ||
  fail "the flooded host's log grew to $flood_log bytes in $to ticks"
case $mode in
  replace | append | over) logged flood "its list of orders holds" || fail "no unit's list of orders was full" ;;
  foreign) logged flood "not found (player" && logged flood "is not the sender's (player" || fail "the foreign orders were not refused" ;;
esac
[ "$mode" != over ] || logged flood "orders in one tick" || fail "no order was refused beyond what a tick carries"
[ "$mode" = over ] || ! logged flood "orders in one tick" || fail "an order within what a tick carries was refused"

stopped flood
stopped control
kill -TERM "$pid_flood" "$pid_control"
ends flood
ends control
echo "$mode: the flooded host kept its pace, its memory and its log"
