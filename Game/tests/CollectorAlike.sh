#!/usr/bin/env bash
# What the scripts of a game see of the script engine's collector follows the game alone: the same
# mission, with a probe that logs every tick what the collector left, gives the same log however it is
# run and played back.
#   CollectorAlike.sh PROGRAM SAMPLE-TREE
# The sample mission gets a probe of the test's: every tick it makes tables and strings, keeps some,
# lets a weak-keyed and a weak-valued table hold the rest, raises and catches errors (its own, the
# engine's, a table), runs coroutines (one finished, one left suspended, one that fails), keeps the
# players' tables (each holds a userdata with a finalizer; scripts can make no other userdata), sorts
# with comparators that contradict themselves, logs the weak tables' sizes, collectgarbage("count") and
# gcinfo() ("Collector: ..."), and every fifth tick fails with an error of its own, which the engine
# reports. A group of the probe gives itself a new script from its own Main and calls a method of its
# own in the script it replaced ("Group: ...").
# The runs: recorded headless at one frame a tick; that recording played back headless at eight frames
# a tick, to its end; the mission in a window (the main renderer, headless EGL) at two frames a tick;
# the recording played back in a window at eight frames a tick. Each logs the probe's lines of the
# recording, line for line, as far as it runs. The collector once walked each state in an order that
# the program's addresses set, and the same game logged other sizes and counts from run to run: a
# recording of it stopped in its playback.
set -euo pipefail
program=$(realpath "$1")
sample=$(realpath "$2")
ticks=150
# The window runs draw every frame on Mesa's software renderer: fewer ticks.
window_ticks=30
window_playback_ticks=15
source "$(dirname "$0")/ProgramTestLib.sh"
# What a failure keeps: each run's last words and the end of its log, the probe's lines left out.
on_failure() { print_logs 6 "Collector: "; }

