#!/usr/bin/env bash
# Network games of the sample mission between copies of the program on loopback, a host and a joiner
# (a network game is for two players):
#   PlayNetwork.sh PROGRAM SAMPLE-TREE together|late|leave|end|removed|lost
#   PlayNetwork.sh PROGRAM SAMPLE-TREE hostile|stall|lastseat HOSTILE-PEER
#
# together: a host and a joiner started at once play 300 ticks, each giving an order of its own
#           (TACTICS_ORDERS); both write the check of every tick (TACTICS_CHECK_LOG): the two logs are
#           the same tick for tick, each side's ordered unit reached its point, the joiner plays
#           "Enemy", nobody's order was refused, a mission script asking "IsHumanPlayer" of the
#           units gets the same answers on both machines, and each says that it leaves (or that its
#           session ended under it), and the other's going at most once.
# late:     the joiner starts only once the host waits for it at tick 0: the same.
# leave:    the joiner is killed in the middle of the game: the host logs the departure and goes on
#           alone; a second joiner (as a player runs it), arriving after the game began, is turned away
#           and says why ("the host's game has begun"), and goes on asking, never taken in, until it is
#           asked to quit: it ends with 0, saying that the player left; the host then ends when asked.
# end:      a host and a joiner play the mission to its end twice: held for its time (the test's
#           copies hold for 30 seconds, 300 ticks, instead of the sample's five minutes: the end comes
#           through the same objectives and screens), the host's result screen says won and the
#           joiner's lost; with the player's line struck down at the twentieth second (by a script the
#           test adds on both machines), the host's says lost and the joiner's won. Each game goes on a
#           little past its end with the screens up; the two checks are the same tick for tick, the
#           objective ends alike on both machines. (The sample played alone for its five minutes is
#           PlaySample.sh's.)
# hostile:  the host plays 90 ticks with a joiner that breaks the rules (HOSTILE-PEER, which speaks
#           the wire format by hand): at tick 20 it sends 100 packets for a tick long past, at tick 40
#           its packets for ticks 40, 41 and 42 at once, out of order (42, 40, 41), each with an order
#           for a unit of its side, and leaves. The stale packets were dropped without a drop of their
#           sender, nobody's order was refused, only the hostile player went, and the host's checks
#           are the same tick for tick as those of a second host to which the same player sends the
#           same three packets in order.
# stall:    the hostile player falls silent at tick 20 with its stream open: the game holds at tick 20,
#           the host logging whom it waits for ("tick 20 has waited 5 s for: player 2 (its last
#           packet for tick 19)"), nobody let go; once the hostile player is killed (its stream ends),
#           the host sees it go and plays on to tick 60.
# lastseat: HOSTILE-PEER joins first, takes the seat and sends nothing, joining again each time it is
#           let go; a second hostile stream waits for the seat at the head of the queue and goes when
#           given it: a joiner that comes next is not turned away but waits for the seat behind it
#           (the host's log says for whom), takes it once the silent player's seat time is over
#           (TACTICS_NET_SEAT_SECONDS=60 on a host whose clock runs twice as fast: half a minute),
#           before the hostile player's next try, and the two play 60 ticks, their checks the same;
#           the hostile player is turned away at last.
# removed:  a joiner held (SIGSTOP) while it waits for the seat (its mission loaded), behind a silent
#           player and before the next joiner; the silent player goes: the host gives the held joiner
#           the seat, which it cannot take, and gives it to the next joiner once the handshake's time
#           is over. Let run again, the held joiner reads that it had the seat and that the host
#           let it go: it is out of the session, plays no tick alone, says so and ends its game, and its
#           bounded run ends short of its bound. The next joiner plays with the host, checks the same.
# lost:     a joiner whose session ends before its game began, as a player runs it (unbounded): held
#           (SIGSTOP) once it has joined (its mission loaded, its briefing up) while its host quits. Let
#           run again, it ends that game, which can no longer begin (no tick, no crash), and is back at
#           its menu with the player told why ("Message: The network game could not begin: ..."); it
#           ends with 0 when asked.
#
# The host hosts on a free port (Port=0) and names it in its log; every wait is for a sign (a log line,
# a check log's length) within the bound of ProgramTestLib.sh, and a watchdog kills what is still
# running at the end of three times the bound.
set -euo pipefail
program=$(realpath "$1")
sample=$(realpath "$2")
mode=$3
hostile=${4:+$(realpath "$4")}
source "$(dirname "$0")/ProgramTestLib.sh"
on_failure() { print_logs; }

