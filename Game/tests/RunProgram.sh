#!/usr/bin/env bash
# Starts the program headless in a fresh base folder, asks it to end as the system would (SIGTERM
# becomes the quit message) and checks that it ended cleanly: exit code 0, its log written, the
# replay, profile and script data folders made. Once when it runs frames (its log says so), once as
# early as its start can be seen (the profile folder, made before the window and the renderer): the
# program takes the signal from its first instant. The GUI resources come from the sample data tree
# (second argument).
set -euo pipefail
program=$1
sample=$2
# The sanitizer build on a busy machine takes its time to come up.
bound=300
source "$(dirname "$0")/ProgramTestLib.sh"

# sign FOLDER TEST: the shell test holds in the folder.
sign() { (cd "$1" && eval "$2"); }
# terminate NAME SIGN: starts the program in a fresh folder NAME, waits for the shell test SIGN to hold
# there, sends SIGTERM and checks the end.
terminate() {
  local folder=$base/$1 sign=$2
  run=$1
  mkdir -p "$folder/Media"
  cp -r "$sample/Media/GUI" "$folder/Media/GUI"
  printf '[Game]\nLogFile=game.log\n[ScreenLogs]\nEnable=1\n' > "$folder/VRK.ini"
  (cd "$folder" && exec "$program") &
  started tactics $!
  wait_for "$sign" sign "$folder" "$sign"
  kill -TERM "$(pid_of tactics)"
  ends tactics
  [ "$status" -eq 0 ] || fail "the program ended with $status"
  [ -f "$folder/game.log" ] || fail "no log file"
  [ -d "$folder/Media/Replays" ] || fail "no replay folder"
  [ -d "$folder/Players" ] || fail "no profile folder"
  [ -d "$folder/ScriptData" ] || fail "no script data folder"
  echo "$1: the program ended cleanly"
}

terminate running 'grep -qs "Application running" game.log'
terminate starting '[ -d Players ]'

# A display named in the environment that nobody serves: the program does not run on unseen, it ends
# and says which display it could not open.
run=nodisplay
folder=$base/nodisplay
mkdir -p "$folder/Media"
cp -r "$sample/Media/GUI" "$folder/Media/GUI"
printf '[Game]\nLogFile=game.log\n' > "$folder/VRK.ini"
(cd "$folder" && exec env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=:65001 "$program" >"$base/nodisplay.out" 2>&1) &
started tactics $!
ends tactics
grep -qF 'the display ":65001" could not be opened' "$base/nodisplay.out" ||
  { cat "$base/nodisplay.out"; fail "no word of the display"; }
! grep -qs "Application running" "$folder/game.log" || fail "ran without its display"
echo "nodisplay: the program ended, naming the display it could not open"
