#!/usr/bin/env bash
# The sample mission with hostile data, through the program itself (headless, bounded runs on copies
# of the sample data tree, the mission played rather than the demo): scripts that never end are
# stopped and the game goes on; library calls are charged by their work, and calls into other scripts
# share their caller's budget, so no loop of them holds a tick; a script cannot write over the
# program's files, nor more than its bounds into its folder and the log, nor paths deeper or longer
# than scripts may give; scripts make objects only up to a bound, and units they make have their unit table; an extreme angle from a script places its
# object; a house descriptor with a garrison no house has is a load error naming the file and the
# field; extreme numbers in a descriptor and an object (the sanitizer build checks that none is
# undefined behaviour) leave the mission playing, and an object id of the largest int fails every
# creation cleanly; an order file that never ends, holds too many orders or is a folder is refused, as is
# every testing switch the program cannot take; an order file that floods one unit with replacing
# orders has every one taken, its unit's list within its bound, and its recording plays back alike; camera records of any
# value in a replay, and a replay that floods its first tick with orders and camera records, leave the
# demo playing as recorded, and a bounded run whose replay ends before its bound ends there with a failure; a
# mission script with bytes that are not UTF-8 loads, and scripts that end their own objects read them.
set -euo pipefail
program=$1
sample=$2
ticks=30
source "$(dirname "$0")/ProgramTestLib.sh"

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
  summary=$(play_ticks "$base/$name")
  [[ $summary =~ ^tactics:\ $ticks\ ticks\ run ]] || { echo "$name: $summary"; exit 1; }
  for text in "$@"; do
    grep -qF "$text" "$base/$name/game.log" || { echo "$name: the log lacks $text"; cat "$base/$name/game.log"; exit 1; }
  done
  echo "$name: $summary"
}

# hostile NAME < LUA: a fresh copy whose mission's "Main", after its own work, runs one case a tick
# of the table `cases` that LUA (on standard input) defines, {name, function} each: every case in a
# call of its own, so on a budget of its own. The next tick logs "Hostile: CASE: N calls", N the
# global `count` the case counts its completed calls in. Prints the copy's folder.
hostile() {
  local folder
  folder=$(mission "$1")
  {
    printf '\nlocal function doubled(piece, times) for i = 1, times do piece = piece .. piece end return piece end\n'
    cat
    cat <<'LUA'
local main, tick, current = Main, 0, nil
function Main()
  main()
  if current then log(string.format("Hostile: %s: %d calls", current, count)) current = nil end
  tick = tick + 1
  local case = cases[tick]
  if case then current, count = case[1], 0 case[2]() end
end
LUA
  } >> "$folder/Media/Games/Sample/Script.lua"
  echo "$folder"
}

