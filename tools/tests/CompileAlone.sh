#!/usr/bin/env bash
# tools/compile-alone.py on a build folder of its own: a batch whose second file uses what only the
# first includes fails naming that file and only it; once the file includes what it uses, it passes.
# The list of keys follows the tree: written by --update, it spares the files whose code did not change.
set -euo pipefail
tool=$(cd "$(dirname "$0")/.." && pwd)/compile-alone.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/build/unity"
printf '#pragma once\nstruct Shared {};\n' >"$work/src/shared.h"
printf '#include "shared.h"\nShared first;\n' >"$work/src/first.cpp"
printf 'Shared second;\n' >"$work/src/second.cpp"
printf '#include "first.cpp"\n#include "second.cpp"\n' >"$work/build/unity/lib_0.cpp"
printf 'Shared third;\n' >"$work/src/unbuilt.cpp"
cat >"$work/build/compile_commands.json" <<JSON
[{"directory": "$work/build", "file": "$work/build/unity/lib_0.cpp",
  "command": "c++ -I$work/src -o lib_0.o -c $work/build/unity/lib_0.cpp"},
 {"directory": "$work/build", "file": "$work/src/unbuilt.cpp",
  "command": "c++ -I$work/src -o unbuilt.o -c $work/src/unbuilt.cpp"}]
JSON
fail() { echo "compile-alone test: $*" >&2; exit 1; }

# The batch itself compiles: only the file alone shows what it lacks. So does a file no target built.
c++ -I"$work/src" -fsyntax-only "$work/build/unity/lib_0.cpp" || fail "the batch does not compile"
if out=$(python3 "$tool" --all -j 2 "$work/build" 2>&1); then fail "passed a file that leans on its batch: $out"; fi
grep -q "these files rely on another file of their batch: .*second.cpp, .*unbuilt.cpp$" <<<"$out" ||
  fail "the failure names other files: $out"
grep -q "first.cpp" <<<"$(tail -n 1 <<<"$out")" && fail "named first.cpp, which compiles alone: $out"

printf '#include "shared.h"\nShared second;\n' >"$work/src/second.cpp"
printf '#include "shared.h"\nShared third;\n' >"$work/src/unbuilt.cpp"
out=$(python3 "$tool" --all -j 2 "$work/build" 2>&1) || fail "failed once every file includes what it uses: $out"
grep -q "3 files to check; 0 passed alone before on the same inputs; 3 compiled alone now, 0 failed" <<<"$out" ||
  fail "unexpected summary: $out"

# The list the test command keeps: --update writes the keys of the tree it checked and says so; the next
# run compiles nothing again, nor after an edit of comments and blanks; an edit of code compiles the
# file again, and only it, as does an edit inside a string that looks like a comment.
list=$work/compiles-alone.txt
alone() { python3 "$tool" --update --list "$list" -j 2 "$work/build" 2>&1; }
out=$(alone) || fail "the first run with a list failed: $out"
grep -q "3 compiled alone now, 0 failed" <<<"$out" || fail "unexpected first summary: $out"
grep -q "now holds the keys of this tree (3 new, 0 gone)" <<<"$out" || fail "the list was not written: $out"
[ "$(grep -vc '^#' "$list")" = 3 ] || fail "the list holds other than three keys: $(cat "$list")"
out=$(alone) || fail "the second run failed: $out"
grep -q "3 passed alone before on the same inputs; 0 compiled alone now" <<<"$out" || fail "compiled again: $out"
grep -q "now holds" <<<"$out" && fail "the list changed with nothing changed: $out"
printf '// The second, /* now */ described.\n#include   "shared.h"  /* and\nhere */\n\nShared second; // "quoted"\n' \
  >"$work/src/second.cpp"
out=$(alone) || fail "the run after a comment failed: $out"
grep -q "0 compiled alone now" <<<"$out" || fail "an edit of comments compiled files again: $out"
printf '#include "shared.h"\nShared second, again;\n' >"$work/src/second.cpp"
out=$(alone) || fail "the run after a change of code failed: $out"
grep -q "2 passed alone before on the same inputs; 1 compiled alone now, 0 failed" <<<"$out" ||
  fail "an edit of code did not compile its file alone again: $out"
grep -q "(1 new, 1 gone)" <<<"$out" || fail "the list did not follow the change: $out"
printf '#include "shared.h"\nconst char* second = "// \\"a\\" /* b";\n' >"$work/src/second.cpp"
out=$(alone) || fail "the run with a string failed: $out"
printf '#include "shared.h"\nconst char* second = "// \\"a\\" /* c";\n' >"$work/src/second.cpp"
out=$(alone) || fail "the run after a change in a string failed: $out"
grep -q "1 compiled alone now" <<<"$out" || fail "a string's text was taken for a comment: $out"
echo "compile-alone test: passed"
