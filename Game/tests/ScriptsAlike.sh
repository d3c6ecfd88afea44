#!/usr/bin/env bash
# What a mission's scripts read is the same on every machine and in every playback, the debug keys
# run the scripts' "Debug" as an order of the game, and a script that parts from the other machine's,
# or from its recording, is named at the tick it does.
#   ScriptsAlike.sh PROGRAM SAMPLE-TREE MODE
# The sample mission gets a probe of the test's: every tick five units (two of each side's and the
# enemy's truck) log what their scripts read of them that only one machine has (drawn, in the camera,
# the player's, the flag bits of the selection, the hover, the camera, the panels: "Probe: ... visible
# ... camera ... human ... flags ..."), the mission logs what "CameraSave" tells it and whether the
# screen's events it set are still there ("StartMovie" at tick 1, "EndMovie" at tick 2), places the
# camera itself at tick 30, restores it at tick 40 and places it over the mines the enemy runs into at
# tick 50; each probed unit's "Debug" logs its call and sets an event. Each side's scripts read its own
# machine's answer before, and the games parted ("Out of sync", a playback stopped) or, with nothing
# checking the scripts, went on apart.
#
# network:        a host and a joiner, headless, 360 ticks (each side sees the other's units from about
#                 tick 340 on); each gives a debug order through its orders (TACTICS_ORDERS "TICK debug
#                 UNIT": the unit selected, its debug key pressed): both log the same probe lines, the
#                 two "Debug" calls among them at the same ticks, check every tick alike, and neither
#                 says "Out of sync".
# replay:         the mission recorded headless with a debug order, played back at eight frames a tick:
#                 the playback logs the recording's probe lines and checks every tick as it did.
# split_network:  as network for 120 ticks (70 for the values), but the joiner's probe, and its alone (a
#                 file in its mission's folder says so), sets an event at its tick 50 (the "event" run),
#                 keeps a table at its tick 60 (the "memory" run), or, in one run, changes values in place
#                 and puts each back at the next tick, which allocates nothing and which no object shows:
#                 a global number at its tick 50, the last of the more than a million numbers of a table
#                 at 52, a global string at 54, one byte in the middle of a string of 200,001 at 56 (the
#                 global is given the other of two strings every probe holds), the place a coroutine
#                 waits at 58 (resumed once more, and once more at the next tick), a value in that
#                 coroutine's own globals (setfenv(0, ...)) at 60, a boolean at 62. Both machines write
#                 "Out of sync" first at that tick ("at tick 50", "at tick 60": the tick a script reads as
#                 GetGameEpoch; the check that tells it goes out as the next tick begins), none before;
#                 in the values' run the two check logs differ at each of those ticks and at no other (a
#                 value put back checks alike again at once).
# split_replay:   the recording played back with the probe apart in each way but the event and the
#                 plain number and string (the large table's number, the long string's byte): the playback
#                 stops where the network game names it, "Sync random check failed at tick N: ... (the
#                 scripts' state differs from the recording's)".
# kept_network:   as split_network for 70 ticks, the joiner's probe apart at its tick 50 in what the
#                 scripts keep beyond their values, a run each: a draw more of the mission state's
#                 generator (math.random; both drew once at tick 1), another seed (7 where the host's
#                 seeds 1), a script data file written with other bytes (2 where the host's writes 1, both
#                 wrote 1 at tick 1), a flag set on the enemy's truck (its logging, EnableLogs, which both
#                 cleared at tick 1, its own script reading the file that says so), a global given the other
#                 of two strings of 11 bytes whose 32-bit hashes are alike ("probevqdgaa", "probevgphaa",
#                 both held by every probe). Each allocates nothing and no object shows it; both machines
#                 write "Out of sync" first at tick 50.
# kept_replay:    the recording played back with the probe apart in each of those ways: the playback stops
#                 at tick 50, "(the scripts' state differs from the recording's)".
# values_cost:    two bounded single-player runs headless with the probe and their work logs
#                 (TACTICS_WORK_LOG), in one of which the probe fills a table of a million numbers in the
#                 mission's script state and in sixteen units' (one a tick, ticks 5 to 21); in both every
#                 one of those seventeen states runs a line every tick. What the check of the scripts'
#                 values reads (the work log's VALUES_READ) is, tick for tick after the fills, the same in
#                 both: seventeen states of a million values each add nothing to it, and no tick, the
#                 first checks' among them, reads more than the run that holds nothing.
# window_network: a host and a joiner in windows (two Xvfb displays of their own), stepped a tick a
#                 frame; each selects a unit of its own (TACTICS_SELECT) and the test presses Ctrl+V in
#                 the host's window (xdotool): both log the call at the same tick, and the same probe
#                 lines and checks to the last tick both ran.
# window_replay:  the mission recorded in a window with Ctrl+V pressed on its selected unit, played back
#                 headless: the playback logs the recording's probe lines, the call among them, and
#                 checks every tick as the recording did.
# window_slow_playback: the mission recorded headless with a debug order, played back in a window a
#                 hundred ticks a frame (TACTICS_TICKS_PER_FRAME, stepped: as a window whose frames come
#                 ten seconds late), and on real time pinned to one processor beside three busy loops,
#                 so that its frames come late and each runs the ticks that fell due meanwhile: both play
#                 to the recording's end ("Replay ended"), no check failing, and log the recording's probe
#                 lines and checks. (A dead mine's script state, kept by the window's view of the map
#                 until a frame looked again, parted such a playback from its recording at tick 62.)
# window_slow_record: the mission recorded in a window a hundred ticks a frame, and on real time slowed
#                 as above (its briefing's Start clicked), each recording played back headless to its
#                 end alike.
# window_slow_join: a headless host and a joiner in a window a hundred ticks a frame (as many as the
#                 host's packets let it run), and on real time slowed as above: both play to their last
#                 tick alike, neither says "Out of sync".
# Each slowed run's log says how many ticks its frames ran at most ("Bounded run: ..."), which the test
# prints; the stepped playback and recording ran a hundred.
# The window runs are long bounded runs that the test ends (SIGTERM) once both have passed the call by
# twenty ticks: the key comes when it comes, no run ends before it.
set -euo pipefail
program=$(realpath "$1")
sample=$(realpath "$2")
mode=$3
ticks=120
# The window runs: as long as the test lets them run.
long=1000000
# What a probe apart does on one machine only (kind:tick): what, and at which of its ticks (the probe
# counts them as a script reads GetGameEpoch), which is the tick "Out of sync" names. An event set and a
# table kept are in every tick's check (the events, the states' memory); values changed in place
# allocate nothing, and the check of the scripts' values, which every tick carries too, names them (each
# is put back at the next tick).
splits="event:50 memory:60"
values="number:50 large:52 string:54 long:56 place:58 coglobals:60 boolean:62"
# What the scripts keep beyond their values, each parted at tick 50 in a run of its own: the mission
# state's generator (a draw more, another seed), a file its scripts wrote, an object's flag, a string
# whose 32-bit hash another shares. None can be put back.
kept_kinds="draw:50 seed:50 file:50 flag:50 hash:50"
# A program of the test pinned beside busy loops (`loaded`), or none.
pin=()
source "$(dirname "$0")/ProgramTestLib.sh"
on_failure() { print_logs 10 "Probe: "; }

