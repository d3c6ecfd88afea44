#!/usr/bin/env bash
# Installs what is missing, builds the program and the sample data tree, and runs the game from that
# tree. Without a display (no DISPLAY or WAYLAND_DISPLAY) it runs headless: the null renderer on SDL's
# offscreen driver. Ctrl+C (or SIGTERM) ends it cleanly; its log is SampleData/game.log.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target tactics sample_data

cd build/SampleData
[ -f VRK.ini ] || printf '[Game]\nLogFile=game.log\n' > VRK.ini
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No display usually means no sound card either: OpenAL then plays to its null output.
  export TACTICS_HEADLESS=1 SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
fi
exec ../Game/tactics "$@"