# folder NAME NET PORT: a run folder of the sample tree for one machine; its mission script also logs
# "IsHumanPlayer" of some units of each side.
folder() {
  network_folder "$1" "$2" "$3"
  cat >>"$base/$1/Media/Games/Sample/Script.lua" <<'EOF'

-- Added by the network test: every unit's "IsHumanPlayer", which must read alike on every machine.
local sampleInitialize = Initialize
function Initialize()
  sampleInitialize()
  for _, side in ipairs({"Player", "Enemy"}) do
    for _, kind in ipairs({"rifleman 1", "light tank", "truck"}) do
      local name = side .. " " .. kind
      DoObjectScript(name, string.format("log(%q .. ' IsHumanPlayer ' .. tostring(object.IsHumanPlayer()))", name))
    end
  end
end
EOF
}

# start NAME TICKS [VARIABLE=VALUE ...]: the program in the folder, in the background. The orders file
# NAME.orders is given when it exists.
start() {
  local name=$1 ticks=$2
  shift 2
  local dir=$base/$name
  local orders=()
  [ -f "$base/$name.orders" ] && orders=("TACTICS_ORDERS=$base/$name.orders")
  (cd "$dir" && exec env TACTICS_HEADLESS=1 TACTICS_TICKS="$ticks" TACTICS_CHECK_LOG="$dir/checks" "${orders[@]}" "$@" \
    "$program" >"$base/$name.out" 2>&1) &
  started "$name" $!
}

# reached NAME UNIT-NAME: the unit ordered on that machine stands within 10 units of its point.
reached() {
  local line
  line=$(grep -a "Orders: unit [0-9]* ($2)" "$base/$1/game.log" | tail -1)
  [ -n "$line" ] || fail "$1: no report of the order to $2"
  echo "$1: $line" | sed 's/  */ /g'
  echo "$line" | awk '{ for (i = 1; i <= NF; ++i) if ($i == "at") { x = $(i + 1); z = $(i + 2) } else if ($i == "to") { ox = $(i + 1); oz = $(i + 2) } }
    END { d = sqrt((x - ox) ^ 2 + (z - oz) ^ 2); exit !(d < 10) }' || fail "$1: $2 did not reach its point"
}

# A host and a joiner play 300 ticks; the joiner starts at once or once the host waits for it.
play_two() {
  local ticks=300
  folder host 2 0
  printf '# the host moves its light tank back\n10 move 4 -200 -200\n' >"$base/host.orders"
  printf '# the joiner sends its truck back east\n20 move 5 200 -170\n' >"$base/join.orders"
  start host $ticks
  wait_for "the host's port" logged host "hosted on port"
  [ "$1" = late ] && wait_for "the host waiting for the joiner" logged host "Waiting for players (1 of 2)"
  folder join 1 "$(host_port)"
  start join $ticks
  finish host
  [ "$status" = 0 ] || fail "the host ended with $status: $(cat "$base/host.out")"
  finish join
  [ "$status" = 0 ] || fail "the joiner ended with $status: $(cat "$base/join.out")"
  echo "host:   $(tail -1 "$base/host.out")"
  echo "joiner: $(tail -1 "$base/join.out")"
  [ "$(tail -1 "$base/host.out")" = "$(tail -1 "$base/join.out")" ] || fail "the two machines ended apart"
  [ "$(lines host)" = $ticks ] || fail "the host logged $(lines host) ticks"
  cmp -s "$base/host/checks" "$base/join/checks" ||
    fail "the checks differ: $(diff "$base/host/checks" "$base/join/checks" | sed -n 1,3p)"
  logged host 'this machine plays "Player"' || fail "the host does not play Player"
  logged join 'this machine plays "Enemy"' || fail "the joiner does not play Enemy"
  ! grep -aq "NetCmd" "$base/host/game.log" "$base/join/game.log" || fail "an order was refused: $(grep -ah NetCmd "$base"/*/game.log | sed -n 1,2p)"
  ! grep -aq "Out of sync" "$base/host/game.log" "$base/join/game.log" || fail "the check values differed: $(grep -ah "Out of sync at" "$base"/*/game.log | sed -n 1,2p)"
  reached host "Player light tank"
  reached join "Enemy truck"
  local human_host human_join
  human_host=$(grep -a "IsHumanPlayer" "$base/host/game.log" | sed 's/^ *[0-9]* *//')
  human_join=$(grep -a "IsHumanPlayer" "$base/join/game.log" | sed 's/^ *[0-9]* *//')
  [ "$(echo "$human_host" | wc -l)" = 6 ] || fail "the host's script did not ask every unit: $human_host"
  [ "$human_host" = "$human_join" ] || fail "IsHumanPlayer differs: host $human_host, joiner $human_join"
  if [ "$1" = late ]; then
    logged host "Waiting for players (1 of 2)" || fail "the host did not wait for the joiner"
  fi
  # Each ends its run and says that it leaves, or that its session ended under it (the host went
  # first); one that saw the other end first says so once, never for its own leaving.
  for name in host join; do
    logged $name "NetGame: this machine leaves the session" || logged $name "NetGame: the session ended under this machine" ||
      fail "$name did not say that it leaves"
    [ "$(grep -ac "Player disconnected" "$base/$name/game.log")" -le 1 ] || fail "$name logged the other's going more than once"
  done
  echo "$ticks ticks alike on both machines, each side's order counted"
}

