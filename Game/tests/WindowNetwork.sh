#!/usr/bin/env bash
# A network game of the sample mission between two copies of the program, each in its own window on its
# own X display (two Xvfb servers of 1024 x 768, started here), on loopback, played as two players play
# it: each closes its briefing with a real click on its Start button (xdotool, 30 ms). Both programs
# write the check of every tick (TACTICS_CHECK_LOG; TACTICS_TICKS bounds the run):
#   - both logs say the game began, and both games go on past tick 50: the joiner's red "Waiting..."
#     (drawn at the window's top left while a tick waits for the other's packet) goes once the game
#     begins and is not there when the joiner's screen is read back at tick 50 or later;
#   - the two check logs are the same tick for tick, and both programs end at their last tick.
#   WindowNetwork.sh PROGRAM SAMPLE-TREE FRAMETOOL together|briefing
#
# together: each closes its briefing as soon as it shows.
# briefing: the host keeps a seat 40 s for a mission that does not show (TACTICS_NET_SEAT_SECONDS;
#           time enough to load the mission on a busy machine) and closes its briefing; the joiner
#           reads its briefing on: its loaded mission has taken its seat, so the host's game begins
#           and its next tick waits for the joiner, 40 s by the host's own log, with the seat kept;
#           then the joiner closes its briefing and both play on as above, the joiner on real time
#           (a bounded run steps its clocks through a briefing), so only the host's checks are logged;
#           neither program says "Out of sync".
#
# Waits are for signs (log lines, pixels, a check log's length) within generous bounds, never for a
# fixed time; a watchdog kills what still runs at the end of twice the bound.
set -euo pipefail
program=$(realpath "$1")
tree=$(realpath "$2")
frametool=$(realpath "$3")
mode=$4
bound=${NETWORK_TEST_BOUND:-240}
ticks=${WINDOW_NETWORK_TICKS-400}
base=$(mktemp -d)
touch "$base/pids"
watchdog=
cleanup() {
  for pid in $(cat "$base/pids") $watchdog; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$base"
}
trap cleanup EXIT

fail() {
  echo "$1"
  for name in host join; do
    [ -f "$base/$name/game.log" ] || continue
    echo "---- $name: game.log"
    grep -av " SL" "$base/$name/game.log" | grep -a "NetGame\|Player\|Waiting\|Error\|error" | tail -15 || true
    [ -f "$base/$name.out" ] && { echo "---- $name: output"; tail -5 "$base/$name.out"; }
  done
  mkdir -p window-network
  for shot in "$base"/*.xwd; do [ -f "$shot" ] && cp "$shot" window-network/; done
  exit 1
}

# display NAME: an Xvfb server of its own; its display number in the variable display_NAME.
display() {
  exec 3>"$base/$1.display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$base/$1.xvfb" 2>&1 &
  exec 3>&-
  echo "$!" >>"$base/pids"
  local end=$((SECONDS + bound))
  until [ -s "$base/$1.display" ]; do
    [ $SECONDS -lt $end ] || fail "no X display for $1"
    sleep 0.05
  done
  printf -v "display_$1" ':%s' "$(head -1 "$base/$1.display")"
}

# folder NAME NET PORT: a run folder of the sample tree for one machine, windowed, straight to the
# sample mission.
folder() {
  local dir=$base/$1
  mkdir -p "$dir/Media/Games"
  for entry in "$tree"/Media/*; do
    case $(basename "$entry") in Games | Replays) ;; *) ln -s "$entry" "$dir/Media/$(basename "$entry")" ;; esac
  done
  cp -r "$tree/Media/Games/Sample" "$dir/Media/Games/"
  cp -r "$tree/Common.ini" "$tree/Locale.lng" "$tree/Players" "$dir/"
  printf '[Game]\nLogFile=game.log\nName=Sample\n[Video]\nFullscreen=0\n[Replay]\nType=0\n[Network]\nName=%s\nHost=Test\nNet=%s\nPort=%s\nAddress=127.0.0.1\nPlayers=2\n' \
    "$1" "$2" "$3" >"$dir/VRK.ini"
}

# start NAME [VARIABLE=VALUE ...]: the program in its folder on its display, in the background; its
# pid in pid_NAME.
start() {
  local name=$1 dir=$base/$1 display_var=display_$1
  shift
  local bounded=()
  [ -n "$ticks" ] && [ "$name/$mode" != join/briefing ] && bounded=("TACTICS_TICKS=$ticks" "TACTICS_CHECK_LOG=$dir/checks")
  (cd "$dir" && exec env DISPLAY="${!display_var}" "${bounded[@]}" "$@" "$program" >"$base/$name.out" 2>&1) &
  echo "$!" >>"$base/pids"
  printf -v "pid_$name" '%s' "$!"
}

alive() {
  local name pid_var
  for name in host join; do
    pid_var=pid_$name
    [ -n "${!pid_var:-}" ] || continue
    kill -0 "${!pid_var}" 2>/dev/null || fail "$name ended early: $(tail -2 "$base/$name.out")"
  done
}
# wait_for WHAT COMMAND...: until the command succeeds, within the bound.
wait_for() {
  local what=$1
  shift
  local end=$((SECONDS + bound))
  until "$@"; do
    [ $SECONDS -lt $end ] || fail "no sign within ${bound}s: $what"
    alive
    sleep 0.1
  done
}
logged() { grep -aqF "$2" "$base/$1/game.log" 2>/dev/null; }
lines() { if [ -f "$base/$1/checks" ]; then wc -l <"$base/$1/checks"; else echo 0; fi; }
at_least() { [ "$(lines "$1")" -ge "$2" ]; }
host_port() { sed -n 's/.*hosted on port \([0-9]*\) .*/\1/p' "$base/host/game.log" | head -1; }
# shot NAME FILE: the screen of the display of NAME.
shot() {
  local display_var=display_$1
  DISPLAY="${!display_var}" xwd -root -silent >"$2"
}
# differs NAME REFERENCE LEFT TOP RIGHT BOTTOM: the screen's rectangle differs from the reference's in
# at least 20 pixels; the screen is left in NAME-now.xwd.
differs() {
  local name=$1 reference=$2
  shift 2
  shot "$name" "$base/$name-now.xwd"
  [ "$("$frametool" differ "$base/$name-now.xwd" "$reference" "$@" 40)" -ge 20 ]
}
# red NAME: red pixels where the game window writes "Waiting..." (its top left), in NAME-now.xwd.
red() { "$frametool" count "$base/$1-now.xwd" 0 24 160 48 180 255 0 90 0 90; }
# click NAME X Y: a real click of 30 ms on the display of NAME.
click() {
  local display_var=display_$1
  DISPLAY="${!display_var}" xdotool mousemove "$2" "$3" mousedown 1
  sleep 0.03
  DISPLAY="${!display_var}" xdotool mouseup 1
}

# shows_briefing NAME: the sample mission's briefing shows on the display of NAME.
shows_briefing() {
  wait_for "$1's mission script" logged "$1" "Sample: the enemy advances"
  wait_for "$1's briefing" differs "$1" "$base/$1-blank.xwd" 952 16 1008 34
  cp "$base/$1-now.xwd" "$base/$1-briefing.xwd"
}
# briefing NAME: once the briefing shows, its Start button (top right) is clicked, and the game screen
# replaces the briefing.
briefing() {
  [ -f "$base/$1-briefing.xwd" ] || shows_briefing "$1"
  click "$1" 980 25
  wait_for "$1's game screen" differs "$1" "$base/$1-briefing.xwd" 0 0 1024 60
}

# The watchdog: whatever still runs at the end of twice the bound is killed, and its wait fails.
(sleep $((bound * 2)) && for pid in $(cat "$base/pids"); do kill -KILL "$pid" 2>/dev/null; done) >/dev/null 2>&1 &
watchdog=$!

display host
display join
shot host "$base/host-blank.xwd"
shot join "$base/join-blank.xwd"
folder host 2 0
case $mode in
  together) start host ;;
  briefing) start host TACTICS_NET_SEAT_SECONDS=40 ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
