#!/usr/bin/env bash
# Fills the shader cache of the tests that draw on Mesa's software rasterizer (MESA_SHADER_CACHE_DIR,
# which CTest gives them all: a folder of the build tree) before they start, once: the program in a
# window on this virtual display, at the main menu, then in each sample mission's demo for a while
# (stepped, four ticks a frame: a frame takes a tenth of a second of a core on the rasterizer, and a
# frame every fourth tick still draws every effect the demos show, the cache ending with the same
# shaders as with a frame a tick). The first frames of a program compile every shader they draw with,
# which takes a cold machine's processor for many seconds a program; compiled once here, the tests that
# start together afterwards find them in the cache instead of compiling them side by side.
#   ShaderCache.sh PROGRAM SAMPLE-TREE FRAMETOOL
set -euo pipefail
program=$1
sample=$2
frametool=$3
source "$(dirname "$0")/ProgramTestLib.sh"
[ -n "${MESA_SHADER_CACHE_DIR:-}" ] || fail "no MESA_SHADER_CACHE_DIR to fill"
mkdir -p "$MESA_SHADER_CACHE_DIR"
on_failure() { print_logs 10; }

# The main menu: once it is on the screen, the program is asked to end.
run=menu
mkdir -p "$base/menu"
ln -s "$sample/Media" "$base/menu/Media"
cp "$sample/Common.ini" "$sample/Locale.lng" "$base/menu/"
printf '[Game]\nLogFile=game.log\n[Video]\nFullscreen=0\n' >"$base/menu/VRK.ini"
shot "$base/blank.xwd"
(cd "$base/menu" && exec "$program" >"$base/menu.out" 2>&1) &
started tactics $!
wait_log "Application running" "$base/menu/game.log"
wait_for "the main menu" differs "$base/blank.xwd" $(row 0)
end_program tactics
ends tactics

# Each mission's demo, drawn in the window for its first ticks, a frame every fourth: the ground, the
# water, the units, the shots and bursts, the panels.
for demo in demo:Sample lake:Lake; do
  run=${demo%%:*}
  dir=$base/$run
  mkdir -p "$dir"
  ln -s "$sample/Media" "$dir/Media"
  cp "$sample/Common.ini" "$sample/Locale.lng" "$dir/"
  sed -e "s/^Name=Sample\$/Name=${demo#*:}/" -e "s/^Name=demo\\.replay\$/Name=$run.replay/" "$sample/VRK.ini" >"$dir/VRK.ini"
  (cd "$dir" && TACTICS_TICKS=120 TACTICS_TICKS_PER_FRAME=4 exec "$program" >"$base/$run.out" 2>&1) &
  started tactics $!
  ends tactics
  [ "$status" = 0 ] || fail "the program ended with $status: $(tail -2 "$base/$run.out")"
done
echo "shader cache filled: $(du -sh "$MESA_SHADER_CACHE_DIR" | cut -f1) in $MESA_SHADER_CACHE_DIR"