# short_hold FOLDER: the sample mission there is held in 30 seconds, not five minutes: both objectives'
# "holdSeconds = 300" in its record (Game.dat, wide text of four bytes a character) made "030".
short_hold() {
  local record=$1/Media/Games/Sample/Game.dat at text= char
  for char in h o l d S e c o n d s ' ' = ' ' 3 0 0; do text+="$char"'\x00\x00\x00'; done
  at=$(LC_ALL=C grep -obUaP "$text" "$record" | cut -d: -f1)
  [ "$(echo "$at" | wc -w)" = 2 ] || fail "the sample's record has not two objectives' holdSeconds = 300"
  for at in $at; do
    printf '0' | dd of="$record" bs=1 seek=$((at + 14 * 4)) conv=notrunc status=none
  done
}

# The mission played to its end by a host and a joiner: play_end TICKS OBJECTIVE HOST-RESULT
# JOIN-RESULT held|strike; held: the line holds for 30 seconds (short_hold); strike: the player's line
# is struck down at the twentieth second.
play_end() {
  local ticks=$1 objective=$2 end=$5 name
  rm -rf "$base/host" "$base/join"
  folder host 2 0
  if [ "$end" = held ]; then short_hold "$base/host"; else strike_line "$base/host"; fi
  start host "$ticks"
  wait_for "the host's port" logged host "hosted on port"
  folder join 1 "$(host_port)"
  if [ "$end" = held ]; then short_hold "$base/join"; else strike_line "$base/join"; fi
  start join "$ticks"
  for name in host join; do
    finish $name
    [ "$status" = 0 ] || fail "the $name ended with $status: $(cat "$base/$name.out")"
  done
  [ "$(lines host)" = "$ticks" ] || fail "the host logged $(lines host) ticks"
  cmp -s "$base/host/checks" "$base/join/checks" ||
    fail "the checks differ: $(diff "$base/host/checks" "$base/join/checks" | sed -n 1,3p)"
  logged host "$objective" || fail "the host's objective did not end: no \"$objective\""
  logged join "$objective" || fail "the joiner's objective did not end: no \"$objective\""
  logged host "Mission result shown: $3" || fail "the host's result screen did not show \"$3\""
  logged join "Mission result shown: $4" || fail "the joiner's result screen did not show \"$4\""
  for name in host join; do
    [ "$(grep -ac "Mission result shown" "$base/$name/game.log")" = 1 ] || fail "the $name showed more than one result"
  done
  echo "$ticks ticks alike; \"$objective\"; the host's screen: $3, the joiner's: $4"
}

