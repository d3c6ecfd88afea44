#!/usr/bin/env bash
# tools/play.sh at the edge of PLAY_TICKS: a value the program would refuse as TACTICS_TICKS (not a
# whole number of ticks from 1 to 10,000,000) stops the command with 2 and one line that names it,
# before it installs, builds or runs anything.
set -euo pipefail
play=$(cd "$(dirname "$0")/.." && pwd)/play.sh
failed=0
for value in 0 00 -5 junk " 5" "5 " 1e3 10000001 99999999999999999999999; do
  status=0
  out=$(PLAY_TICKS=$value bash "$play" 2>&1) || status=$?
  if [ "$status" != 2 ] || [ "$out" != "play.sh: PLAY_TICKS: \"$value\" is not a number of ticks from 1 to 10000000" ]; then
    echo "PLAY_TICKS=\"$value\": status $status, output:"
    echo "$out"
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "play-ticks test: every value the program refuses is refused before anything runs"
exit "$failed"
