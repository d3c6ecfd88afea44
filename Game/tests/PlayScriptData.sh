#!/usr/bin/env bash
# The sample mission with a counter kept in the script data folder, in the games whose result must be
# the same elsewhere:
#   PlayScriptData.sh PROGRAM SAMPLE-TREE replay|network
# Every second the mission script reads the counter (LoadFromXml), writes it back one more (SaveToXml)
# and lets it pick which of the player's units moves back.
#
# replay:  a game recorded (60 ticks), then played back in the same folder, whose script data folder
#          now holds what the recording's scripts wrote: the playback reads the counts the recording
#          read, runs every tick as recorded (the check of every tick the recording's, the same
#          summary) and is not stopped.
# network: a host and a joiner play 60 ticks; the joiner's script data folder holds what an earlier
#          single player's game of the mission left (its counter at 6), and the host's disk refuses
#          every write of the counter (a file where its folder would be). Both read the same counts,
#          from 0 on, and their checks are the same tick for tick.
set -euo pipefail
program=$(realpath "$1")
sample=$(realpath "$2")
mode=$3
source "$(dirname "$0")/ProgramTestLib.sh"
ticks=60
on_failure() { print_logs; }

# counter FOLDER: the mission of the run folder gets the test's counter.
counter() {
  cat >>"$1/Media/Games/Sample/Script.lua" <<'LUA'

-- Added by the test: every second a counter kept in the script data folder picks which of the
-- player's units moves back, and is written back one more.
local counterMain = Main
local nextCount = 1
local movers = { "rifleman 1", "rifleman 2", "rifleman 3", "truck" }
function Main()
  counterMain()
  if GetGameTime() < nextCount then return end
  nextCount = nextCount + 1
  local count = LoadFromXml("counter.xml", "test") or 0
  SaveToXml(count + 1, "counter.xml", "test")
  log("Counter: read " .. count)
  local goal = GetTerrainPoint(-200, 0, -150)
  local name = "Player " .. movers[count % #movers + 1]
  if goal ~= nil and GetObjectId(name) ~= nil then
    DoObjectScript(name, string.format("unit.MoveTo({%f, %f, %f})", goal[1], goal[2], goal[3]))
  end
end
LUA
}

# single FOLDER TYPE: the run folder plays the mission alone, its "Replay" type TYPE on counter.replay.
single() {
  network_folder "$1" 0 0
  counter "$base/$1"
  printf '[Game]\nLogFile=game.log\nName=Sample\n[Replay]\nType=%s\nName=counter.replay\n' "$2" >"$base/$1/VRK.ini"
}

# play NAME CHECKS: the program in the run folder for the ticks, headless, the check of every tick in
# CHECKS; its summary in NAME.out.
play() {
  (cd "$base/$1" && TACTICS_HEADLESS=1 TACTICS_TICKS=$ticks TACTICS_CHECK_LOG="$base/$1/$2" "$program") \
    >"$base/$1.out" 2>"$base/$1.err" || fail "$1 stopped: $(cat "$base/$1.out" "$base/$1.err")"
}

# counts NAME: the counts the run's mission read, in order.
counts() { sed -n 's/.*Counter: read \([0-9]*\).*/\1/p' "$base/$1/game.log" | tr '\n' ' '; }

if [ "$mode" = replay ]; then
  single game 1
  play game checks
  [ -s "$base/game/Media/Replays/counter.replay" ] || fail "the game was not recorded"
  recorded=$(counts game)
  sed -i 's/^Type=1$/Type=3/' "$base/game/VRK.ini"
  cp "$base/game.out" "$base/recorded.out"
  : >"$base/game/game.log"
  play game played
  echo "recorded: $(cat "$base/recorded.out"); counts $recorded"
  echo "played:   $(cat "$base/game.out"); counts $(counts game)"
  [ "$recorded" = "0 1 2 3 4 5 " ] || fail "the recording read $recorded"
  [ "$(counts game)" = "$recorded" ] || fail "the playback read other counts: $(counts game)"
  cmp -s "$base/game/checks" "$base/game/played" ||
    fail "the playback parted from its recording: $(diff "$base/game/checks" "$base/game/played" | sed -n 1,3p)"
  cmp -s "$base/recorded.out" "$base/game.out" || fail "the summaries differ"
  echo "the playback read what its recording read and ran its $ticks ticks as recorded"
  exit 0
fi

[ "$mode" = network ] || { echo "unknown mode $mode"; exit 2; }
watchdog $((bound * 3))
# The joiner's machine played the mission alone before: its counter stands at 6.
single earlier 0
play earlier checks
[ "$(counts earlier)" = "0 1 2 3 4 5 " ] || fail "the earlier game read $(counts earlier)"
network_folder host 2 0
counter "$base/host"
mkdir -p "$base/host/ScriptData"
echo "in the way of the counter's folder" >"$base/host/ScriptData/test"
(cd "$base/host" && exec env TACTICS_HEADLESS=1 TACTICS_TICKS=$ticks TACTICS_CHECK_LOG="$base/host/checks" \
  "$program" >"$base/host.out" 2>&1) &
started host $!
wait_for "the host's port" logged host "hosted on port"
network_folder join 1 "$(host_port)"
counter "$base/join"
cp -r "$base/earlier/ScriptData" "$base/join/"
(cd "$base/join" && exec env TACTICS_HEADLESS=1 TACTICS_TICKS=$ticks TACTICS_CHECK_LOG="$base/join/checks" \
  "$program" >"$base/join.out" 2>&1) &
started join $!
for name in host join; do
  finish $name
  [ "$status" = 0 ] || fail "$name ended with $status: $(cat "$base/$name.out")"
done
echo "host:   $(cat "$base/host.out"); counts $(counts host)"
echo "joiner: $(cat "$base/join.out"); counts $(counts join)"
logged host "the disk refused to write ScriptData/test/counter.xml" || fail "the host's disk took the counter"
[ "$(counts host)" = "0 1 2 3 4 5 " ] || fail "the host read $(counts host)"
[ "$(counts join)" = "$(counts host)" ] || fail "the joiner read other counts: $(counts join)"
[ "$(lines host)" = $ticks ] || fail "the host logged $(lines host) ticks"
cmp -s "$base/host/checks" "$base/join/checks" ||
  fail "the checks differ: $(diff "$base/host/checks" "$base/join/checks" | sed -n 1,3p)"
! grep -aq "Out of sync at" "$base/host/game.log" "$base/join/game.log" || fail "the check values differed"
echo "$ticks ticks alike on both machines, whatever their script data folders held or took"