# The joiner is killed mid-game; the host goes on alone and turns a later joiner away.
leave() {
  folder host 2 0
  # An effectively endless host, ended by this test; a few milliseconds on every frame between the two
  # keep the game long enough to be cut in the middle.
  start host 1000000 TACTICS_NET_LINK=3,0,0
  wait_for "the host's port" logged host "hosted on port"
  folder join 1 "$(host_port)"
  start join 1000000 TACTICS_NET_LINK=3,0,0
  wait_for "the game under way" at_least join 30
  end_program join KILL
  finish join
  local last
  last=$(lines join)
  wait_for "the host seeing the joiner go" logged host "Player disconnected"
  wait_for "the host going on alone" at_least host $((last + 100))
  echo "the joiner stopped after $last ticks; the host went on to $(lines host) ticks"

  folder late 1 "$(host_port)"
  start_player late
  wait_for "the late joiner turned away" logged late "Network: the host's game has begun: the host of session Test"
  echo "late joiner: $(grep -a "the host's game has begun" "$base/late/game.log" | sed -n 1p | sed 's/^ *[0-9]* *//')"
  end_program late
  ends late
  [ "$status" = 0 ] || fail "the late joiner ended with $status: $(tail -3 "$base/late.out")"
  logged late "the player left (the program was asked to quit)" || fail "the late joiner did not say that the player left"
  ! logged host "Player late connected" || fail "the host took the late joiner"

  end_program host
  finish host
  echo "the host ended when asked after $(lines host) ticks"
}

# hostile_peer ARGUMENTS...: the hostile player in the background, its output in hostile.out. It ends
# when the host lets it go, so no wait needs it running.
hostile_peer() {
  [ -n "$hostile" ] || fail "no hostile peer given"
  "$hostile" "$@" >"$base/hostile.out" 2>&1 &
  pid_hostile=$!
  track "$pid_hostile"
}

# finish_hostile: waits for the hostile player, which must end well.
finish_hostile() {
  local code=0
  wait "$pid_hostile" || code=$?
  echo "hostile player: $(tr '\n' ';' <"$base/hostile.out")"
  [ "$code" = 0 ] || fail "the hostile player ended with $code"
}

# The id of the sample mission's "Enemy truck": a unit of the joiner's side, which the hostile player
# (a joiner) may order.
enemy_truck() {
  awk '/<Name>Enemy truck<\/Name>/ { found = 1 } found && /<Id>/ { gsub(/[^0-9]/, ""); print; exit }' \
    "$sample/Media/Games/Sample/Objects.xml"
}

# play_hostile NAME TICKS ARGUMENTS...: the host NAME and the hostile player (play ARGUMENTS...), which
# joins it; the host plays TICKS ticks and ends well, and so does the hostile player.
play_hostile() {
  local name=$1 ticks=$2
  shift 2
  folder "$name" 2 0
  printf '# the host moves its light tank back\n10 move 4 -200 -200\n' >"$base/$name.orders"
  start "$name" "$ticks"
  wait_for "$name's port" logged "$name" "hosted on port"
  hostile_peer "$(host_port "$name")" play "$@"
  finish "$name"
  [ "$status" = 0 ] || fail "$name ended with $status: $(cat "$base/$name.out")"
  finish_hostile
  [ "$(lines "$name")" = "$ticks" ] || fail "$name logged $(lines "$name") ticks"
}

hostile() {
  local ticks=90 unit
  unit=$(enemy_truck)
  [ -n "$unit" ] || fail "the sample mission has no Enemy truck"
  play_hostile host $ticks --unit "$unit" --stale 20 100 --hide 40
  grep -q "sent ticks 40 to 42, out of order" "$base/hostile.out" || fail "the hostile player did not play its part"
  play_hostile inorder $ticks --unit "$unit" --ahead 40
  grep -q "sent ticks 40 to 42, in order" "$base/hostile.out" || fail "the hostile player did not play its part in order"
  cmp -s "$base/host/checks" "$base/inorder/checks" ||
    fail "the packets out of order ran otherwise than in order: $(diff "$base/host/checks" "$base/inorder/checks" | sed -n 1,3p)"
  logged host "dropped: tick 15 already past" || fail "the host did not drop the stale packets"
  ! logged host "refused packets within" || fail "the host dropped a player for its packets"
  ! grep -aq "NetCmd" "$base/host/game.log" || fail "an order was refused: $(grep -a NetCmd "$base/host/game.log" | sed -n 1,2p)"
  [ "$(grep -ac "Player disconnected" "$base/host/game.log")" = 1 ] || fail "the host did not see the hostile player go once"
  echo "$ticks ticks; stale packets dropped, the packets out of order run as the same packets in order"
}

