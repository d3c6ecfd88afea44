#!/usr/bin/env bash
# Joining a network game of the sample mission on loopback, as a player does: the join never gives up,
# asks for the seat only once its mission is loaded, finds a host that comes late or starts again, gets
# past strangers that crowd the host's queue and seat, and can always be left.
#   JoinNetwork.sh PROGRAM SAMPLE-TREE HOSTILE-PEER early|restart|crowd|loading|refused|mission|flapping
#   JoinNetwork.sh PROGRAM SAMPLE-TREE HOSTILE-PEER leave FRAMETOOL CLOSEREQUEST   (on the display given)
#
# early:    a joiner started with no host: its log says that it looks for the host once, and again at
#           its pace while it stays so (once a minute of its clock, which runs sixteen times as fast:
#           TACTICS_CLOCK_RATE); a host started then on the port is joined, and the two play 60 ticks
#           alike.
# restart:  a joiner waits for the seat of a host whose seat a silent player holds; the host quits and
#           another starts on its port under the session's name: the joiner looks again, joins the new
#           host and plays 60 ticks alike with it.
# crowd:    strangers crowd the host (HOSTILE-PEER crowd): 20 streams from four other addresses keep its
#           queue full (16, four of each) and take its seat in turn, each saying nothing until its seat
#           time is over (TACTICS_NET_SEAT_SECONDS=10). A joiner coming while they go on finds a place
#           in the queue and takes the seat within four turns of theirs (one for each of their
#           addresses, the turn under way included: each of them is one seat time and a handshake at
#           most), and plays 60 ticks alike with the host. Then 17 streams of 17 addresses hold the seat and fill the
#           queue, one stream each, of another host: a joiner is turned away ("the session is full")
#           and asks again and again; once the streams are gone it takes the seat and plays.
# loading:  the seat's time never runs while a joiner loads: the joiner asks for the seat only once
#           its mission is loaded (its load's line, the side it plays, comes before its first word to
#           the host), and the host takes it in after that (by the machine's clock, which both logs
#           keep); the two play 60 ticks alike, and no seat is given back.
# refused:  a joiner finds a host of another version of the network protocol (HOSTILE-PEER mutehost
#           --version 3, and --version 5, the former build's): the join is refused for good, with both
#           versions named, and the program ends with the status of a refused join (5,
#           Game/Application/ExitStatus.h).
# mission:  only the same mission over the same data joins: a joiner of the mission "Lake", and one of
#           the sample mission whose light tank's descriptor differs from the host's, are each refused
#           at once, and end as a refused join ends, with its status (5): each side's log names
#           the other's mission (its name and its data's digest) and says that the join cannot succeed,
#           and the joiner's words say how to play together (the same mission over the same data); on a
#           display (the test's) that text in the program's box reads whole (BoxTestLib.sh). The host's
#           seat stays free: a joiner of its mission then plays 60 ticks alike with it.
# flapping: a host that answers the search but whose session's port ends every stream at once
#           (HOSTILE-PEER refusehost): the joiner asks it again and again, and its log says where the
#           join stands once (looking, asking, and asking a host that does not take its stream), not
#           once for each attempt; while it stays, the log says it again once a minute of its clock at
#           most ("(so for N s)", N at least 60 more each time), however many attempts fail.
# leave:    a joiner in a window, as a player runs it, in each phase of its join: looking for a host
#           that is not there, asking one that never answers (HOSTILE-PEER mutehost), waiting for a seat
#           a silent player holds, and turned away by a session whose seat is taken for good (a player
#           that shows its mission to a host whose own game waits for its briefing). In each the
#           window shows the session and what the join waits for (white text in its middle, nothing
#           black alone), its log says it, and a close request ends the program with 0, no box, its
#           log saying that the player left and its profile saved; Escape in the first phase, Ctrl+C in
#           the third and a quit signal (SIGINT, as Ctrl+C in a terminal) in the fourth do the same.
#
# The hosts host on a free port (Port=0) and name it in their logs; every wait is for a sign (a log
# line, a check log's length, a screen) within the bound of ProgramTestLib.sh, and a watchdog kills
# what still runs at the end of four times the bound.
set -euo pipefail
program=$(realpath "$1")
sample=$(realpath "$2")
hostile=$(realpath "$3")
mode=$4
if [ "$mode" = leave ]; then
  frametool=$(realpath "$5")
  closerequest=$(realpath "$6")
