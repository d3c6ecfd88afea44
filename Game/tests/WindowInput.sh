#!/usr/bin/env bash
# The program in a window (run on a virtual X display of 1024 x 768) takes every click and key a
# player gives and always ends when asked to; real X input events (clicks of 30 ms, key taps of 50 ms),
# the screen read back ("xwd").
#   WindowInput.sh PROGRAM SAMPLE-TREE FRAMETOOL CLOSEREQUEST MODE
# MODE: input, menus, mission, newgame_escape, newgame_space, newgame_map, newgame_menu or camera.
#
# input:   twenty quick clicks (Settings, Cancel, ten times) each act once: every one brings its screen,
#          and none is given twice; "Alice" tapped into the new-profile screen as it opens makes the
#          profile "Alice", and with two Backspace taps after it "Ali"; the settings file, read-only,
#          cannot remember the profile: that is logged and the program plays on; the question whether
#          to delete "Ali" is not answered Yes by Enter, and Escape answers it No; a close request (the
#          window manager's WM_DELETE_WINDOW) on the settings screen ends it.
# menus:   a close request on the main menu, the new-profile screen and the delete question each ends
#          the program; the system's message box of a mission that does not load shows over the
#          window (its own pixels: the X server has the fonts it needs), its long text wrapped, the box
#          whole on the screen (BoxTestLib.sh); Enter answers it and the main menu comes, its text
#          logged once; a quit signal while that box is up ends the program.
# camera:  the sample mission, paused: a sideways drag of the middle button and the reverse drag with
#          Ctrl and the right button turn the view and bring it back; a drag up and down tilts it and
#          brings it back; three wheel notches out zoom visibly (the dark pixels of the player's
#          units shrink by a fourth at least) and three in bring the view back (nearly: the pixels
#          still apart are fewer than a fifth of those the zoom out moved).
# mission: the sample mission, its settings file read-only, plays (its script's first lines come),
#          and a close request on its briefing (the mission never started: no "Game Started"), its
#          strategic map, its in-game menu and its result screen (the mission won by its script) each
#          ends the program. So does a close request while the mission's start waits on its script's
#          message box: the start goes no further (no briefing, no error), and the program ends at
#          once.
# newgame_escape: the player's route from a won mission to the next, and on to the one after, within
#          one program: the sample mission is won (its script wins once the test lays a file down) while
#          the cursor rests on the battlefield where the result screen's button comes; the button shows
#          it is under the cursor; Escape over the result screen answers it, and the menu's game page
#          comes; New game, the briefing's Start, and the new game takes its first clicks, each seen
#          to act: Space pauses it; the player's light tank under the cursor is named in the status
#          panel, a click selects it (its order buttons come), a selection frame dragged round it shows
#          while the button is held; the minimap shows the whole map, a right click on it orders the
#          tank there and a left click moves the view; Escape brings the in-game menu, its Resume the
#          game; Space again, and the tank drives off as ordered (the test's script logs it). That
#          game is won in turn and answered, and the next takes its first clicks; a close request
#          ends the program.
# newgame_space, newgame_map, newgame_menu: the same route once, with Space over the result screen (it
#          pauses nothing behind it) and a click on its button where the cursor rests; with the
#          strategic map open when the mission is won; and with no result at all: the in-game menu's
#          New game ends the game under way. Each route is a mode of its own, a program of its own.
#
# Waits are for signs (log lines, pixels that change) within the generous bound of ProgramTestLib.sh,
# never for a fixed time; an action whose sign does not come fails the test: it is never given again.
set -euo pipefail
program=$1
sample=$2
frametool=$3
closerequest=$4
mode=$5
source "$(dirname "$0")/ProgramTestLib.sh"
source "$(dirname "$0")/BoxTestLib.sh"
# A failure shows the end of the run's log and keeps in window-input/ the stacks of a program still
# running and the screen last read.
on_failure() {
  [ -f "$game_log" ] && grep -av "Some trouble" "$game_log" | tail -15
  mkdir -p window-input
  gone tactics || thread_stacks "$(pid_of tactics)" "window-input/$mode-$run-stacks.txt"
  [ -f "$base/now.xwd" ] && cp "$base/now.xwd" "window-input/$mode-$run-failed.xwd"
  echo "its stacks and the screen last read kept in $(realpath window-input)"
}