# probe FOLDER [APART]: the test's probe after the mission's own script; APART ("event" or "memory")
# is a file in the mission's folder, which the probe looks for, that makes this folder's probe do what
# the others' do not (the scripts themselves are the same: a script's text is in its state's memory).
probe() {
  cat >>"$1/Media/Games/Sample/Script.lua" <<'LUA'

-- Added by the test: every tick, what the scripts read that only one machine has.
local probeMain, probeTick = Main, 0
local probed = {"Player rifleman 1", "Player light tank", "Enemy rifleman 1", "Enemy light tank", "Enemy truck"}
local unitProbe = [[
local bits = {0x4000, 0x8000, 0x20000, 0x100000, 0x200000, 0x400000, 0x2000000, 0x8000000}
function ProbeRead(tick)
  local marks = {}
  for i, bit in ipairs(bits) do marks[i] = object.IsFlag(bit) and "1" or "0" end
  log(string.format("Probe: tick %d %s visible %s camera %s human %s flags %s", tick, object.GetObjectName(),
    tostring(object.IsVisible()), tostring(object.IsVisibleByCamera()), tostring(object.IsHumanPlayer()),
    table.concat(marks)))
end
function Debug()
  log(string.format("Probe: tick %d Debug of %s", GetGameEpoch(), object.GetObjectName()))
  SetEvent("Probe debugged " .. object.GetObjectName(), GetGameEpoch())
end
]]
local function Text(p) return string.format("%.3f %.3f %.3f", p[1], p[2], p[3]) end
local saved
-- What only one machine's probe does (its mission folder holds the file; the scripts are the same).
local apart = {}
local function Apart(what) return IsFileExists("Games/Sample/Apart/" .. what) end
-- Values the probes of every machine hold, which one machine's may change apart: in place, both
-- strings held on every machine, so that the change allocates nothing and only the values show it. A
-- table of more than a million numbers (filled at ticks 1 and 2), two strings of 200,001 bytes apart in
-- their middle one, a coroutine with globals of its own that waits at one of two yields in turn.
probeNumber, probeString, probeFlag = 1, "apple", true
local probeWords = {"apple", "pear"}
probeBig = {}
local probeLongs = {("x"):rep(100000) .. "a" .. ("x"):rep(100000), ("x"):rep(100000) .. "b" .. ("x"):rep(100000)}
probeLong = probeLongs[1]
-- Two strings of 11 bytes whose 32-bit hashes are alike, both held on every machine.
local probeHashes = {"probevqdgaa", "probevgphaa"}
probeHash = probeHashes[1]
-- What the enemy's truck runs to set its logging (flag 0x80000), by the file its own script reads.
local truckLogs = [[
function ProbeLogs() object.EnableLogs(IsFileExists("Games/Sample/Apart/flag")) end
]]
local probeCo = coroutine.wrap(function(v)
  setfenv(0, {v = 1})
  while true do
    getfenv(0).v = v
    v = coroutine.yield()
    getfenv(0).v = v
    v = coroutine.yield()
  end
end)
-- What only one machine's probe does at its tick `at' (and puts back at the next): that kind's file, or
-- "values", which holds every kind's.
local function Changes(kind, at)
  return (probeTick == at or probeTick == at + 1) and (Apart(kind) or Apart("values")), probeTick == at
end
-- The cost run's: a table of a million numbers in the state of the mission and of each of these (one a
-- tick, once probeBig is filled: a call that did both ran past its budget), and a line every tick in
-- every one of them.
local held = {"Player rifleman 1", "Player rifleman 2", "Player rifleman 3", "Player rifleman 4", "Player rifleman 5",
  "Player rifleman 6", "Player rifleman 7", "Player rifleman 8", "Player field gun", "Player light tank",
  "Enemy rifleman 1", "Enemy rifleman 2", "Enemy rifleman 3", "Enemy field gun", "Enemy light tank", "Enemy truck"}
