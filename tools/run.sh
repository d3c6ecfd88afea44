#!/usr/bin/env bash
# The same as tools/play.sh, under the name earlier instructions used.
exec "$(dirname "$0")/play.sh" "$@"