# A player silent after the game began holds it, and the log names it; its going lets the game go on.
stall() {
  local ticks=60
  folder host 2 0
  start host $ticks
  wait_for "the host's port" logged host "hosted on port"
  hostile_peer "$(host_port)" play --mute 20
  local waits="tick 20 has waited 5 s for: player 2 (its last packet for tick 19)"
  wait_for "the host waiting for the silent player" logged host "$waits"
  [ "$(lines host)" = 20 ] || fail "the host ran $(lines host) ticks while the game waited at tick 20"
  ! logged host "Player disconnected" || fail "the host let a player go while the game waited"
  ! logged host "gives its seat back" || fail "the host gave the silent player's seat back"
  echo "the host holds at tick 20: $waits"
  end_program hostile KILL
  wait "$pid_hostile" 2>/dev/null || true
  finish host
  [ "$status" = 0 ] || fail "the host ended with $status: $(cat "$base/host.out")"
  [ "$(lines host)" = $ticks ] || fail "the host logged $(lines host) ticks"
  logged host "Player disconnected" || fail "the host did not see the silent player go"
  echo "the silent player gone, the host played on to tick $ticks"
}

# A silent player in the seat, and another hostile stream first in the queue, turn nobody away for
# good: the joiner after them waits for the seat and takes it before the silent player's next try.
lastseat() {
  folder host 2 0
  start host 60 TACTICS_NET_SEAT_SECONDS=60 TACTICS_CLOCK_RATE=2
  wait_for "the host's port" logged host "hosted on port"
  hostile_peer "$(host_port)" silent --again
  wait_for "the silent player in the seat" logged host "Player Hostile connected"
  "$hostile" "$(host_port)" wait >"$base/waiting.out" 2>&1 &
  local pid_waiting=$!
  track "$pid_waiting"
  wait_for "the hostile stream waiting for the seat" logged host "NetGame: joiner Hostile waits for a seat"
  folder join 1 "$(host_port)"
  start join 60
  wait_for "the joiner waiting for the seat behind it" logged host "NetGame: joiner join waits for a seat"
  wait_for "the host giving the silent seat back" logged host "gives its seat back: no sign of its mission"
  finish host
  [ "$status" = 0 ] || fail "the host ended with $status: $(cat "$base/host.out")"
  finish join
  [ "$status" = 0 ] || fail "the joiner ended with $status: $(cat "$base/join.out")"
  finish_hostile
  grep -q "the host refused" "$base/hostile.out" || fail "the hostile player was never turned away"
  local code=0
  wait "$pid_waiting" || code=$?
  echo "hostile stream: $(tr '\n' ';' <"$base/waiting.out")"
  [ "$code" = 0 ] && grep -q "given the seat, it left" "$base/waiting.out" || fail "the hostile stream did not wait for the seat first"
  cmp -s "$base/host/checks" "$base/join/checks" ||
    fail "the checks differ: $(diff "$base/host/checks" "$base/join/checks" | sed -n 1,3p)"
  [ "$(lines host)" = 60 ] || fail "the host logged $(lines host) ticks"
  logged host "the game begins with 2 players" || fail "the host's game did not begin"
  logged join 'this machine plays "Enemy"' || fail "the joiner does not play Enemy"
  echo "host: $(grep -a "joiner join waits for a seat" "$base/host/game.log" | sed 's/^ *[0-9]* *//' | sed -n 1p)"
  echo "the joiner waited behind a hostile stream for the silent player's seat, took it before the silent player's next try and played 60 ticks alike"
}

