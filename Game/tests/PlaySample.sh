#!/usr/bin/env bash
# The end-to-end run of the sample mission: the program, started headless in a copy of the sample data
# tree (whose VRK.ini names "Games/Sample"), plays a fixed number of ticks twice; both runs end cleanly
# with the same one-line summary. Then the mission's damaged or missing files stop a bounded run with a
# non-zero exit code and the file named in the log; so does a train the mission's missing splines
# leave without rails.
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

echo "the sample mission played twice alike"
