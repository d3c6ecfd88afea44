#!/usr/bin/env bash
# The demo heard: ListenDemo.sh PROGRAM SAMPLE-TREE MIXCHECK
#
# The program plays the sample tree's recorded demo headless as a listening run (Game/Runs/SoundListening.h):
# its sound mixed on OpenAL's loopback device, one tick a frame, into a WAVE file with a cue line per
# frame, and the game held by its pause key for four seconds in the middle of the fighting, while the
# camera watches the airplanes roll down their runway (engines heard before and after). mixcheck
# then listens: the battle is heard, its shots and bursts are the loudest stretches, the held game
# holds only music (the menu's coming in), and what was held goes on.
#
# The same demo played with "NoSound" checks alike after every tick: sound never touches the
# simulation (both runs also match the recording, which was made without sound).
set -euo pipefail
program=$1
sample=$2
mixcheck=$3
source "$(dirname "$0")/ProgramTestLib.sh"
recorded=$sample/Media/Replays/demo.checks
[ -s "$recorded" ] || { echo "no recorded demo in $sample: build the target sample_demo"; exit 1; }
ticks=$(($(wc -l <"$recorded") - 10))

# folder NAME [NOSOUND]: a run folder on the tree with the tree's VRK.ini, sound off when asked.
folder() {
  mkdir -p "$base/$1"
  ln -s "$sample/Media" "$base/$1/Media"
  cp "$sample/Common.ini" "$sample/Locale.lng" "$sample/VRK.ini" "$base/$1/"
  if [ "${2:-}" = nosound ]; then sed -i 's/^\[Game\]$/[Game]\nNoSound=1/' "$base/$1/VRK.ini"; fi
  echo "$base/$1"
}

heard=$(folder heard)
(cd "$heard" && TACTICS_HEADLESS=1 TACTICS_TICKS=$ticks TACTICS_CHECK_LOG="$heard/checks" \
  TACTICS_SOUND_OUT="$heard/mix.wav" TACTICS_SOUND_CUES="$heard/cues" TACTICS_SOUND_PAUSE=290:40 \
  "$program" 2>/dev/null) || { echo "the listening run failed"; tail -20 "$heard/game.log"; exit 1; }
grep -q "Listening: paused after tick 290" "$heard/game.log" || { echo "the game was not paused"; exit 1; }
"$mixcheck" "$heard/mix.wav" "$heard/cues"

quiet=$(folder quiet nosound)
(cd "$quiet" && TACTICS_HEADLESS=1 TACTICS_TICKS=$ticks TACTICS_CHECK_LOG="$quiet/checks" "$program" 2>/dev/null) ||
  { echo "the run without sound failed"; tail -20 "$quiet/game.log"; exit 1; }
cmp -s "$heard/checks" "$quiet/checks" ||
  { echo "with and without sound the checks differ: $(diff "$heard/checks" "$quiet/checks" | sed -n 1,3p)"; exit 1; }
[ "$(grep -cvxFf "$recorded" "$heard/checks" || true)" = 0 ] || { echo "the runs differ from the recording"; exit 1; }
echo "with sound and with NoSound the same check after each of $ticks ticks, as recorded"