# calls NAME CASE MOST: in the run NAME, the case CASE completed at most MOST calls every time it ran.
calls() {
  local counts n
  counts=$(grep -F "Hostile: $2: " "$base/$1/game.log" | sed 's/.*: \([0-9]*\) calls$/\1/')
  [ -n "$counts" ] || { echo "$1: no count of $2"; exit 1; }
  for n in $counts; do
    [ "$n" -le "$3" ] || { echo "$1: $2 completed $n calls, more than $3"; exit 1; }
  done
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

# Scripts whose bytes are not text, and scripts that end their own objects. The mission script holds
# bytes that are not UTF-8 in a comment and in a string (it did not load: "std::bad_cast", naming
# nothing), and the chunk it gives an object reaches the object as it is. Two riflemen's scripts end
# their riflemen, one by Die and one through its own damage hook, and read them afterwards: the state
# was closed under the running call, and the next method crashed the program (plain and sanitizer).
folder=$(mission self)
cat >> "$folder/Media/Games/Sample/Script.lua" <<'LUA'

-- caf@E9@ @FF@
local start = Initialize
function Initialize()
  start()
  log("Hostile: a string of " .. #"@E9@@FF@" .. " bytes")
  DoObjectScript("Player rifleman 3", "latin = '@FE@' log('Hostile: the object got ' .. #latin .. ' byte ' .. latin:byte())")
  DoObjectScript("Player rifleman 1", "object.Die() log('Hostile: read after Die: ' .. tostring(object.GetHealth()))")
  DoObjectScript("Player rifleman 2",
    "CheckSplashDamage(1000, 10, nil, 1) log('Hostile: read after its damage: ' .. tostring(object.GetHealth()))")
end
LUA
sed -i 's/@E9@/\xe9/g; s/@FF@/\xff/g; s/@FE@/\xfe/g' "$folder/Media/Games/Sample/Script.lua"
expect_run self "Hostile: a string of 2 bytes" "Hostile: the object got 1 byte 254" "Hostile: read after Die: " \
  "Hostile: read after its damage: 0"
# A mission script that does not compile, its message quoting such a byte, fails naming its file.
folder=$(mission bytes-error)
printf "\nbroken = '\xff\n" >> "$folder/Media/Games/Sample/Script.lua"
expect_failure bytes-error 'Error with file "Games/Sample/Script.lua"'

# Library calls charged by their work, and calls into other scripts sharing the budget of the call
# that makes them: each case stops within its budget (a backtracking pattern, a lazy one over a long
# subject, a 32 MB piece repeated, an 8 MB chunk compiled, a 64 MB string searched, coroutines made,
# a 1 MB string concatenated with itself, two compared, an endless chunk run in an object's script
# again and again). Without the charges the first never
# ends and the others run for minutes to hours. Last, the twelve units' scripts (a descriptor script
# whose "Main" loops once told to) all loop in one tick: the tick's scripts stop after ten budgets.
folder=$(hostile work <<'LUA'
local units = {"rifleman 1", "rifleman 2", "rifleman 3", "field gun", "light tank", "truck"}
cases = {
  {"backtracking", function() local s, p = ("a"):rep(30), ("a*"):rep(30) .. "b" while true do s:find(p) count = count + 1 end end},
  {"lazy", function() local s = ("a"):rep(1000000) while true do s:find(".-b") count = count + 1 end end},
  {"repeat", function() local piece = doubled("x", 25) while true do local r = piece:rep(9) count = count + 1 end end},
  {"loadstring", function() local chunk = doubled("x=1 ", 21) while true do loadstring(chunk) count = count + 1 end end},
  {"long string", function() local s = doubled("a", 26) while true do s:find("b", 1, true) count = count + 1 end end},
  {"coroutines", function() local f = function() end while true do coroutine.create(f) count = count + 1 end end},
  {"concatenation", function() local s = doubled("x", 20) while true do local t = s .. s count = count + 1 end end},
  {"comparison", function()
    local s, t = doubled("x", 20) .. "a", doubled("x", 20) .. "b"
    while true do local r = s < t count = count + 1 end
  end},
  {"nested", function() while true do DoObjectScript("Player rifleman 1", "while true do end") count = count + 1 end end},
  {"units", function()
    for _, side in ipairs({"Player ", "Enemy "}) do
      for _, unit in ipairs(units) do DoObjectScript(side .. unit, "endless = true") end
    end
  end},
}
LUA
)
printf '\nfunction Main() if endless then while true do end end end\n' >> "$folder/Media/Scripts/sample_unit.lua"
ticks=11 expect_run work 'Script.lua: "Main" stopped after more than' '?: its main chunk stopped after more than' \
  'sample_unit.lua: "Main" stopped: the scripts of this tick ran more than 100000000 instructions'
for limit in backtracking:0 lazy:0 repeat:0 loadstring:0 "long string:3" coroutines:50000 concatenation:80 \
  comparison:160 nested:0; do
  calls work "${limit%:*}" "${limit##*:}"
done
[ "$(grep -c 'Script.lua: "Main" stopped after more than' "$base/work/game.log")" -eq 9 ] ||
  { echo "work: not every case was stopped"; exit 1; }

# What scripts write, and where: a path two thousand folders deep is refused (making it took ten
# seconds and left a chain every listing then walked for minutes); a listing does not descend past
# the depth scripts may write; a missing file is named as the script named it, not where the game is
# installed; the script data folder holds at most 16 MiB in 256 files and folders;
# the scripts' lines in the log come to at most 16 MiB a game. (Every loop is bounded, so that the
# test cannot fill the disk where the bounds are missing.)
folder=$(hostile disk <<'LUA'
saved = 0
local function data()
  local value = doubled("x", 22)
  for i = 1, 3 do SaveToXml(value, "big" .. saved .. ".xml") saved = saved + 1 count = count + 1 end
end
cases = {
  {"deep", function()
    for _, depth in ipairs({2000, 100}) do
      local ok, m = pcall(SaveToXml, {1}, ("d/"):rep(depth) .. "deep.xml") log("Hostile: " .. tostring(m))
    end
  end},
  {"listing", function()
    local found = false
    for _, file in ipairs(EnumerateFiles("ScriptData")) do if file:find("bottom.xml", 1, true) then found = true end end
    log("Hostile: the deepest file listed: " .. tostring(found))
  end},
  {"missing", function() LoadFromXml("nope.xml", "Games") end},
}
for i = 1, 6 do cases[#cases + 1] = {"data", data} end
cases[#cases + 1] = {"files", function() for i = 1, 300 do SaveToXml(1, "small" .. i .. ".xml") count = count + 1 end end}
for i = 1, 2 do
  cases[#cases + 1] = {"log", function() local line = doubled("x", 20) for i = 1, 20 do log(line) count = count + 1 end end}
end
LUA
)
mkdir -p "$folder/ScriptData/$(printf 'd/%.0s' $(seq 300))"
touch "$folder/ScriptData/$(printf 'd/%.0s' $(seq 300))bottom.xml"
ticks=14 expect_run disk 'SaveToXml: refused, the path "d/d/d' 'has more than 255 characters' 'has more than 16 components' \
  'Hostile: the deepest file listed: false' \
  'LoadFromXml: Error in Lua(Games/nope.xml (FileOpen error))' 'SaveToXml: refused, the scripts of this game would have written' \
  'Scripts: 16777216 bytes of output this game'
[ -z "$(find "$folder/ScriptData" -name deep.xml)" ] || { echo "disk: the deep path was made"; exit 1; }
! grep -qF "$base" "$folder/game.log" || { echo "disk: the log names where the game is installed"; grep -F "$base" "$folder/game.log"; exit 1; }
data=$(find "$folder/ScriptData" -type f -printf '%s\n' | awk '{ sum += $1 } END { print sum + 0 }')
[ "$data" -le $((16 * 1024 * 1024 + 1024 * 1024)) ] || { echo "disk: ScriptData holds $data bytes"; exit 1; }
files=$(find "$folder/ScriptData" -name 'small*.xml' | wc -l)
[ "$files" -lt 256 ] || { echo "disk: ScriptData holds $files small files"; exit 1; }
logged=$(stat -c %s "$folder/game.log")
[ "$logged" -le $((20 * 1024 * 1024)) ] || { echo "disk: the log grew to $logged bytes"; exit 1; }

# Objects: a unit a script makes has its unit table (its id was another object's); scripts make at
# most 2,000 objects a call and none once the game holds 16,384 (200,000 pines took the program past
# a gigabyte).
hostile objects >/dev/null <<'LUA'
pines = 0
cases = {
  {"unit", function()
    local made = CreateObject("Units/light_tank.dsc", GetTerrainPoint(0, 0, -100))
    DoObjectScript(made, "log('Hostile: a made tank has its unit table: ' .. tostring(unit ~= nil))")
  end},
}
for i = 1, 9 do
  cases[#cases + 1] = {"pines", function()
    for i = 1, 3000 do
      CreateObject("World/pine.dsc", GetTerrainPoint(200 + pines % 150 * 1.3, 0, 200 + math.floor(pines / 150) * 1.3))
      pines = pines + 1 count = count + 1
    end
  end}
end
LUA
ticks=11 expect_run objects 'Hostile: a made tank has its unit table: true' 'CreateObject: refused, the game holds 16384 objects'
calls objects pines 2000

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

# An object id of the largest int: no id is left, every creation fails cleanly (a script sees nil, the
# guns fire without shells) and the mission plays on.
folder=$(mission object-id)
sed -i '0,/<Id>[^<]*<\/Id>/s//<Id>2147483647<\/Id>/' "$folder/Media/Games/Sample/Objects.xml"
cat >> "$folder/Media/Games/Sample/Script.lua" <<'LUA'

local start = Initialize
function Initialize()
  start()
  log("Hostile: made with no id left: " .. tostring((CreateObject("Units/rifleman.dsc", GetTerrainPoint(0, 0, -100)))))
end
LUA
ticks=150 expect_run object-id "Game Started" "Hostile: made with no id left: nil" "Lua::CreateObject: Unable to create object(Units/rifleman.dsc)"

# An order file that never ends is refused without being read to its end, and so is one of more orders
# than a bounded run needs. (Refused before the log opens: the message is on the standard error.)
touch "$(fresh orders-endless)/game.log"
TACTICS_ORDERS=/dev/zero expect_failure orders-endless 'TACTICS_ORDERS: "/dev/zero" holds more than 262144 bytes'
touch "$(fresh orders-many)/game.log"
seq 5000 | sed 's/.*/0 move 0 0 0/' > "$base/orders-many.txt"
TACTICS_ORDERS="$base/orders-many.txt" expect_failure orders-many 'holds more than 4096 orders'
# A folder for a file of orders is refused too (it read as no orders at all).
touch "$(fresh orders-folder)/game.log"
TACTICS_ORDERS="$base/orders-folder" expect_failure orders-folder 'is a folder, not a file of orders'

# refusals NAME MOST: the log of the run NAME holds a refused order, and at most MOST lines of them.
refusals() {
  local count
  count=$(grep -ac "NetCmd" "$base/$1/game.log" || true)
  [ "$count" -ge 1 ] && [ "$count" -le "$2" ] || { echo "$1: $count lines of refused orders"; grep -a NetCmd "$base/$1/game.log" | sed -n 1,10p; exit 1; }
  echo "$1: $count lines of refused orders: $(grep -a NetCmd "$base/$1/game.log" | sed 's/^ *[0-9]* *//' | tr '\n' ';')"
}

# As many orders as a file holds, all for one unit at one tick, in a recorded game: each replaces the
# unit's orders, and the unit's list takes every one, however full (it drops the orders that never ran
# to make room), none refused; played back, the recording runs every tick as it ran.
folder=$(mission orders-flood)
awk 'BEGIN { for (i = 0; i < 4096; ++i) printf "1 move 0 %d %d\n", -150 + i % 40, -170 + i % 7 }' >"$base/orders-flood.txt"
sed -i 's/^Type=.*/Type=1/; s/^Name=demo.replay$/Name=flood.replay/' "$folder/VRK.ini"
summary=$(cd "$folder" && TACTICS_TICKS=$ticks TACTICS_ORDERS="$base/orders-flood.txt" TACTICS_CHECK_LOG="$folder/recorded" "$program")
[[ $summary =~ ^tactics:\ $ticks\ ticks\ run ]] || { echo "orders-flood: $summary"; exit 1; }
! grep -a "NetCmd" "$folder/game.log" || { echo "orders-flood: replacing orders were refused"; exit 1; }
sed -i 's/^Type=.*/Type=3/' "$folder/VRK.ini"
played=$(cd "$folder" && TACTICS_TICKS=$ticks TACTICS_CHECK_LOG="$folder/played" "$program")
cmp -s "$folder/recorded" "$folder/played" || { echo "orders-flood: played back otherwise: $played"; exit 1; }
! grep -a "NetCmd" "$folder/game.log" || { echo "orders-flood: replacing orders were refused in the playback"; exit 1; }
echo "orders-flood: $summary, played back alike"

# refused NAME TEXT VARIABLE=VALUE...: the program with these switches ends at once with a failure, and
# its standard error names the switch and what is wrong (never a bare "std::bad_cast").
refused() {
  local name=$1 text=$2 status=0
  shift 2
  (cd "$(fresh "$name")" && env "$@" "$program") >"$base/$name.out" 2>&1 || status=$?
  [ "$status" -eq 1 ] || { echo "$name: the program ended with $status, not 1"; cat "$base/$name.out"; exit 1; }
  grep -qF "$text" "$base/$name.out" || { echo "$name: the output does not say $text"; cat "$base/$name.out"; exit 1; }
  echo "$name: refused with $status: $(grep -F "$text" "$base/$name.out" | sed -n 1p)"
}
refused switch-ticks 'TACTICS_TICKS: "ten" is not a number of ticks' TACTICS_TICKS=ten
refused switch-frames 'TACTICS_FRAMES_PER_TICK: "0" is not a number of frames' TACTICS_TICKS=10 TACTICS_FRAMES_PER_TICK=0
refused switch-select 'TACTICS_SELECT: "Farm'$'\xef\xbf\xbd''house@5" is not UTF-8 text' TACTICS_TICKS=10 \
  TACTICS_SELECT=$'Farm\xffhouse@5'
refused switch-real-time 'TACTICS_REAL_TIME: "yes" is not 1' TACTICS_TICKS=10 TACTICS_REAL_TIME=yes

# Replays: the sample tree plays its demo. The demo's bytes: the archive's header, the stream's size
# (a 32-bit count at byte 50 and the vector's 64-bit count after it), then the records from byte 62.
demo_ticks=$(wc -l <"$sample/Media/Replays/demo.checks")
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
# record ID OBJECT PARAMETER X Y Z: a command record of player 0 (X, Y, Z as the bits of their floats).
record() { printf 'C%s%s%s%s%s%s%s%s' "$(le32 "$1")" "$(le32 "$2")" "$(le32 "$3")" "$(le32 "$4")" "$(le32 "$5")" "$(le32 "$6")" "$(le32 0)" "$(le32 -1)"; }
# with_records FILE RECORDS: the records (printf escapes) put before the stream's first tick.
with_records() {
  local size count added
  size=$(od -An -tu4 -j50 -N4 "$1" | tr -d ' ')
  count=$(od -An -tu8 -j54 -N8 "$1" | tr -d ' ')
  [ "$size" = "$count" ] || { echo "the demo's stream is not where this test looks for it"; exit 1; }
  added=$(printf '%b' "$2" | wc -c)
  { head -c 50 "$1"; printf '%b' "$(le32 $((size + added)))$(le32 $((count + added)))$(le32 0)"; printf '%b' "$2"; tail -c +63 "$1"; } >"$1.new"
  mv "$1.new" "$1"
}

# Camera records of any value (a zoom of INT_MIN steps was undefined behaviour, which the sanitizer
# build stops on; factors and points that are not numbers or lie beyond any map) move the camera within
# its bounds or not at all, and the demo plays to its end as recorded: the camera is no part of the game.
folder=$(fresh replay-camera)
nan=$((0x7fc00000)) inf=$((0x7f800000)) huge=$((0x7f61b1e6)) factor=$((0x3ccccccd)) least=$((-0x80000000))
with_records "$folder/Media/Replays/demo.replay" \
  "$(record 3 0 $least $factor 0 0)$(record 3 0 3 $nan 0 0)$(record 4 $least $least $inf 0 0)$(record 2 1 1 $huge 0 0)$(record 5 0 0 $nan $nan $nan)$(record 6 0 0 $huge $huge $huge)"
summary=$(cd "$folder" && TACTICS_TICKS=$demo_ticks TACTICS_CHECK_LOG="$folder/checks" "$program")
cmp -s "$folder/checks" "$sample/Media/Replays/demo.checks" || { echo "replay-camera: the demo played otherwise: $summary"; exit 1; }
echo "replay-camera: $summary, every tick as recorded"

# A replay whose first tick floods the game: orders by the ten thousand for a unit that is not the
# recorded player's, and camera records by the thousand, each more than a tick carries (and the camera
# records more than the camera's list holds). Every order is refused, counted in a few lines of the
# log, and the demo plays to its end as recorded.
# repeated TEXT COUNT: the text COUNT times.
repeated() {
  local text=$1 count=$2 out=
  while ((count > 0)); do
    ((count & 1)) && out+=$text
    text+=$text
    count=$((count >> 1))
  done
  printf '%s' "$out"
}
folder=$(fresh replay-flood)
truck=$(awk '/<Name>Enemy truck<\/Name>/ { found = 1 } found && /<Id>/ { gsub(/[^0-9]/, ""); print; exit }' "$sample/Media/Games/Sample/Objects.xml")
with_records "$folder/Media/Replays/demo.replay" \
  "$(repeated "$(record 14 "$truck" 0 0 0 0)" 20000)$(repeated "$(record 1 0 1 0 0 0)" 5000)"
summary=$(cd "$folder" && TACTICS_TICKS=$demo_ticks TACTICS_CHECK_LOG="$folder/checks" "$program")
cmp -s "$folder/checks" "$sample/Media/Replays/demo.checks" || { echo "replay-flood: the demo played otherwise: $summary"; exit 1; }
grep -q "is not the sender's (player 0)" "$folder/game.log" && grep -q "gave more than" "$folder/game.log" ||
  { echo "replay-flood: the flood's orders were not refused"; exit 1; }
grep -q "camera orders in one tick" "$folder/game.log" || { echo "replay-flood: the camera records beyond the tick's bound were taken"; exit 1; }
refusals replay-flood 6
echo "replay-flood: $summary, every tick as recorded"

# A bounded run whose replay ends first (at its last record, or at a damaged one) ends there, says how
# far it came and fails, as when its mission does not start: it does not wait at the menu for ever.
fresh replay-short >/dev/null
ticks=$((demo_ticks + 100)) expect_failure replay-short "of $((demo_ticks + 100)) ticks"
grep -q "Replay ended" "$base/replay-short/game.log" || { echo "replay-short: the replay did not end"; exit 1; }
folder=$(fresh replay-damaged)
# The tick record of tick 200 gets a tag that is no record's.
at=$(LC_ALL=C grep -obUaP '\x52\xc8\x00\x00\x00' "$folder/Media/Replays/demo.replay" | sed -n 1p | cut -d: -f1)
[ -n "$at" ] || { echo "replay-damaged: no record of tick 200"; exit 1; }
printf 'Z' | dd of="$folder/Media/Replays/demo.replay" bs=1 seek="$at" conv=notrunc status=none
ticks=$demo_ticks expect_failure replay-damaged "tactics: the run ended after 20"

echo "the hostile data stopped nothing but itself"
