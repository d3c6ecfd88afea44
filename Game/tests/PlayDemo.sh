#!/usr/bin/env bash
# The end-to-end runs of the sample tree's demos:
#   PlayDemo.sh PROGRAM SAMPLE-TREE play DEMO MISSION [MIXCHECK]
#   PlayDemo.sh PROGRAM SAMPLE-TREE drawn DEMO MISSION
#   PlayDemo.sh PROGRAM SAMPLE-TREE frame DEMO MISSION FRAMETOOL GOLDEN-DIR FRAME...
# DEMO names the recording (Media/Replays/DEMO.replay, written by the build's recorder with its
# DEMO.checks and DEMO.summary), MISSION the game folder it was recorded on.
#
# play:  the program plays the recorded command stream headless (null renderer) twice, the whole demo;
#        the session checks every tick against the recording as it goes, and the state check after every
#        tick (TACTICS_CHECK_LOG) is the same in both runs and the same as the recording's, as are the
#        final summary and the mission's result when the demo plays the mission to its end (DEMO.result;
#        the lake's demo wins it); the program's standard error stays empty (its debugger output goes to
#        the log), and its log holds each line at most once (a trace that comes every frame is counted, not
#        repeated). With MIXCHECK the first run is a listening run as well (sound never touches the
#        simulation): the mission's music is heard from its first second on, and the mix is never
#        silent for more than half a second (MIXCHECK --music).
# drawn: drawing never changes the simulation: the demo played for a bounded number of ticks on the
#        null renderer with one frame a tick, and on the main renderer (Mesa, headless EGL) drawing every
#        frame, two frames a tick (TACTICS_FRAMES_PER_TICK), checks every tick alike in both runs and as
#        the recording did.
# frame: the program plays the demo in the capture state on the main renderer (Mesa, headless EGL), one
#        frame a game second, and the frames at the chosen ticks, scaled down, match their golden images
#        GOLDEN-DIR/DEMO_NAME.png within a small tolerance. Each FRAME is TICK:NAME (the frame captured at
#        game second TICK / 10) or TICK:NAME:OBJECT, captured by a run of its own in which the object of
#        that name is selected ten ticks before (TACTICS_SELECT), as a click on it would select it.
#        With GOLDEN_UPDATE=1 in the environment the golden images are written from this run instead
#        (after a deliberate change of the drawing):
#          GOLDEN_UPDATE=1 ctest --test-dir build -R game_demo_frame
set -euo pipefail
program=$1
sample=$2
mode=$3
demo=$4
mission=$5
source "$(dirname "$0")/ProgramTestLib.sh"
recorded=$sample/Media/Replays/$demo.checks
[ -s "$recorded" ] || { echo "no recorded demo $demo in $sample: build the target sample_demo"; exit 1; }

