#!/usr/bin/env bash
# A network game of the sample mission between two copies of the program, each in its own window on its
# own X display (two Xvfb servers of 1024 x 768, started here), on loopback. Both programs are bounded
# runs (TACTICS_TICKS) that write the check of their ticks (TACTICS_CHECK_LOG).
#   WindowNetwork.sh PROGRAM SAMPLE-TREE FRAMETOOL together|realtime|briefing|box|hostquitstart|hostquit
#
# together: the runs step a tick a frame (so they have no briefing): both logs say the game began, both
#           games go on past tick 50, and the red "Waiting..." (drawn at the window's top left in every
#           frame whose last tick asked for was refused: the game's clock is held for the other's
#           packet) follows each game's own waiting, as its logs tell it. The joiner's player pauses
#           (its space bar, "Game paused"): a paused game asks for no tick, so the host's next tick
#           waits for it ("NetGame: tick N has waited 5 s for: player P (its last packet for tick
#           M)", N one past the host's last tick) and "Waiting..." shows on the host's screen; on
#           the paused joiner's it shows if its own last ask was refused (it sent its packet M for a
#           tick it has not run), and not if its last tick asked for ran. Then the host's player
#           pauses and the joiner's resumes: the joiner's next tick waits for the host (its log says
#           so): "Waiting..." shows on the joiner's screen, and on the paused host's, whose tick was
#           waiting when it paused. Each screen is read in a state that lasts until the test ends it:
#           however slowly the programs go, a frame read shows what that state draws (running, the
#           faster of the two waits for the other at nearly every tick, and a frame read at a random
#           moment may show either). Then the host resumes, the two check logs are the same tick for
#           tick and both end at their last tick.
# realtime: the runs go on real time, as a player's game does (TACTICS_REAL_TIME; a real time four times
#           as fast as the machine's, TACTICS_CLOCK_RATE, which they do not notice): each briefing shows
#           (its log says "Briefing shown" and its Start button is on the screen) and its Start button,
#           clicked (xdotool, 30 ms), closes it (its log says "Game Started"); both games go on to their
#           last tick, the joiner's screen, read a few times from tick 20 on, shows "Waiting..." only
#           while its game goes on past the tick it was at, both log every tick (a late frame's ticks one
#           by one), every tick checks alike on both and neither program says "Out of sync".
# briefing: as realtime, but the host keeps a seat for a mission that does not show as long as the
#           program lets it (TACTICS_NET_SEAT_SECONDS=3600), so that no load, however slow, loses it:
#           the host's briefing answers its Start while the joiner still loads; the joiner reads its
#           briefing on: its loaded mission has taken its seat, so the host's game begins while the
#           joiner reads (a program that takes its seat only when its briefing closes never begins
#           it, and the wait for it fails), and its next tick waits for the joiner, 20 s by the host's
#           own log, with the joiner's briefing still up (a begun game frees no seat, however long it
#           waits: the network library's tests prove that on their clock); then the joiner's Start
#           closes it and both play to their last tick. A seat given back fails the test at once.
# box:      a network game killed while its error boxes are up (a mission's Game.dat damaged, each
#           program's box on its display): the host hosts and shows its box; a joiner whose mission
#           does not load shows its own before it asks for a seat (its search for the host open), and
#           is killed; a joiner whose mission loads reaches the host, whose box is up and whose own
#           mission never loaded: it is kept waiting (no mission to compare its with), the host's box
#           holds none of its stream, and it is killed; then the host is killed, and another host takes
#           the same port. Every descriptor either program opened is closed on exec, neither box's
#           processes hold a socket of their program, and each box goes with the program that showed
#           it.
# hostquitstart: the host quits (a quit signal) while its joiner starts: first while the joiner's
#           mission loads (its script's message box holds the load until the test answers it): loaded,
#           the joiner looks for its host, and its window says so; a host that starts again under the
#           session's name on the port is joined, and the joiner's briefing comes. Then while the
#           joiner's briefing is up: the joiner, a player's run (unbounded), ends that game cleanly:
#           its menu comes back with a box that says why ("The network game could not begin: ..."), no
#           "Waiting..." is drawn, the box answers its OK and the menu stays; the joiner ends with 0
#           when asked.
# hostquit: the same once the game is under way (the host's game past tick 20): the joiner's box says
#           "The network game is over: ...".
#
# In every other mode no tick stalls: until both games reach their last tick, each one's tick count grows
# between one look and the next within the bound (a busy machine slows the ticks; only a stalled
# game holds one for minutes). Waits are for signs (log lines, pixels, a check log's length) within
# the generous bound of ProgramTestLib.sh, never for a fixed time; a watchdog kills what still runs
# at the end of four times the bound. A failure says how far each program came by its log, and
# leaves both logs and both screens as they were then in window-network/ (MODE-NAME-game.log,
# MODE-NAME-failed.xwd and .png, and the screens last read).
set -euo pipefail
program=$(realpath "$1")
sample=$(realpath "$2")
frametool=$(realpath "$3")
mode=$4
case $mode in
  together) ticks=${WINDOW_NETWORK_TICKS:-120} ;;
  realtime | briefing | box) ticks=${WINDOW_NETWORK_TICKS:-100} ;;
  hostquitstart | hostquit) ticks=1000000 ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
