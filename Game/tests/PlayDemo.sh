#!/usr/bin/env bash
# The end-to-end run of the sample tree's demo: PlayDemo.sh PROGRAM SAMPLE-TREE play|drawn|frame FRAMETOOL GOLDEN
#
# play:  the program plays the recorded command stream headless (null renderer) twice, the whole demo;
#        the session checks every tick against the recording as it goes, and the state check after every
#        tick (TACTICS_CHECK_LOG) is the same in both runs and the same as the recording's
#        (Media/Replays/demo.checks, written by the build's recorder), as is the final summary; the
#        program's standard error stays empty (its debugger output goes to the log).
# drawn: drawing never changes the simulation: the demo played for a bounded number of ticks on the
#        null renderer with one frame a tick, and on the main renderer (Mesa, headless EGL) drawing every
#        frame, two frames a tick (TACTICS_FRAMES_PER_TICK), checks every tick alike in both runs and as
#        the recording did.
# frame: the program plays the first ten game seconds of the demo in the capture state on the main
#        renderer (Mesa, headless EGL), one frame a game second; the last frame, scaled down, matches
#        the golden image within a small tolerance. With GOLDEN_UPDATE=1 in the environment the
#        golden image is written from this run instead (after a deliberate change of the drawing):
#          GOLDEN_UPDATE=1 ctest --test-dir build -R game_demo_frame
set -euo pipefail
program=$1
tree=$2
mode=$3
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT
recorded=$tree/Media/Replays/demo.checks
[ -s "$recorded" ] || { echo "no recorded demo in $tree: build the target sample_demo"; exit 1; }

# run NAME [INI-LINES]: a run folder on the tree with the tree's VRK.ini and the lines added to it.
folder() {
  mkdir -p "$base/$1"
  ln -s "$tree/Media" "$base/$1/Media"
  cp "$tree/Common.ini" "$tree/Locale.lng" "$tree/VRK.ini" "$base/$1/"
  printf '%b' "${2:-}" >>"$base/$1/VRK.ini"
  echo "$base/$1"
}

stale() {
  echo "$1"
  echo "The demo is recorded by the build (target sample_demo); if this build's recording itself"
  echo "does not play back alike, the simulation is not deterministic. The logs:"
  tail -20 "$base"/*/game.log
  exit 1
}

if [ "$mode" = play ]; then
  ticks=$(wc -l <"$recorded")
  for run in one two; do
    dir=$(folder $run)
    (cd "$dir" && TACTICS_HEADLESS=1 TACTICS_TICKS=$ticks TACTICS_CHECK_LOG="$dir/checks" "$program") \
      >"$dir/summary" 2>"$dir/errors" || stale "run $run: the playback stopped: $(cat "$dir/summary" "$dir/errors")"
    echo "run $run: $(cat "$dir/summary")"
    if [ -s "$dir/errors" ]; then
      echo "run $run wrote to standard error:"
      head -5 "$dir/errors"
      exit 1
    fi
  done
  cmp -s "$base/one/checks" "$base/two/checks" || stale "the two playbacks differ: $(diff "$base/one/checks" "$base/two/checks" | head -3)"
  cmp -s "$base/one/checks" "$recorded" || stale "the playback differs from the recording: $(diff "$base/one/checks" "$recorded" | head -3)"
  cmp -s "$base/one/summary" "$tree/Media/Replays/demo.summary" || stale "the summary differs from the recording's: $(cat "$tree/Media/Replays/demo.summary")"
  grep -q "Game Started" "$base/one/game.log" || stale "the mission did not start"
  echo "the demo played twice as recorded, $ticks ticks checked"
  exit 0
fi

if [ "$mode" = drawn ]; then
  ticks=120
  null=$(folder null)
  (cd "$null" && TACTICS_HEADLESS=1 TACTICS_TICKS=$ticks TACTICS_CHECK_LOG="$null/checks" "$program") >"$null/summary" 2>/dev/null ||
    stale "the null renderer's run stopped: $(cat "$null/summary")"
  drawn=$(folder drawn)
  (cd "$drawn" && TACTICS_FRAMES_PER_TICK=2 TACTICS_TICKS=$ticks TACTICS_CHECK_LOG="$drawn/checks" "$program") >"$drawn/summary" 2>/dev/null ||
    stale "the main renderer's run stopped: $(cat "$drawn/summary")"
  echo "null renderer: $(cat "$null/summary")"
  echo "main renderer: $(cat "$drawn/summary")"
  [ "$(wc -l <"$null/checks")" = $ticks ] || stale "the null renderer's run logged $(wc -l <"$null/checks") ticks"
  cmp -s "$null/checks" "$drawn/checks" || stale "drawing changed the simulation: $(diff "$null/checks" "$drawn/checks" | head -3)"
  [ "$(head -$ticks "$recorded")" = "$(cat "$null/checks")" ] || stale "the runs differ from the recording"
  echo "$ticks ticks alike drawn and not drawn"
  exit 0
fi

[ "$mode" = frame ] || { echo "unknown mode $mode"; exit 2; }
frametool=$4
golden=$5
dir=$(folder frame 'Capture=1\nFPS=1\nFolder=./Capture\n')
(cd "$dir" && TACTICS_TICKS=100 TACTICS_CHECK_LOG="$dir/checks" "$program") || stale "the capture run failed"
# Frames of a game second each: every tick the capture run logged is the recording's.
[ "$(grep -cvxFf "$recorded" "$dir/checks" || true)" = 0 ] || stale "the capture run differs from the recording"
frame=$dir/Capture/1000009.bmp
[ -f "$frame" ] || stale "no frame $frame: $(ls "$dir/Capture" | head)"
if [ "${GOLDEN_UPDATE:-0}" = 1 ]; then
  "$frametool" png "$frame" "$golden" 160
  echo "golden image written: $golden"
  exit 0
fi
"$frametool" compare "$frame" "$golden" 3
