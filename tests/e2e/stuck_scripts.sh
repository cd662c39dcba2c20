#!/usr/bin/env bash
# A stuck game always ends on Ctrl+C or SIGTERM, wherever it is stuck: in a script while it loads, in a
# pass callback, in native code the watchdog cannot reach (a second signal ends it at once); a loop in
# the error handler of a frame-limit error is ended by the watchdog itself; in development mode a script
# stuck while loading is stopped by the frame limit and shown like any script error.
source "$(dirname "$0")/lib.sh" "$1"

# Background jobs of a script start with SIGINT ignored; the game is started taking it.
start_taking_signals() {
  (cd "$GAME" && exec env --default-signal=INT "$HOST" "$@" 2>"$LOG" >"$GAME/stdout.log") &
  HOST_PID=$!
}

# The loop of line 2 runs while stage.lua loads, or in UI_Loop.
stuck_stage() {  # $1: load or loop
  game_file stage.lua <<LUA
local function spin() print("stuck") local x = 0
  while true do x = x + 1 end
end
if "$1" == "load" then spin() end
function UI_Loop() spin() end
function fuckshit() print("snapshot taken") return "x" end
LUA
}

# where, signal, exit status, log line
cases=(
  "load INT 130 data/stage.lua:2: interrupted by Ctrl+C"
  "load TERM 143 data/stage.lua:2: interrupted by SIGTERM"
  "loop TERM 143 data/stage.lua:2: interrupted by SIGTERM"
)
for case in "${cases[@]}"; do
  read -r where sig code line <<<"$case"
  stuck_stage "$where"
  start_taking_signals --noreport
  wait_log "stuck"
  sleep 1.5  # stuck for longer than a second
  kill -"$sig" "$HOST_PID"
  wait_exit 30
  expect_status "$code"
  expect_order "$line" "stack traceback:" "	data/stage.lua:2: in function 'spin'"
  expect_no_line "snapshot taken"
done

# A game that is not stuck closes normally on SIGTERM, as on Ctrl+C.
game_file stage.lua <<'LUA'
local said = false
function UI_Loop() if not said then print("running") said = true end end
function fuckshit() print("snapshot taken") return "x" end
LUA
start_taking_signals --noreport
wait_log "running"
kill -TERM "$HOST_PID"
wait_exit 30
expect_status 0
expect_order "snapshot taken" "exiting"

# Stuck in native code (opening a pipe that nobody writes): the watchdog's hook cannot run there, so
# the second Ctrl+C ends the game at once.
mkfifo "$GAME/pipe"
game_file stage.lua <<'LUA'
function UI_Loop() print("stuck in open") io.open("pipe", "r") end
LUA
start_taking_signals --noreport
wait_log "stuck in open"
sleep 1.5
kill -INT "$HOST_PID"
sleep 1
kill -0 "$HOST_PID" 2>/dev/null || fail "the first Ctrl+C already ended the game"
kill -INT "$HOST_PID"
wait_exit 10
expect_status 130
grep -qF "interrupted by Ctrl+C twice; ending at once" "$LOG" || fail "no line for the second Ctrl+C"

# The script's own error handler loops after the frame limit stopped the call: no hook runs in a
# handler, so the watchdog ends the game a limit later.
game_file stage.lua <<'LUA'
function UI_Loop()
  xpcall(function() print("stuck") while true do end end, function() while true do end end)
end
LUA
start_host --noreport --frame_limit_ms=300
wait_exit 30
expect_status 1
grep -qF "the script cannot be stopped after a frame-limit error" "$LOG" || fail "no line for the stuck handler"

# Development mode: a script stuck while loading is stopped by the frame limit and shown; a fix reloads.
stuck_stage load
start_host --noreport --dev --frame_limit_ms=300
wait_log "data/stage.lua:2: stage.lua took longer than 300 ms"
game_file stage.lua <<'LUA'
print("fixed")
LUA
wait_log "Reloaded: the game goes on"
kill -TERM "$HOST_PID"
wait_exit 30
expect_status 0
