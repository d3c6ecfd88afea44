#!/usr/bin/env bash
# Starts the program headless in a fresh base folder, lets it run its loop, asks it to end as the
# system would (SIGTERM becomes the quit message) and checks that it ended cleanly: exit code 0, its
# log written, the replay folder made. The GUI resources come from the sample data tree (second
# argument).
set -euo pipefail
program=$1
sample=$2
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT
cd "$base"
mkdir -p Media
cp -r "$sample/Media/GUI" Media/GUI
printf '[Game]\nLogFile=game.log\n[ScreenLogs]\nEnable=1\n' > VRK.ini

"$program" &
pid=$!
sleep 2
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then
  echo "the program ended with $status"
  exit 1
fi
[ -f game.log ] || { echo "no log file"; exit 1; }
[ -d Media/Replays ] || { echo "no replay folder"; exit 1; }
[ -d Players ] || { echo "no profile folder"; exit 1; }
echo "the program ran and ended cleanly"