source "$(dirname "$0")/ProgramTestLib.sh"

# The steps of a program's way into the game, as its log says them.
steps=("connected" "hosted on port|joined session" "Network game: this machine plays" "Briefing shown" "Game Started"
  "the game begins with")
# progress NAME: how far NAME came, by its log.
progress() {
  local step says=
  for step in "${steps[@]}"; do
    if grep -aqE "$step" "$base/$1/game.log" 2>/dev/null; then says+=" [$step]"; else says+=" [no: $step]"; fi
  done
  echo "$1:$says"
}
on_failure() {
  local out=window-network name screen
  mkdir -p "$out"
  for name in host join; do
    progress "$name"
    gone "$name" || thread_stacks "$(pid_of "$name")" "$out/$mode-$name-stacks.txt"
    if [ -n "$(display_of "$name")" ] && shot "$base/$name-failed.xwd" "$(display_of "$name")" 2>/dev/null; then
      "$frametool" png "$base/$name-failed.xwd" "$out/$mode-$name-failed.png" >/dev/null 2>&1 || true
    else
      rm -f "$base/$name-failed.xwd"
    fi
    [ -f "$base/$name/game.log" ] || continue
    cp "$base/$name/game.log" "$out/$mode-$name-game.log"
    log_tail "$base/$name/game.log" 25
    [ -f "$base/$name.out" ] && { echo "---- $name: output"; tail -5 "$base/$name.out"; }
  done
  for screen in "$base"/*-now.xwd "$base"/*-failed.xwd; do
    [ -f "$screen" ] && cp "$screen" "$out/$mode-$(basename "$screen")"
  done
  echo "logs and screens in $(realpath "$out")"
}

# folder NAME NET PORT: a run folder of the sample tree for one machine, windowed, with the tree's
# player profiles.
folder() {
  network_folder "$1" "$2" "$3" '[Video]\nFullscreen=0\n'
  cp -r "$sample/Players" "$base/$1/"
}

# start NAME [VARIABLE=VALUE ...]: the program in its folder on its display, in the background, a
# bounded run on real time but in the together mode. In the realtime and briefing modes real time goes
# four times as fast for both programs (TACTICS_CLOCK_RATE): their game clocks, frames and the network
# session's waits alike, so that the briefing mode's twenty seconds of waiting take five; the other
# modes pair a program with a player's run, whose clock is the machine's.
start() {
  local name=$1 dir=$base/$1
  shift
  local bounded=("TACTICS_TICKS=$ticks" "TACTICS_CHECK_LOG=$dir/checks")
  case $mode in
    together) ;;
    realtime | briefing) bounded+=("TACTICS_REAL_TIME=1" "TACTICS_CLOCK_RATE=4") ;;
    *) bounded+=("TACTICS_REAL_TIME=1") ;;
  esac
  (cd "$dir" && exec env DISPLAY="$(display_of "$name")" "${bounded[@]}" "$@" "$program" >"$base/$name.out" 2>&1) &
  started "$name" $!
}

# A program may end once it has played its ticks; any other end, and a seat given back (the fault the
# briefing mode looks for), fails a wait at once.
alive() {
  local name
  for name in "${!running[@]}"; do
    kill -0 "${running[$name]}" 2>/dev/null || finished "$name" ||
      fail "$name ended early: $(tail -2 "$base/$name.out" 2>/dev/null)"
  done
  ! logged host "gives its seat back" || fail "the host gave a seat back"
}
# finished NAME: the checks of NAME reach its last tick (a frame on real time may run past it).
finished() {
  local last
  last=$(last_tick "$1")
  [ "${last:-0}" -ge $((ticks - 1)) ]
}
# now NAME: the screen of NAME read back into NAME-now.xwd.
now() { shot "$base/$1-now.xwd" "$(display_of "$1")"; }
# red NAME: red pixels where the game window writes "Waiting..." (its top left), in NAME-now.xwd.
red() { "$frametool" count "$base/$1-now.xwd" 0 24 160 48 180 255 0 90 0 90; }
# start_button NAME: green pixels of the briefing's Start button (top right), in NAME-now.xwd.
start_button() { "$frametool" count "$base/$1-now.xwd" 952 16 1008 34 0 120 100 200 0 100; }
# no_waiting NAME: the screen of NAME shows something, and no "Waiting..." of a tick that waits.
no_waiting() { now "$1" && [ "$("$frametool" differ "$base/$1-now.xwd" "$base/$1-blank.xwd" 0 0 1024 768 40)" -ge 20 ] && [ "$(red "$1")" -lt 10 ]; }
# waiting NAME: the screen of NAME shows "Waiting...".
waiting() { now "$1" && [ "$(red "$1")" -ge 10 ]; }
# long_wait NAME: "TICK PACKET" from the last line of NAME's log that says a tick has waited long: the
# tick that waits, and the last tick the other player sent its packet for.
long_wait() {
  grep -a "NetGame: tick [0-9]* has waited " "$base/$1/game.log" 2>/dev/null | tail -1 |
    sed -n 's/.*NetGame: tick \([0-9]*\) has waited .*its last packet for tick \(-\{0,1\}[0-9]*\)).*/\1 \2/p'
}
# waits_long NAME: by NAME's own log, the tick after its last has waited long.
waits_long() {
  local wait
  wait=$(long_wait "$1")
  [ -n "$wait" ] && [ "${wait% *}" = $(($(last_tick "$1") + 1)) ]
}
# paused_and_waited NAME OTHER: NAME's player pauses (OTHER's game resumed, if it was paused); OTHER's
# next tick then waits for NAME, and "Waiting..." shows on OTHER's screen; on NAME's it shows when its
# own last ask for a tick was refused (OTHER's log names NAME's last packet, for a tick NAME has not
# run), and not when the last tick it asked for ran.
paused_and_waited() {
  local name=$1 other=$2 packet last
  tap space "$(display_of "$name")"
  wait_for "$name's game paused" logged "$name" "Game paused"
  if logged "$other" "Game paused"; then
    tap space "$(display_of "$other")"
    wait_for "$other's game resumed" logged "$other" "Game resumed"
  fi
  wait_for "$other's tick waiting for the paused $name" waits_long "$other"
  wait_for "\"Waiting...\" on the screen of $other, whose tick waits" waiting "$other"
  echo "$other's tick $(($(last_tick "$other") + 1)) waits for the paused $name, and \"Waiting...\" shows on its screen"
  packet=$(long_wait "$other")
  packet=${packet#* }
  last=$(last_tick "$name")
  if [ "$last" -lt "$packet" ]; then
    wait_for "\"Waiting...\" on the screen of $name, paused while its tick $packet waited" waiting "$name"
    echo "$name paused while its tick $packet waited: \"Waiting...\" on both screens"
  else
    wait_for "no \"Waiting...\" on the screen of $name, paused after its tick $last ran" no_waiting "$name"
    echo "$name paused after its tick $last ran: \"Waiting...\" on the screen of $other alone"
  fi
}
# briefing_shows NAME: the briefing is up and takes its button: its log says a frame of it went to the
# screen and not yet that the game started, and the screen shows its Start button. The pixels alone
# are not the briefing: a loading screen's picture has the button's green in the same place, and a
# click on it is lost.
briefing_shows() {
  logged "$1" "Briefing shown" && ! logged "$1" "Game Started" && now "$1" && [ "$(start_button "$1")" -ge 400 ]
}
# briefing_gone NAME: the briefing closed and the game started, by its log.
briefing_gone() { logged "$1" "Game Started"; }
# briefing NAME: once the briefing shows, its Start button is clicked once, and the briefing goes.
briefing() {
  wait_for "$1's briefing" briefing_shows "$1"
  click 980 25 "$(display_of "$1")"
  wait_for "$1's briefing to answer its Start button" briefing_gone "$1"
  echo "$1: the briefing answered its Start button"
}
# past NAME TICK: NAME has checked a later tick than TICK, or reached its last.
past() { finished "$1" || [ "$(last_tick "$1")" -gt "$2" ]; }
# play_out: until both games reach their last tick, each look finds each game further on than the look
# before, within the bound.
play_out() {
  local name tick
  until finished host && finished join; do
    for name in host join; do
      tick=$(last_tick "$name")
      tick=${tick:--1}
      wait_for "$name's game past tick $tick (a stalled tick)" past "$name" "$tick"
    done
  done
}
# ended NAME: the program ends at its last tick, with status 0.
ended() {
  finish "$1"
  [ "$status" = 0 ] || fail "$1 ended with $status: $(tail -3 "$base/$1.out")"
  finished "$1" || fail "$1 logged its checks up to tick $(last_tick "$1")"
  [ "$mode" != together ] || [ "$(lines "$1")" = "$ticks" ] || fail "$1 logged $(lines "$1") ticks"
}

# box_of NAME: the process of the system box NAME shows ("message-box", started by NAME); empty when
# none is up.
box_of() { pgrep -P "$(pid_of "$1")" -f '^message-box' | sed -n 1p; }
# box_shows NAME: NAME's box is up: its process runs and a window without a name shows on NAME's display.
box_shows() {
  [ -n "$(box_of "$1")" ] || return 1
  local window
  for window in $(DISPLAY=$(display_of "$1") xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) (has no name).*/\1/p'); do
    DISPLAY=$(display_of "$1") xwininfo -id "$window" | grep IsViewable >/dev/null && return 0
  done
  return 1
}
# sockets PID...: the socket inodes the processes hold, one a line.
sockets() {
  local pid
  for pid in "$@"; do
    ls -l "/proc/$pid/fd" 2>/dev/null | sed -n 's/.*socket:\[\([0-9]*\)\]$/\1/p'
  done | sort -u
}
# box_holds_nothing NAME: none of the box's processes (its own and SDL's copy of it) holds a socket of
# the program NAME.
box_holds_nothing() {
  local box shared
  box=$(box_of "$1")
  shared=$(comm -12 <(sockets "$(pid_of "$1")") <(sockets "$box" $(pgrep -P "$box")))
  [ -z "$shared" ] || fail "the box of $1 holds $(echo "$shared" | wc -l) of its sockets"
}
# all_close_on_exec NAME: every descriptor the program NAME opened itself (not the standard streams,
# nor one it inherited from this script) is closed on exec.
all_close_on_exec() {
  local pid fd flags open=
  pid=$(pid_of "$1")
  for fd in $(ls "/proc/$pid/fd"); do
    [ "$fd" -le 2 ] || [ -e "/proc/$BASHPID/fd/$fd" ] && continue
    flags=$(sed -n 's/^flags:[[:space:]]*//p' "/proc/$pid/fdinfo/$fd" 2>/dev/null) || continue
    [ -n "$flags" ] && (((8#$flags & 8#2000000) == 0)) && open+=" $fd ($(readlink "/proc/$pid/fd/$fd"))"
  done
  [ -z "$open" ] || fail "$1 holds descriptors a program it starts would inherit:$open"
}
# kill_with_box NAME: NAME is killed while its box is up; the box goes with it.
kill_with_box() {
  local box
  box=$(box_of "$1")
  end_program "$1" KILL
  wait "$(pid_of "$1")" 2>/dev/null || true
  wait_for "the box of $1 to go with it" ended_process "$box"
}
# ended_process PID: the process has ended (gone, or a zombie nobody reaped yet).
ended_process() { [ ! -d "/proc/$1" ] || grep -q '^[0-9]* (.*) Z ' "/proc/$1/stat" 2>/dev/null; }
# hosted NAME PORT: NAME hosts on the port; a port another holds fails at once.
hosted() {
  ! logged "$1" "not hosted on port" || fail "$1 could not host: $(grep -a "not hosted on port" "$base/$1/game.log")"
  logged "$1" "Network: session Test hosted on port $2 "
}

# A network game killed while its box is up: the others see it go, its port is free for another host.
box() {
  display host
  display join
  folder host 2 0
  printf 'not an archive' >"$base/host/Media/Games/Sample/Game.dat"
  start host
  wait_for "the host's port" logged host "hosted on port"
  wait_for "the host's box" box_shows host
  box_holds_nothing host
  all_close_on_exec host
  # A joiner asks for the seat once its mission is loaded: one whose mission does not load shows its
  # box first, its search for the host open.
  folder join 1 "$(host_port)"
  printf 'not an archive' >"$base/join/Media/Games/Sample/Game.dat"
  start join
  wait_for "the joiner's box" box_shows join
  box_holds_nothing join
  all_close_on_exec join
  kill_with_box join
  ! logged host "Player join connected" || fail "a joiner without its mission took the seat"
  echo "the joiner killed with its box up"
  rm -rf "${base:?}/join"
  folder join 1 "$(host_port)"
  start join
  # The host's own mission never loaded: it cannot tell whether the joiner plays the same, and keeps it
  # waiting on its stream (the seat would be judged once a mission of its own loads).
  wait_for "the joiner kept waiting by the host whose box is up" logged host "NetGame: joiner join waits: this machine's mission is not loaded yet"
  wait_for "the joiner told to wait" logged join "keeps this player waiting"
  ! logged host "Player join connected" || fail "a joiner took the seat of a host that has no mission to compare"
  box_holds_nothing host
  end_program join KILL
  wait "$pid_join" 2>/dev/null || true
  echo "a joiner killed while the host whose box is up kept it waiting: the host's box held none of its stream"
  local port
  port=$(host_port)
  kill_with_box host
  rm -rf "$base/again"
  folder again 2 "$port"
  display_again=$display_host
  start again
  wait_for "another host on port $port" hosted again "$port"
  echo "the host killed with its box up: another host took its port $port"
}

# ---- the host quits while its joiner starts or plays

# start_player NAME: the program in its folder on its display, in the background, as a player runs it:
# on real time, unbounded, so that it stays at its menu once its game has ended.
start_player() {
  (cd "$base/$1" && exec env DISPLAY="$(display_of "$1")" "$program" >"$base/$1.out" 2>&1) &
  started "$1" $!
}
# box_text NAME: the yellow pixels of the text of the GUI's message box, in NAME-now.xwd.
box_text() { "$frametool" count "$base/$1-now.xwd" 340 340 680 370 200 255 200 255 0 90; }
# gui_box_shows NAME, gui_box_gone NAME: the GUI's message box is up on the screen of NAME, or not.
gui_box_shows() { now "$1" && [ "$(box_text "$1")" -ge 100 ]; }
gui_box_gone() { now "$1" && [ "$(box_text "$1")" -lt 20 ]; }
# menu_shows NAME: the menu's game page is on the screen of NAME: its green Back button (New game is
# dim there: a machine out of its session begins no other game).
menu_shows() { now "$1" && [ "$("$frametool" count "$base/$1-now.xwd" 420 298 600 322 40 90 110 150 10 60)" -ge 2000 ]; }
# host_quits: the host ends on a quit signal, as a player's program that is closed.
host_quits() {
  end_program host
  ends host
}
# told_why TEXT: the joiner ended its game and says why, in a box over its menu; no "Waiting..." is
# drawn there; its OK answers it, and the menu stays, still without "Waiting...". Then the joiner
# ends when asked, with 0.
told_why() {
  wait_for "the joiner to end its game" logged join "Game terminated"
  wait_for "the joiner's box" logged join "Message: $1"
  logged join "Network game ended: this machine is no longer in the session" || fail "the joiner did not say its session ended"
  wait_for "the joiner's box on its screen" gui_box_shows join
  [ "$(red join)" -lt 10 ] || fail "\"Waiting...\" drawn with the box over the menu"
  click 376 441 "$display_join"                 # its OK
  wait_for "the box to answer its OK" gui_box_gone join
  wait_for "the joiner's menu" menu_shows join
  [ "$(red join)" -lt 10 ] || fail "\"Waiting...\" drawn on the menu after the game"
  echo "the joiner's menu came back with a box that says: $1"
  end_program join
  ends join
  [ "$status" = 0 ] || fail "the joiner ended with $status: $(tail -3 "$base/join.out")"
}
# held NAME: the mission script of the folder NAME holds its load in a box where its mission's folder
# says so. The joiner's alone does: both play the same mission (the same script, as a join asks), and
# a file in the joiner's mission folder, which the script looks for, makes the difference.
held() {
  cat >>"$base/$1/Media/Games/Sample/Script.lua" <<'LUA'

-- Added by the test: the mission's load waits for the player to answer a box, where the mission's
-- folder says so.
local sampleInitialize = Initialize
function Initialize()
  sampleInitialize()
  if IsFileExists("Games/Sample/Held/box") then game.MessageBox("The test holds this mission's load") end
end
LUA
}
# pair HOW: a host (bounded, on real time, writing its checks) and a joiner as a player runs it, on
# their displays; with HOW "held", the joiner's mission script holds its load in a message box.
pair() {
  rm -rf "${base:?}/host" "${base:?}/join"
  folder host 2 0
  [ "$1" != held ] || held host
  start host
  wait_for "the host's port" logged host "hosted on port"
  folder join 1 "$(host_port)"
  if [ "$1" = held ]; then
    held join
    mkdir -p "$base/join/Media/Games/Sample/Held"
    touch "$base/join/Media/Games/Sample/Held/box"
  fi
  start_player join
}
could_not_begin="The network game could not begin: the host has left the game, or this computer has lost its place in the session."
is_over="The network game is over: the host has left the game, or this computer has lost its place in the session."

# join_screen NAME: the join's screen on NAME's display: white text in the window's middle.
join_screen() { now "$1" && [ "$("$frametool" count "$base/$1-now.xwd" 100 330 924 420 200 255 200 255 200 255)" -ge 100 ]; }

host_quits_while_joiner_starts() {
  pair held
  wait_for "the joiner's load held by its box" logged join "Message: The test holds this mission's load"
  wait_for "the holding box on the joiner's screen" gui_box_shows join
  local port
  port=$(host_port)
  host_quits
  click 376 441 "$display_join"                 # the holding box's OK: the load goes on
  wait_for "the joiner looking for its host" logged join "Network: looking for the host of session Test"
  wait_for "the join's screen" join_screen join
  ! logged join "the session ended under this machine" || fail "the joiner lost a session it was not in"
  rm -rf "${base:?}/host"
  folder host 2 "$port"
  # The same mission as the joiner's, which a join asks.
  held host
  start host
  wait_for "the joiner in the session of the host that started again" logged join "Network: joined session Test"
  wait_for "the joiner's briefing" briefing_shows join
  echo "the host quit while the joiner loaded its mission: loaded, the joiner looked for it and joined the host that started again"
  end_program join
  ends join
  [ "$status" = 0 ] || fail "the joiner ended with $status: $(tail -3 "$base/join.out")"
  host_quits

  pair plain
  wait_for "the joiner's briefing" briefing_shows join
  host_quits
  told_why "$could_not_begin"
  ! logged join "Game Started" || fail "the joiner started a game that could not begin"
  echo "the host quit while the joiner read its briefing"
}

host_quits_under_way() {
  pair plain
  wait_for "the host's briefing" briefing_shows host
  wait_for "the joiner's briefing" briefing_shows join
  click 980 25 "$display_host"
  click 980 25 "$display_join"
  wait_for "the joiner's game to begin" logged join "the game begins with 2 players"
  wait_for "the host's game past tick 20" at_least host 21
  host_quits
  told_why "$is_over"
  echo "the host quit while the game was under way"
}

# The watchdog: whatever still runs at the end of four times the bound is killed, and its wait fails.
# It only ends a hang before CTest's time-out (1,200 s) would: a sanitizer build's two windows on a
# machine loaded several times over took longer than twice the bound to play their ticks.
watchdog $((bound * 4))

# What an earlier failure of this mode left is not this run's.
rm -f window-network/"$mode"-*
if [ "$mode" = box ]; then
  box
  exit 0
fi
display host
display join
shot "$base/host-blank.xwd" "$display_host"
shot "$base/join-blank.xwd" "$display_join"
case $mode in
  hostquitstart)
    host_quits_while_joiner_starts
    exit 0
    ;;
  hostquit)
    host_quits_under_way
    exit 0
    ;;
esac
folder host 2 0
case $mode in
  briefing) start host "TACTICS_NET_SEAT_SECONDS=3600" ;;
  *) start host ;;
