#!/usr/bin/env bash
# Counts under callgrind what the script engine's operations cost that the digest of the states' values
# reads (Common/Scripts/README.md, "What tells a split at its tick"): scripts_bench's ValuesDigestWork
# cases, a thousand operations of a kind a call, ten calls each (the smoke run's count), counted in the
# calls alone (RunDigestWork). Prints the instructions an operation of each kind costs, and what it costs
# beyond the same work without what the digest reads: a store into a table's entry, a field, a global,
# an upvalue beyond a local set; a table constructor's value beyond an empty constructor; a coroutine's
# resume and yield 100 calls deep beyond one at its first call. Instructions count alike on a busy
# machine and a quiet one.
#
#   tools/digest-instructions.sh [build folder]     # default: build
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
bench=$build/Common/Scripts/bench/scripts_bench
if ! command -v valgrind >/dev/null; then
  echo "digest-instructions: valgrind is not installed (tools/install-deps.sh installs it)" >&2
  exit 2
fi
if [ ! -x "$bench" ]; then
  echo "digest-instructions: no $bench (configure with -DGAME_BENCHMARKS=ON and build)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# count KIND: the instructions of the kind's ten calls.
count() {
  BENCH_SMOKE=1 valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*RunDigestWork*' \
    --callgrind-out-file="$work/$1.out" "$bench" --benchmark_filter="ValuesDigestWork/$1/" >"$work/$1.log" 2>&1 || {
    tail -n 30 "$work/$1.log" >&2
    exit 1
  }
  local total
  total=$(sed -n 's/^totals: *//p' "$work/$1.out")
  if [ -z "$total" ]; then
    echo "digest-instructions: no totals for $1 in $work/$1.out" >&2
    exit 1
  fi
  echo "$total"
}

# show KIND BESIDE OPERATIONS: the kind's instructions an operation, and beyond BESIDE's.
show() {
  awk -v kind="$1" -v beside="$2" -v total="$(count "$1")" -v other="$(count "$2")" -v n="$3" \
    'BEGIN { printf "%-12s %9.1f instructions an operation, %9.1f beyond %s\n", kind, total / n, (total - other) / n, beside }'
}

for kind in Table Field Global Upvalue; do show "$kind" Local 10000; done
show Constructor ConstructorEmpty 10000
show Yield YieldShallow 10000