local fill = "probeHeld = {} for i = 1, 1000000 do probeHeld[i] = i end"
local line = "probeLine = (probeLine or 0) + 1"
function Main()
  probeMain()
  probeTick = probeTick + 1
  if probeTick <= 2 then for i = (probeTick - 1) * 550000 + 1, probeTick * 550000 do probeBig[i] = i end end
  if probeTick == 1 then
    for _, name in ipairs(probed) do DoObjectScript(name, unitProbe) end
    SetEvent("StartMovie")
    -- What the kept kinds part at tick 50, alike on every machine until then.
    math.random()
    SaveToXml(1, "probe11.xml")
    DoObjectScript("Enemy truck", truckLogs)
    DoObjectScript("Enemy truck", "object.EnableLogs(false)")
  elseif probeTick == 2 then
    SetEvent("EndMovie")
  end
  for _, name in ipairs(probed) do DoObjectScript(name, "ProbeRead(" .. probeTick .. ")") end
  local view = game.CameraSave()
  if probeTick == 20 then saved = view end
  if probeTick == 30 then game.CameraAt({10, 0, -150}, 45, 90, 120) end
  if probeTick == 40 then game.CameraRestore(saved) end
  -- The mines the enemy runs into (one goes off at tick 61): a window's view of the map holds them.
  if probeTick == 50 then game.CameraAt({90, 0, -150}, 45, 90, 80) end
  log(string.format("Probe: tick %d camera %s | %s | %s events %s %s", probeTick, Text(view[1]), Text(view[2]),
    Text(view[3]), tostring(IsEventPresent("StartMovie")), tostring(IsEventPresent("EndMovie"))))
  if probeTick == 50 and Apart("event") then SetEvent("Probe apart") end
  if probeTick == 60 and Apart("memory") then apart.kept = {1, 2, 3} end
  local change, apart = Changes("number", 50)
  if change then probeNumber = apart and 2 or 1 end
  change, apart = Changes("large", 52)
  if change then probeBig[#probeBig] = apart and 0 or #probeBig end
  change, apart = Changes("string", 54)
  if change then probeString = probeWords[apart and 2 or 1] end
  change, apart = Changes("long", 56)
  if change then probeLong = probeLongs[apart and 2 or 1] end
  -- Resumed once more at 58 and at 59: it waits at its other yield for a tick.
  if Changes("place", 58) then probeCo(1) end
  change, apart = Changes("coglobals", 60)
  probeCo((change and apart) and 2 or 1)
  change, apart = Changes("boolean", 62)
  if change then probeFlag = not apart end
  if probeTick == 50 then
    if Apart("draw") then math.random() end
    math.randomseed(Apart("seed") and 7 or 1)
    SaveToXml(Apart("file") and 2 or 1, "probe11.xml")
    DoObjectScript("Enemy truck", "ProbeLogs()")
    probeHash = probeHashes[Apart("hash") and 2 or 1]
  end
  if Apart("held") and probeTick >= 5 and probeTick <= 21 then
    if probeTick == 5 then loadstring(fill)() else DoObjectScript(held[probeTick - 5], fill) end
  end
  if Apart("cost") then
    probeLine = (probeLine or 0) + 1
    for _, name in ipairs(held) do DoObjectScript(name, line) end
  end
end
LUA
  if [ -n "${2:-}" ]; then
    mkdir -p "$1/Media/Games/Sample/Apart"
    touch "$1/Media/Games/Sample/Apart/$2"
  fi
}

