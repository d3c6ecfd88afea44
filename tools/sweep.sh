#!/usr/bin/env bash
# The field sweep: every numeric field of every descriptor class and of the mission's game-folder
# records, set in turn to NaN, the infinities, 0, -1, INT_MIN, INT_MAX and +-3e38, through the program
# itself in the sanitizer build (headless, a bounded run of the sample mission played, not its demo).
#
#   tools/sweep.sh                 all fields (an hour or more on 3 cores)
#   SWEEP_JOBS=3 SWEEP_TICKS=250 SWEEP_ONLY=REGEX tools/sweep.sh
#
# The tree: a copy of the sample data tree built by build-asan, with one descriptor of every class
# the sample lacks (Media/Descs/Sweep/, placed along the front by the mission script) and the
# mission's record Game.dat as the XML file it is edited in (written back before every run), both by
# tools/sweep/sweeptool. The fields: the numeric leaves of each descriptor file, of each object of
# Objects.xml and of Game.xml; fields holding no '.' or exponent take the integer values only. One
# run sets field number N of every file (every object) to one value at once; a run that ends badly
# runs again in halves, down to the field at fault.
#
# A run ends well when it plays its ticks, or when it stops with a load error naming the file it
# changed. Anything else is a finding: a sanitizer report, a crash, a run past the time bound, or a
# failure that names no file. Findings are listed in build-asan/sweep/findings.txt with the output of
# each in build-asan/sweep/findings/; the script exits with 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${SWEEP_JOBS:-3}
ticks=${SWEEP_TICKS:-250}
only=${SWEEP_ONLY:-.}
build=build-asan
[[ -d $build ]] || { echo "sweep.sh: configure $build first (see cmake/README.md)" >&2; exit 2; }
nice cmake --build "$build" -j "$jobs" --target tactics sweeptool sample_data >/dev/null
program=$PWD/$build/Game/tactics
tool=$PWD/$build/tools/sweep/sweeptool

work=$PWD/$build/sweep
rm -rf "$work"
mkdir -p "$work/runs" "$work/findings" "$work/cases"
tree=$work/tree
cp -r "$build/SampleData" "$tree"
rm -rf "$tree/Players" "$tree/ScriptData" "$tree/game.log"
sed -i 's/^Type=.*/Type=0/' "$tree/VRK.ini"
"$tool" extend "$tree"
"$tool" game-xml "$tree"
mission=Media/Games/Sample

# The units of the sweep, one a line: FILE [FIRST LAST] (a line range of the file: one object).
units=$work/units.txt
: >"$units"
while read -r file; do
  [[ $file =~ $only ]] && echo "$file" >>"$units"
done < <(cd "$tree" && find Media/Descs -name '*.dsc' | sort; echo "$mission/Game.xml")
if [[ "$mission/Objects.xml" =~ $only ]]; then
  # Each object of the container: from its "<Object" line to the line before the next one.
  awk '/^\t<Object[ >]/ { if (start) print FILENAME, start, NR - 1; start = NR } /^\t<\/Objects>/ { if (start) print FILENAME, start, NR - 1 }' \
    "$tree/$mission/Objects.xml" | sed "s|^$tree/||" >>"$units"
fi

# The numeric leaves of a unit: LINE KIND (f: a float, i: an integer).
leaves() {  # leaves FILE [FIRST LAST]
  awk -v first="${2:-1}" -v last="${3:-999999999}" '
    NR >= first && NR <= last && match($0, /^[ \t]*<[A-Za-z_][A-Za-z0-9_]*>-?[0-9][-+0-9.eE]*<\//) {
      value = $0; sub(/^[ \t]*<[^>]*>/, "", value); sub(/<.*/, "", value)
      print NR, (value ~ /[.eE]/ ? "f" : "i")
    }' "$tree/$1"
}

float_values=(nan inf -inf 3e38 -3e38)
int_values=(0 -1 -2147483648 2147483647)

# Every unit's leaves, numbered from 0: UNIT-INDEX N LINE KIND.
leaf_table=$work/leaves.txt
: >"$leaf_table"
index=0
while read -r file first last; do
  leaves "$file" "$first" "$last" | awk -v unit="$index" '{ print unit, NR - 1, $1, $2 }' >>"$leaf_table"
  index=$((index + 1))
done <"$units"
most=$(awk 'BEGIN { m = -1 } $2 > m { m = $2 } END { print m }' "$leaf_table")
echo "sweep: $index units (descriptor files, objects, the record), up to $((most + 1)) numeric fields each, $ticks ticks a run"

