#!/usr/bin/env bash
# TriggerExit from UI_Loop, UI_Key and render: the pass it was called in still runs to its end (UI_Loop,
# reload check, gcstep), then the window goes, the snapshot is taken, the state closes, and the host
# exits with status 0. Also: the user closing the window (SIGTERM reaches the host as a quit request).
source "$(dirname "$0")/lib.sh" "$1"

stage() {  # $1: where TriggerExit is called (loop, key, render, none)
  game_file stage.lua <<LUA
local exit_from = "$1"
local pass, exited = 0, false
function UI_Loop(ms)
  pass = pass + 1
  print("UI_Loop " .. pass)
  if exit_from == "loop" and pass == 3 then TriggerExit(); print("exit requested") end
end
function gcstep() print("gcstep " .. pass) end
function render()
  if exit_from == "render" and pass == 3 and not exited then
    exited = true; TriggerExit(); print("exit requested")
  end
end
function UI_Key(name, char, kind)
  print("UI_Key " .. tostring(name) .. " " .. kind)
  if exit_from == "key" and kind == "press" then TriggerExit(); print("exit requested") end
end
function fuckshit() print("snapshot"); return "s" end
print("stage loaded")
LUA
}

# The lines after "exit requested": the pass finishes, nothing of a later pass runs.
check_shutdown() {
  local after
  after=$(sed -n '/^exit requested$/,$p' "$LOG")
  local loops gcsteps
  loops=$(grep -c '^UI_Loop ' <<<"$after")
  gcsteps=$(grep -c '^gcstep ' <<<"$after")
  [ "$gcsteps" = 1 ] || fail "$1: expected exactly one gcstep after TriggerExit, got $gcsteps"
  [ "$loops" = "$2" ] || fail "$1: expected $2 UI_Loop after TriggerExit, got $loops"
  expect_order "exit requested" "snapshot" "lua closing" "lua closed" "exiting"
}

stage loop
start_host
wait_exit
expect_status 0
check_shutdown "from UI_Loop" 0
expect_order "UI_Loop 3" "exit requested" "gcstep 3" "snapshot"

stage render
start_host
wait_exit
expect_status 0
check_shutdown "from render" 1   # render runs inside Think, before that pass's UI_Loop

stage key
start_host
wait_log "stage loaded"
focus_window
press a
wait_exit
expect_status 0
expect_line "UI_Key a press"
check_shutdown "from UI_Key" 1

stage none
start_host
wait_log "UI_Loop 5"
kill -TERM "$HOST_PID"
wait_exit
expect_status 0
expect_order "snapshot" "lua closing" "lua closed" "exiting"
echo "frame loop exits: all passed"
