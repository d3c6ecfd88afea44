#!/usr/bin/env bash
# The end-to-end run of the sample mission: the program, started headless in a copy of the sample data
# tree (whose VRK.ini names "Games/Sample"), plays a fixed number of ticks twice; both runs end cleanly
# with the same one-line summary. Then the mission is played to its end: held for five minutes (3,000
# ticks) it is won, its objective completed and the result screen shown, up to the run's end a little
# later; its line struck down at the twentieth second (by a script the test adds) it is lost. So is the
# lake mission, each end the player's doing: left alone, its submarine shells the truck waiting at the
# bridge to pieces and it is lost; with the player's orders of its demo (the gunboat driving the
# submarine off) the truck crosses and it is won; the truck destroyed early (by a script the test adds)
# loses it too. Then the mission's damaged or missing files stop a bounded run with a non-zero exit
# code and the file named in the log; so does a train the mission's missing splines leave without
# rails.
set -euo pipefail
program=$1
sample=$2
ticks=300
source "$(dirname "$0")/ProgramTestLib.sh"

first=$(play_ticks "$(fresh one)")
second=$(play_ticks "$(fresh two)")
echo "first run:  $first"
echo "second run: $second"
[[ $first =~ ^tactics:\ $ticks\ ticks\ run,\ check\ value\ [0-9a-f]{16}$ ]] || { echo "unexpected summary"; exit 1; }
[ "$first" = "$second" ] || { echo "the two runs differ"; exit 1; }
grep -q "Sample: the enemy advances (6 units)" "$base/one/game.log" || { echo "the mission script did not order the enemy forward"; exit 1; }
grep -q "Game Started" "$base/one/game.log" || { echo "the mission did not start"; exit 1; }

# to_the_end NAME TICKS OBJECTIVE RESULT [MISSION [REPLAY]]: the copy NAME plays the mission ("Sample"
# when none is given) for TICKS ticks: itself, no order given but the mission's, or with the player's
# orders of the recorded command stream REPLAY (Media/Replays/); the objective's line and the result
# screen's are in its log, the other result's not.
to_the_end() {
  local folder=$base/$1 summary
  if [ -n "${6:-}" ]; then
    sed -i -e "s/^Name=Sample\$/Name=$5/" -e "s/^Name=demo\.replay\$/Name=$6/" "$folder/VRK.ini"
  else
    sed -i -e 's/^Type=.*/Type=0/' -e "s/^Name=Sample\$/Name=${5:-Sample}/" "$folder/VRK.ini"
  fi
  summary=$(ticks=$2 play_ticks "$folder") || fail "$1: the run stopped: $summary"
  echo "$1: $summary"
  holds "$folder/game.log" "$3" || fail "$1: no \"$3\" in the log"
  holds "$folder/game.log" "Mission result shown: $4" || fail "$1: the result screen did not show \"$4\""
  [ "$(grep -ac "Mission result shown" "$folder/game.log")" = 1 ] || fail "$1: more than one result: $(grep -a "Mission result" "$folder/game.log")"
}
fresh held >/dev/null
to_the_end held 3100 "Objective Hold: completed, the west side held" won
strike_line "$(fresh fallen)"
to_the_end fallen 400 "Objective Hold: failed, the line fell" lost

# The lake mission: left alone, the submarine destroys the truck (about the 64th second) and loses it;
# the demo's orders, the gunboat driving the submarine off, bring the truck over the river (about the
# 40th second) and win it; the truck destroyed at the tenth second, by a script the test adds, loses it.
fresh alone >/dev/null
to_the_end alone 800 "Objective Cross: failed, the truck is lost" lost Lake
if holds "$base/alone/game.log" "Lake: the submarine breaks off"; then fail "alone: the submarine broke off unfought"; fi
fresh crossed >/dev/null
to_the_end crossed 590 "Objective Cross: completed, the truck is over the river" won Lake lake.replay
holds "$base/crossed/game.log" "Lake: the submarine breaks off, the truck goes on over the bridge" ||
  fail "crossed: the truck crossed with the submarine unbeaten"
cat >>"$(fresh sunk)/Media/Games/Lake/Script.lua" <<'LUA'

-- Added by the test: at the tenth second the player's truck is destroyed.
local lakeMain = Main
local struck = false
function Main()
  lakeMain()
  if struck or GetGameTime() < 10 then return end
  struck = true
  DoObjectScript("Player truck", "object.SetHealth(0) object.Die()")
end
LUA
to_the_end sunk 200 "Objective Cross: failed, the truck is lost" lost Lake

damaged=$(fresh damaged-record)
printf 'not an archive' > "$damaged/Media/Games/Sample/Game.dat"
expect_failure damaged-record "Game.dat"

missing=$(fresh missing-map)
rm -rf "$missing/Media/Maps/Valley"
expect_failure missing-map "Unable to load map"

script=$(fresh damaged-script)
printf 'function Initialize(\n' > "$script/Media/Games/Sample/Script.lua"
expect_failure damaged-script "Script.lua"

# A train on a map without rails cannot start: the mission does not load.
rails=$(fresh no-rails)
rm "$rails/Media/Games/Sample/Splines.dat"
expect_failure no-rails "without rails!"

echo "the sample mission played twice alike, won by holding and lost with its line; the lake lost to the submarine left alone, won by the gunboat driving it off, lost with its truck"
