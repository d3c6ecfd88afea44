#!/usr/bin/env bash
# A network game of the sample mission against a joiner that floods the host with orders (HOSTILE-PEER,
# which keeps the lockstep and sends in every tick's packet as many orders as a tick carries,
# network::NetGame::MaxOrdersPerTick):
#   FloodOrders.sh PROGRAM SAMPLE-TREE MODE HOSTILE-PEER [short]
#
# replace:       move orders for its own six units, each replacing the unit's orders: a full list takes
#                each, none is refused for it;
# append:        the same orders, each after the unit's orders: a full list refuses those beyond;
# foreign:       move orders for the ids 1 to 4,096: the host's units, objects that are no units and ids
#                that are nobody's, all refused;
# over:          replacing orders as in replace, 8,000 a tick: more than a tick carries;
# debug:         the debug order (the script's "Debug") for its own six units;
# debug_foreign: the debug order for the host's six units: all refused, no "Debug" of theirs runs;
# camera:        camera orders (moves, and looks at the map's far corner), which an honest program keeps
#                at home: all refused, the host's camera stays where the control's does;
# kinds:         every kind of order a player gives (ids 7 to 29) for its own six units, a kind a tick.
#
# Beside the flooded host a control host plays the same mission with a joiner that sends no orders, and
# falls silent at the same tick as the flooding one: the control holds there, its memory and log that of
# a host that played those ticks, until the test ends it (it played on as fast as its joiner answered,
# tens of thousands of ticks in a test, and took as much processor time as the flooded host). The
# flooded host writes the work its ticks' orders did (TACTICS_WORK_LOG: orders run and refused, script
# functions called, command list entries visited); over two stretches of its own ticks, once its first
# ticks filled its units' lists, every tick is held to bounds on that work, counted, not timed:
#   orders   at most TICK_ORDERS run a tick (what a tick carries);
#   scripts  at most one call of each flooded object's script a tick for each kind of order that calls
#            one at once (Debug, the default behaviours' setter): at most FLOODED_OBJECTS;
#   lists    at most WALKED_PER_ORDER entries visited for each order the tick took, and LIST_SLACK
#            besides (the units' own logic);
# and its memory and its log:
#   memory   the flooded host's resident memory grows by at most MEMORY_GROWTH_MB from the first
#            stretch's start to the second's end, and stays within MEMORY_MB of the control's;
#   log      the flooded host's log holds at most a line a tick for each kind of refusal ("NetCmd"),
#            and grows by at most LOG_BYTES_PER_TICK a tick over the control's.
# The flooded host is a bounded run that ends on its own once its joiner left after the second stretch:
# its camera then stands where it stood after its first tick (the log says both), as nothing but its own
# player moves it. What it refuses is named in its log, and nothing goes out of step. Every wait is for a sign
# (a check log's length) within the bound of ProgramTestLib.sh; nothing is timed.
# It prints the processor time a tick of both hosts for the network manual's figures, bounding none.
# short: the same flood and checks over a tenth of the ticks (stretches of 40 after 20): every path a
# flood takes, which its first ticks all take, for the sanitizer build; the whole stretches (the
# optimised build's) show a leak of a few bytes an order in the host's memory. The game's network
# ticks come at its pace, so the whole stretches take a minute and a half in any build.
set -euo pipefail
program=$(realpath "$1")
sample=$(realpath "$2")
mode=$3
hostile=$(realpath "$4")
length=${5:-}
source "$(dirname "$0")/ProgramTestLib.sh"
on_failure() { print_logs; }

# The stretches run 3.3 million orders: a leak of five bytes an order goes over 16 MB. The sanitizer
# build's allocator holds freed blocks in its quarantine and brings its pages into use slowly over a
# run (4.2 MB over the stretches once on a loaded machine, where the optimised build grows by 0.1 MB).
MEMORY_GROWTH_MB=16
MEMORY_MB=24
LOG_BYTES_PER_TICK=512
# The flooded host's ticks in each stretch.
STRETCH=400
# Its ticks before the first stretch: its units' lists are full by then.
WARM=100
if [ "$length" = short ]; then
  STRETCH=40
  WARM=20