# first: the first line of its input, read to its end (a reader that stopped early would end the writer
# with SIGPIPE, which pipefail takes for a failure).
first() { awk 'NR == 1'; }

# orders NAME LINE...: the orders file of the program NAME.
orders() {
  local name=$1
  shift
  printf '%s\n' "$@" >"$base/$name.orders"
}

# run NAME TICKS [VARIABLE=VALUE ...]: the program in the folder NAME for TICKS ticks, in the background;
# its orders file, when it has one, given.
run() {
  local name=$1 count=$2 dir=$base/$1
  shift 2
  local given=()
  [ -f "$base/$name.orders" ] && given=("TACTICS_ORDERS=$base/$name.orders")
  (cd "$dir" && exec env TACTICS_TICKS="$count" TACTICS_CHECK_LOG="$dir/checks" "${given[@]}" "$@" "${pin[@]}" "$program" \
    >"$base/$name.out" 2>&1) &
  started "$name" $!
}

# ends_well NAME [COUNT]: the program NAME ends with 0, COUNT ticks (the test's) checked.
ends_well() {
  finish "$1"
  [ "$status" = 0 ] || fail "$1 ended with $status: $(tail -3 "$base/$1.out")"
  [ "$(lines "$1")" = "${2:-$ticks}" ] || fail "$1 checked $(lines "$1") ticks of ${2:-$ticks}"
}

# probed NAME [LAST]: the probe's lines the program NAME logged (up to its tick LAST), without the log's
# time prefix.
probed() {
  { grep -a "Probe: tick " "$base/$1/game.log" || true; } | sed 's/^ *[0-9]* *//' |
    awk -v last="${2:-1000000000}" '{ if ($3 + 0 <= last) print }'
}

# calls NAME: the probe's "Debug" calls the program NAME logged.
calls() { probed "$1" | { grep " Debug of " || true; }; }

# alike A B [LAST]: the programs A and B logged the same probe lines and checks (up to tick LAST), the
# probe's every tick among them.
alike() {
  local last=${3:-}
  [ -n "$last" ] || last=$(($(lines "$1") < $(lines "$2") ? $(lines "$1") : $(lines "$2")))
  local a b
  a=$(probed "$1" "$last")
  b=$(probed "$2" "$last")
  [ "$(grep -c " camera .* events " <<<"$a")" = "$last" ] || fail "$1 logged $(grep -c " camera .* events " <<<"$a") ticks of the probe, not $last"
  [ "$a" = "$b" ] || fail "$1 and $2 read otherwise: $(diff <(echo "$a") <(echo "$b") | sed -n 1,6p)"
  # The check log holds the ticks from 0, the probe counts them from 1.
  [ "$(head -"$last" "$base/$1/checks")" = "$(head -"$last" "$base/$2/checks")" ] ||
    fail "$1 and $2 checked otherwise: $(diff <(head -"$last" "$base/$1/checks") <(head -"$last" "$base/$2/checks") | sed -n 1,3p)"
}

# in_step NAME...: none of the programs says "Out of sync".
in_step() {
  local name
  for name in "$@"; do
    ! grep -aq "Out of sync" "$base/$name/game.log" || fail "$name says: $(grep -a "Out of sync" "$base/$name/game.log" | first)"
  done
}