# The sample's GUI on a 1024 x 768 window: the settings screen's OK, the question's Yes, the
# new-profile screen's middle (the main menu's and the game page's rows: `row`).
settings_ok="560 524 616 542"
question_yes="460 432 516 450"
middle="300 300 724 468"

# start RUN [MISSION [SCRIPT]]: the program in a copy of the sample tree, windowed, its settings file
# read-only; with a mission named, the program goes straight to it, and SCRIPT is added to the end of
# the sample mission's script. Returns once the window shows.
start() {
  run=$1
  folder=$base/$run
  game_log=$folder/game.log
  cp -r "$sample" "$folder"
  [ -z "${3:-}" ] || printf '\n%s\n' "$3" >>"$folder/Media/Games/Sample/Script.lua"
  printf '[Game]\nLogFile=game.log\n%b[Video]\nFullscreen=0\n[Replay]\nType=0\n' "${2:+Name=$2\n}" >"$folder/VRK.ini"
  chmod a-w "$folder/VRK.ini"
  shot "$base/blank.xwd"
  (cd "$folder" && exec "$program") &
  started tactics $!
  wait_window xid '^Tactics$'
  focus "$xid"
}
# menu: the main menu shows.
menu() {
  wait_log "Application running"
  wait_for "the main menu" differs "$base/blank.xwd" $(row 0)
}
# ended HOW: the program ends, with status 0.
ended() {
  ends tactics
  [ "$status" -eq 0 ] || fail "ended with $status after $1"
  echo "$run: ended on $1"
}
# saved NAME: the profile of that name is written.
saved() {
  wait_for "the profile \"$1\"" test -f "$folder/Players/$1/settings.gpr"
  echo "$run: the profile \"$1\" is saved"
}
close_request() {
  "$closerequest" "$xid" || fail "no close request sent"
  ended "a close request"
}
# briefing: the sample mission named at the start shows its briefing: its log says so, and its Start
# button is on the screen (pixels alone may be the loading screen's picture, where a click is lost).
briefing() {
  wait_log "Briefing shown"
  wait_for "the briefing's Start button" differs "$base/blank.xwd" 952 16 1008 34
}
# The sample mission won at its first second, as the game window sees a mission won: its result
# screen comes with its green "Victory" button, edged in blue, in the middle of the window (the
# briefing's map has that green too, never the edge).
won='local playMain = Main
function Main()
  playMain()
  if GetGameTime() >= 1 then SetEvent("Win") end
end'
# The sample mission won once the file win.flag lies in its folder (the test lays it down); the
# player's light tank, once it is more than five units from where it stood at the first tick, says so
# in the log, once a game.
won_on_flag='local playMain = Main
local tankStart
local tankMoved = false
function Main()
  playMain()
  if IsFileExists("Games/Sample/win.flag") then SetEvent("Win") end
  local at = GetPosition("Player light tank")
  if at == nil or tankMoved then return end
  tankStart = tankStart or at
  if (at[1] - tankStart[1]) ^ 2 + (at[3] - tankStart[3]) ^ 2 > 25 then
    tankMoved = true
    log("Sample test: the light tank has left its place")
  end
end'
# The sample mission's start held by its script's message box, as a mission whose Initialize ends
# with one.
held_start='local sampleInitialize = Initialize
function Initialize()
  sampleInitialize()
  game.MessageBox("The test holds the start")
