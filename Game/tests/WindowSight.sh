#!/usr/bin/env bash
# What a player sees in the program's window (run on a virtual X display of 1024 x 768), driven by
# real X input events (clicks of 30 ms, key taps of 50 ms) and read back from the screen ("xwd").
#
# The program is played twice from the sample data tree, the same way each time: the main menu, the
# settings screen, its delete question (answered No), back to the menu, the sample mission started from
# it, its briefing closed, the strategic map (Tab, which opens it on its units tab, and Tab again), the
# minimap turned to the whole map and clicked where the player's light tank stands (the camera jumps
# there), the game paused, the in-game menu, back to the main menu, Exit and the farewell screen
# closed. The second time the GUI resources have no captions and the light tank's descriptor is missing
# (the tank leaves the mission, and the system's box that says so is answered; everything else is as
# before). So:
#   - every button of those screens shows its caption: inside each button, text pixels set the
#     screen of the first run apart from the same screen of the second; between the briefing's tabs
#     none do (no caption runs out of its button);
#   - a disabled button looks disabled: dimmer and less coloured than an enabled one of its screen (the
#     main menu's Multiplayer and Editor, the briefing's units tab, the strategic map's order buttons
#     with no unit chosen);
#   - the player's unit in view is drawn: where the tank stands, the first run's screen differs from
#     the bare ground of the second.
# Waits are for signs (log lines, pixels that change), never for a fixed time, each within the bound
# of ProgramTestLib.sh; a click or key is given once: one that brings no sign fails the test. The
# farewell screen, which closes by itself ten seconds after it opens, stays until its button is
# pressed (TACTICS_FAREWELL_SECONDS), so that a busy machine cannot miss it.
set -euo pipefail
program=$1
sample=$2
frametool=$3
source "$(dirname "$0")/ProgramTestLib.sh"
# A failure keeps each run's log, any crash dump the program wrote (its stack, registers and memory
# map), the stacks of a program still running and the last screens in window-sight/, for a fault
# that shows only now and then.
on_failure() {
  local folder name dump
  mkdir -p window-sight
  if [ -f "$game_log" ]; then
    echo "the end of $run's log:"
    tail -n 20 "$game_log"
  fi
  gone tactics || thread_stacks "$(pid_of tactics)" "window-sight/$run-stacks.txt"
  # The screen as the program left it, and the one before the last click: which screen a lost
  # click found.
  xwd -root -silent >"window-sight/$run-last.xwd" 2>/dev/null || true
  [ -f "$base/before.xwd" ] && cp "$base/before.xwd" "window-sight/$run-before.xwd"
  for folder in "$base"/*/; do
    [ -d "$folder" ] || continue
    name=$(basename "$folder")
    [ -f "$folder/game.log" ] && cp "$folder/game.log" "window-sight/$name-game.log"
    while IFS= read -r dump; do
      cp "$dump" "window-sight/$name-$(basename "$dump")"
      echo "$name: the program left a crash dump: window-sight/$name-$(basename "$dump")"
    done < <(find "$folder" -maxdepth 2 -name '*.dmp' 2>/dev/null)
  done
  echo "logs kept in $(realpath window-sight)"
}
# What an earlier failure kept goes: the screens a failure keeps are written before the cleanup runs.
rm -rf window-sight

# ---- screens and signs ----------------------------------------------------------------------------

# differ A B LEFT TOP RIGHT BOTTOM: pixels of the rectangle that differ clearly between two screens.
differ() { "$frametool" differ "$1" "$2" "$3" "$4" "$5" "$6" 40; }
# shows LEFT TOP RIGHT BOTTOM RMIN RMAX GMIN GMAX BMIN BMAX: the screen's rectangle holds at least 30
# pixels of the colour range; the screen is left in now.xwd.
shows() {
  shot "$base/now.xwd"
  [ "$("$frametool" count "$base/now.xwd" "$@")" -ge 30 ]
}
# keep NAME: the screen that showed the last sign, kept as the run's screen NAME.
keep() { cp "$base/now.xwd" "$base/$run-$1.xwd"; }

# ---- the screens' buttons (the sample's GUI resources on a 1024 x 768 window) -------------------------

# Rectangles "left top right bottom", one per button, in screen pixels (`row` gives the menus' rows).
main_menu=("$(row 0)" "$(row 1)" "$(row 2)" "$(row 3)" "$(row 4)")  # Campaign .. Exit
game_menu=("$(row 0)" "$(row 1)" "$(row 2)" "$(row 3)" "$(row 5)")  # New game .. Back, Resume
settings=("448 252 504 270" "512 252 568 270" "560 524 616 542" "632 524 688 542" "676 226 696 242")  # New, Delete, OK, Cancel, the drop-down's
question=("460 432 516 450" "516 432 572 450")  # Yes, No
farewell=("416 384 608 416")                      # Close
centre="400 280 624 500"
# The minimap's whole map on a 1024 x 768 window: the valley's 1024 units a side on its 168 pixels
# from (4, 596). Where the player's light tank stands on it, by the sample's record of its objects.
tank_place=$(place_of "Player light tank")
tank_on_minimap=$(echo "$tank_place" | awk '{ printf "%d,%d", 4 + (512 + $1) * 168 / 1024 + 0.5, 596 + (512 - $2) * 168 / 1024 + 0.5 }')
# The strategic map's buttons: the close (the briefing's start in its place), the units tab; the order
# buttons (move .. deploy, then stop) in two rows of four.
map_close="952 16 1008 34"
objectives_tab="16 16 100 34"
units_tab="104 16 160 34"
tabs_gap="100 16 104 34"
orders=()
for i in 0 1 2 3 4 5 6 7; do
  orders+=("$((736 + 60 * (i % 4))) $((144 + 21 * (i / 4))) $((792 + 60 * (i % 4))) $((162 + 21 * (i / 4)))")
done

# ---- one play -----------------------------------------------------------------------------------------

# box_window: the window of the system's box, while the program shows one (from a process of its own,
# "message-box"); nothing otherwise.
box_window() {
  pgrep -P "$(pid_of tactics)" -f '^message-box' >/dev/null || return 0
  local window
  for window in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) (has no name).*/\1/p'); do
    xwininfo -id "$window" | grep IsViewable >/dev/null && { echo "$window"; return 0; }
  done
}
no_box() { [ -z "$(box_window)" ]; }
briefing_or_box() { holds "$game_log" "Briefing shown" || ! no_box; }