# what_the_probe_read NAME: one line of what the probe's lines show, for the test's output.
what_the_probe_read() {
  echo "$(probed "$1" | grep -c .) probe lines, $(calls "$1" | wc -l) Debug calls ($(calls "$1" | first))"
}

# pair HOST-APART JOIN-APART: a host and a joiner, headless, their probes and orders set.
pair() {
  network_folder host 2 0
  probe "$base/host" "$1"
  orders host "30 debug 0"
  run host $ticks TACTICS_HEADLESS=1
  wait_for "the host's port" logged host "hosted on port"
  network_folder join 1 "$(host_port)"
  probe "$base/join" "$2"
  orders join "45 debug 0"
  run join $ticks TACTICS_HEADLESS=1
}

# first_apart NAME: the tick of the first "Out of sync" the program NAME wrote.
first_apart() { grep -a "Out of sync at tick" "$base/$1/game.log" | first | sed 's/.*Out of sync at tick \([0-9]*\):.*/\1/'; }

# recording NAME TYPE: a run folder of its own, command stream replay TYPE (1 records, 3 plays back)
# of "probe.replay" in its Media/Replays/.
recording() {
  network_folder "$1" 0 0 "${3:-}"
  sed -i -e "s/^Type=0/Type=$2\nName=probe.replay/" -e '/^\[Network\]/,$d' "$base/$1/VRK.ini"
  mkdir -p "$base/$1/Media/Replays"
}

# ---- the window runs ---------------------------------------------------------------------------

# windowed NAME: the run folder NAME plays in a window, with the tree's player profiles.
windowed() {
  sed -i 's/^\[Replay\]/[Video]\nFullscreen=0\n[Replay]/' "$base/$1/VRK.ini"
  cp -r "$sample/Players" "$base/$1/"
}

# in_window NAME UNIT [VARIABLE=VALUE ...]: the program in its folder and window, a long stepped run
# whose unit UNIT is selected at tick 10.
in_window() {
  local name=$1 unit=$2
  shift 2
  run "$name" $long DISPLAY="$(display_of "$name")" "TACTICS_SELECT=$unit@10" "$@"
}

# ---- slow windows ------------------------------------------------------------------------------