fi
source "$(dirname "$0")/ProgramTestLib.sh"
source "$(dirname "$0")/BoxTestLib.sh"
on_failure() { print_logs 20 "Some trouble"; }

# start NAME TICKS [VARIABLE=VALUE ...]: the program in its folder, headless (off the display, where
# only the joiner in a window is), a bounded run writing its checks, in the background.
start() {
  local name=$1 ticks=$2
  shift 2
  local dir=$base/$name
  (cd "$dir" && exec env -u DISPLAY TACTICS_HEADLESS=1 TACTICS_TICKS="$ticks" TACTICS_CHECK_LOG="$dir/checks" "$@" "$program" \
    >"$base/$name.out" 2>&1) &
  started "$name" $!
}

# background NAME COMMAND...: a helper process (HOSTILE-PEER), its output in NAME.out.
background() {
  local name=$1
  shift
  "$@" >"$base/$name.out" 2>&1 &
  printf -v "pid_$name" '%s' "$!"
  track "$!"
}
# said NAME TEXT: the helper NAME said the text.
said() { grep -q "$2" "$base/$1.out" 2>/dev/null; }
# stop_helper NAME: the helper NAME is killed.
stop_helper() {
  end_program "$1" KILL
  wait "$(pid_of "$1")" 2>/dev/null || true
}

# alike NAME OTHER TICKS: both ended well, with TICKS ticks checked alike.
alike() {
  local name
  for name in "$1" "$2"; do
    finish "$name"
    [ "$status" = 0 ] || fail "$name ended with $status: $(tail -3 "$base/$name.out")"
    [ "$(lines "$name")" = "$3" ] || fail "$name logged $(lines "$name") ticks"
  done
  cmp -s "$base/$1/checks" "$base/$2/checks" || fail "the checks differ: $(diff "$base/$1/checks" "$base/$2/checks" | sed -n 1,3p)"
  logged "$2" 'this machine plays "Enemy"' || fail "$2 does not play Enemy"
  echo "$1 and $2 played $3 ticks alike"
}

# free_port: a port of this machine that no program held a moment ago: a host's, which then quits.
free_port() {
  network_folder placeholder 2 0
  start placeholder 1000000
  wait_for "a free port" logged placeholder "hosted on port"
  local port
  port=$(host_port placeholder)
  end_program placeholder
  ends placeholder
  rm -rf "${base:?}/placeholder"
  echo "$port"
}

# hosted_or_held NAME PORT: the host NAME hosts its game on PORT, or said that another program holds it.
hosted_or_held() { logged "$1" "hosted on port $2 " || logged "$1" "not hosted on port $2 "; }

# host_came PORT ATTEMPT WHEN: starts the host on PORT, which a joiner looks for; true once it hosts
# there. On a busy machine another program may have taken the port WHEN (a port free a moment ago is
# no one's to keep): then the host and the joiner end, their folders go, and it is false, for the case
# to start again on another port; at the third ATTEMPT the test fails.
host_came() {
  network_folder host 2 "$1"
  start host 60
  wait_for "the host hosting on the port, or finding it held" hosted_or_held host "$1"
  logged host "not hosted on port $1 " || return 0
  echo "another program took port $1 $3: again on another port"
  (($2 < 3)) || fail "three ports in a row taken by other programs $3"
  ends host
  end_program join
  ends join
  rm -rf "${base:?}/first" "${base:?}/host" "${base:?}/join"
  return 1
}

