#!/usr/bin/env bash
# Records a demo of the sample tree: record-demo.sh RECORDER SAMPLE-TREE MISSION DEMO TICKS
# Runs the recorder (the program with a player giving orders) headless on the tree's mission MISSION
# in a folder of its own beside the tree, whose VRK.ini asks for a recorded command stream, for TICKS
# ticks. Writes into SAMPLE-TREE/Media/Replays/:
#   DEMO.replay   the command stream (orders, every tick's check, the camera); the tree's VRK.ini plays
#                 "demo.replay", the demo of the mission "Sample"
#   DEMO.checks   the state check after every tick of the recording, one "tick digest" line each
#   DEMO.summary  the recording's one-line summary (ticks run, final check value)
#   DEMO.result   the mission's result as the recording's log showed it ("Mission result shown: won"),
#                 empty when the demo ends before the mission does
# The build runs it after writing the tree; run it by hand after changing the recorder's orders.
set -euo pipefail
recorder=$(realpath "$1")
tree=$(realpath "$2")
mission=$3
demo=$4
ticks=$5
run="$tree/../DemoRecording-$demo"
rm -rf "$run"
mkdir -p "$run" "$tree/Media/Replays"
ln -s "$tree/Media" "$run/Media"
cp "$tree/Common.ini" "$tree/Locale.lng" "$run/"
cat >"$run/VRK.ini" <<INI
[Game]
LogFile=game.log
Name=$mission
NoSound=1

[Replay]
Type=1
Name=$demo.replay
INI
rm -f "$tree/Media/Replays/$demo.replay"
summary=$(cd "$run" && TACTICS_HEADLESS=1 ALSOFT_DRIVERS=null ASAN_OPTIONS=detect_leaks=0 \
  TACTICS_TICKS=$ticks TACTICS_CHECK_LOG="$tree/Media/Replays/$demo.checks" "$recorder") || {
  echo "record-demo: the recording of $demo failed; its log:" >&2
  cat "$run/game.log" >&2 || true
  exit 1
}
[ -s "$tree/Media/Replays/$demo.replay" ] || { echo "record-demo: no stream was written" >&2; exit 1; }
echo "$summary" >"$tree/Media/Replays/$demo.summary"
{ grep -ao "Mission result shown: [a-z]*" "$run/game.log" || true; } | tail -1 >"$tree/Media/Replays/$demo.result"
echo "record-demo: $demo: $summary"