fi
# The orders a tick carries (network::NetGame::MaxOrdersPerTick).
TICK_ORDERS=4096
FLOODED_OBJECTS=6
WALKED_PER_ORDER=3
LIST_SLACK=1024
# The flooded host's joiner falls silent a little after the second stretch, which holds the host there
# until the test ends the joiner; the host then plays on alone to its end. The control's joiner falls
# silent at the same tick, and the test ends the control.
SILENT=$((WARM + 2 * STRETCH + 10))
TICKS=$((SILENT + 10))

# start NAME TICKS: a host of the sample mission in $base/NAME, a bounded run of TICKS ticks that checks
# and writes its work every tick, in the background. The mission's script gives no orders and starts nothing
# (no advance, no battle, no airplanes, no train): the armies stand. The units' script counts the calls
# of their "Debug" and logs the first of each unit.
start() {
  network_folder "$1" 2 0
  endless "$base/$1"
  printf '\n-- Added by the flood test: a mission at rest.\nfunction Initialize() end\nfunction Main() end\n' \
    >>"$base/$1/Media/Games/Sample/Script.lua"
  rm "$base/$1/Media/Scripts"
  cp -r "$sample/Media/Scripts" "$base/$1/Media/"
  printf '\n-- Added by the flood test.\ndebugCalls = 0\nfunction Debug()\n  debugCalls = debugCalls + 1\n  %s\nend\n' \
    'if debugCalls == 1 then log("Flood: Debug of " .. object.GetObjectName()) end' >>"$base/$1/Media/Scripts/sample_unit.lua"
  (cd "$base/$1" && exec env TACTICS_HEADLESS=1 TACTICS_TICKS="$2" TACTICS_CHECK_LOG="$base/$1/checks" \
    TACTICS_WORK_LOG="$base/$1/work" "$program" >"$base/$1.out" 2>&1) &
  started "$1" $!
}

# join NAME ARGUMENTS...: the hostile player (play ARGUMENTS...) joins the host NAME.
join() {
  local name=$1
  shift
  wait_for "$name's port" logged "$name" "hosted on port"
  "$hostile" "$(host_port "$name")" play "$@" >"$base/$name-hostile.out" 2>&1 &
  printf -v "pid_hostile_$name" '%s' "$!"
  track $!
}

# units SIDE: the ids of the first six units of SIDE ("Player", the host's, or "Enemy", the joiner's) as
# --unit arguments.
units() {
  awk -v side="<Name>$1 " 'index($0, side) { found = 1 } found && /<Id>/ && n < 6 { gsub(/[^0-9]/, ""); printf "--unit %s ", $0; found = 0; ++n }' \
    "$sample/Media/Games/Sample/Objects.xml"
}

