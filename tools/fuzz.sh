#!/usr/bin/env bash
# Builds one libFuzzer target with clang (AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer) and runs it for SECONDS on a corpus seeded from the test fixtures.
#   tools/fuzz.sh TARGET [SECONDS]     e.g. tools/fuzz.sh fuzz_desc_file 600
# Targets: fuzz_ini fuzz_binary_archive fuzz_xml_archive fuzz_desc_file fuzz_script_values fuzz_paths
# and the others listed in fuzz/CMakeLists.txt.
# Inputs that fail land in build-fuzz/artifacts/TARGET/; each becomes a regression test.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:?usage: tools/fuzz.sh TARGET [SECONDS]}
seconds=${2:-600}
command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is not installed" >&2; exit 2; }

build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENABLE_FUZZING=ON >/dev/null
cmake --build "$build" -j "${FUZZ_JOBS:-4}" --target "$target" fuzz_make_seeds

corpus=$build/corpus/$target
artifacts=$build/artifacts/$target
mkdir -p "$corpus" "$artifacts"
# Seeds: the fixtures the tests read, the seeds kept in fuzz/seeds, and archives our writers make.
if [[ -d fuzz/seeds/$target ]]; then cp -n fuzz/seeds/"$target"/* "$corpus"/ 2>/dev/null || true; fi
"$build"/fuzz/fuzz_make_seeds "$build/seeds"
if [[ -d $build/seeds/$target ]]; then cp -n "$build/seeds/$target"/* "$corpus"/ 2>/dev/null || true; fi
if [[ $target == fuzz_desc_file ]]; then
  find Common/Descs/tests/data -type f | while read -r f; do cp -n "$f" "$corpus/fixture-$(echo "$f" | tr / _)"; done
fi
if [[ $target == fuzz_model_file ]]; then
  find Common/Models/tests/data -type f | while read -r f; do cp -n "$f" "$corpus/fixture-$(echo "$f" | tr / _)"; done
  cmake --build "$build" -j "${FUZZ_JOBS:-4}" --target sampledata
  "$build"/tools/sampledata/sampledata "$build/sampledata" >/dev/null
  find "$build/sampledata/Media/Models" -type f | while read -r f; do cp -n "$f" "$corpus/sample-$(basename "$f")"; done
fi
if [[ $target == fuzz_gui_resource ]]; then
  find Common/Gui/tests/data -type f | while read -r f; do cp -n "$f" "$corpus/fixture-$(echo "$f" | tr / _)"; done
fi

ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/fuzz/$target" "$corpus" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 \
  -timeout=20 -artifact_prefix="$artifacts/" -print_final_stats=1