# count_between NAME FROM TO PATTERN: how many lines of NAME's log match PATTERN after the first that
# holds FROM and before the first after it that holds TO.
count_between() {
  awk -v from="$2" -v to="$3" -v pattern="$4" '
    !on && index($0, from) { on = 1; next }
    on && index($0, to) { exit }
    on && $0 ~ pattern { ++n }
    END { print n + 0 }' "$base/$1/game.log"
}

early() {
  local port attempt
  for attempt in 1 2 3; do
    port=$(free_port)
    network_folder join 1 "$port"
    start join 60 TACTICS_CLOCK_RATE=16
    wait_for "the joiner looking for the host" logged join "Network: looking for the host of session Test (at 127.0.0.1, port $port)"
    wait_for "the joiner saying so again" logged join "Network: looking for the host of session Test (at 127.0.0.1, port $port) (so for"
    [ "$(grep -ac "Network: looking for the host" "$base/join/game.log")" -ge 2 ] || fail "the joiner said it once only"
    ! logged join "joined session" || fail "the joiner joined a host that is not there"
    echo "joiner: $(grep -a "Network: looking for the host" "$base/join/game.log" | tail -1 | sed 's/^ *[0-9]* *//')"
    host_came "$port" "$attempt" "while the joiner looked" && break
  done
  alike host join 60
}

restart() {
  local port attempt
  for attempt in 1 2 3; do
    network_folder first 2 0
    # The silent player keeps the seat as long as the first host lives.
    start first 1000000 TACTICS_NET_SEAT_SECONDS=3600
    wait_for "the first host's port" logged first "hosted on port"
    port=$(host_port first)
    background silent "$hostile" "$port" silent
    wait_for "the silent player in the seat" logged first "Player Hostile connected"
    network_folder join 1 "$port"
    start join 60
    wait_for "the joiner waiting for the seat" logged join "Network: waiting for the seat of session Test"
    end_program first
    ends first
    stop_helper silent
    host_came "$port" "$attempt" "between the two hosts" && break
  done
  alike host join 60
  [ "$(count_between join "Network: waiting for the seat" "Network: joined session" "Network: looking for the host")" -ge 1 ] ||
    fail "the joiner did not look for the host again"
  echo "the joiner looked again and joined the host that started again on port $port"
}

crowd() {
  network_folder host 2 0
  start host 60 TACTICS_NET_SEAT_SECONDS=10
  wait_for "the host's port" logged host "hosted on port"
  # Five streams from each address: one in the seat, the queue full with four of each, and more asking.
  background crowd "$hostile" "$(host_port)" crowd 20 127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5
  wait_for "the crowd in the queue and the seat" said crowd "20 streams asked"
  network_folder join 1 "$(host_port)"
  start join 60
  wait_for "the joiner in the queue" logged join "Network: waiting for the seat of session Test"
  wait_for "the joiner in the seat" logged host "Player join connected"
  # The seat's turns that ended after the joiner was in the queue (the logs' times are the machine's).
  local since turns
  since=$(grep -a "Network: waiting for the seat of session Test" "$base/join/game.log" | sed -n 1p | awk '{ print $1 }')
  turns=$(awk -v since="$since" '$1 >= since && /gives its seat back/ { ++n } /Player join connected/ { exit } END { print n + 0 }' \
    "$base/host/game.log")
  echo "the joiner waited behind $turns turns of the crowd at the seat"
  [ "$turns" -le 4 ] || fail "the joiner waited behind $turns turns of the crowd, more than one for each of its four addresses"
  alike host join 60
  stop_helper crowd

  network_folder other 2 0
  start other 60 TACTICS_NET_SEAT_SECONDS=3600
  wait_for "the other host's port" logged other "hosted on port"
  local addresses=() i
  for i in $(seq 1 17); do addresses+=("127.0.1.$i"); done
  background crowd "$hostile" "$(host_port other)" crowd 17 "${addresses[@]}"
  wait_for "the crowd in the other host's queue and seat" said crowd "17 streams asked"
  network_folder late 1 "$(host_port other)"
  start late 60
  wait_for "the joiner turned away" logged late "Network: the session is full: the host of session Test"
  ! logged other "Player late connected" || fail "the joiner was taken in beside the crowd"
  stop_helper crowd
  wait_for "the joiner in the seat once the crowd is gone" logged other "Player late connected"
  alike other late 60
}