# loaded: three busy loops on the last processor this script may run on, and `pin` set so that the next
# program runs on that processor beside them: it gets a quarter of it, as on a machine loaded four times
# over, and its window's frames come late, each running the ticks that fell due meanwhile. `unloaded`
# ends them.
busy=()
loaded() {
  local core
  core=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | tail -1 | sed 's/.*-//')
  for _ in 1 2 3; do
    taskset -c "$core" sh -c 'while :; do :; done' &
    busy+=($!)
  done
  pin=(taskset -c "$core")
}
unloaded() {
  ((${#busy[@]} == 0)) || kill "${busy[@]}" 2>/dev/null || true
  busy=()
  pin=()
}

# slowed HOW NAME COUNT: the program NAME run in its window for COUNT ticks with its frames late, each
# running several ticks: `stepped` a hundred ticks a frame, `loaded` on real time beside busy loops.
slowed() {
  if [ "$1" = stepped ]; then
    run "$2" "$3" DISPLAY="$(display_of "$2")" TACTICS_TICKS_PER_FRAME=100
  else
    loaded
    run "$2" "$3" DISPLAY="$(display_of "$2")" TACTICS_REAL_TIME=1
    pin=()
  fi
}

# late NAME: how many ticks the frames of the program NAME ran at most, by its log ("Bounded run: ...").
late() { sed -n 's/.*Bounded run: .*, at most \([0-9]*\) in one frame.*/\1/p' "$base/$1/game.log" | first; }

# briefing NAME: the briefing of the program NAME on real time shows; its Start button (top right) is
# clicked once, and the game starts.
briefing() {
  wait_for "$1's briefing" logged "$1" "Briefing shown"
  click 980 25 "$(display_of "$1")"
  wait_for "$1's game to start" logged "$1" "Game Started"
}

# parted NAME: the playback NAME stopped apart from its recording: it said so, or (in a window) its box
# is up, which logs its text only once it is closed.
parted() {
  grep -aq "Sync random check failed" "$base/$1/game.log" "$base/$1.out" 2>/dev/null ||
    pgrep -P "$(pid_of "$1")" -f '^message-box' >/dev/null
}
# over NAME: the program NAME ended, or its playback parted.
over() { gone "$1" || parted "$1"; }

# replay_ended NAME: the playback NAME ran to its recording's end, no check failing on its way.
replay_ended() {
  stopped "$1"
  wait_for "$1 to end" over "$1"
  if parted "$1"; then
    # A quit signal closes the box, whose text then goes to the log.
    end_program "$1"
    finish "$1"
    fail "$1 stopped apart: $(grep -ah "Sync random check failed" "$base/$1/game.log" "$base/$1.out" | first)"
  fi
  finish "$1"
  logged "$1" "Replay ended" || fail "$1 did not play its recording to its end: $(tail -3 "$base/$1.out")"
}

# debug_key NAME: once the program NAME's unit is selected (its tick 12 checked), Ctrl+V in its window,
# and its "Debug" call in its log.
debug_key() {
  wait_for "$1 past its tick 12" at_least "$1" 13
  tap ctrl+v "$(display_of "$1")"
  wait_for "the Debug call in $1's log" logged "$1" "Debug of "
}

# beyond_call NAME...: each program has logged its call and run twenty ticks past it; then each is
# ended, as a player's quit ends it.
beyond_call() {
  local name tick
  for name in "$@"; do
    wait_for "the Debug call in $name's log" logged "$name" "Debug of "
    tick=$(calls "$name" | first | cut -d' ' -f3)
    wait_for "$name twenty ticks past the call" at_least "$name" $((tick + 20))
  done
  for name in "$@"; do
    end_program "$name"
  done
  for name in "$@"; do finish "$name"; done
}

case $mode in
  network)
    # Long enough for each side to see the other's units (from about tick 340 on): the joiner then
    # reads them seen as the host's player sees them.
    ticks=360
    watchdog $((bound * 3))
    pair "" ""
    ends_well host
    ends_well join
    alike host join
    in_step host join
    [ "$(calls host | wc -l)" = 2 ] || fail "the host logged the Debug calls: $(calls host)"
    [ "$(probed join | grep -c " Enemy .* visible true ")" -gt 0 ] || fail "the host's player never saw an enemy unit"
    echo "$ticks ticks alike on both machines: $(what_the_probe_read host)"
    ;;
  replay)
    watchdog $((bound * 3))
    recording record 1
    probe "$base/record"
    orders record "30 debug 0" "31 debug 4"
    run record $ticks TACTICS_HEADLESS=1
    ends_well record
    [ -s "$base/record/Media/Replays/probe.replay" ] || fail "no recording was written"
    recording playback 3
    probe "$base/playback"
    cp "$base/record/Media/Replays/probe.replay" "$base/playback/Media/Replays/"
    # The recording's last tick ends it, before the bound.
    run playback $((ticks + 10)) TACTICS_HEADLESS=1 TACTICS_FRAMES_PER_TICK=8
    finish playback
    ! grep -aq "Sync random check failed" "$base/playback/game.log" "$base/playback.out" || fail "the playback stopped apart"
    alike record playback $ticks
    [ "$(calls playback | wc -l)" = 2 ] || fail "the playback logged the Debug calls: $(calls playback)"
    echo "$ticks ticks recorded and played back alike: $(what_the_probe_read playback)"
    ;;
  split_network | kept_network)
    watchdog $((bound * 6))
    # The values' run: every kind at its tick, each put back at the next.
    named_values=$(for apart in $values; do echo "${apart#*:}"; done)
    runs="$splits values:50"
    [ "$mode" = split_network ] || runs=$kept_kinds
    for apart in $runs; do
      IFS=: read -r kind named <<<"$apart"
      run="the joiner's probe apart ($kind at tick $named)"
      rm -rf "${base:?}/host" "${base:?}/join"
      case $kind in event | memory) ticks=120 ;; *) ticks=70 ;; esac
      pair "" "$kind"
      ends_well host
      ends_well join
      for name in host join; do
        [ "$(first_apart $name)" = "$named" ] ||
          fail "the $name's first \"Out of sync\": $(grep -a "Out of sync" "$base/$name/game.log" | first)"
      done
      if [ "$kind" = values ]; then
        # The ticks whose checks differ, by the check logs (which count the ticks from 0, the probe from
        # 1): the log names the first, and later ones at most once a second.
        apart_ticks=$(paste -d ' ' "$base/host/checks" "$base/join/checks" | awk '$2 != $4 { print $1 + 1 }')
        [ "$apart_ticks" = "$named_values" ] ||
          fail "the checks of the values apart differed at ticks $(echo $apart_ticks), not at $(echo $named_values)"
      fi
      alike host join $((named - 1))
      echo "$run: named at tick $named on both: $(grep -a "Out of sync at" "$base/join/game.log" | first | sed 's/^ *[0-9]* *//')"
    done
    [ "$mode" = kept_network ] || echo "each value apart named at its own tick alone: $(echo $values)"
    run=
    ;;
  split_replay | kept_replay)
    watchdog $((bound * 6))
    # Past the last tick a probe parts at.
    ticks=70
    recording record 1
    probe "$base/record"
    orders record "30 debug 0"
    run record $ticks TACTICS_HEADLESS=1
    ends_well record
    # A table kept (its memory shows at its tick) and each kind of value but the plain number and string
    # (the large table's and the long string's are stored as they are); or each kind kept beyond them.
    runs="$splits $values"
    [ "$mode" = split_replay ] || runs=$kept_kinds
    for apart in $runs; do
      IFS=: read -r kind named <<<"$apart"
      case $kind in event | number | string) continue ;; esac
      run="the playback's probe apart ($kind at tick $named)"
      rm -rf "${base:?}/playback"
      recording playback 3
      probe "$base/playback" "$kind"
      cp "$base/record/Media/Replays/probe.replay" "$base/playback/Media/Replays/"
      run playback $ticks TACTICS_HEADLESS=1
      finish playback
      stopped_at=$(grep -ah "Sync random check failed" "$base/playback/game.log" "$base/playback.out" | first || true)
      [[ $stopped_at == *"Sync random check failed at tick $named: "*"(the scripts' state differs from the recording's)"* ]] ||
        fail "the playback that parted at tick $named said: ${stopped_at:-nothing}"
      [ "$(lines playback)" = "$named" ] || fail "the playback checked $(lines playback) ticks, not the $named before it stopped"
      alike record playback $((named - 1))
      echo "$run: stopped: $(sed 's/^ *[0-9]* *//' <<<"$stopped_at")"
    done
    run=
    ;;
  values_cost)
    watchdog $((bound * 3))
    ticks=40
    for name in held empty; do
      network_folder "$name" 0 0
      sed -i '/^\[Network\]/,$d' "$base/$name/VRK.ini"
      probe "$base/$name" cost
      [ "$name" = empty ] || touch "$base/$name/Media/Games/Sample/Apart/held"
      run "$name" $ticks TACTICS_HEADLESS=1 TACTICS_WORK_LOG="$base/$name/work"
    done
    for name in held empty; do ends_well "$name"; done
    in_step held empty
    # reads NAME: the values the check read at each tick of the run NAME (the work log counts the ticks
    # from 0, the probe from 1: the fills are at the log's ticks 4 to 20).
    reads() { awk '{ print $1, $6 }' "$base/$1/work"; }
    [ "$(reads held | wc -l)" = "$ticks" ] || fail "the held run's work log has $(reads held | wc -l) ticks of $ticks"
    # Tick for tick, what the held run read beyond the other: its fill's stores, 2 each (and the few its
    # chunk's function reads), while it fills; nothing once it holds them.
    beyond=$(paste -d ' ' <(reads held) <(reads empty) | awk '{ d = $2 - $4; print $1, d; if ($1 != $3) bad = bad " tick " $1 " beside " $3
      if ($1 >= 4 && $1 <= 20 ? d < 2000000 || d > 2000016 : d != 0) bad = bad " tick " $1 ": " d }
      END { if (bad != "") { print "apart:" bad; exit 1 } }') || fail "the held run read more than its stores: ${beyond##*apart:}"
    most=$(reads empty | awk '$1 > 1 { if ($2 > m) m = $2 } END { print m + 0 }')
    echo "17 states of a million numbers each: every tick the check read what the other run's read, the fills'" \
      "stores (2 each) beside; at most $most values a tick, the first ticks' among them"
    ;;
  window_network)
    watchdog $((bound * 4))
    display host
    display join
    network_folder host 2 0
    windowed host
    probe "$base/host"
    in_window host "Player rifleman 1"
    wait_for "the host's port" logged host "hosted on port"
    network_folder join 1 "$(host_port)"
    windowed join
    probe "$base/join"
    in_window join "Enemy rifleman 1"
    debug_key host
    beyond_call host join
    [ "$(calls host)" = "$(calls join)" ] || fail "the calls differ: $(calls host) / $(calls join)"
    alike host join $(($(calls host | first | cut -d' ' -f3) + 20))
    in_step host join
    echo "two windows alike: $(what_the_probe_read host)"
    ;;
  window_replay)
    watchdog $((bound * 4))
    display record
    recording record 1
    windowed record
    probe "$base/record"
    in_window record "Player rifleman 1"
    debug_key record
    beyond_call record
    [ -s "$base/record/Media/Replays/probe.replay" ] || fail "no recording was written"
    recorded=$(lines record)
    recording playback 3
    probe "$base/playback"
    cp "$base/record/Media/Replays/probe.replay" "$base/playback/Media/Replays/"
    run playback $((recorded + 10)) TACTICS_HEADLESS=1
    finish playback
    ! grep -aq "Sync random check failed" "$base/playback/game.log" "$base/playback.out" || fail "the playback stopped apart"
    [ "$(calls playback)" = "$(calls record)" ] || fail "the playback's calls: $(calls playback), the recording's: $(calls record)"
    alike record playback $(($(lines playback) < recorded ? $(lines playback) : recorded))
    echo "recorded in a window, played back headless alike: $(what_the_probe_read playback)"
    ;;
  window_slow_playback)
    # Recorded headless; played back in a window a hundred ticks a frame (stepped), and on real time
    # with the window's frames slowed by load: each to its recording's end, alike.
    watchdog $((bound * 5))
    recording record 1
    probe "$base/record"
    orders record "30 debug 0"
    run record $ticks TACTICS_HEADLESS=1
    ends_well record
    for how in stepped loaded; do
      run="played back in a window, $how"
      display $how
      recording $how 3
      windowed $how
      probe "$base/$how"
      cp "$base/record/Media/Replays/probe.replay" "$base/$how/Media/Replays/"
      slowed $how $how $((ticks + 10))
      replay_ended $how
      unloaded
      alike record $how $ticks
      echo "$run: to its end alike, at most $(late $how) ticks in one frame: $(what_the_probe_read $how)"
    done
    [ "$(late stepped)" = 100 ] || fail "the stepped playback ran at most $(late stepped) ticks in one frame, not 100"
    run=
    ;;
  window_slow_record)
    # Recorded in a window a hundred ticks a frame (stepped), and on real time with its frames slowed by
    # load (its briefing answered); each recording played back headless to its end, alike.
    watchdog $((bound * 5))
    for how in stepped loaded; do
      run="recorded in a window, $how"
      display $how
      recording $how 1
      windowed $how
      probe "$base/$how"
      orders $how "30 debug 0"
      slowed $how $how $ticks
      [ $how = stepped ] || briefing $how
      ends_well $how
      unloaded
      [ -s "$base/$how/Media/Replays/probe.replay" ] || fail "no recording was written"
      recording played_$how 3
      probe "$base/played_$how"
      cp "$base/$how/Media/Replays/probe.replay" "$base/played_$how/Media/Replays/"
      run played_$how $((ticks + 10)) TACTICS_HEADLESS=1
      replay_ended played_$how
      alike $how played_$how $ticks
      [ "$(calls played_$how)" = "$(calls $how)" ] || fail "the playback's calls: $(calls played_$how), the recording's: $(calls $how)"
      echo "$run, at most $(late $how) ticks in one frame, played back headless alike: $(what_the_probe_read played_$how)"
    done
    [ "$(late stepped)" = 100 ] || fail "the stepped recording ran at most $(late stepped) ticks in one frame, not 100"
    run=
    ;;
  window_slow_join)
    # A headless host and a joiner in a window a hundred ticks a frame (stepped: as many as the host's
    # packets let it), and on real time with its frames slowed by load (its briefing answered): both
    # play alike to their last tick, neither out of sync.
    watchdog $((bound * 6))
    for how in stepped loaded; do
      run="a headless host and a joiner in a window, $how"
      rm -rf "${base:?}/host" "${base:?}/join"
      [ -n "$(display_of join)" ] || display join
      network_folder host 2 0
      probe "$base/host"
      orders host "30 debug 0"
      run host $ticks TACTICS_HEADLESS=1
      wait_for "the host's port" logged host "hosted on port"
      network_folder join 1 "$(host_port)"
      windowed join
      probe "$base/join"
      slowed $how join $ticks
      [ $how = stepped ] || briefing join
      ends_well host
      ends_well join
      unloaded
      alike host join
      in_step host join
      [ "$(calls host)" = "$(calls join)" ] || fail "the calls differ: $(calls host) / $(calls join)"
      echo "$run: alike, at most $(late join) ticks in one of its frames: $(what_the_probe_read join)"
    done
    run=
    ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
