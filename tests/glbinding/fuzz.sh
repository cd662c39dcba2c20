#!/usr/bin/env bash
# Runs the script-level fuzzer of the `gl` table (fuzz.lua) with the build folder's gl_script_test, under
# its own X server, seed after seed, one process per seed so that a crash names its seed.
#   fuzz.sh BUILD --time SECONDS [--calls N]   seeds from a random start until the time is up
#   fuzz.sh BUILD --seed N [--calls N]         one seed (replay it with GL_FUZZ_TRACE=1 to see each call)
# A fault (a crash, a sanitizer report, an unexpected error, a call slower than GL_FUZZ_SLOW seconds) ends
# the run with its seed; the seed's output is kept in BUILD/gl-fuzz.log.
set -euo pipefail
if [ -z "${GL_FUZZ_DISPLAY:-}" ]; then  # once, under an X server of its own
  export GL_FUZZ_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp -noreset" "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: fuzz.sh BUILD --time SECONDS | --seed N}" && pwd)
shift
seconds=0 seed="" calls=2000
while [ $# -gt 0 ]; do
  case "$1" in
    --time) seconds=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --calls) calls=$2; shift 2 ;;
    *) echo "fuzz.sh: unknown option $1"; exit 2 ;;
  esac
done
program=$build/test-programs/gl_script_test
[ -x "$program" ] || { echo "fuzz.sh: $program is missing (build first)"; exit 1; }
export SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null

first=${seed:-$(( $(date +%s) % 1000000 ))}
deadline=$(( $(date +%s) + seconds ))
n=0
for ((s = first; ; s++)); do
  if ! "$program" "$here/fuzz.lua" "$here/../../glbinding/gl_enums.inc" "$s" "$s" "$calls" > "$build/gl-fuzz.log" 2>&1; then
    tail -n 30 "$build/gl-fuzz.log"
    echo "FAIL: gl fuzz seed $s (replay: GL_FUZZ_TRACE=1 tests/glbinding/fuzz.sh $build --seed $s --calls $calls)"
    exit 1
  fi
  n=$((n + 1))
  if [ -n "$seed" ] || [ "$(date +%s)" -ge "$deadline" ]; then break; fi
done
echo "gl fuzz: $n seeds from $first, $calls calls each, no faults"