# probe FOLDER: the test's probe after the mission's own script.
probe() {
  cat >>"$1/Media/Games/Sample/Script.lua" <<'LUA'

-- Added by the test: what the scripts see of the collector, logged every tick.
local weakKeys = setmetatable({}, {__mode = "k"})
local weakValues = setmetatable({}, {__mode = "v"})
local kept, probeTick = {}, 0
-- Held from the registry too: the order the collector walks it in shows in what the probe sees.
package.loaded.probe = {kept = kept, weakKeys = weakKeys, weakValues = weakValues}
local function churn(n)
  local made = {}
  for i = 1, n do
    local t = {i, tostring(i * probeTick), ("x"):rep((i * 37 + probeTick) % 200)}
    weakKeys[t] = i
    weakValues[#weakValues + 1] = t
    if i % 7 == 0 then kept[(i + probeTick) % 97 + 1] = t end
    made[#made + 1] = t
  end
  return #made
end
AddGroup("Probe")
AssignScriptToGroup("Probe", [[
local runs = 0
function Main()
  runs = runs + 1
  if runs ~= 5 then return end
  AssignScriptToGroup("Probe", "function Main() end")
  log("Group: " .. select(2, pcall(function() return group:GetCount() end)))
end
]])
local probeMain = Main
function Main()
  probeMain()
  probeTick = probeTick + 1
  churn(600)
  for i = 1, 3 do
    pcall(error, "probe " .. probeTick .. (" "):rep(i * 50))
    pcall(function() return nil + i end)
    pcall(error, {probeTick})
  end
  local co = coroutine.create(function(n) local m = coroutine.yield(churn(n)) return churn(m) end)
  coroutine.resume(co, 20)
  coroutine.resume(co, 10)
  kept.suspended = coroutine.create(function() coroutine.yield(churn(5)) end)
  coroutine.resume(kept.suspended)
  coroutine.resume(coroutine.create(function() error("in a coroutine") end))
  coroutine.wrap(function() churn(7) end)()
  weakKeys[FindPlayer(1)] = probeTick
  weakValues[#weakValues + 1] = FindPlayer(2)
  local list = {}
  for i = 1, 100 do list[i] = (i * 7919 + probeTick) % 97 end
  pcall(table.sort, list, function(a, b) return a ~= b end)
  pcall(table.sort, list, function() return true end)
  local keys, values = 0, 0
  for _ in pairs(weakKeys) do keys = keys + 1 end
  for _ in pairs(weakValues) do values = values + 1 end
  log(string.format("Collector: tick %d weak %d %d count %.4f gcinfo %d", probeTick, keys, values,
                    collectgarbage("count"), gcinfo()))
  if probeTick % 5 == 0 then error("the probe's own error at tick " .. probeTick) end
end
LUA
}

# folder NAME TYPE: a run folder of the sample tree with the probe, replay type TYPE, the recording
# "probe.replay" in its Media/Replays/.
folder() {
  network_folder "$1" 0 0
  probe "$base/$1"
  sed -i -e "s/^Type=0/Type=$2\nName=probe.replay/" -e '/^\[Network\]/,$d' "$base/$1/VRK.ini"
  mkdir -p "$base/$1/Media/Replays"
}

# run NAME TICKS [VARIABLE=VALUE ...]: the program in the folder NAME for TICKS ticks, to its end.
run() {
  local name=$1 count=$2 dir=$base/$1
  shift 2
  (cd "$dir" && exec env TACTICS_TICKS="$count" TACTICS_CHECK_LOG="$dir/checks" "$@" "$program" >"$base/$name.out" 2>&1) &
  started "$name" $!
  finish "$name"
  [ "$status" = 0 ] || fail "$name ended with $status: $(tail -3 "$base/$name.out")"
  [ "$(lines "$name")" = "$count" ] || fail "$name checked $(lines "$name") ticks of $count"
}

# probed NAME: the probe's lines the program NAME logged, without the log's time prefix.
probed() { grep -a "Collector: tick \|Group: " "$base/$1/game.log" | sed 's/^ *[0-9]* *//'; }

# alike NAME COUNT: the program NAME logged the recording's first COUNT ticks of the probe, line for
# line, and checked them as the recording did.
alike() {
  local recorded mine
  # Read to its end: a reader that stopped early would end the writer with SIGPIPE.
  recorded=$(probed record | awk -v n="$2" '/Collector: tick / { ++seen } seen < n || (seen == n && /Collector: tick /)')
  mine=$(probed "$1")
  [ "$(grep -c "Collector: tick " <<<"$mine")" = "$2" ] || fail "$1 logged $(grep -c "Collector: tick " <<<"$mine") ticks of the probe"
  [ "$mine" = "$recorded" ] || fail "$1 saw the collector otherwise: $(diff <(echo "$recorded") <(echo "$mine") | sed -n 1,5p)"
  [ "$(cat "$base/$1/checks")" = "$(head -"$2" "$base/record/checks")" ] || fail "$1 checked its ticks otherwise"
}

watchdog $((bound * 4))

folder record 1
run record $ticks TACTICS_HEADLESS=1
[ -s "$base/record/Media/Replays/probe.replay" ] || fail "no recording was written"
[ "$(probed record | grep -c "Collector: tick ")" = $ticks ] || fail "the recording logged $(probed record | grep -c "Collector: tick ") ticks of the probe"
# The probe's last line as the plain and the sanitizer builds both gave it: what a script sees of the
# collector owes nothing to the build or the machine either. A change to the sample mission, the probe
# or the engine's allocations moves it; take the new line only once both builds give it.
last=$(probed record | grep "Collector: tick $ticks " || true)
[ "$last" = "Collector: tick $ticks weak 2630 2630 count 860.1768 gcinfo 860" ] ||
  fail "the recording's last probe line is not the one every build gave: $last"
holds "$base/record/game.log" "Group: [string \"Group(Probe)\"]:6: group.GetCount: its object has left the game" ||
  fail "the group's method in its replaced script said: $(probed record | grep "Group: ")"

for name in playback window_playback; do
  folder $name 3
  cp "$base/record/Media/Replays/probe.replay" "$base/$name/Media/Replays/"
done
folder window 0

run playback $ticks TACTICS_HEADLESS=1 TACTICS_FRAMES_PER_TICK=8
alike playback $ticks
! grep -aq "Sync random check failed" "$base/playback/game.log" "$base/playback.out" || fail "the playback stopped apart"
run window $window_ticks TACTICS_FRAMES_PER_TICK=2
alike window $window_ticks
run window_playback $window_playback_ticks TACTICS_FRAMES_PER_TICK=8
alike window_playback $window_playback_ticks
echo "the probe alike in $ticks ticks recorded and played back, $window_ticks and $window_playback_ticks in a window: $last"
