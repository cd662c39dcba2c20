#!/usr/bin/env bash
# Frame-loop passes per second: the host with empty scripts against a bare SDL2 + GL loop that only
# clears and swaps the same framebuffer, both with vsync off, alternating for three rounds in this run;
# the best round of each counts (the least disturbed by the rest of the machine).
#   frame_loop.sh BUILD SECONDS
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
game=$(mktemp -d)
trap 'rm -rf "$game"' EXIT
mkdir -p "$game/data" "$game/vantor"
cp "$root/vantor/wrap.lua" "$game/vantor/"
cp "$root/vavoreze.ttf" "$game/"
cat > "$game/data/stage.lua" <<LUA
local elapsed, passes = 0, 0
function UI_Loop(ms)
  passes = passes + 1
  elapsed = elapsed + ms
  if elapsed >= $seconds * 1000 then
    print(("passes %d seconds %.3f"):format(passes, elapsed / 1000))
    TriggerExit()
  end
end
function render() end
LUA
rate() { awk '{ printf "%.1f\n", $2 / $4 }'; }
best_host=0 best_bare=0
for round in 1 2 3; do
  h=$(cd "$game" && QUARN_VSYNC=0 "$build/holloway" --noreport 2>&1 | grep '^passes' | rate)
  b=$(QUARN_VSYNC=0 "$build/bench/bench_bare_loop" "$seconds" | rate)
  best_host=$(awk -v a="$best_host" -v b="$h" 'BEGIN { print (b > a ? b : a) }')
  best_bare=$(awk -v a="$best_bare" -v b="$b" 'BEGIN { print (b > a ? b : a) }')
done
awk -v hr="$best_host" -v br="$best_bare" 'BEGIN {
  printf "host %.0f passes/s  bare SDL2+GL loop %.0f passes/s  host time per pass is %.1f%% over the bare loop\n",
         hr, br, (br / hr - 1) * 100
}'
