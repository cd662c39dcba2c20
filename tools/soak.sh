#!/usr/bin/env bash
# The soak: plays the shipped game (the repository root is its working directory) for a long time with
# random input under a virtual X server: keys, mouse moves and clicks, and F12 every few seconds. Fails
# when the game ends, when its log shows an error, or when its resident memory grows by more than a few
# megabytes after the warm-up.
#
#   tools/soak.sh [BUILD]          (make soak; BUILD defaults to build)
# Settings (environment): SOAK_SECONDS (600), SOAK_WARMUP (120), SOAK_RELOAD_SECONDS (5: F12 every so
# often, 0 for none), SOAK_GROWTH_KB (4096: allowed growth after the warm-up), SOAK_SEED (random input;
# default: from the clock, printed). The log and the memory samples are kept in BUILD/soak/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)

if [ -z "${HOLLOWAY_SOAK_DISPLAY:-}" ]; then  # start our own X server, then run again inside it
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" env HOLLOWAY_SOAK_DISPLAY=1 "$0" "$build"
fi

seconds=${SOAK_SECONDS:-600}
warmup=${SOAK_WARMUP:-120}
reload_every=${SOAK_RELOAD_SECONDS:-5}
allowed_kb=${SOAK_GROWTH_KB:-4096}
seed=${SOAK_SEED:-$(date +%s)}
[ "$warmup" -lt "$seconds" ] || warmup=$((seconds / 4))
out=$build/soak
mkdir -p "$out"
log=$out/game.log samples=$out/rss.txt
: > "$samples"
RANDOM=$seed
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}

echo "soak: ${seconds} s (warm-up ${warmup} s), F12 every ${reload_every} s, random input seed $seed"
cd "$root"
"$build/holloway" --noreport > "$out/game.stdout" 2> "$log" &
pid=$!
finish() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
trap finish EXIT

window=
for _ in $(seq 200); do
  window=$(xdotool search --pid "$pid" 2>/dev/null | tail -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$log"; echo "FAIL: the game ended before its window appeared"; exit 1; }
  sleep 0.05
done
[ -n "$window" ] || { echo "FAIL: no window of the game appeared"; exit 1; }
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null; }

# Keys that play without leaving the game: walking, pausing and resuming, moving through menus. A
# click in the top left corner starts a run from the title, does nothing in the pause menu and goes
# back to the title from the finish screen (Enter and Escape could choose "Quit").
keys=(Left Right Up Down w a s d space p Left Right Right Right)
start=$SECONDS next_reload=$reload_every next_sample=0 reloads=0 inputs=0 baseline=
while (( SECONDS - start < seconds )); do
  kill -0 "$pid" 2>/dev/null || { tail -n 40 "$log"; echo "FAIL: the game ended during the soak"; exit 1; }
  elapsed=$((SECONDS - start))
  if (( elapsed >= next_sample )); then
    rss=$(rss_kb)
    [ -n "$rss" ] && echo "$elapsed $rss" >> "$samples"
    if [ -z "$baseline" ] && (( elapsed >= warmup )); then baseline=$rss; fi
    next_sample=$((elapsed + 5))
  fi
  if (( reload_every > 0 && elapsed >= next_reload )); then
    xdotool key F12
    reloads=$((reloads + 1)) next_reload=$((elapsed + reload_every))
  fi
  case $((RANDOM % 6)) in
    0) xdotool mousemove --window "$window" $((RANDOM % 1024)) $((RANDOM % 768)) ;;
    1) xdotool mousemove --window "$window" 5 5 click 1 ;;
    *) key=${keys[RANDOM % ${#keys[@]}]}
       xdotool keydown "$key" sleep "0.$((RANDOM % 5))" keyup "$key" ;;
  esac
  inputs=$((inputs + 1))
done
final=$(rss_kb)
echo "$((SECONDS - start)) $final" >> "$samples"
kill -0 "$pid" 2>/dev/null || { tail -n 40 "$log"; echo "FAIL: the game ended during the soak"; exit 1; }

first=$(awk 'NR == 1 { print $2 }' "$samples")
highest=$(awk '$2 > m { m = $2 } END { print m }' "$samples")
growth=$((final - baseline))
echo "soak: $inputs inputs, $reloads reloads; resident memory: ${first} kB at the start," \
     "${baseline} kB after the warm-up, ${final} kB at the end (highest ${highest} kB)," \
     "growth after the warm-up ${growth} kB (allowed ${allowed_kb} kB)"
echo "soak: samples in $samples, the game's log in $log"

failed=
if grep -inE 'error|assert|sanitizer|segmentation' "$log" > "$out/errors.txt"; then
  echo "FAIL: the game's log shows errors:"; head -n 20 "$out/errors.txt"; failed=1
fi
if (( growth > allowed_kb )); then
  echo "FAIL: resident memory grew by ${growth} kB after the warm-up"; failed=1
fi
[ -z "$failed" ] || exit 1
echo "soak: passed"