end'
# script_box_shows: the GUI's message box is up: its yellow text over the loading screen.
script_box_shows() {
  shot "$base/now.xwd"
  [ "$("$frametool" count "$base/now.xwd" 340 340 680 370 200 255 200 255 0 90)" -ge 100 ]
}
# victory_lit: the result screen's "Victory" button, edged in blue, lit as the button under the cursor.
victory_lit() {
  shot "$base/now.xwd"
  [ "$("$frametool" count "$base/now.xwd" 420 370 604 396 100 160 120 170 0 60)" -ge 3000 ] &&
    [ "$("$frametool" count "$base/now.xwd" 416 372 421 394 60 160 80 160 180 255)" -ge 15 ]
}
# logged_times COUNT TEXT: the run's log holds the text COUNT times or more.
logged_times() { [ "$(grep -caF "$2" "$game_log")" -ge "$1" ]; }
victory_shows() {
  shot "$base/now.xwd"
  [ "$("$frametool" count "$base/now.xwd" 420 370 604 396 50 80 115 140 15 50)" -ge 3000 ] &&
    [ "$("$frametool" count "$base/now.xwd" 416 372 421 394 40 110 110 145 180 220)" -ge 15 ]
}
# The battlefield's view on the screen, above the panels; a screen whose view is the start's but for a
# few pixels (a turn of the camera changes tens of thousands).
view="0 30 1024 590"
# apart_from_start: how many pixels of the view differ between the screen now (now.xwd) and the start.
apart_from_start() { "$frametool" differ "$base/now.xwd" "$base/start.xwd" $view 40; }
# near_start MOST: the view is the start's but for at most MOST pixels.
near_start() {
  shot "$base/now.xwd"
  [ "$(apart_from_start)" -le "$1" ]
}
# as_at_start: the view is back where it started. A drag taken in many steps (its reports read in as
# many frames) rounds differently from one taken in a step or two: the edges of a few hundred pixels
# differ then (256 when every report had a frame of its own), while a drag that lost a single report
# leaves tens of thousands apart.
as_at_start() { near_start 1000; }
# paused_shows: the paused text in the middle of the screen.
paused_shows() {
  shot "$base/now.xwd"
  [ "$("$frametool" count "$base/now.xwd" 400 280 624 500 150 255 150 255 0 100)" -ge 30 ]
}
# dark SCREEN: the view's dark pixels (the player's units', which the mission's camera looks at, and
# their shadows).
dark() { "$frametool" count "$1" $view 0 110 0 110 0 110; }
dark_at_most() {
  shot "$base/now.xwd"
  [ "$(dark "$base/now.xwd")" -le "$1" ]
}
# moves X Y DX DY N: xdotool's words for N moves of the mouse by (DX, DY) from (X, Y).
moves() {
  local i
  for ((i = 1; i <= $5; i++)); do echo -n "mousemove $(($1 + i * $3)) $(($2 + i * $4)) "; done
}
# box_shows: the system's message box shows in the middle of the screen: its window, and its grey face
# (SDL's box on X; nothing else the program shows there has that grey) drawn there; the screen is left
# in $base/now.xwd.
box_shows() {
  system_box_shows || return 1
  shot "$base/now.xwd"
  [ "$("$frametool" count "$base/now.xwd" 312 200 712 340 54 58 52 56 51 55)" -ge 15000 ]
}
box_gone() { ! box_shows; }
play() {
  briefing
  act "980,25" 0 0 1024 60                     # the briefing's Start: the game screen
  wait_log "Game Started"
  wait_log "Sample: the player's airplanes take off"
}
# The sample's screen as a new game begins (1024 x 768): where the player's light tank stands in the
# view, the status panel's name line, the buttons panel's order buttons; a rectangle round the tank
# for a selection frame. The minimap's whole map: the valley's 1024 units a side on its 168 pixels
# from (4, 596); the tank's order goes 60 units west of where it stands, the view to the map's middle.
tank="505 325"
status_name="180 658 420 676"
order_buttons="840 656 1020 700"
frame_from="445 285"
frame_to="565 365"
frame_edges="440 280 570 370"
tank_place=$(place_of "Player light tank")
order_on_minimap=$(echo "$tank_place" | awk '{ printf "%d %d", 4 + (512 + $1 - 60) * 168 / 1024 + 0.5, 596 + (512 - $2) * 168 / 1024 + 0.5 }')
minimap="4 596 172 764"
# frame_shows: the selection frame's pure green outline round the tank.
frame_shows() {
  shot "$base/now.xwd"
  [ "$("$frametool" count "$base/now.xwd" $frame_edges 0 60 200 255 0 60)" -ge 100 ]
}
# first_clicks GAMES: the first clicks of the run's game number GAMES (a new one), as the newgame mode
# says; each waits for its sign.
first_clicks() {
  local games=$1
  tap space                                    # paused: nothing moves but what the player does
  wait_for "the paused text" paused_shows
  shot "$base/before.xwd"
  xdotool mousemove $tank
  wait_for "the tank's name under the cursor" differs "$base/before.xwd" $status_name
  act "${tank/ /,}" $order_buttons             # a click on it: selected, its order buttons come
  # Off the tank, the click's release taken: its name goes from the status panel. Then the drag.
  shot "$base/before.xwd"
  xdotool mousemove $frame_from
  wait_for "the tank's name to go from the status panel" differs "$base/before.xwd" $status_name
  xdotool mousedown 1 mousemove $frame_to
  wait_for "the selection frame while the button is held" frame_shows
  xdotool mouseup 1
  act "key:grave" $minimap                     # the minimap shows the whole map
  xdotool mousemove $order_on_minimap mousedown 3 sleep 0.03 mouseup 3  # the tank's order
  act "88,680" $view                           # a minimap click: the view goes there
  act "key:Escape" $(row 5)                    # the in-game menu with Resume
  act "511,400" $view                          # Resume: the game screen again
  tap space
  wait_for "the game to go on" logged_times "$games" "Game resumed"
  wait_for "the tank to drive off" logged_times "$games" "Sample test: the light tank has left its place"
  echo "$run: game $games took its first clicks"
}
# new_game_over_result RUN HOW ROUNDS: the sample mission won as the newgame mode says, its result
# screen answered by HOW (escape: the Escape key; space: Space, then a click on its button; map:
# Escape, the strategic map open under it; menu: not won, the in-game menu brought up instead), then
# the next game from the menu and its first clicks; that game won and answered in turn, ROUNDS times
# in all.
new_game_over_result() {
  start "$1" Sample "$won_on_flag"
  play
  local round paused
  for ((round = 1; round <= $3; round++)); do
    if [ "$2" = menu ]; then
      act "key:Escape" $(row 5)                # the in-game menu with Resume: its New game ends the game
    else
      [ "$2" != map ] || act "key:Tab" 16 48 720 750  # the strategic map
      xdotool mousemove 510 383                # the cursor rests where the result's button comes
      touch "$folder/Media/Games/Sample/win.flag"
      wait_for "the result screen, its button lit under the cursor" victory_lit
      rm "$folder/Media/Games/Sample/win.flag"
      paused=$(grep -caF "Game paused" "$game_log" || true)
      case $2 in
        space)
          tap space
          click 510 383                        # its button, where the cursor rests
          ;;
        *) tap Escape ;;
      esac
      wait_for "the result screen to answer" logged_times "$round" "Game terminated"
      [ "$(grep -caF "Game paused" "$game_log" || true)" = "$paused" ] || fail "a key over the result screen paused the game behind it"
      wait_for "the menu's game page" differs "$base/blank.xwd" $(row 0)
    fi
    click 510 200                              # New game
    wait_for "the new game's briefing" logged_times $((round + 1)) "Briefing shown"
    wait_for "the new briefing's Start button" differs "$base/blank.xwd" 952 16 1008 34
    act "980,25" 0 0 1024 60                   # its Start
    wait_for "the new game to start" logged_times $((round + 1)) "Game Started"
    first_clicks "$round"
  done
  [ "$(grep -caF "Game terminated" "$game_log")" -eq "$3" ] || fail "not one \"Game terminated\" for each game that ended"
  echo "$run: $3 games ended ($2), and each next game plays"
  close_request
}

