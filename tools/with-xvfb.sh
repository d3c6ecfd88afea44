#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, for the tests that need an X server:
#
#   tools/with-xvfb.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENT...]
#
# The Xvfb server chooses its display number itself (-displayfd): it takes the first number whose lock
# no other server holds and says which once it accepts connections, so tests started at the same time
# never race for one number (`xvfb-run -a` looks for a free number first and starts the server after,
# and another server may take the number in between: a test then talks to a display not its own, or
# to none). The command runs with DISPLAY set to it, in the foreground as under xvfb-run (so it keeps
# the signals it was started with); the server ends with the command, whose exit status this returns.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENT...]" >&2
  exit 2
fi
screen=$1
shift

dir=$(mktemp -d)
xvfb=
finish() {
  local status=$?
  trap - EXIT TERM INT
  [ -z "$xvfb" ] || kill -TERM "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$dir"
  exit "$status"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
# The server writes its number into the pipe once it is ready; a server that ends first closes the
# pipe with nothing written.
number=
read -r number <"$dir/display" || true
if ! [[ $number =~ ^[0-9]+$ ]]; then
  echo "with-xvfb: Xvfb gave no display:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi

status=0
DISPLAY=:$number "$@" || status=$?
exit "$status"
