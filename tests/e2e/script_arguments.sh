#!/usr/bin/env bash
# The program's arguments reach stage.lua whatever their number: many are passed on (the script stack is
# checked before they are pushed), more than a call can take are refused with a message that says so,
# never a corrupted heap or the VM's bare panic.
source "$(dirname "$0")/lib.sh" "$1"

game_file stage.lua <<'LUA'
local args = { ... }
print("arguments: " .. select("#", ...) .. ", last " .. tostring(args[#args]))
TriggerExit()
LUA

for count in 1 44 45 100 3999; do
  start_host --noreport $(seq 1 "$count")
  wait_exit 60
  expect_status 0
  expect_line "arguments: $((count + 1)), last $count"
done

for count in 4000 70000; do
  start_host --noreport $(seq 1 "$count")
  wait_exit 60
  expect_status 1
  expect_line "stage.lua: too many arguments for the script ($count after the program path; at most 3999)"
  grep -q '^Error at vantor/core/script/script_state.cpp:[0-9]* - 0$' "$LOG" || fail "$count: no failed check"
  ! grep -q "PANIC" "$LOG" || fail "$count: the VM panicked"
done
