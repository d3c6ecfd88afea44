#!/usr/bin/env bash
# The program in a real window on a virtual X display (run under xvfb-run with a 1280 x 1024 screen)
# with "Video/Fullscreen=1": its window covers the screen without a frame; Alt+Enter gives it its
# window back, where it was, and takes it to full screen again; SIGTERM ends it cleanly. The main
# renderer draws on the window's OpenGL context. The GUI, effects and fonts come from the sample data
# tree (second argument).
set -euo pipefail
program=$1
sample=$2
base=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fi
  rm -rf "$base"
}
trap cleanup EXIT
cd "$base"
mkdir -p Media
for folder in GUI Effects Fonts Cursors; do cp -r "$sample/Media/$folder" Media/; done
printf '[Game]\nLogFile=game.log\n[Video]\nFullscreen=1\n' > VRK.ini

# The window's place and size as the X server has them: "x y width height".
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                           /^ *Width/ {w=$2} /^ *Height/ {h=$2} END {print x, y, w, h}'
}
# Whether the window comes to the geometry given within the seconds given.
reaches() {
  local wanted=$1 tenths=$(($2 * 10))
  for _ in $(seq 1 "$tenths"); do
    [ "$(geometry "$xid")" = "$wanted" ] && return 0
    sleep 0.1
  done
  return 1
}
# Alt+Enter as a hand types it, Alt first, held until the window has the geometry given. A key that
# arrives while the window is only just taking the focus is not seen by the input devices (they take
# the keyboard when the program becomes active), so the keys are typed again when nothing happened
# within 10 s.
alt_enter() {
  for _ in 1 2 3; do
    xdotool keydown alt
    xdotool keydown Return
    if reaches "$1" 10; then
      xdotool keyup Return keyup alt
      return 0
    fi
    xdotool keyup Return keyup alt
  done
  echo "$2: the window is at '$(geometry "$xid")', not '$1'"
  exit 1
}

"$program" &
pid=$!
xid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tactics$' | head -n 1)
[ -n "$xid" ] || { echo "no window"; exit 1; }

xdotool windowfocus --sync "$xid"
reaches "0 0 1280 1024" 30 || { echo "started with Video/Fullscreen=1: the window is at '$(geometry "$xid")'"; exit 1; }
alt_enter "128 128 1024 768" "Alt+Enter in full screen"
alt_enter "0 0 1280 1024" "Alt+Enter in the window"

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
if [ "$status" -ne 0 ]; then
  echo "the program ended with $status"
  exit 1
fi
echo "full screen, the window and full screen again, by the setting and by Alt+Enter"
