#!/usr/bin/env bash
# The program in a real window on a virtual X display of 1280 x 1024
# with "Video/Fullscreen=1": its window covers the screen without a frame; Alt+Enter gives it its
# window back, where it was, and takes it to full screen again; SIGTERM ends it cleanly. The main
# renderer draws on the window's OpenGL context. The GUI, effects and fonts come from the sample data
# tree (second argument).
set -euo pipefail
program=$1
sample=$2
# The sanitizer build on a busy machine takes its time to come up.
bound=300
source "$(dirname "$0")/ProgramTestLib.sh"
cd "$base"
mkdir -p Media
for folder in GUI Effects Fonts Cursors; do cp -r "$sample/Media/$folder" Media/; done
printf '[Game]\nLogFile=game.log\n[Video]\nFullscreen=1\n' > VRK.ini
# A failure says where the window is.
on_failure() { [ -z "${xid:-}" ] || echo "the window is at '$(geometry)'"; }

# The window's place and size as the X server has them: "x y width height".
geometry() {
  xwininfo -id "$xid" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                             /^ *Width/ {w=$2} /^ *Height/ {h=$2} END {print x, y, w, h}'
}
at() { [ "$(geometry)" = "$1" ]; }

# The input devices take the keyboard when the program becomes active, which it learns only from the
# events its frames pump: keys that reach it before, or while it takes the keyboard anew, are never
# seen as presses. Its log says when it takes the keyboard and lets it go.
keyboard_news() { grep -ac "Input: the keyboard is" game.log 2>/dev/null || true; }
holds_keyboard() { grep -a "Input: the keyboard is" game.log 2>/dev/null | tail -n 1 | grep -q "taken$"; }
# at_or_news GEOMETRY NEWS: the window is there, or the keyboard changed hands since NEWS.
at_or_news() { at "$1" || [ "$(keyboard_news)" != "$2" ]; }
# Key events reach the input devices a frame at a time, so keys typed within one frame come in one
# poll, where Alt is only pressed, not held as the hotkey wants it. SDL's log of the events it pumps
# (SDL_EVENT_LOGGING) tells when the program has taken Alt in.
alt_downs() { grep -ac "SDL_KEYDOWN .*repeat=false scancode=226 " sdl.log || true; }
more_alt_downs() { [ "$(alt_downs)" -gt "$1" ]; }

# Alt+Enter as a hand types it once the program holds the keyboard: Alt, Enter once the program has
# Alt, both held until the window has the geometry given. Keys typed while the keyboard changed hands
# are typed again.
alt_enter() {
  local wanted=$1 what=$2 news alts
  progress_begin
  until at "$wanted"; do
    ! progress_spent "$bound" || fail "$what: the window is at '$(geometry)', not '$wanted'"
    wait_for "the keyboard, for $what" holds_keyboard
    news=$(keyboard_news)
    alts=$(alt_downs)
    xdotool keydown alt
    wait_for "Alt in the program, for $what" more_alt_downs "$alts"
    xdotool keydown Return
    wait_for "$what: the window at '$wanted'" at_or_news "$wanted" "$news"
    xdotool keyup Return keyup alt
  done
}

SDL_EVENT_LOGGING=1 "$program" 2>sdl.log &
started tactics $!
wait_window xid '^Tactics$'
focus "$xid"
wait_for "full screen by Video/Fullscreen=1" at "0 0 1280 1024"
alt_enter "128 128 1024 768" "Alt+Enter in full screen"
alt_enter "0 0 1280 1024" "Alt+Enter in the window"

end_program tactics
ends tactics
[ "$status" -eq 0 ] || fail "the program ended with $status"
echo "full screen, the window and full screen again, by the setting and by Alt+Enter"
