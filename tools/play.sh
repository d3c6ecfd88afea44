#!/usr/bin/env bash
# Installs what is missing, builds the program and the sample data tree (with its demos, recorded by
# the build), and plays the demo of the sample mission ("Games/Sample") from build/SampleData: the
# recorded command stream played back, every tick checked against the recording. PLAY_DEMO=lake plays
# the second mission's demo ("Games/Lake") instead.
#
# Each demo plays in a folder of its own, build/Play/DEMO (build/Play/demo, build/Play/lake), which a
# run of the same demo starts afresh; the other demo's folder is left alone.
#
# With a display (DISPLAY or WAYLAND_DISPLAY set) it opens the game's window and plays the demo in
# real time (application state 3); at the demo's end the game screen closes and the main menu comes
# back (the log says "Replay ended"), and the program runs until the window is closed or Ctrl+C.
# Without one it plays the demo headless on Mesa's EGL in the capture state (state 5): the main
# renderer draws every frame offscreen at PLAY_FPS frames a game second (default 2) and the frames are
# written as BMP files into build/Play/DEMO/Capture; every tenth of them is converted to a PNG file in
# build/Play/DEMO/Frames. What the game played is mixed, on OpenAL's loopback device, into
# build/Play/DEMO/mix.wav to listen to (a listening run, Game/Runs/SoundListening.h). It names those
# folders and ends with one line: the ticks run and the final state check, and whether the recording had
# the same state at that tick (the command fails when it had not); or, for a run that ended early, how
# far it came and why (the command fails).
# PLAY_TICKS (default: the demo's length less the ten ticks a frame may run past it) bounds the run, a
# whole number of ticks from 1 to 10,000,000 as the program takes it; past the demo's length the
# replay runs out first and the run ends early. Set with a display it bounds the windowed run the same
# way, which then ends with the same line. The log is build/Play/DEMO/game.log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# PLAY_TICKS as the program takes TACTICS_TICKS (Game/Runs/TickLimit.h), refused before anything is
# built or run.
most_ticks=10000000
if [ -n "${PLAY_TICKS:-}" ] && ! { [[ $PLAY_TICKS =~ ^0*([0-9]{1,8})$ ]] &&
  ((10#${BASH_REMATCH[1]} >= 1 && 10#${BASH_REMATCH[1]} <= most_ticks)); }; then
  echo "play.sh: PLAY_TICKS: \"$PLAY_TICKS\" is not a number of ticks from 1 to $most_ticks"
  exit 2
fi

tools/install-deps.sh
# The test command's optimised configuration in its folder: the program played here is the one the
# tests ran, and neither command builds it twice.
cmake --preset plain >/dev/null
cmake --build build -j "$(nproc)" --target tactics sample_data sample_demo frametool

# The run folder: the tree's files, its own VRK.ini (the tree's, with the capture settings when
# headless), its own log, profiles and captured frames.
tree=$root/build/SampleData
demo=${PLAY_DEMO:-demo}
case $demo in
  demo) mission=Sample ;;
  lake) mission=Lake ;;
  *) echo "PLAY_DEMO: no demo $demo (demo or lake)"; exit 2 ;;
esac
run=$root/build/Play/$demo
rm -rf "$run"
mkdir -p "$run"
ln -s "$tree/Media" "$run/Media"
cp "$tree/Common.ini" "$tree/Locale.lng" "$run/"
sed -e "s/^Name=Sample\$/Name=$mission/" -e "s/^Name=demo\\.replay\$/Name=$demo.replay/" "$tree/VRK.ini" >"$run/VRK.ini"
checks=$tree/Media/Replays/$demo.checks
demo_ticks=$(wc -l <"$checks")

# verdict STATUS OUTPUT: the run's last line, from the program's exit STATUS and standard OUTPUT
# (its last line is "tactics: N ticks run, check value X" for a run that came to its bound, "tactics: the
# run ended after N of M ticks" for one that ended early); fails unless the run came to its bound and
# the recording's check after tick N - 1 is the same.
verdict() {
  local status=$1 line ticks check
  line=$(printf '%s\n' "$2" | tail -n 1)
  if [ "$status" = 0 ] && [[ $line =~ ^tactics:\ ([0-9]+)\ ticks\ run,\ check\ value\ ([0-9a-f]+)$ ]]; then
    ticks=${BASH_REMATCH[1]}
    check=${BASH_REMATCH[2]}
    if grep -qx -e "$((ticks - 1)) $check" "$checks"; then
      echo "$line (as recorded)"
      return 0
    fi
    echo "$line (the recording differs at that tick)"
  elif [[ $line =~ ^tactics:\ the\ run\ ended\ after\ ([0-9]+)\ of\ ([0-9]+)\ ticks$ ]] &&
    ((BASH_REMATCH[2] > demo_ticks - 10)); then
    echo "$line: the demo \"$demo\" has $demo_ticks ticks and its replay ran out first (PLAY_TICKS up to $((demo_ticks - 10)) plays as recorded)"
  elif [[ $line =~ ^tactics:\ the\ run\ ended ]]; then
    echo "$line (the log says why: $run/game.log)"
  else
    echo "tactics: the program ended with status $status before its run was over (the log says why: $run/game.log)"
  fi
  return 1
}

cd "$run"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No display usually means no sound card either: the sound is mixed on OpenAL's loopback device.
  export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
  export TACTICS_TICKS=${PLAY_TICKS:-$((demo_ticks - 10))} TACTICS_SOUND_OUT=$run/mix.wav
  printf 'Capture=1\nFPS=%s\nFolder=./Capture\n' "${PLAY_FPS:-2}" >>VRK.ini
  status=0
  output=$("$root/build/Game/tactics" "$@") || status=$?
  mkdir -p Frames
  shopt -s nullglob
  frames=(Capture/*.bmp)
  # Every tenth frame, at half size, as PNG.
  for ((i = 0; i < ${#frames[@]}; i += 10)); do
    "$root/build/tools/frames/frametool" png "${frames[$i]}" "Frames/$(basename "${frames[$i]}" .bmp).png" 512
  done
  echo "captured frames: $run/Capture (${#frames[@]} BMP files); to look at: $run/Frames"
  [ -f mix.wav ] && echo "what the game played: $run/mix.wav"
  verdict "$status" "$output" || exit 1
  exit 0
fi
echo "the log: $run/game.log"
if [ -n "${PLAY_TICKS:-}" ]; then
  echo "playing $PLAY_TICKS ticks of the demo $demo in the game's window"
  status=0
  output=$(TACTICS_TICKS=$PLAY_TICKS "$root/build/Game/tactics" "$@") || status=$?
  verdict "$status" "$output" || exit 1
else
  echo "playing the demo $demo in the game's window: at its end the main menu comes back; close the window to quit"
  exec "$root/build/Game/tactics" "$@"
fi