# prepare RUN CHANGES: a run folder sharing the tree's read-only files, with the changes applied; the
# changes are lines "FILE LINE VALUE".
prepare() {
  local run=$1 changes=$2
  rm -rf "$run"
  mkdir -p "$run/Media"
  for entry in "$tree"/Media/*; do
    [[ $(basename "$entry") == Replays ]] && cp -r "$entry" "$run/Media/" || cp -al "$entry" "$run/Media/"
  done
  cp "$tree"/*.ini "$tree"/*.lng "$run/" 2>/dev/null || true
  local file line value
  while read -r file line value _; do
    # A new file, never the tree's one through its link.
    sed "${line}s|>[^<]*</|>${value}</|" "$run/$file" >"$run/$file.new" && mv "$run/$file.new" "$run/$file"
  done <"$changes"
  if grep -q "^$mission/Game.xml " "$changes"; then
    rm -f "$run/$mission/Game.dat"
    "$tool" game-binary "$run" >"$run/out.txt" 2>&1 || return 1
  fi
}

# named CHANGES RUN: the changes whose file the run's output names.
named() {
  local file rest
  while read -r file rest; do
    local shown=${file#Media/Descs/}
    [[ $file == */Game.xml ]] && shown=Game.dat
    [[ $file == */Objects.xml ]] && shown=Objects.xml
    grep -qF "$shown" "$2/out.txt" && echo "$file $rest"
  done <"$1"
  return 0
}

# play RUN CHANGES: the bounded run; prints the outcome: ok, refused (it stopped naming a changed
# file) or a finding's kind.
play() {
  local run=$1 changes=$2 status=0
  (cd "$run" && TACTICS_HEADLESS=1 SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null TACTICS_TICKS=$ticks \
     ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
     timeout 300 "$program" >"$run/out.txt" 2>&1) || status=$?
  [[ -f $run/game.log ]] && cat "$run/game.log" >>"$run/out.txt"
  if grep -qE "runtime error:|AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer" "$run/out.txt"; then
    echo sanitizer
  elif ((status == 124)); then
    echo hang
  elif ((status > 128)); then
    echo crash
  elif ((status == 0)) && grep -qE "^tactics: $ticks ticks run" "$run/out.txt"; then
    echo ok
  elif [[ -n $(named "$changes" "$run") ]]; then
    echo refused
  else
    echo unnamed
  fi
}

# attempt RUN CHANGES: prepares and plays; a record the program's own reader refuses is refused.
attempt() {
  if prepare "$1" "$2"; then play "$1" "$2"; else echo refused; fi
}

# probe CHANGES RUN: runs the changes; a run that stops naming changed files runs again without
# them; a finding in a run of several changes runs each half again, down to the change at fault.
probe() {
  local changes=$1 run=$2
  while [[ -s $changes ]]; do
    local outcome
    outcome=$(attempt "$run" "$changes")
    if [[ $outcome == ok ]]; then
      return
    elif [[ $outcome == refused ]]; then
      local refused
      refused=$(named "$changes" "$run")
      # A refusal that names nothing changed (the record's own reader): the record alone was at fault.
      [[ -n $refused ]] || refused=$(grep "^$mission/Game.xml " "$changes" || true)
      [[ -n $refused ]] || { report unnamed "$changes" "$run"; return; }
      grep -vxF "$refused" "$changes" >"$changes.rest" || true
      mv "$changes.rest" "$changes"
    elif (($(wc -l <"$changes") == 1)); then
      report "$outcome" "$changes" "$run"
      return
    else
      local half=$(($(wc -l <"$changes") / 2))
      head -n "$half" "$changes" >"$changes.a"
      tail -n +"$((half + 1))" "$changes" >"$changes.b"
      probe "$changes.a" "$run.a"
      probe "$changes.b" "$run.b"
      rm -rf "$run.a" "$run.b"
      return
    fi
  done
}

# sweep_case N VALUE KINDS: field N of every unit to the value, on the fields of those kinds.
sweep_case() {
  local n=$1 value=$2 kinds=$3 name=$n.$2
  local changes=$work/cases/$name.txt run=$work/runs/$name
  awk -v n="$n" -v kinds="$kinds" -v value="$value" 'NR == FNR { file[FNR - 1] = $1; next }
    $2 == n && index(kinds, $4) { print file[$1], $3, value, $1 }' "$units" "$leaf_table" >"$changes"
  probe "$changes" "$run"
  rm -rf "$run"
}

# report OUTCOME CHANGES RUN: a finding goes to the list with its output.
report() {
  case $1 in
    ok | refused) return ;;
  esac
  local file line value field
  read -r file line value _ <"$2"
  field=$(sed -n "${line}p" "$tree/$file" | sed 's|^[ \t]*<\([^>]*\)>.*|\1|')
  local id
  id=$(echo "$file.$line.$value" | tr '/' '_')
  cp "$3/out.txt" "$work/findings/$id.txt"
  echo "$1: $file line $line <$field> = $value (build-asan/sweep/findings/$id.txt)" | tee -a "$work/findings.txt"
}

: >"$work/findings.txt"
running=0
cases=0
for ((n = 0; n <= most; n++)); do
  for value in "${int_values[@]}"; do
    sweep_case "$n" "$value" fi &
    cases=$((cases + 1))
    if ((++running >= jobs)); then wait -n || true; running=$((running - 1)); fi
  done
  for value in "${float_values[@]}"; do
    sweep_case "$n" "$value" f &
    cases=$((cases + 1))
    if ((++running >= jobs)); then wait -n || true; running=$((running - 1)); fi
  done
done
wait
findings=$(wc -l <"$work/findings.txt")
echo "sweep: $cases runs of $((most + 1)) field numbers x 9 values, $findings findings"
((findings == 0))
