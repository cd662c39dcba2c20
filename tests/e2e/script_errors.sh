#!/usr/bin/env bash
# A script error that reaches the host ends the process through the crash path: "Crash", the error with
# the annotated call stack, the snapshot, the failed check of "0", exit status 1. The same for an error
# in UI_Key and render (without "Crash"). An error value that is no string is described at its line, and
# a callback that is no function ("UI_Loop = 5") is named.
source "$(dirname "$0")/lib.sh" "$1"

stage() {  # $1: where the error is raised
  game_file stage.lua <<LUA
local where = "$1"
local Hero = { __name = "Hero" }
function Hero:update() error("boom in " .. where) end
local pass = 0
function UI_Loop() pass = pass + 1; if where == "loop" and pass == 2 then Hero:update() end end
function render() if where == "render" and pass == 2 then error("boom in render") end end
function UI_Key(name) if where == "key" and name == "b" then error("boom in key") end end
function fuckshit() print("snapshot taken"); return "x" end
print("stage loaded")
LUA
}

stage loop
start_host --noreport
wait_exit
expect_status 1
expect_order "Crash" "snapshot taken"
grep -q "^data/stage.lua:3: boom in loop$" "$LOG" || fail "the error text is not logged"
grep -qF "in function 'update' in frame (Hero)" "$LOG" || fail "the annotated call stack is missing"
grep -q '^Error at vantor/core/host.cpp:[0-9]* - 0$' "$LOG" || fail "no failed check of 0"
expect_line "End of stack"
expect_no_line "lua closing"

stage render
start_host --noreport
wait_exit
expect_status 1
grep -q "^data/stage.lua:6: boom in render$" "$LOG" || fail "the render error is not logged"
grep -q '^Error at vantor/core/display.cpp:[0-9]* - 0$' "$LOG" || fail "no failed check in the layer"
expect_line "snapshot taken"
expect_no_line "Crash"

stage key
start_host --noreport
wait_log "stage loaded"
focus_window
press b
wait_exit
expect_status 1
grep -q "^data/stage.lua:7: boom in key$" "$LOG" || fail "the UI_Key error is not logged"
grep -q '^Error at vantor/core/input.cpp:[0-9]* - 0$' "$LOG" || fail "no failed check in the key listener"
expect_line "snapshot taken"
# An error in gcstep takes the same path as one in UI_Loop.
game_file stage.lua <<'LUA'
function gcstep() error("boom in gcstep") end
function fuckshit() print("snapshot taken"); return "x" end
LUA
start_host --noreport
wait_exit
expect_status 1
expect_order "Crash" "snapshot taken"
grep -q "^data/stage.lua:1: boom in gcstep$" "$LOG" || fail "the gcstep error is not logged"

# An error value that is no string: what it is, at the line that raised it, in the crash path's log (and in
# the stage chunk as in a callback); a misspelled host function is named; a callback's global that is
# no function is named with what it is; a mistake in keep(...) is at the script's line.
while IFS='|' read -r script line; do
  printf '%b\n' "$script" | game_file stage.lua
  start_host --noreport
  wait_exit
  expect_status 1
  expect_line "$line"
  grep -q '^table: 0x\|^nil$' "$LOG" && fail "the error value is shown as Lua's tostring: $script"
done <<'CASES'
function UI_Loop()\n  error({ code = 3 })\nend|data/stage.lua:2: error object is a table (no message)
function UI_Loop() error() end|data/stage.lua:1: error object is nil (no message)
local E = setmetatable({}, { __tostring = function() return "no lives left" end })\nerror(E)|data/stage.lua:2: no lives left
function UI_Loop() Playsound_Core("jump", 1) end|data/stage.lua:1: attempt to call global 'Playsound_Core' (a nil value); did you mean 'PlaySound_Core'?
UI_Loop = 5|the host calls the global 'UI_Loop', but it is a number (5), not a function: define it as function UI_Loop(...) ... end
keep(game, {})|data/stage.lua:1: keep: the name must be a string, as in keep("game", {}) (got nil)
keep("game", 5)|data/stage.lua:1: keep: only a table can be kept (got number)
render = "draw"|the host calls the global 'render', but it is a string ("draw"), not a function: define it as function render(...) ... end
CASES

# Without generic_wrap no call into the scripts can be made: the stage chunk is the first to fail.
game_file wrap.lua <<<"-- a framework that forgot generic_wrap"
game_file stage.lua <<<"print('stage ran')"
start_host --noreport
wait_exit
expect_status 1
grep -q '^Error at vantor/core/script/script_state.cpp:[0-9]* - 0$' "$LOG" || fail "no failed check without generic_wrap"
grep -q "attempt to call a nil value" "$LOG" || fail "the missing generic_wrap is not explained"
expect_no_line "stage ran"
rm "$GAME/data/wrap.lua"

# Performance-bar segments must nest and end within the frame.
game_file stage.lua <<'LUA'
function UI_Loop()
  local a = Perfbar_Init(1, 0, 0)
  local b = Perfbar_Init(0, 1, 0)
  a:Destroy()   -- the outer one first
end
LUA
start_host --noreport
wait_exit
expect_status 1
grep -q '^Error at vantor/perfbar.cpp:[0-9]* - pstack.top().first == this$' "$LOG" || fail "misnested segments"
game_file stage.lua <<'LUA'
unfinished = Perfbar_Init(1, 0, 0)   -- opened while loading, outside any frame stretch; never destroyed
LUA
start_host --noreport
wait_exit
expect_status 1
grep -q '^Error at vantor/perfbar.cpp:[0-9]* - pstack.empty()$' "$LOG" || fail "an unfinished segment"
echo "script errors: all passed"
