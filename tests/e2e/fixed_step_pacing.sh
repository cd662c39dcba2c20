#!/usr/bin/env bash
# A fixed step with a window is paced in real time: each pass takes at least the step, so a session
# played (and recorded) on a display without vsync runs at the game's speed. Headless it is not paced.
source "$(dirname "$0")/lib.sh" "$1"

game_file stage.lua <<'LUA'
local passes = 0
function UI_Loop(ms)
  passes = passes + 1
  if passes == 1 then print("first pass " .. ms) end
end
LUA
# run_for ARGS...: $seconds, from the first pass to the end of a run of 61 passes (60 steps of 40 ms).
now() { date +%s.%N; }
run_for() {
  start_host --fixed_ms=40 --frames=61 "$@"
  wait_log "first pass 40"
  local from
  from=$(now)
  wait_exit
  expect_status 0
  seconds=$(awk -v a="$(now)" -v b="$from" 'BEGIN { printf "%.2f", a - b }')
}
run_for
windowed=$seconds
awk -v t="$windowed" 'BEGIN { exit !(t >= 2.2) }' || fail "60 steps of 40 ms with a window took $windowed s, not 2.4"
run_for --headless
headless=$seconds
awk -v t="$headless" -v w="$windowed" 'BEGIN { exit !(t < w) }' || fail "a headless run was paced too: $headless s"
echo "fixed step pacing: all passed (window $windowed s, headless $headless s)"