esac
wait_for "the host's port" logged host "hosted on port"
folder join 1 "$(host_port)"
start join
case $mode in
  realtime)
    # Both briefings are closed together, as two players do who start at once.
    wait_for "the host's briefing" briefing_shows host
    wait_for "the joiner's briefing" briefing_shows join
    click 980 25 "$display_host"
    click 980 25 "$display_join"
    wait_for "the host's briefing to answer its Start button" briefing_gone host
    wait_for "the joiner's briefing to answer its Start button" briefing_gone join
    ;;
  briefing)
    # The host's briefing answers while the joiner is still on its way; the joiner's mission, loaded,
    # takes its seat while its player reads.
    briefing host
    wait_for "the joiner's briefing" briefing_shows join
    wait_for "the host's game to begin" logged host "the game begins with 2 players"
    briefing_shows join || fail "the joiner's briefing went before the host's game began"
    wait_for "the host's tick 1 waiting 20 s for the joiner" logged host "NetGame: tick 1 has waited 20 s for: player"
    briefing_shows join || fail "the joiner's briefing went before its Start was clicked"
    echo "the host's game began while the joiner read its briefing, and waited 20 s for it with its seat kept"
    briefing join
    ;;
esac
for name in host join; do
  wait_for "$name's game to begin" logged $name "the game begins with 2 players"