# stamp NAME TEXT: the time (the machine's milliseconds) of the first line of NAME's log that holds TEXT.
stamp() { grep -a "$2" "$base/$1/game.log" | sed -n 1p | awk '{ print $1 }'; }

loading() {
  network_folder host 2 0
  start host 60
  wait_for "the host's port" logged host "hosted on port"
  network_folder join 1 "$(host_port)"
  start join 60
  alike host join 60
  ! logged host "gives its seat back" || fail "the host gave the joiner's seat back"
  local loaded asked seated
  loaded=$(grep -an "Network game: this machine plays" "$base/join/game.log" | sed -n 1p | cut -d: -f1)
  asked=$(grep -an "Network: asking the host of session Test" "$base/join/game.log" | sed -n 1p | cut -d: -f1)
  [ -n "$loaded" ] && [ -n "$asked" ] && [ "$loaded" -lt "$asked" ] || fail "the joiner asked for the seat before its mission was loaded"
  seated=$(stamp host "Player join connected")
  # The join logs where it stands between its steps, so the host may seat it a moment before the joiner's
  # line "asking ..." is written; its first line, written before it asks anything, comes before the seat.
  [ "$seated" -ge "$(stamp join "Network: looking for the host of session Test")" ] || fail "the host seated the joiner before its join began"
  [ "$seated" -ge "$(stamp join "Network game: this machine plays")" ] || fail "the host seated the joiner while it loaded"
  echo "the joiner loaded its mission, then asked for the seat; the host seated it $((seated - $(stamp join "Network game: this machine plays"))) ms after its load began"
}

refused() {
  local port version
  # An earlier version, and the one before this program's: a peer of the former build, whose check
  # values cover less (a game with it would part at its first tick).
  for version in 3 5; do
    run="a host of version $version"
    rm -rf "${base:?}/join"
    port=$(free_port)
    background old$version "$hostile" "$port" mutehost --version $version
    wait_for "the host of version $version" said old$version "answers on port"
    network_folder join 1 "$port"
    start join 60
    ends join
    [ "$status" = 5 ] || fail "the joiner ended with $status, not 5: $(tail -3 "$base/join.out")"
    grep -qF "NetInterface: Join refused (the host speaks version $version of the network protocol, this program version 6)" \
      "$base/join.out" || fail "the joiner does not say why: $(tail -3 "$base/join.out")"
    stop_helper old$version
    echo "the joiner ended with 5: $(grep -F "Join refused" "$base/join.out" | sed -n 1p)"
  done
  run=
}

# ---- leave: a joiner in a window, as a player runs it