wait_for "the host's port" logged host "hosted on port"
folder join 1 "$(host_port)"
start join
briefing host
if [ "$mode" = briefing ]; then
  shows_briefing join
  wait_for "the host's game to begin" logged host "the game begins with 2 players"
  wait_for "the host's tick 1 waiting 40 s for the joiner" logged host "NetGame: tick 1 has waited 40 s for: player"
  ! logged host "gives its seat back" || fail "the host gave the joiner's seat back while it read its briefing"
  shot join "$base/join-now.xwd"
  [ "$("$frametool" differ "$base/join-now.xwd" "$base/join-briefing.xwd" 952 16 1008 34 40)" -lt 20 ] ||
    fail "the joiner's briefing went before its Start was clicked"
  echo "the joiner read its briefing past the host's seat time (40 s) and kept its seat"
fi
briefing join
for name in host join; do
  wait_for "$name's game to begin" logged $name "the game begins with 2 players"
done
[ "$mode" = briefing ] || wait_for "the joiner's game past tick 50" at_least join 51
wait_for "the host's game past tick 50" at_least host 51
# The joiner's screen at tick 50 or later: no "Waiting..." (a tick may wait a moment for the host's
# packet, so the screen is read again until one frame shows none).
wait_for "the joiner's \"Waiting...\" to go" eval 'differs join "$base/join-blank.xwd" 0 0 1024 768 && [ "$(red join)" -lt 10 ]'
if [ "$mode" = briefing ]; then
  # The joiner plays on real time, as a player does: its game goes on alone once the host ended.
  status=0
  wait "$pid_host" || status=$?
  pid_host=
  [ "$status" = 0 ] || fail "the host ended with $status: $(tail -3 "$base/host.out")"
  [ "$(lines host)" = "$ticks" ] || fail "the host logged $(lines host) ticks"
  ! logged host "gives its seat back" || fail "the host gave the joiner's seat back"
  ! grep -aq "Out of sync" "$base/host/game.log" "$base/join/game.log" || fail "the games parted ways"
  echo "host: $(tail -1 "$base/host.out"); the joiner kept its seat and played with it"
  exit 0
fi
for name in host join; do
  pid_var=pid_$name
  status=0
  wait "${!pid_var}" || status=$?
  printf -v "pid_$name" '%s' ""
  [ "$status" = 0 ] || fail "$name ended with $status: $(tail -3 "$base/$name.out")"
done
[ "$(lines host)" = "$ticks" ] || fail "the host logged $(lines host) ticks"
cmp -s "$base/host/checks" "$base/join/checks" ||
  fail "the checks differ: $(diff "$base/host/checks" "$base/join/checks" | head -3)"
logged host 'this machine plays "Player"' || fail "the host does not play Player"
logged join 'this machine plays "Enemy"' || fail "the joiner does not play Enemy"
echo "host:   $(tail -1 "$base/host.out")"
echo "joiner: $(tail -1 "$base/join.out")"
echo "two windows on two displays played $ticks ticks alike; the joiner's \"Waiting...\" went once the game began"