case $mode in
  input)
    start input
    menu
    for round in $(seq 1 10); do
      act "511,280" $settings_ok               # Settings
      act "660,533" $(row 4)                   # Cancel: the main menu's Exit again
    done
    echo "$run: twenty quick clicks, twenty screens"
    act "511,280" $settings_ok
    wait_log "not remembered in"
    # Typed at once into the new-profile screen, without a click in its box: each tap one letter,
    # each Backspace tap one letter off, whatever the machine's load.
    act "476,261" $middle                      # New: the new-profile screen
    for letter in A l i c e; do tap "$letter"; done
    click 548 412                              # the new-profile screen's OK
    saved Alice
    act "476,261" $middle
    for key in A l i c e BackSpace BackSpace; do tap "$key"; done
    click 548 412
    saved Ali
    [ "$(ls "$folder/Players")" = "$(printf 'Ali\nAlice\nDefault')" ] || fail "profiles made: $(ls "$folder/Players" | tr '\n' ' ')"
    # The question whether to delete the chosen profile, Ali: Enter does not answer it (least of all
    # Yes); Escape, which closes it, answers No, and Ali stays.
    act "540,261" $question_yes                # Delete: the question
    tap Return
    act "key:Escape" $question_yes             # the question goes
    [ -d "$folder/Players/Ali" ] || fail "the question whether to delete Ali was answered Yes"
    echo "$run: Enter left the question up, Escape answered it No"
    close_request
    ;;
  menus)
    start menu
    menu
    close_request
    start profile
    menu
    act "511,280" $settings_ok
    act "476,261" $middle
    close_request
    start question
    menu
    act "511,280" $settings_ok
    act "540,261" $question_yes                # Delete: the question
    close_request
    start box Nowhere                          # the mission does not load: the system's box says so
    wait_for "the system's message box" box_shows
    box_reads_whole "a mission that does not load"  # whole on the screen; Enter, its OK, answers it
    wait_for "the box to go" box_gone
    menu
    [ "$(grep -caF 'Error with file "Nowhere" (Path not found)' "$game_log")" -eq 1 ] || fail "the box's text is not logged once"
    ! grep -qaF "No message box could be shown" "$game_log" || fail "the box shown was logged as not shown"
    echo "$run: the box showed, was answered, and its text logged once"
    close_request
    start quit Nowhere
    wait_for "the system's message box" box_shows
    end_program tactics
    ended "a quit signal with the message box up"
    ;;
  mission)
    start held Sample "$held_start"
    wait_log "Message: The test holds the start"
    wait_for "the script's box over the loading screen" script_box_shows
    close_request
    for line in "Briefing shown" "Game Started" "No message box could be shown" "Error"; do
      ! grep -qaF "$line" "$game_log" || fail "the start went on after the close request: \"$line\" in the log"
    done
    start briefing Sample
    briefing
    close_request
    ! grep -qaF "Game Started" "$folder/game.log" || fail "the mission closed at its briefing was logged as started"
    start map Sample
    play
    act "key:Tab" 16 48 720 750                # the strategic map
    close_request
    start menu Sample
    play
    act "key:Escape" $(row 5)                  # the in-game menu with Resume
    close_request
    start result Sample "$won"
    play
    wait_for "the result screen" victory_shows
    close_request
    ;;
  newgame_escape) new_game_over_result escape escape 2 ;;
  newgame_space) new_game_over_result space space 1 ;;
  newgame_map) new_game_over_result map map 1 ;;
  newgame_menu) new_game_over_result menu menu 1 ;;
  camera)
    start camera Sample
    play
    tap space                                  # paused: nothing moves but the camera
    wait_for "the paused text" paused_shows
    xdotool mousemove 300 300                  # on the valley's gravel, no unit under the cursor
    shot "$base/start.xwd"
    # Each move is a report of the mouse; the turn follows the pixels moved, however the reports fall
    # into frames, so a drag and its reverse of the same length bring the view back.
    xdotool mousedown 2 $(moves 300 300 20 0 20) mouseup 2
    wait_for "a sideways drag to turn the view" differs "$base/start.xwd" $view
    xdotool keydown ctrl mousedown 3 $(moves 700 300 -20 0 20) mouseup 3 keyup ctrl
    wait_for "the reverse drag to bring the view back" as_at_start
    echo "$run: a drag and its reverse brought the view back"
    xdotool mousedown 2 $(moves 300 300 0 -20 10) mouseup 2
    wait_for "a drag up to tilt the view" differs "$base/start.xwd" $view
    xdotool mousedown 2 $(moves 300 100 0 20 10) mouseup 2
    wait_for "the drag down to bring the view back" as_at_start
    echo "$run: a drag up and down brought the view back"
    units=$(dark "$base/start.xwd")
    xdotool click --repeat 3 --delay 50 5     # three notches out
    wait_for "three notches to zoom out ($units dark pixels at the start)" dark_at_most $((units * 3 / 4))
    out=$(apart_from_start)
    xdotool click --repeat 3 --delay 50 4     # three in
    # A notch moves the camera by the square root of the height it starts at: three in come back to
    # the start's view nearly, not to the pixel (the units' edges near the camera move a little).
    wait_for "three notches in to bring the view back ($out pixels apart when zoomed out)" near_start $((out / 5))
    echo "$run: three wheel notches zoomed out visibly, three brought the view back"
    close_request
    ;;
  *)
    echo "unknown mode $mode"
    exit 2
    ;;
esac
echo "$mode: every check passed"