# folder NAME [INI-LINES]: a run folder on the tree with the tree's VRK.ini, set to play the demo on its
# mission, and the lines added to it.
folder() {
  mkdir -p "$base/$1"
  ln -s "$sample/Media" "$base/$1/Media"
  cp "$sample/Common.ini" "$sample/Locale.lng" "$base/$1/"
  sed -e "s/^Name=Sample\$/Name=$mission/" -e "s/^Name=demo\\.replay\$/Name=$demo.replay/" "$sample/VRK.ini" >"$base/$1/VRK.ini"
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
  mixcheck=${6:-}
  ticks=$(wc -l <"$recorded")
  for run in one two; do
    dir=$(folder $run)
    listening=()
    if [ -n "$mixcheck" ] && [ $run = one ]; then
      listening=(TACTICS_SOUND_OUT="$dir/mix.wav" TACTICS_SOUND_CUES="$dir/cues")
    fi
    (cd "$dir" && env "${listening[@]}" TACTICS_HEADLESS=1 TACTICS_TICKS=$ticks TACTICS_CHECK_LOG="$dir/checks" "$program") \
      >"$dir/summary" 2>"$dir/errors" || stale "run $run: the playback stopped: $(cat "$dir/summary" "$dir/errors")"
    echo "run $run: $(cat "$dir/summary")"
    if [ -s "$dir/errors" ]; then
      echo "run $run wrote to standard error:"
      head -5 "$dir/errors"
      exit 1
    fi
    # The log's lines without their time prefix (the milliseconds).
    repeated=$(sed -E 's/^ *[0-9]+ //' "$dir/game.log" | sort | uniq -cd | sort -rn | sed -n 1,5p)
    if [ -n "$repeated" ]; then
      echo "run $run logged lines more than once:"
      echo "$repeated"
      exit 1
    fi
  done
  if [ -n "$mixcheck" ]; then
    "$mixcheck" --music "$base/one/mix.wav" "$base/one/cues" || { echo "the demo $demo is not heard as it should be"; exit 1; }
  fi
  cmp -s "$base/one/checks" "$base/two/checks" || stale "the two playbacks differ: $(diff "$base/one/checks" "$base/two/checks" | sed -n 1,3p)"
  cmp -s "$base/one/checks" "$recorded" || stale "the playback differs from the recording: $(diff "$base/one/checks" "$recorded" | sed -n 1,3p)"
  cmp -s "$base/one/summary" "$sample/Media/Replays/$demo.summary" || stale "the summary differs from the recording's: $(cat "$sample/Media/Replays/$demo.summary")"
  result=$({ grep -ao "Mission result shown: [a-z]*" "$base/one/game.log" || true; } | tail -1)
  [ "$result" = "$(cat "$sample/Media/Replays/$demo.result")" ] ||
    stale "the playback's result, \"$result\", is not the recording's: \"$(cat "$sample/Media/Replays/$demo.result")\""
  grep -q "Game Started" "$base/one/game.log" || stale "the mission did not start"
  echo "the demo $demo played twice as recorded, $ticks ticks checked${result:+; $result}"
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
  cmp -s "$null/checks" "$drawn/checks" || stale "drawing changed the simulation: $(diff "$null/checks" "$drawn/checks" | sed -n 1,3p)"
  [ "$(head -$ticks "$recorded")" = "$(cat "$null/checks")" ] || stale "the runs differ from the recording"
  echo "$ticks ticks alike drawn and not drawn"
  exit 0
fi

[ "$mode" = frame ] || { echo "unknown mode $mode"; exit 2; }
frametool=$6
golden=$7
shift 7

# capture NAME TICKS [SELECT]: a capture run of the demo up to the tick, one frame a game second; every
# tick it logged is the recording's.
capture() {
  local dir
  dir=$(folder "$1" 'Capture=1\nFPS=1\nFolder=./Capture\n')
  (cd "$dir" && TACTICS_TICKS=$2 TACTICS_SELECT=${3:-} TACTICS_CHECK_LOG="$dir/checks" "$program") >/dev/null ||
    stale "the capture run $1 failed"
  [ "$(grep -cvxFf "$recorded" "$dir/checks" || true)" = 0 ] || stale "the capture run $1 differs from the recording"
}

last=0
for spec in "$@"; do
  IFS=: read -r tick name object <<<"$spec"
  [ -z "$object" ] && [ "$tick" -gt "$last" ] && last=$tick
done
[ "$last" -gt 0 ] && capture all "$last"

failed=0
for spec in "$@"; do
  IFS=: read -r tick name object <<<"$spec"
  run=all
  if [ -n "$object" ]; then
    run=$name
    capture "$run" "$tick" "$object@$((tick - 10))"
  fi
  frame=$base/$run/Capture/$((1000000 + tick / 10 - 1)).bmp
  [ -f "$frame" ] || stale "no frame $frame: $(ls "$base/$run/Capture" | tail -3)"
  reference=$golden/${demo}_$name.png
  if [ "${GOLDEN_UPDATE:-0}" = 1 ]; then
    "$frametool" png "$frame" "$reference" 256
    echo "golden image written: $reference"
  else
    echo "$demo $name (tick $tick):"
    "$frametool" compare "$frame" "$reference" 3 || failed=1
  fi
done
exit $failed
