#!/usr/bin/env bash
# A frame call that runs past --frame_limit_ms is stopped inside the script with "frame took longer
# than N ms" and the stack where it was running, and then takes the crash path like any script error:
# in UI_Loop, render, gcstep and UI_Key, with the endless loop compiled by LuaJIT. Without the flag,
# Ctrl+C on a game stuck in a script logs the stack and ends the process by SIGINT; Ctrl+C on a game
# that is not stuck closes it normally.
source "$(dirname "$0")/lib.sh" "$1"

stage() {  # $1: the call that gets stuck (loop, render, gcstep, key)
  game_file stage.lua <<LUA
local where = "$1"
limit = 1000
local function spin()
  local x = 0
  while x ~= limit do x = x + 1 end
  return x
end
if jit then  -- report when spin's loop becomes a compiled looping trace
  jit.attach(function(what, tr, func)
    if what == "stop" and func == spin and require("jit.util").traceinfo(tr).linktype == "loop" then
      print("spin compiled into a looping trace")
    end
  end, "trace")
end
local pass = 0
function UI_Loop()
  pass = pass + 1
  if pass > 3 then return end
  for _ = 1, 10 do spin() end  -- hot: LuaJIT compiles the loop; with limit = -1 it never ends
  if pass == 3 then limit = -1; print("stuck in " .. where) end
  if where == "loop" and pass == 3 then spin() end
end
function render() if where == "render" and limit == -1 then spin() end end
function gcstep() if where == "gcstep" and limit == -1 then spin() end end
function UI_Key(name) if where == "key" and name == "b" then spin() end end
function fuckshit() print("snapshot taken"); return "x" end
print("vm: " .. (jit and "luajit" or "lua51"))
LUA
}

# The error names the loop's line; the stack shows spin called from the stuck callback.
expect_stopped() {  # $1: the line where the callback is defined
  grep -qx "data/stage.lua:5: frame took longer than 300 ms" "$LOG" || fail "no frame-limit error at the loop"
  expect_order "data/stage.lua:5: frame took longer than 300 ms" "	data/stage.lua:5: in function 'spin'"
  grep -qE "^	data/stage.lua:[0-9]+: in function <data/stage.lua:$1>$" "$LOG" || fail "the stack lacks the callback"
  expect_line "snapshot taken"
  if has_line "vm: luajit"; then expect_line "spin compiled into a looping trace"; fi
}

for case in "loop 16" "render 23" "gcstep 24"; do
  read -r where defined <<<"$case"
  stage "$where"
  start_host --noreport --frame_limit_ms=300
  wait_exit 30
  expect_status 1
  expect_stopped "$defined"
done
grep -q '^Error at vantor/core/host.cpp:[0-9]* - 0$' "$LOG" || fail "gcstep: no failed check in the frame loop"

stage key
start_host --noreport --frame_limit_ms=300
wait_log "stuck in key"
focus_window
press b
wait_exit 30
expect_status 1
expect_stopped 25

# Ctrl+C. Background jobs of a script start with SIGINT ignored; the game is started taking it.
start_taking_ctrl_c() {
  (cd "$GAME" && exec env --default-signal=INT "$HOST" "$@" 2>"$LOG" >"$GAME/stdout.log") &
  HOST_PID=$!
}

stage loop
start_taking_ctrl_c --noreport
wait_log "stuck in loop"
sleep 1.5  # stuck for longer than a second
kill -INT "$HOST_PID"
wait_exit 30
expect_status 130  # ended by SIGINT
grep -qx "data/stage.lua:5: interrupted by Ctrl+C" "$LOG" || fail "no interruption message at the loop"
expect_order "data/stage.lua:5: interrupted by Ctrl+C" "stack traceback:" "	data/stage.lua:5: in function 'spin'" \
  "	data/stage.lua:21: in function <data/stage.lua:16>"
expect_no_line "snapshot taken"

stage none
start_taking_ctrl_c --noreport
wait_log "stuck in none"
kill -INT "$HOST_PID"
wait_exit 30
expect_status 0
expect_order "snapshot taken" "exiting"

# A loop stuck drawing through gl (under LuaJIT the hot gl functions are Lua functions of the library): the
# error names the script's line, interpreted or compiled, and the stack shows no line of the library.
for mode in off on; do
  game_file stage.lua <<LUA
if jit then jit.$mode() end
local pass = 0
function render()
  pass = pass + 1
  if pass < 3 then return end
  while true do gl.Color(1, 0.5, 0.25, 1) gl.Enable("BLEND") gl.Translate(0, 0, 0) end
end
LUA
  start_host --noreport --frame_limit_ms=300
  wait_exit 30
  expect_status 1
  grep -qx "data/stage.lua:6: frame took longer than 300 ms" "$LOG" || fail "jit $mode: no frame-limit error at the gl loop"
  ! grep -q "	gl:" "$LOG" || fail "jit $mode: the stack shows the gl library's lines"
done
