#!/usr/bin/env bash
# Starts the program headless in a fresh base folder, asks it to end as the system would (SIGTERM
# becomes the quit message) and checks that it ended cleanly: exit code 0, its log written, the
# replay, profile and script data folders made. Once when it runs frames (its log says so), once as
# early as its start can be seen (the profile folder, made before the window and the renderer): the
# program takes the signal from its first instant. The GUI resources come from the sample data tree
# (second argument).
set -euo pipefail
program=$1
sample=$2
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT

# run NAME SIGN: starts the program in a fresh folder NAME, waits for the file test SIGN to hold there
# (within a bound of wall time that only a hung program reaches), sends SIGTERM and checks the end.
run() {
  local folder=$base/$1 sign=$2
  mkdir -p "$folder/Media"
  cp -r "$sample/Media/GUI" "$folder/Media/GUI"
  printf '[Game]\nLogFile=game.log\n[ScreenLogs]\nEnable=1\n' > "$folder/VRK.ini"
  (cd "$folder" && exec "$program") &
  local pid=$! end=$((SECONDS + 300))
  until (cd "$folder" && eval "$sign"); do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "$1: the program ended before $sign"
      exit 1
    fi
    if [ $SECONDS -ge $end ]; then
      echo "$1: no $sign after five minutes"
      kill -KILL "$pid"
      exit 1
    fi
    sleep 0.1
  done
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$1: the program ended with $status"
    exit 1
  fi
  [ -f "$folder/game.log" ] || { echo "$1: no log file"; exit 1; }
  [ -d "$folder/Media/Replays" ] || { echo "$1: no replay folder"; exit 1; }
  [ -d "$folder/Players" ] || { echo "$1: no profile folder"; exit 1; }
  [ -d "$folder/ScriptData" ] || { echo "$1: no script data folder"; exit 1; }
  echo "$1: the program ended cleanly"
}

run running 'grep -qs "Application running" game.log'
run starting '[ -d Players ]'
