#!/usr/bin/env bash
# The end-to-end run of the sample mission: the program, started headless in a copy of the sample data
# tree (whose VRK.ini names "Games/Sample"), plays a fixed number of ticks twice; both runs end cleanly
# with the same one-line summary. Then the mission's damaged or missing files stop a bounded run with a
# non-zero exit code and the file named in the log.
set -euo pipefail
program=$1
sample=$2
ticks=300
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT

play() {  # play FOLDER: runs the program there, prints its standard output
  (cd "$1" && TACTICS_TICKS=$ticks "$program")
}

fresh() {  # fresh NAME: a new copy of the sample tree
  rm -rf "${base:?}/$1"
  cp -r "$sample" "$base/$1"
  echo "$base/$1"
}

first=$(play "$(fresh one)")
second=$(play "$(fresh two)")
echo "first run:  $first"
echo "second run: $second"
[[ $first =~ ^tactics:\ $ticks\ ticks\ run,\ check\ value\ [0-9a-f]{16}$ ]] || { echo "unexpected summary"; exit 1; }
[ "$first" = "$second" ] || { echo "the two runs differ"; exit 1; }
grep -q "Sample: the enemy advances (6 units)" "$base/one/game.log" || { echo "the mission script did not order the enemy forward"; exit 1; }
grep -q "Game Started" "$base/one/game.log" || { echo "the mission did not start"; exit 1; }

# expect_failure NAME TEXT: the run in the copy NAME fails, and its output (where the load's message
# box goes headless) or its log holds TEXT.
expect_failure() {
  local status=0
  play "$base/$1" >"$base/$1.out" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    echo "$1: the run succeeded"
    exit 1
  fi
  cat "$base/$1/game.log" >>"$base/$1.out"
  grep -qF "$2" "$base/$1.out" || { echo "$1: neither the output nor the log names $2"; cat "$base/$1.out"; exit 1; }
  echo "$1: stopped with $status: $(grep -F "$2" "$base/$1.out" | head -1)"
}

damaged=$(fresh damaged-record)
printf 'not an archive' > "$damaged/Media/Games/Sample/Game.dat"
expect_failure damaged-record "Game.dat"

missing=$(fresh missing-map)
rm -rf "$missing/Media/Maps/Valley"
expect_failure missing-map "Unable to load map"

script=$(fresh damaged-script)
printf 'function Initialize(\n' > "$script/Media/Games/Sample/Script.lua"
expect_failure damaged-script "Script.lua"

echo "the sample mission played twice alike"