done
if [ "$mode" = together ]; then
  wait_for "the joiner's game past tick 50" at_least join 51
  wait_for "the host's game past tick 50" at_least host 51
  # Lockstep on a busy machine: the faster of the two waits for the other at nearly every tick, and a
  # frame read at a random moment may show "Waiting..." or not. Each screen is read in a state that
  # lasts: a paused game asks for no tick, and the other's next tick waits for it until it resumes.
  for name in host join; do
    wait_log "Input: the keyboard is taken" "$base/$name/game.log"
    wait_window window "^Tactics$" "$(display_of "$name")"
    focus "$window" "$(display_of "$name")"
  done
  paused_and_waited join host
  paused_and_waited host join
  tap space "$display_host"
  wait_for "the host's game resumed" logged host "Game resumed"
else
  # On real time each tick may wait a moment for the other's packet (the clock holds meanwhile), so
  # "Waiting..." comes and goes; what must never be is one that stays. From tick 20 on, the joiner's
  # screen is read a few times; each time it shows "Waiting...", the joiner's game goes on past the
  # tick it was at.
  wait_for "the joiner's game past tick 20" at_least join 21
  reads=0
  while [ $reads -lt 3 ] && ! finished join; do
    alive
    tick=$(last_tick join)
    now join
    [ "$("$frametool" differ "$base/join-now.xwd" "$base/join-blank.xwd" 0 0 1024 768 40)" -ge 20 ] || continue
    reads=$((reads + 1))
    [ "$(red join)" -lt 10 ] || wait_for "the joiner's game past tick $tick while \"Waiting...\" shows" past join "$tick"
  done
  [ $reads -ge 1 ] || fail "the joiner's game screen was never read before its last tick"
  echo "the joiner's screen read $reads times from tick 20 on: its game went on each time"