# window_joiner PORT: the joiner's folder and program, windowed, unbounded, with the tree's profiles;
# returns once its window shows.
window_joiner() {
  rm -rf "${base:?}/join"
  network_folder join 1 "$1" '[Video]\nFullscreen=0\n'
  cp -r "$sample/Players" "$base/join/"
  touch "$base/join/started"
  (cd "$base/join" && exec "$program" >"$base/join.out" 2>&1) &
  started join $!
  wait_window xid '^Tactics$'
  focus "$xid"
}
# join_screen: the window shows the join's lines: white text in its middle, and grey above and below.
join_screen() {
  shot "$base/now.xwd"
  [ "$("$frametool" count "$base/now.xwd" 100 330 924 420 200 255 200 255 200 255)" -ge 100 ]
}
# box_up: a system box of the joiner's is up.
box_up() { pgrep -P "$pid_join" -f '^message-box' >/dev/null; }
# left HOW: HOW (close, escape, ctrlc, sigint) ends the joiner at once, with 0, no box, its log saying
# that the player left and why, and its profile saved.
left() {
  local why
  case $1 in
    close) why="the window was closed"; "$closerequest" "$xid" || fail "no close request sent" ;;
    escape) why=Escape; tap Escape ;;
    ctrlc) why=Ctrl+C; xdotool keydown ctrl key c keyup ctrl ;;
    sigint) why="the program was asked to quit"; end_program join INT ;;
  esac
  ! box_up || fail "a box is up"
  ends join
  [ "$status" = 0 ] || fail "the joiner ended with $status: $(tail -3 "$base/join.out")"
  logged join "ends: the player left ($why), and the program ends" || fail "the joiner's log does not say that the player left ($why)"
  ! grep -aq "NetInterface:" "$base/join.out" "$base/join/game.log" || fail "a failure was shown: $(grep -ah "NetInterface:" "$base/join.out" | sed -n 1p)"
  local profile
  profile=$(find "$base/join/Players" -name settings.gpr -newer "$base/join/started" | sed -n 1p)
  [ -n "$profile" ] || fail "the profile was not saved"
  echo "$run: $(grep -a "the player left" "$base/join/game.log" | sed 's/^ *[0-9]* *//')"
}
# phase_left PORT TEXT HOW...: for each way HOW, a joiner in a window aimed at PORT gets as far as the
# phase whose log line starts with TEXT, shows it on its screen, and is left that way.
phase_left() {
  local port=$1 text=$2 how
  shift 2
  for how in "$@"; do
    run="$text ($how)"
    window_joiner "$port"
    wait_for "the joiner's log: $text" logged join "Network: $text"
    wait_for "the join's screen" join_screen
    left "$how"
  done
}

leave() {
  local port
  port=$(free_port)
  phase_left "$port" "looking for the host of session Test" close escape
  background mute "$hostile" "$port" mutehost
  wait_for "the mute host" said mute "answers on port"
  phase_left "$port" "asking the host of session Test" close
  stop_helper mute

  network_folder host 2 0
  # The silent player keeps the seat while the joiners come and go.
  start host 1000000 TACTICS_NET_SEAT_SECONDS=3600
  wait_for "the host's port" logged host "hosted on port"
  background silent "$hostile" "$(host_port)" silent
  wait_for "the silent player in the seat" logged host "Player Hostile connected"
  phase_left "$(host_port)" "waiting for the seat of session Test" close ctrlc
  stop_helper silent
  end_program host
  ends host

  # A host as a player runs it: its game waits for its briefing, which nobody closes; a player shows its
  # mission in the seat: the seat is taken for good, the game not begun.
  rm -rf "${base:?}/host"
  network_folder host 2 0
  cp -r "$sample/Players" "$base/host/"
  (cd "$base/host" && exec env -u DISPLAY TACTICS_HEADLESS=1 "$program" >"$base/host.out" 2>&1) &
  started host $!
  wait_for "the host's port" logged host "hosted on port"
  background player "$hostile" "$(host_port)" play
  wait_for "the player in the seat" logged host "Player Hostile connected"
  phase_left "$(host_port)" "the session is full: the host of session Test" close sigint
  stop_helper player
  end_program host
  ends host
}

# mission_folder NAME PORT MISSION: a joiner's folder aimed at PORT that plays MISSION of the tree.
mission_folder() {
  network_folder "$1" 1 "$2"
  if [ "$3" != Sample ]; then
    cp -r "$sample/Media/Games/$3" "$base/$1/Media/Games/"
    sed -i "s/^Name=Sample$/Name=$3/" "$base/$1/VRK.ini"
  fi
}

