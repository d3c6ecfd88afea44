#!/usr/bin/env bash
# What a player sees in the program's window (run under xvfb-run with a 1024 x 768 screen), driven by
# real X input events (clicks of 30 ms, key taps of 50 ms) and read back from the screen ("xwd").
#
# The program is played twice from the sample data tree, the same way each time: the main menu, the
# settings screen, its delete question (answered No), back to the menu, the sample mission started from
# it (the second time the system's box that says it loaded with errors answered), its briefing closed,
# the minimap turned to the whole map and clicked where the player's light tank stands (the camera
# jumps there), the game paused, the in-game menu, back to the main menu, Exit and the farewell screen
# closed. The second time the GUI resources have no captions and the light
# tank's descriptor is missing (the tank leaves the mission; everything else is as before). So:
#   - every button of those screens shows its caption: inside each button, text pixels set the
#     screen of the first run apart from the same screen of the second;
#   - the player's unit in view is drawn: where the tank stands, the first run's screen differs from
#     the bare ground of the second.
# Waits are for signs (log lines, pixels that change), never for a fixed time, each within a bound of
# its own in seconds; a click or key is given once: one that brings no sign fails the test. The
# farewell screen, which closes by itself ten seconds after it opens, stays until its button is
# pressed (TACTICS_FAREWELL_SECONDS), so that a busy machine cannot miss it.
set -euo pipefail
program=$1
sample=$2
frametool=$3
base=$(mktemp -d)
pid=
source "$(dirname "$0")/ThreadStacks.sh"
# A failure keeps each run's log, any crash dump the program wrote (its stack, registers and memory
# map), the stacks of a program still running and the last screens in window-sight/, for a fault
# that shows only now and then.
cleanup() {
  local status=$? current=${run:-run} run name dump
  if [ "$status" != 0 ]; then
    mkdir -p window-sight
    [ -n "$pid" ] && thread_stacks "$pid" "window-sight/$current-stacks.txt"
    # The screen as the program left it, and the one before the last click: which screen a lost
    # click found.
    xwd -root -silent >"window-sight/$current-last.xwd" 2>/dev/null || true
    [ -f "$base/before.xwd" ] && cp "$base/before.xwd" "window-sight/$current-before.xwd"
  fi
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fi
  if [ "$status" != 0 ]; then
    for run in "$base"/*/; do
      [ -d "$run" ] || continue
      name=$(basename "$run")
      [ -f "$run/game.log" ] && cp "$run/game.log" "window-sight/$name-game.log"
      while IFS= read -r dump; do
        cp "$dump" "window-sight/$name-$(basename "$dump")"
        echo "$name: the program left a crash dump: window-sight/$name-$(basename "$dump")"
      done < <(find "$run" -maxdepth 2 -name '*.dmp' 2>/dev/null)
    done
    echo "logs kept in $(realpath window-sight)"
  fi
  rm -rf "$base"
}
trap cleanup EXIT
# What an earlier failure kept goes: the screens a failure keeps are written before the cleanup runs.
rm -rf window-sight

# ---- screens and signs ----------------------------------------------------------------------------

shot() { xwd -root -silent >"$1"; }
# differ A B LEFT TOP RIGHT BOTTOM: pixels of the rectangle that differ clearly between two screens.
differ() { "$frametool" differ "$1" "$2" "$3" "$4" "$5" "$6" 40; }
alive() { kill -0 "$pid" 2>/dev/null || { echo "$run: the program ended early"; tail -20 "$folder/game.log" || true; exit 1; }; }
# wait_log TEXT: until the run's log holds the line (two minutes at most).
wait_log() {
  local until=$((SECONDS + 120))
  while ((SECONDS < until)); do
    grep -qF "$1" "$folder/game.log" 2>/dev/null && return 0
    alive
    sleep 0.1
  done
  echo "$run: no \"$1\" in the log; its end:"
  tail -n 20 "$folder/game.log" || true
  exit 1
}
# changed REFERENCE LEFT TOP RIGHT BOTTOM [SECONDS]: whether the screen's rectangle comes to differ from
# the reference's in at least 20 pixels within the time (20 s by default); the screen is left in now.xwd.
changed() {
  local until=$((SECONDS + ${6:-20}))
  while ((SECONDS < until)); do
    alive
    shot "$base/now.xwd"
    [ "$(differ "$base/now.xwd" "$1" "$2" "$3" "$4" "$5")" -ge 20 ] && return 0
    sleep 0.1
  done
  return 1
}
# shows LEFT TOP RIGHT BOTTOM RMIN RMAX GMIN GMAX BMIN BMAX: whether the screen's rectangle comes to
# hold at least 30 pixels of the colour range within two minutes; the screen is left in now.xwd.
shows() {
  local until=$((SECONDS + 120))
  while ((SECONDS < until)); do
    alive
    shot "$base/now.xwd"
    [ "$("$frametool" count "$base/now.xwd" "$@")" -ge 30 ] && return 0
    sleep 0.1
  done
  return 1
}
# box_shows SCREEN: the screen shows the system's message box of one line of text in its middle: its
# grey face (SDL's box on X; nothing else on these screens has that grey there) and its OK button.
box_shows() {
  [ "$("$frametool" count "$1" 312 200 712 340 54 58 52 56 51 55)" -ge 15000 ] &&
    [ "$("$frametool" count "$1" 470 280 552 308 103 107 100 104 97 101)" -ge 1000 ]
}
# keep NAME: the screen that showed the last sign, kept as the run's screen NAME.
keep() { cp "$base/now.xwd" "$base/$run-$1.xwd"; }
click() {
  xdotool mousemove "$1" "$2"
  xdotool mousedown 1
  sleep 0.03
  xdotool mouseup 1
}
tap() {
  xdotool keydown "$1"
  sleep 0.05
  xdotool keyup "$1"
}
# act WHAT SIGN...: does the action (a click "X Y" or a key "key NAME") once, then waits for the
# sign: its rectangle changes against the screen before the action (a minute at most). Leaves that
# screen in now.xwd. An action without its sign fails the test: lost input is never given again.
act() {
  local what=$1 left=$2 top=$3 right=$4 bottom=$5
  shot "$base/before.xwd"
  case $what in
    key:*) tap "${what#key:}" ;;
    *) click ${what//,/ } ;;
  esac
  changed "$base/before.xwd" "$left" "$top" "$right" "$bottom" 60 && return 0
  echo "$run: $what changed nothing in $left $top $right $bottom"
  mkdir -p window-sight
  cp "$base/before.xwd" window-sight/failed-before.xwd
  cp "$base/now.xwd" window-sight/failed-after.xwd
  exit 1
}

# ---- the screens' buttons (the sample's GUI resources on a 1024 x 768 window) -------------------------

# Rectangles "left top right bottom", one per button, in screen pixels.
row() { echo "415 $((184 + 40 * $1)) 607 $((216 + 40 * $1))"; }
main_menu=("$(row 0)" "$(row 1)" "$(row 2)" "$(row 3)" "$(row 4)")  # Campaign .. Exit
game_menu=("$(row 0)" "$(row 1)" "$(row 2)" "$(row 3)" "$(row 5)")  # New game .. Back, Resume
settings=("448 252 504 270" "512 252 568 270" "560 524 616 542" "632 524 688 542" "676 226 696 242")  # New, Delete, OK, Cancel, the drop-down's
question=("460 432 516 450" "516 432 572 450")  # Yes, No
farewell=("416 384 608 416")                      # Close
centre="400 280 624 500"

# ---- one play -----------------------------------------------------------------------------------------

play() {
  run=$1
  folder=$base/$run
  cp -r "$sample" "$folder"
  printf '[Game]\nLogFile=game.log\n[Video]\nFullscreen=0\n[Replay]\nType=0\n' >"$folder/VRK.ini"
  if [ "$run" = bare ]; then
    for file in "$folder"/Media/GUI/mainMenu*/*.xml; do sed -i 's|<Caption>[^<]*</Caption>|<Caption></Caption>|' "$file"; done
    rm "$folder/Media/Descs/Units/light_tank.dsc"
  fi
  shot "$base/$run-blank.xwd"
  (cd "$folder" && TACTICS_FAREWELL_SECONDS=3600 exec "$program") &
  pid=$!
  local xid
  xid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tactics$' | head -n 1)
  [ -n "$xid" ] || { echo "$run: no window"; exit 1; }
  xdotool windowfocus --sync "$xid"
  wait_log "Application running"
  changed "$base/$run-blank.xwd" ${main_menu[0]} 120 || { echo "$run: no main menu"; exit 1; }
  keep menu

  act "511,280" ${settings[2]}                 # Settings: the settings screen's OK appears
  keep settings
  act "540,261" ${question[0]}                 # Delete: the question's Yes appears
  keep question
  act "544,441" ${question[0]}                 # No: back to the settings screen
  act "660,533" ${settings[2]}                 # Cancel: back to the main menu
  sed -i 's|^\[Game\]$|[Game]\nName=Sample|' "$folder/VRK.ini"
  act "511,200" ${main_menu[4]}                # Campaign: the game page (Exit goes)
  shot "$base/before.xwd"
  click 511 200                                # New game: the mission loads, the briefing shows
  # A mission that loads with errors (the bare run's, without the tank's descriptor) says so in the
  # system's box, over the middle of the screen: it is answered as a player answers it, with a click
  # on its OK, and the box goes.
  local until=$((SECONDS + 120)) answered=0
  while ((SECONDS < until)) && ! grep -qF "Briefing shown" "$folder/game.log" 2>/dev/null; do
    alive
    shot "$base/now.xwd"
    if [ "$answered" -eq 0 ] && box_shows "$base/now.xwd"; then
      click 510 294
      answered=1
      echo "$run: the box of the mission's load answered"
    fi
    sleep 0.1
  done
  # The briefing is up by its log, and its Start button in its green (olive under the mouse): the
  # loading screen that comes first may have that green there too, and a click on it is lost.
  wait_log "Briefing shown"
  shows 952 16 1008 34 40 180 100 160 0 70 || { echo "$run: no briefing"; exit 1; }
  act "980,25" 0 0 1024 60                     # the briefing's Start: the game screen
  wait_log "Game Started"
  # A second of the mission: its script sent the airplanes, the units stood through ticks at rest.
  wait_log "Sample: the player's airplanes take off"
  # Paused, nothing moves on the screen but what the player does: the paused text shows at the centre.
  tap space
  paused=0
  local until=$((SECONDS + 60))
  while ((SECONDS < until)); do
    alive
    shot "$base/now.xwd"
    [ "$("$frametool" count "$base/now.xwd" $centre 150 255 150 255 0 100)" -ge 30 ] && { paused=1; break; }
    sleep 0.1
  done
  [ "$paused" -eq 1 ] || { echo "$run: no paused text"; exit 1; }
  act "key:grave" 4 596 172 764                # the minimap shows the whole map
  # The whole map is 1024 units on the minimap's 168 pixels: the light tank stands at (-105, -150).
  act "71,705" $centre                         # the camera jumps to the tank
  keep army
  act "key:Escape" $(row 5)                    # the in-game menu with Resume
  keep ingame
  act "511,304" ${main_menu[4]}                # Back: the main page, Exit again
  # Exit: the farewell screen. The menu goes before it shows: where its button stands, the screen
  # comes to differ both from the menu before and from the blank screen (a minute at most).
  shot "$base/before.xwd"
  click 511 344
  farewell_seen=0
  local until=$((SECONDS + 60))
  while ((SECONDS < until)); do
    alive
    shot "$base/now.xwd"
    if [ "$(differ "$base/now.xwd" "$base/before.xwd" ${farewell[0]})" -ge 20 ] &&
      [ "$(differ "$base/now.xwd" "$base/$run-blank.xwd" ${farewell[0]})" -ge 20 ]; then
      farewell_seen=1
      break
    fi
    sleep 0.1
  done
  [ "$farewell_seen" -eq 1 ] || { echo "$run: no farewell screen"; exit 1; }
  keep farewell
  click 512 400                                # Close: the program ends
  local status=0
  timeout 120 tail --pid="$pid" -f /dev/null || { echo "$run: the farewell screen did not close"; exit 1; }
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || { echo "$run: the program ended with $status"; exit 1; }
  echo "$run: played through"
}

play army
play bare

# ---- what the screens show ------------------------------------------------------------------------------

failed=0
# captions SCREEN RECTANGLES...: each button's caption, in text pixels against the screen without.
captions() {
  local screen=$1
  shift
  for rect in "$@"; do
    local count
    count=$(differ "$base/army-$screen.xwd" "$base/bare-$screen.xwd" $rect)
    if [ "$count" -lt 15 ]; then
      echo "$screen: no caption in the button at $rect ($count text pixels)"
      failed=1
    fi
  done
}
captions menu "${main_menu[@]}"
captions settings "${settings[@]}"
captions question "${question[@]}"
captions ingame "${game_menu[@]}"
captions farewell "${farewell[@]}"

tank=$(differ "$base/army-army.xwd" "$base/bare-army.xwd" $centre)
echo "where the light tank stands: $tank pixels differ from the bare ground"
if [ "$tank" -lt 300 ]; then
  echo "the player's light tank is not drawn where it stands"
  failed=1
fi
if [ "$failed" -ne 0 ]; then
  # The screens stay where the test ran, to look at ("frametool png").
  mkdir -p window-sight
  cp "$base"/*.xwd window-sight/
  exit 1
fi
echo "every button shows its caption, the player's tank is drawn where it stands"
