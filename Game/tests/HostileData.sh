#!/usr/bin/env bash
# The sample mission with hostile data, through the program itself (headless, bounded runs on copies
# of the sample data tree, the mission played rather than the demo): scripts that never end are
# stopped and the game goes on; a script cannot write over the program's files; an extreme angle from
# a script places its object; a house descriptor with a garrison no house has is a load error naming
# the file and the field; extreme numbers in a descriptor and an object (the sanitizer build checks
# that none is undefined behaviour) leave the mission playing.
set -euo pipefail
program=$1
sample=$2
ticks=30
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT
source "$(dirname "$0")/SampleRuns.sh"

# mission NAME: a fresh copy that plays the mission itself; prints its folder.
mission() {
  local folder
  folder=$(fresh "$1")
  sed -i 's/^Type=.*/Type=0/' "$folder/VRK.ini"
  echo "$folder"
}

# expect_run NAME TEXT...: the run in the copy NAME plays all its ticks, and its log holds each TEXT.
expect_run() {
  local name=$1 summary
  shift
  summary=$(play "$base/$name")
  [[ $summary =~ ^tactics:\ $ticks\ ticks\ run ]] || { echo "$name: $summary"; exit 1; }
  for text in "$@"; do
    grep -qF "$text" "$base/$name/game.log" || { echo "$name: the log lacks $text"; cat "$base/$name/game.log"; exit 1; }
  done
  echo "$name: $summary"
}

# The mission's "Main" loops for ever: stopped every tick, named; the ticks go on.
folder=$(mission endless-main)
printf '\nfunction Main() while true do end end\n' >> "$folder/Media/Games/Sample/Script.lua"
expect_run endless-main 'Script.lua: "Main" stopped after more than'

# So does an object's additional script.
folder=$(mission endless-object)
sed -i '0,/<AdditionalScript><\/AdditionalScript>/s//<AdditionalScript>while true do end<\/AdditionalScript>/' \
  "$folder/Media/Games/Sample/Objects.xml"
expect_run endless-object 'additional script: its main chunk stopped after more than'

# A script saves over the ini file and the mission's record, and places a unit at an angle of 1e30:
# the files stay, the script's own copies land in its folder, the unit stands, and the mission starts
# again from the same files.
folder=$(mission writes)
cat >> "$folder/Media/Games/Sample/Script.lua" <<'LUA'

local start = Initialize
function Initialize()
  start()
  SaveToXml({1}, "Common.ini")
  SaveToXml({2}, "Game.dat", "Games/Sample")
  local ground = GetTerrainPoint(0, 0, -150)
  if CreateObject("Units/rifleman.dsc", ground, 1e30) ~= nil then log("Sample: placed at an angle of 1e30") end
end
LUA
cp "$folder/Common.ini" "$base/Common.ini"
cp "$folder/Media/Games/Sample/Game.dat" "$base/Game.dat"
expect_run writes "Sample: placed at an angle of 1e30"
cmp -s "$folder/Common.ini" "$base/Common.ini" || { echo "writes: Common.ini was overwritten"; exit 1; }
cmp -s "$folder/Media/Games/Sample/Game.dat" "$base/Game.dat" || { echo "writes: Game.dat was overwritten"; exit 1; }
[ -f "$folder/ScriptData/Common.ini" ] && [ -f "$folder/ScriptData/Games/Sample/Game.dat" ] ||
  { echo "writes: the script's files are not in its folder"; exit 1; }
expect_run writes "Sample: placed at an angle of 1e30"

# A farmhouse with two billion garrison places (binding its model looped for ever): the load error
# names the file and the field, and the mission goes on without the farmhouses.
folder=$(mission garrison)
sed -i 's|<Garrison>[^<]*</Garrison>|<Garrison>2147483647</Garrison>|' "$folder/Media/Descs/World/farmhouse.dsc"
expect_run garrison "World/farmhouse.dsc" "Garrison 2147483647 is no number of places"

# extreme NAME FILE ELEMENT VALUE: the first ELEMENT of FILE (below the tree) set to VALUE; the
# mission plays 150 ticks. (A gun's and a search's extreme numbers are in the unit tests: the sample's
# guns do not fire, nor do its units search again, that early.)
extreme() {
  local folder
  folder=$(mission "$1")
  sed -i "0,/<$3>[^<]*<\/$3>/s//<$3>$4<\/$3>/" "$folder/$2"
  grep -qF "<$3>$4</$3>" "$folder/$2" || { echo "$1: no $3 in $2"; exit 1; }
  ticks=150 expect_run "$1" "Game Started"
}
tank=Media/Descs/Units/light_tank.dsc
extreme turn-acceleration "$tank" TurnAcceleration -3e38
extreme turret-rotation "$tank" RotationSpeed -3e38
extreme smoothing-below "$tank" SmoothingFactor -1
extreme smoothing-above "$tank" SmoothingFactor 2147483647
extreme object-id Media/Games/Sample/Objects.xml Id 2147483647

echo "the hostile data stopped nothing but itself"