# A joiner let go before the game began never plays a network game by itself; the next takes its seat.
removed() {
  folder host 2 0
  # No seat time runs out in this test: the silent player keeps its seat until it goes.
  start host 60 TACTICS_NET_SEAT_SECONDS=3600
  wait_for "the host's port" logged host "hosted on port"
  hostile_peer "$(host_port)" silent
  wait_for "the silent player in the seat" logged host "Player Hostile connected"
  folder held 1 "$(host_port)"
  start held 60
  wait_for "the joiner waiting for the seat" logged host "NetGame: joiner held waits for a seat"
  kill -STOP "$pid_held"
  folder join 1 "$(host_port)"
  start join 60
  wait_for "the next joiner waiting for the seat" logged host "NetGame: joiner join waits for a seat"
  end_program hostile KILL
  wait "$pid_hostile" 2>/dev/null || true
  wait_for "the host seeing the silent player go" logged host "Player disconnected"
  # The held joiner is given the seat first, and let go when it does not take it.
  wait_for "the next joiner in the seat" logged host "Player join connected"
  ! logged host "Player held connected" || fail "the held joiner took the seat"
  # The host and the joiner that takes the seat may play their ticks to the end meanwhile.
  stopped host
  stopped join
  kill -CONT "$pid_held"
  ends held
  [ "$status" != 0 ] || fail "the joiner let go ended as if it had played its ticks: $(cat "$base/held.out")"
  grep -aq "tactics: the run ended after 0 of 60 ticks" "$base/held.out" || fail "the joiner let go did not end short: $(cat "$base/held.out")"
  logged held "Network: joined session" || fail "the joiner let go did not read that it had the seat"
  logged held "NetGame: the network game is over on this machine before it began" || fail "the joiner let go did not say it is out"
  logged held "Network game ended: this machine is no longer in the session" || fail "the joiner let go did not end its game"
  logged held "Game terminated" || fail "the joiner let go kept its game screen"
  ! logged held "the game begins with" || fail "the joiner let go began a game: $(grep -a "the game begins" "$base/held/game.log")"
  [ "$(lines held)" = 0 ] || fail "the joiner let go ran $(lines held) ticks"
  echo "held joiner: $(tail -1 "$base/held.out")"
  for name in host join; do
    finish $name
    [ "$status" = 0 ] || fail "$name ended with $status: $(cat "$base/$name.out")"
  done
  cmp -s "$base/host/checks" "$base/join/checks" ||
    fail "the checks differ: $(diff "$base/host/checks" "$base/join/checks" | sed -n 1,3p)"
  [ "$(lines host)" = 60 ] || fail "the host logged $(lines host) ticks"
  echo "the host and the joiner that took the seat played 60 ticks alike"
}

# start_player NAME: the program in its folder, headless, as a player runs it (unbounded: once its game
# has ended it stays at its menu; with the tree's player profiles, so that it asks for none), in the
# background.
start_player() {
  cp -r "$sample/Players" "$base/$1/"
  (cd "$base/$1" && exec env TACTICS_HEADLESS=1 "$program" >"$base/$1.out" 2>&1) &
  started "$1" $!
}

# hold_once_joined NAME: waits for the player NAME to join its session (its mission loaded), then holds
# it (SIGSTOP).
hold_once_joined() {
  wait_for "$1 in the session" logged "$1" "Network: joined session"
  kill -STOP "$(pid_of "$1")"
}

# ended_at_menu NAME: the held player NAME, let run again, ends its game, which could not begin, and is
# back at its menu with the player told why; it ends with 0 when asked.
ended_at_menu() {
  kill -CONT "$(pid_of "$1")"
  wait_for "$1 to end its game" logged "$1" "Game terminated"
  wait_for "$1 to tell its player why" logged "$1" "Message: The network game could not begin: the host has left the game"
  for line in "NetGame: the session ended under this machine" "NetGame: the network game is over on this machine before it began" \
    "Network game ended: this machine is no longer in the session"; do
    logged "$1" "$line" || fail "$1 did not log \"$line\""
  done
  ! logged "$1" "the game begins with" || fail "$1 began a game: $(grep -a "the game begins" "$base/$1/game.log")"
  local order
  order=$(grep -aoE "the session ended under this machine|Network game: this machine plays" "$base/$1/game.log" | sed -n 1p)
  if [ "$order" = "the session ended under this machine" ]; then
    echo "$1: its session ended before its mission was loaded"
  else
    echo "$1: its mission was loaded before it saw its session end"
  fi
  end_program "$1"
  ends "$1"
  [ "$status" = 0 ] || fail "$1 ended with $status: $(tail -3 "$base/$1.out")"
  echo "$1: back at its menu, its player told why; it ended when asked"
}

# A joiner's session ends while it starts: its host quits.
lost() {
  folder host 2 0
  start host 1000000
  wait_for "the host's port" logged host "hosted on port"
  folder join 1 "$(host_port)"
  start_player join
  hold_once_joined join
  end_program host
  ends host
  ended_at_menu join
}

# The watchdog: whatever still runs at the end of three times the bound is killed, and its wait fails.
# It only ends a hang before CTest's time-out (900 s) would; a busy machine gets the rest.
watchdog $((bound * 3))

case $mode in
  together | late) play_two "$mode" ;;
  leave) leave ;;
  end)
    play_end 400 "Objective Hold: completed, the west side held" won lost held
    play_end 400 "Objective Hold: failed, the line fell" lost won strike
    ;;
  hostile | stall | lastseat | removed | lost) "$mode" ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