# farewell_shows: where the farewell screen's button stands, the screen differs both from the menu
# before it and from the blank screen (the menu goes before the farewell screen shows).
farewell_shows() {
  shot "$base/now.xwd"
  [ "$(differ "$base/now.xwd" "$base/before.xwd" ${farewell[0]})" -ge 20 ] &&
    [ "$(differ "$base/now.xwd" "$base/$run-blank.xwd" ${farewell[0]})" -ge 20 ]
}

play() {
  run=$1
  folder=$base/$run
  game_log=$folder/game.log
  cp -r "$sample" "$folder"
  printf '[Game]\nLogFile=game.log\n[Video]\nFullscreen=0\n[Replay]\nType=0\n' >"$folder/VRK.ini"
  if [ "$run" = bare ]; then
    for file in "$folder"/Media/GUI/mainMenu*/*.xml; do sed -i 's|<Caption>[^<]*</Caption>|<Caption></Caption>|' "$file"; done
    rm "$folder/Media/Descs/Units/light_tank.dsc"
  fi
  shot "$base/$run-blank.xwd"
  (cd "$folder" && TACTICS_FAREWELL_SECONDS=3600 exec "$program") &
  started tactics $!
  local xid
  wait_window xid '^Tactics$'
  focus "$xid"
  wait_log "Application running"
  wait_for "the main menu" differs "$base/$run-blank.xwd" ${main_menu[0]}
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
  # system's box, where the X server has the fonts to show one: it is answered as a player answers
  # it, with Return, and the game window is brought to the front again.
  wait_for "the briefing, or a box" briefing_or_box
  local box
  box=$(box_window)
  if [ -n "$box" ]; then
    focus "$box"
    tap Return
    wait_for "the box to close" no_box
    focus "$xid"
    echo "$run: the box of the mission's load answered"
  fi
  # The briefing is up by its log, and its Start button in its green (olive under the mouse): the
  # loading screen that comes first may have that green there too, and a click on it is lost.
  wait_log "Briefing shown"
  wait_for "the briefing's Start button" shows 952 16 1008 34 40 180 100 160 0 70
  keep briefing
  act "980,25" 0 0 1024 60                     # the briefing's Start: the game screen
  wait_log "Game Started"
  # A second of the mission: its script sent the airplanes, the units stood through ticks at rest.
  wait_log "Sample: the player's airplanes take off"
  act "key:Tab" ${orders[0]}                   # the strategic map, on its units tab: the order buttons
  keep orders
  act "key:Tab" 736 0 1008 120                 # back to the game screen
  # Paused, nothing moves on the screen but what the player does: the paused text shows at the centre.
  tap space
  wait_for "the paused text" shows $centre 150 255 150 255 0 100
  act "key:grave" 4 596 172 764                # the minimap shows the whole map
  act "$tank_on_minimap" $centre               # the camera jumps to the tank
  keep army
  act "key:Escape" $(row 5)                    # the in-game menu with Resume
  keep ingame
  act "511,304" ${main_menu[4]}                # Back: the main page, Exit again
  shot "$base/before.xwd"
  click 511 344                                # Exit: the farewell screen
  wait_for "the farewell screen" farewell_shows
  keep farewell
  click 512 400                                # Close: the program ends
  ends tactics
  [ "$status" -eq 0 ] || fail "the program ended with $status"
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
captions orders "${orders[@]}"
captions briefing "$objectives_tab" "$units_tab"
# A caption stays inside its button: between the briefing's two tabs the screens of the two runs are
# alike (a caption wider than its tab would run over into the other).
gap=$(differ "$base/army-briefing.xwd" "$base/bare-briefing.xwd" $tabs_gap)
if [ "$gap" -ge 3 ]; then
  echo "briefing: a caption runs out of its tab: $gap text pixels between the tabs"
  failed=1
fi

# dimmer SCREEN ENABLED DISABLED...: each disabled button of the first run's screen looks dimmer and
# less coloured than the enabled one: the mean of its pixels' brightest channel, and the mean of their
# brightest less their darkest, both at least 20 levels below the enabled button's.
dimmer() {
  local screen=$1 enabled=$2 rect light colour dim grey
  shift 2
  read -r light colour < <("$frametool" tone "$base/army-$screen.xwd" $enabled)
  for rect in "$@"; do
    read -r dim grey < <("$frametool" tone "$base/army-$screen.xwd" $rect)
    if ((dim + 20 > light || grey + 20 > colour)); then
      echo "$screen: the disabled button at $rect (brightness $dim, colour $grey) does not look dimmer than the enabled one at $enabled ($light, $colour)"
      failed=1
    else
      echo "$screen: the disabled button at $rect ($dim, $grey) is dimmer than the enabled one ($light, $colour)"
    fi
  done
}
dimmer menu "${main_menu[0]}" "${main_menu[1]}" "${main_menu[3]}"
dimmer briefing "$map_close" "$units_tab"
dimmer orders "$map_close" "${orders[@]}"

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
echo "every button shows its caption, the disabled ones look dimmer, the player's tank is drawn where it stands"
