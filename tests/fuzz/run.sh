#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into BUILD/fuzz (incrementally after the first time) and runs
# each one on its seed corpus in tests/fuzz/corpus/: the settings and key-value parsers, the session
# recording's reader (recording files and crash reports), a bundle's marker, the PNG, WAV and Ogg Vorbis
# loaders, the font loader and the debugger's message reader.
#   run.sh BUILD                 a short, repeatable run: a fixed seed and a fixed number of inputs per target
#   run.sh BUILD --time SECONDS  a longer run per target; new inputs are kept in BUILD/fuzz/corpus/
# A fault (sanitizer report, violated property, hang) fails the run; the input that caused it is
# written to BUILD/fuzz/artifacts/ and can be replayed with: BUILD/fuzz/TARGET_fuzz FILE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(mkdir -p "$1" && cd "$1" && pwd)
out=$build/fuzz
mode=short seconds=0
if [ "${2:-}" = --time ]; then mode=long seconds=${3:?"--time needs a number of seconds"}; fi

command -v clang++ >/dev/null || { echo "clang++ is missing (packages clang, libclang-rt-14-dev)"; exit 1; }
mkdir -p "$out/artifacts"
if [ ! -f "$out/CMakeCache.txt" ]; then
  cmake -S "$here/targets" -B "$out" -DCMAKE_CXX_COMPILER=clang++ > "$out/cmake.log" 2>&1 ||
    { cat "$out/cmake.log"; exit 1; }
fi
cmake --build "$out" -j"${JOBS:-2}" > "$out/build.log" 2>&1 || { cat "$out/build.log"; exit 1; }

# Each target: its name, the largest input tried, and the inputs of a short run (the loaders are slower).
targets=("settings 4096 20000" "kvdata 4096 20000" "recording 4096 20000" "png 4096 8000" "wav 4096 20000" "ogg 8192 4000"
         "font 8192 20000" "dap 4096 20000" "marker 4096 20000")
# A loader that allocates this much for a small file is at fault, as is a run that needs more memory.
common=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1)
for row in "${targets[@]}"; do
  read -r target max_len runs <<<"$row"
  if [ "$mode" = short ]; then
    corpus=$(mktemp -d "${TMPDIR:-/tmp}/holloway-fuzz.XXXXXX")  # new inputs are dropped afterwards
    options=(-seed=1 -runs="$runs" -max_len="$max_len")
  else
    corpus=$out/corpus/$target
    mkdir -p "$corpus"
    options=(-max_total_time="$seconds" -max_len="$max_len")
  fi
  echo "== $target: ${options[*]}"
  status=0
  ALSOFT_DRIVERS=null LSAN_OPTIONS="suppressions=$here/lsan.supp" "$out/${target}_fuzz" "${common[@]}" "${options[@]}" -artifact_prefix="$out/artifacts/$target-" \
    "$corpus" "$here/corpus/$target" > "$out/$target.log" 2>&1 || status=$?
  [ "$mode" = short ] && rm -rf "$corpus"
  if [ "$status" != 0 ]; then
    tail -n 60 "$out/$target.log"
    echo "FAIL: $target found a fault (exit $status); the input is in $out/artifacts/"
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units)' "$out/$target.log" || true
done
echo "fuzz: no faults found"
