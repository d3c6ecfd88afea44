#!/usr/bin/env bash
# Installs what is missing, builds the program and the sample data tree, and plays the sample mission
# ("Games/Sample", named by the tree's VRK.ini) from build/SampleData.
#
# With a display (DISPLAY or WAYLAND_DISPLAY set) it opens the game's window and plays in real time
# until the window is closed or Ctrl+C. Without one it plays headless (the null renderer on SDL's
# offscreen driver) for a bounded number of ticks, PLAY_TICKS (default 600: a minute of game time),
# stepping one tick a frame, and prints one line: the ticks run and the final state check. PLAY_TICKS
# set with a display bounds the windowed run the same way. The log is build/SampleData/game.log.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target tactics sample_data

cd build/SampleData
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No display usually means no sound card either: OpenAL then plays to its null output.
  export TACTICS_HEADLESS=1 SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
  export TACTICS_TICKS=${PLAY_TICKS:-600}
elif [ -n "${PLAY_TICKS:-}" ]; then
  export TACTICS_TICKS=$PLAY_TICKS
fi
exec ../Game/tactics "$@"