# refused_mission NAME MISSION: the joiner NAME was refused for its mission MISSION, at once and for
# good: it ended with the status of a refused join (5), and its words and the host's name both missions
# and say that the join cannot succeed.
refused_mission() {
  local name=$1 theirs ours
  ends "$name"
  [ "$status" = 5 ] || fail "the joiner of $2 ended with $status, not 5"
  theirs=$(grep -ao "NetGame: this machine plays the mission \"$2\" (its data's digest [0-9a-f]*)" "$base/$name/game.log" | sed -n 1p |
    sed 's/NetGame: this machine plays //')
  [ -n "$theirs" ] || fail "the joiner of $2 did not say which mission it plays"
  ours=$(grep -ao 'NetGame: this machine plays the mission "Sample" (its data.s digest [0-9a-f]*)' "$base/host/game.log" | sed -n 1p |
    sed 's/NetGame: this machine plays //')
  [ -n "$ours" ] || fail "the host did not say which mission it plays"
  [ "$theirs" != "$ours" ] || fail "the joiner of $2 plays the host's mission: $ours"
  grep -aqF "NetInterface: Join refused (the host of session Test plays $ours, this program $theirs: the join cannot succeed)" \
    "$base/$name.out" "$base/$name/game.log" || fail "the joiner of $2 does not say why it was refused: $(tail -3 "$base/$name.out")"
  logged host "NetGame: joiner $name refused: it plays $theirs, this machine $ours: the join cannot succeed" ||
    fail "the host does not say why it refused the joiner of $2"
  ! logged host "Player $name connected" || fail "the host took the joiner of $2 in"
  grep -qF "To play together, start both programs with the same mission (the \"Name\" key of the [Game] section of $(realpath "$base/$name")/VRK.ini), each in a copy of the same data tree." \
    "$base/$name.out" || fail "the joiner of $2 does not say how to play together: $(tail -3 "$base/$name.out")"
  run=$name box_fits "Join refused"
  echo "$name, of $2, refused ($status): $(grep -ah "Join refused" "$base/$name.out" "$base/$name/game.log" | sed -n 1p | sed 's/^ *[0-9]* *//')"
}

mission() {
  network_folder host 2 0
  start host 60
  wait_for "the host's port" logged host "hosted on port"
  mission_folder lake "$(host_port)" Lake
  start lake 60
  refused_mission lake Lake
  # The sample mission over other data: its light tank's descriptor says another health.
  mission_folder other "$(host_port)" Sample
  rm "$base/other/Media/Descs"
  cp -r "$sample/Media/Descs" "$base/other/Media/"
  sed -i 's|<Health>[^<]*</Health>|<Health>3.990000000e+02</Health>|' "$base/other/Media/Descs/Units/light_tank.dsc"
  start other 60
  refused_mission other Sample
  network_folder join 1 "$(host_port)"
  start join 60
  alike host join 60
}

flapping() {
  local port
  port=$(free_port)
  background refusing "$hostile" "$port" refusehost
  wait_for "the refusing host" said refusing "answers on port"
  network_folder join 1 "$port"
  start join 60
  wait_for "thirty of the joiner's streams ended" said refusing "30 streams ended"
  end_program join
  ends join
  stop_helper refusing
  local said changes reminders
  said=$(grep -a "Network: looking\|Network: asking" "$base/join/game.log" || true)
  changes=$(echo "$said" | grep -avc "(so for " || true)
  reminders=$(echo "$said" | grep -a "(so for " | sed 's/.*(so for \([0-9]*\) s)$/\1/' || true)
  echo "the joiner's log after 30 failed attempts: $changes lines of a change, reminders after ${reminders:-no} seconds:"
  echo "$said" | grep -av "(so for " | sed 's/^ *[0-9]* *//'
  [ "$changes" -le 3 ] || fail "the joiner's log said $changes times that its join changed"
  logged join "Network: asking the host of session Test at 127.0.0.1 port $port for its seat: it answers the search, but its session" ||
    fail "the joiner's log does not say that the host did not take its stream"
  local last=-60 seconds
  for seconds in $reminders; do
    [ "$seconds" -ge $((last + 60)) ] || fail "the joiner's log said it again after $seconds s, less than a minute after $last s"
    last=$seconds
  done
}

watchdog $((bound * 4))

case $mode in
  early | restart | crowd | loading | refused | leave | mission | flapping) "$mode" ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