# resident NAME: the resident memory of the program NAME in kB.
resident() { awk '/^VmRSS:/ { print $2 }' "/proc/$(pid_of "$1")/status"; }
log_bytes() { stat -c %s "$base/$1/game.log"; }
# cpu NAME: the processor time the program NAME has used so far for its ticks, in ms: that of its threads
# but the sound's and the input's, which poll every millisecond of real time whatever the game does.
cpu() {
  local task ms=0 hz
  hz=$(getconf CLK_TCK)
  for task in /proc/"$(pid_of "$1")"/task/*; do
    case $(cat "$task/comm" 2>/dev/null) in sound | input) continue ;; esac
    ms=$((ms + $(awk -v hz="$hz" '{ sub(/.*\) /, ""); print int(($12 + $13) * 1000 / hz) }' "$task/stat" 2>/dev/null || echo 0)))
  done
  echo "$ms"
}
# work_ticks FROM TO: the flooded host's work log's lines of the ticks FROM to TO.
work_ticks() { awk -v from="$1" -v to="$2" '$1 >= from && $1 <= to' "$base/flood/work"; }
# most COLUMN: the most of the work log's column (2 run, 3 refused, 4 script calls, 5 entries visited)
# over the stretches.
most() { work_ticks "$from" "$to" | awk -v c="$1" '$c > m { m = $c } END { print m + 0 }'; }
total() { work_ticks "$from" "$to" | awk -v c="$1" '{ s += $c } END { print s + 0 }'; }

side=Enemy
case $mode in
  replace) flood=(--flood replace "$TICK_ORDERS") ;;
  append) flood=(--flood append "$TICK_ORDERS") ;;
  foreign) flood=(--flood foreign "$TICK_ORDERS") ;;
  over) flood=(--flood replace 8000) ;;
  debug) flood=(--flood debug "$TICK_ORDERS") ;;
  debug_foreign) flood=(--flood debug "$TICK_ORDERS"); side=Player ;;
  camera) flood=(--flood camera "$TICK_ORDERS") ;;
  kinds) flood=(--flood kinds "$TICK_ORDERS") ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
if [ "$mode" != foreign ] && [ "$mode" != camera ]; then
  ids=$(units "$side")
  [ "$(echo "$ids" | wc -w)" = 12 ] || fail "the sample mission's $side has not six units: $ids"
  read -ra unit_args <<<"$ids"
  flood+=("${unit_args[@]}")
fi

watchdog $((bound * 3))
start control "$TICKS"
start flood "$TICKS"
join control --mute "$SILENT"
# The control's processor time a tick: from its first ticks (the quicker host is read first) to its hold.
wait_for "the control's first tick" at_least control 1
control_start_cpu=$(cpu control) control_start_ticks=$(lines control)
join flood "${flood[@]}" --mute "$SILENT"
wait_for "the hostile player's flood" holds "$base/flood-hostile.out" "floods"
echo "hostile player: $(grep -a floods "$base/flood-hostile.out" | sed -n 1p)"

# The flooded host under way: its first ticks filled the lists of the units it floods.
wait_for "the flooded host's first ticks" at_least flood "$WARM"
from=$WARM
start_memory=$(resident flood)
start_cpu=$(cpu flood)
wait_for "the flooded host's first stretch" at_least flood $((from + STRETCH))
wait_for "the flooded host's second stretch" at_least flood $((from + 2 * STRETCH))
to=$((from + 2 * STRETCH - 1))
end_cpu=$(cpu flood)
end_memory=$(resident flood)
wait_for "the control holding where its joiner fell silent" at_least control "$SILENT"
control_end_cpu=$(cpu control) control_end_ticks=$(lines control)
control_memory=$(resident control)
flood_log=$(log_bytes flood)
control_log=$(log_bytes control)
control_ticks=$(lines control)
refusals=$(grep -ac "NetCmd" "$base/flood/game.log" || true)
[ "$(work_ticks "$from" "$to" | wc -l)" = $((to - from + 1)) ] || fail "the work log lacks ticks of $from to $to"
run_most=$(most 2)
calls_most=$(most 4)
walked_most=$(most 5)
echo "the flooded host's ticks $from to $to, at most a tick: $run_most orders run, $(most 3) refused, $calls_most script calls," \
  "$walked_most list entries visited; in all $(total 2) run, $(total 3) refused, $(total 4) script calls"
# What the flood cost in processor time, for the manual's figures: told, not held to a bound (a busy
# machine's figures are its own).
awk -v f=$((end_cpu - start_cpu)) -v ft=$((to - from)) -v c=$((control_end_cpu - control_start_cpu)) \
  -v ct=$((control_end_ticks - control_start_ticks)) 'BEGIN { fm = f / ft; cm = ct > 0 ? c / ct : 0
    printf "processor time a tick: the flooded host %.2f ms, the control %.2f ms (%d ticks), %.1f times\n", fm, cm, ct, (cm > 0 ? fm / cm : 0) }'
echo "memory: the flooded host $start_memory kB, then $end_memory kB; the control $control_memory kB"
echo "log: the flooded host $flood_log bytes after $((to + 1)) ticks, $refusals lines of refused orders; the control $control_log bytes after $control_ticks ticks"

# Nothing went out of step: the flood's orders ran on the host as a game runs them.
! grep -aq "Out of sync at" "$base/flood/game.log" || fail "the check values differed: $(grep -a "Out of sync at" "$base/flood/game.log" | sed -n 1p)"
! logged flood "refused packets within" || fail "the host dropped the flooding player for its packets"
# The work of every tick within its bounds.
[ "$run_most" -le "$TICK_ORDERS" ] || fail "a tick ran $run_most orders, more than a tick carries"
[ "$calls_most" -le "$FLOODED_OBJECTS" ] || fail "a tick's orders called $calls_most script functions, more than one for each of $FLOODED_OBJECTS objects"
work_ticks "$from" "$to" | awk -v per="$WALKED_PER_ORDER" -v slack="$LIST_SLACK" '$5 > per * ($2 + $3) + slack { print; exit 1 }' >"$base/over" ||
  fail "a tick visited more list entries than $WALKED_PER_ORDER for each order and $LIST_SLACK besides: $(cat "$base/over")"
[ "$end_memory" -le $((start_memory + MEMORY_GROWTH_MB * 1024)) ] ||
  fail "the flooded host's memory grew from $start_memory kB to $end_memory kB"
[ "$end_memory" -le $((control_memory + MEMORY_MB * 1024)) ] ||
  fail "the flooded host holds $end_memory kB, the control $control_memory kB"
[ "$refusals" -le $((4 * (to + 1))) ] || fail "$refusals lines of refused orders in $((to + 1)) ticks"
[ "$flood_log" -le $((control_log + LOG_BYTES_PER_TICK * (to + 1))) ] ||
  fail "the flooded host's log grew to $flood_log bytes in $((to + 1)) ticks"
# What each flood did and what was refused, named.
case $mode in
  append) logged flood "its list of orders holds" || fail "no unit's list of orders was full" ;;
  # A full list takes a replacing order: it drops the orders that never ran.
  replace | over)
    ! logged flood "its list of orders holds" ||
      fail "a replacing order was refused: $(grep -a "its list of orders holds" "$base/flood/game.log" | sed -n 1p)" ;;
  foreign) logged flood "not found (player" && logged flood "is not the sender's (player" || fail "the foreign orders were not refused" ;;
  debug)
    [ "$calls_most" = "$FLOODED_OBJECTS" ] || fail "the debug orders called $calls_most scripts a tick, not each of the $FLOODED_OBJECTS units' once"
    logged flood "refused: its script was called for this order once this tick already" || fail "no repeated debug order was refused"
    logged flood "Flood: Debug of Enemy " || fail "no Debug of the joiner's units ran" ;;
  debug_foreign)
    [ "$(total 4)" = 0 ] || fail "the joiner's debug orders called $(total 4) scripts of the host's"
    logged flood "NetCmd 29: Object with id" && logged flood "is not the sender's (player" || fail "the debug orders were not refused"
    ! logged flood "Flood: Debug of" || fail "a Debug of the host's units ran: $(grep -a "Flood: Debug of" "$base/flood/game.log" | sed -n 1p)" ;;
  camera)
    [ "$run_most" = 0 ] || fail "a peer's camera order ran"
    logged flood "refused: a camera order acts on its sender's machine alone (player" || fail "the camera orders were not refused" ;;
esac
[ "$mode" != over ] || logged flood "orders in one tick" || fail "no order was refused beyond what a tick carries"
[ "$mode" = over ] || ! logged flood "orders in one tick" || fail "an order within what a tick carries was refused"

# The flooded host ends on its own once its joiner is gone, its camera where it stood after its first
# tick: no peer's order moved it.
end_program hostile_flood
ends flood
[ "$status" = 0 ] || fail "the flooded host ended with $status: $(tail -3 "$base/flood.out")"
first=$(grep -a "Camera at the first tick: at" "$base/flood/game.log" | sed 's/.*tick: //')
last=$(grep -a "Camera at the end: at" "$base/flood/game.log" | sed 's/.*end: //')
[ -n "$first" ] && [ -n "$last" ] || fail "the flooded host did not say where its camera stands"
[ "$first" = "$last" ] || fail "the flooded host's camera moved: $first after its first tick, $last at the end"
end_program control
ends control
echo "$mode: the flooded host's work stayed within its bounds every tick, its memory and its log too, and its camera where it stood"
