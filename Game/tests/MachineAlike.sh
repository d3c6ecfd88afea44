#!/usr/bin/env bash
# A mission script whose moves follow what the script engine tells it of values that have no value of
# their own, played by programs whose memory is laid out differently: the same moves and the same checks.
#   MachineAlike.sh PROGRAM SAMPLE-TREE network|replay
# The sample mission gets a script of the test's: every twenty ticks eight fresh tables are the keys of a
# set, and the first key next gives, the order pairs walks the set in and the text tostring gives of the
# first key choose where a rifleman of each side goes; each choice is logged ("Keys: ..."). One program
# runs as the system starts it (address randomisation on), the other with a different allocation
# history: the C library's allocator without its per-thread caches (and the sanitizers' without their
# quarantine), so that every block the scripts get lies elsewhere. The order and the text followed the
# keys' addresses, and the games parted.
# network: a host and a joiner on loopback play 200 ticks: both log the same choices, their checks are
#          the same tick for tick, neither says "Out of sync".
# replay:  the mission recorded for 200 ticks (command stream) and played back: the playback logs the
#          recording's choices and checks every tick as the recording did.
set -euo pipefail
program=$(realpath "$1")
sample=$(realpath "$2")
mode=$3
ticks=200
source "$(dirname "$0")/ProgramTestLib.sh"
on_failure() { print_logs 8; }

# The other allocation history.
elsewhere=(GLIBC_TUNABLES=glibc.malloc.tcache_count=0 "ASAN_OPTIONS=${ASAN_OPTIONS:-}:quarantine_size_mb=0")

# keys_script FOLDER: the test's script after the mission's own.
keys_script() {
  cat >>"$1/Media/Games/Sample/Script.lua" <<'LUA'

-- Added by the test: where the riflemen go follows next, pairs and tostring over fresh tables.
local keysMain, keysTick = Main, 0
function Main()
  keysMain()
  keysTick = keysTick + 1
  if keysTick % 20 ~= 5 then return end
  local set, order = {}, {}
  for i = 1, 8 do set[{}] = i end
  for _, i in pairs(set) do order[#order + 1] = i end
  local first = next(set)
  local text = tostring(first)
  local pick = set[first] * 7 + #text + text:byte(-1)
  for _, side in ipairs({"Player", "Enemy"}) do
    local name = side .. " rifleman 1"
    local at = GetPosition(name)
    local goal = at and GetTerrainPoint(at[1] + (pick % 9 - 4) * 4, 0, at[3] + (pick % 7 - 3) * 4)
    if goal then DoObjectScript(name, string.format("unit.MoveTo({%f, %f, %f})", goal[1], goal[2], goal[3])) end
  end
  log(string.format("Keys: tick %d first %d order %s text %s", keysTick, set[first], table.concat(order, ","), text))
end
LUA
}

# choices NAME: the choices the program NAME logged, without the log's time prefix.
choices() { grep -a "Keys: tick" "$base/$1/game.log" | sed 's/^ *[0-9]* *//'; }

# same_choices A B: the two programs logged the same choices, one every twenty ticks.
same_choices() {
  [ "$(choices "$1" | wc -l)" = $((ticks / 20)) ] || fail "$1 logged $(choices "$1" | wc -l) choices: $(choices "$1" | sed -n 1,3p)"
  [ "$(choices "$1")" = "$(choices "$2")" ] ||
    fail "the choices differ: $(diff <(choices "$1") <(choices "$2") | sed -n 1,3p)"
  echo "$(choices "$1" | sed -n 1p)"
}

# run NAME [VARIABLE=VALUE ...]: the program in the folder NAME for the test's ticks, in the background.
run() {
  local name=$1 dir=$base/$1
  shift
  (cd "$dir" && exec env TACTICS_HEADLESS=1 TACTICS_TICKS=$ticks TACTICS_CHECK_LOG="$dir/checks" "$@" "$program" \
    >"$base/$name.out" 2>&1) &
  started "$name" $!
}

# ends_well NAME: the program NAME ends with its ticks run.
ends_well() {
  finish "$1"
  [ "$status" = 0 ] || fail "$1 ended with $status: $(cat "$base/$1.out")"
  [ "$(lines "$1")" = $ticks ] || fail "$1 checked $(lines "$1") ticks"
}

watchdog $((bound * 3))

case $mode in
  network)
    network_folder host 2 0
    keys_script "$base/host"
    run host
    wait_for "the host's port" logged host "hosted on port"
    network_folder join 1 "$(host_port)"
    keys_script "$base/join"
    run join "${elsewhere[@]}"
    ends_well host
    ends_well join
    same_choices host join
    cmp -s "$base/host/checks" "$base/join/checks" ||
      fail "the checks differ: $(diff "$base/host/checks" "$base/join/checks" | sed -n 1,3p)"
    ! grep -aq "Out of sync" "$base/host/game.log" "$base/join/game.log" || fail "a program says \"Out of sync\""
    echo "$ticks ticks alike on both machines, the same $((ticks / 20)) choices"
    ;;
  replay)
    # A run folder of its own (the recording is written into its Media/Replays/).
    network_folder game 0 0
    keys_script "$base/game"
    sed -i -e 's/^Type=0/Type=1\nName=keys.replay/' -e '/^\[Network\]/,$d' "$base/game/VRK.ini"
    mkdir -p "$base/game/Media/Replays"
    run game
    ends_well game
    [ -s "$base/game/Media/Replays/keys.replay" ] || fail "no recording was written"
    mv "$base/game/checks" "$base/game/recorded"
    mv "$base/game/game.log" "$base/game/recording.log"
    sed -i 's/^Type=1/Type=3/' "$base/game/VRK.ini"
    run game "${elsewhere[@]}"
    ends_well game
    mkdir -p "$base/recording"
    cp "$base/game/recording.log" "$base/recording/game.log"
    same_choices recording game
    cmp -s "$base/game/recorded" "$base/game/checks" ||
      fail "the playback's checks differ from the recording's: $(diff "$base/game/recorded" "$base/game/checks" | sed -n 1,3p)"
    echo "$ticks ticks recorded and played back alike, the same $((ticks / 20)) choices"
    ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
