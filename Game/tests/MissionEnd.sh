#!/usr/bin/env bash
# The mission's end at its tick, however many ticks a frame runs: the sample mission, headless, gets a
# script of the test's that sets the scripts' "Win" or "Defeat" at a known tick; played as a bounded
# run at one tick a frame, and at four and seven (a late frame runs several ticks: its frames then run
# ticks 1 to N, N + 1 to 2N, ...), its end is found after the first thirtieth tick (from tick 60 on) at
# or after the tick it was set in, on the state of that tick, and its result screen comes after the
# ticks of the frame that ran it (fewer than N ticks later), before any other frame's. An end set at a
# thirtieth tick is found there; one set a tick after is found at the next, though a frame of several
# ticks runs both. Every tick is checked, at any ticks a frame alike. A recording of a run played back
# at seven ticks a frame ends at the same tick.
set -euo pipefail
program=$1
sample=$2
# Long enough for the result screen to come and the run to go on behind it.
ticks=200
source "$(dirname "$0")/ProgramTestLib.sh"

# end_at FOLDER EVENT TICK: the mission of the tree in FOLDER sets the event at that tick (the tick's
# "Main" of the mission's script: the number of ticks run before it).
end_at() {
  cat >>"$1/Media/Games/Sample/Script.lua" <<LUA

-- Added by the test: the mission ends by the scripts' "$2" at tick $3.
local endingMain = Main
local ran = 0
function Main()
  endingMain()
  if ran == $3 then SetEvent("$2") end
  ran = ran + 1
end
LUA
}

# The first tick from 60 on that is a multiple of 30, at or after the given one.
found_at() {
  local tick=$(($1 < 60 ? 60 : $1))
  echo $(((tick + 29) / 30 * 30))
}

# start NAME EVENT SET PER_FRAME [PLAYBACK]: starts the run NAME (TACTICS_TICKS_PER_FRAME=PER_FRAME),
# whose script sets EVENT at tick SET; with PLAYBACK the run plays that recording back.
start() {
  local name=$1 folder
  folder=$(fresh "$name")
  end_at "$folder" "$2" "$3"
  if [ -n "${5:-}" ]; then
    cp "$5" "$folder/Media/Replays/ended.replay"
    sed -i -e 's/^Type=.*/Type=3/' -e 's/^Name=demo\.replay$/Name=ended.replay/' "$folder/VRK.ini"
  else
    sed -i -e 's/^Type=.*/Type=1/' -e 's/^Name=demo\.replay$/Name=ended.replay/' "$folder/VRK.ini"
  fi
  (cd "$folder" && exec env TACTICS_TICKS=$ticks TACTICS_TICKS_PER_FRAME="$4" TACTICS_CHECK_LOG="$folder/checks" "$program" \
    >"$base/$name.out" 2>&1) &
  started "$name" $!
}

# ended NAME EVENT SET PER_FRAME: the run NAME, started so, ends as a bounded run, and finds its end and
# shows its result at the tick it must, its screen after the ticks of that tick's frame (a frame runs
# PER_FRAME ticks; where the frames begin depends on how long the mission took to load).
ended() {
  local name=$1 event=$2 set=$3 per_frame=$4 folder=$base/$1 outcome at screen line
  run=$name
  finish "$name"
  [ "$status" = 0 ] || fail "the run stopped with $status: $(tail -3 "$base/$name.out")"
  outcome=$([ "$event" = Win ] && echo won || echo lost)
  at=$(found_at "$set")
  line=$(grep -a "Mission over at tick" "$folder/game.log" | sed 's/^ *[0-9]* *//')
  echo "$name: \"$event\" at tick $set, $per_frame ticks a frame: $line"
  [[ $line =~ ^Mission\ over\ at\ tick\ $at:\ $outcome\;\ its\ result\ screen\ comes\ after\ tick\ ([0-9]+)$ ]] ||
    fail "expected the end found at tick $at: $(grep -a "Mission over\|Bounded run" "$folder/game.log")"
  screen=${BASH_REMATCH[1]}
  ((screen >= at && screen - at < per_frame)) || fail "the result screen came after tick $screen, not in the frame that ran tick $at"
  logged "$name" "Bounded run: $ticks ticks in" || fail "the run did not end as a bounded run"
  holds "$folder/game.log" "at most $per_frame in one frame" ||
    fail "a frame ran more ticks than it steps: $(grep -a "Bounded run" "$folder/game.log")"
  # Every tick checked once, those of the frames the result screen's loop runs too.
  [ "$(wc -l <"$folder/checks")" = "$ticks" ] || fail "$(wc -l <"$folder/checks") ticks checked, not $ticks"
  logged "$name" "Mission result shown: $outcome" || fail "no result screen shown"
  [ "$(grep -ac "Mission result shown" "$folder/game.log")" = 1 ] || fail "more than one result shown"
}

# Each end at one tick a frame, at four and at seven, the three at once: the same tick every time, and
# the same ticks.
cases=("won Win 100" "lost Defeat 137" "at_check Win 120" "after_check Defeat 121" "early Win 20")
for entry in "${cases[@]}"; do
  read -r end event set <<<"$entry"
  for per_frame in 1 4 7; do start "${end}_$per_frame" "$event" "$set" "$per_frame"; done
  for per_frame in 1 4 7; do ended "${end}_$per_frame" "$event" "$set" "$per_frame"; done
  for per_frame in 4 7; do
    cmp -s "$base/${end}_1/checks" "$base/${end}_$per_frame/checks" ||
      fail "$end at $per_frame ticks a frame checks otherwise than at one: $(diff "$base/${end}_1/checks" "$base/${end}_$per_frame/checks" | sed -n 1,3p)"
  done
done
# The recording of a run at one tick a frame, played back at seven: the same end.
[ -f "$base/after_check_1/Media/Replays/ended.replay" ] || fail "the run recorded no replay"
start playback Defeat 121 7 "$base/after_check_1/Media/Replays/ended.replay"
ended playback Defeat 121 7
echo "each end found at its thirtieth tick and its result screen after that tick's frame, at 1, 4 and 7 ticks a frame, and in a playback"