fi
play_out
ended host
ended join
! grep -aq "Out of sync" "$base/host/game.log" "$base/join/game.log" || fail "the games parted ways"
logged host 'this machine plays "Player"' || fail "the host does not play Player"
logged join 'this machine plays "Enemy"' || fail "the joiner does not play Enemy"
if [ "$mode" = together ]; then
  cmp -s "$base/host/checks" "$base/join/checks" ||
    fail "the checks differ: $(diff "$base/host/checks" "$base/join/checks" | sed -n 1,3p)"
else
  # On real time a frame may run more than one tick, and each is logged; a program whose peer has
  # ended goes on alone past its last tick: the ticks both logged are compared, every one of the
  # bounded run's.
  awk 'NR == FNR { host[$1] = $2; next } $1 in host { print $1, host[$1], $2 }' "$base/host/checks" "$base/join/checks" >"$base/common"
  both=$(awk '$1 < ticks' ticks="$ticks" "$base/common" | wc -l)
  [ "$both" = "$ticks" ] || fail "only $both of the first $ticks ticks logged by both"
  awk '$2 != $3 { print; exit 1 }' "$base/common" >"$base/differ" || fail "the checks differ: $(cat "$base/differ")"
fi
for name in host join; do
  echo "$name: $(tail -1 "$base/$name.out"); $(grep -ao "waiting [0-9.]* ms a tick on average and [0-9.]* ms at most" "$base/$name/game.log" | tail -1)"
done
echo "$mode: two windows on two displays played $ticks ticks alike"
