#!/usr/bin/env bash
# Recordings of every earlier format of the command-stream replay play on this program as the manual
# says (Common/Network/README.md, the NetReplayer row), each checked as its format allows:
#   EarlierRecordings.sh PROGRAM SAMPLE-TREE RECORDINGS
# RECORDINGS holds formatN.replay for N 0 to 4: the sample mission's first 30 ticks with two orders of
# the player's (the light tank back at tick 5, a rifleman forward at tick 12), each recorded once by a
# program that wrote that format, headless with TACTICS_TICKS=30 and TACTICS_ORDERS (Game/tests/README.md
# names the commit of each). Each is played back headless on the sample tree, as it is and with the
# mission script disturbed at its tick 15 (a line the test appends to the copy of the script), in the
# two ways that tell what its format checks, two playbacks at once:
#   draw:    a draw of the process-wide generator more (GetRandomNumber): format 0, whose check is the
#            draw alone, stops at tick 15, "(the generator differs)";
#   move:    a unit put 5 units aside (SetPosition, which its next tick takes): formats 1 to 4, whose
#            check holds the objects' state, stop at tick 16, "(the game's state differs from the
#            recording's)"; format 0 plays to its end ("Replay ended"), every tick checked;
#   scripts: the mission's script keeps a table of a draw of its own generator: formats 1 to 4 play to
#            their end, every tick checked, as their scripts' check (formats 2 to 4) was made by an
#            earlier script engine and host, which this program does not make alike, and is not compared.
# So every format plays to its end when nothing its check holds is disturbed, and stops where it does.
set -euo pipefail
program=$(realpath "$1")
sample=$(realpath "$2")
recordings=$(realpath "$3")
source "$(dirname "$0")/ProgramTestLib.sh"
on_failure() { print_logs 5; }
watchdog $((bound * 4))

# playback NAME FORMAT KIND: the recording of that format played back in a run folder of its own, with
# the mission script disturbed in the way KIND says; `finish NAME` waits for its end.
playback() {
  local name=$1 format=$2 kind=$3 dir=$base/$1
  mkdir -p "$dir/Media/Games" "$dir/Media/Replays"
  local entry
  for entry in "$sample"/Media/*; do
    case $(basename "$entry") in Games | Replays) ;; *) ln -s "$entry" "$dir/Media/$(basename "$entry")" ;; esac
  done
  cp -r "$sample/Media/Games/Sample" "$dir/Media/Games/"
  cp "$sample/Common.ini" "$sample/Locale.lng" "$dir/"
  cp "$recordings/format$format.replay" "$dir/Media/Replays/earlier.replay"
  printf '[Game]\nLogFile=game.log\nName=Sample\nNoSound=1\n[Replay]\nType=3\nName=earlier.replay\n' >"$dir/VRK.ini"
  cat >>"$dir/Media/Games/Sample/Script.lua" <<LUA

-- Added by the test: the disturbance "$kind" at the script's tick 15.
local earlierMain, earlierTick = Main, 0
function Main()
  earlierMain()
  earlierTick = earlierTick + 1
  if earlierTick ~= 15 then return end
  if "$kind" == "draw" then GetRandomNumber() end
  if "$kind" == "move" then
    local p = GetPosition("Enemy truck")
    p[1] = p[1] + 5
    SetPosition("Enemy truck", p)
  end
  if "$kind" == "scripts" then disturbed = {math.random()} end
end
LUA
  # Past the recording's 30 ticks: the playback ends there, and with it the run, short of its bound.
  (cd "$dir" && exec env TACTICS_HEADLESS=1 TACTICS_TICKS=40 TACTICS_CHECK_LOG="$dir/checks" "$program" \
    >"$base/$name.out" 2>&1) &
  started "$name" $!
}

# judge FORMAT KIND: the playback of that format and disturbance, ended, against what its format checks.
judge() {
  local format=$1 kind=$2 name=format$1_$2 stops=""
  run="format $format, disturbed: $kind"
  finish "$name"
  said=$({ grep -ah "Sync random check failed" "$base/$name/game.log" || true; } | sed -n 1p | sed 's/^ *[0-9]* *//')
  case $kind in
    draw) stops="at tick 15: .*(the generator differs)" ;;
    move) [ "$format" = 0 ] || stops="at tick 16: .*(the game's state differs from the recording's)" ;;
  esac
  if [ -z "$stops" ]; then
    [ -z "$said" ] || fail "$run: the playback stopped: $said"
    logged "$name" "Replay ended" || fail "$run: the playback did not end: $(tail -3 "$base/$name.out")"
    # The recording's 30 ticks and the one that found its end, each checked.
    [ "$(lines "$name")" -ge 30 ] || fail "$run: $(lines "$name") ticks checked, not the recording's 30"
    echo "$run: played to its end, $(lines "$name") ticks"
  else
    [[ $said =~ Sync\ random\ check\ failed\ $stops ]] || fail "$run: the playback said: ${said:-nothing}"
    [ "$status" = 6 ] || fail "$run: the program ended with $status"
    echo "$run: stopped: $said"
  fi
}

for format in 0 1 2 3 4; do
  if [ "$format" = 0 ]; then kinds=(draw move); else kinds=(move scripts); fi
  for kind in "${kinds[@]}"; do playback "format${format}_$kind" "$format" "$kind"; done
  for kind in "${kinds[@]}"; do judge "$format" "$kind"; done
done
run=
