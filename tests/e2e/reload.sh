#!/usr/bin/env bash
# F12 reloads the script state after the pass's UI_Loop and before its gcstep (which runs in the new
# state); the snapshot string reaches the new state whole (zero bytes included); a snapshot function
# that returns nil leaves the previous string, which the next state receives again.
source "$(dirname "$0")/lib.sh" "$1"

game_file stage.lua <<'LUA'
-- Each state knows its generation: one more than the one its snapshot came from.
local generation = 0
local pass = 0
function UI_Loop() pass = pass + 1; print("UI_Loop gen " .. generation) end
function gcstep() print("gcstep gen " .. generation) end
function fuckshit()
  print("snapshot gen " .. generation)
  if generation >= 2 then return nil end       -- keep whatever was kept before
  return generation .. "\0" .. "tail"
end
function de_fuckshit(s)
  local gen, tail = s:match("^(%d+)%z(.*)$")
  print(("restored %d bytes: gen %s tail %s"):format(#s, tostring(gen), tostring(tail)))
  generation = tonumber(gen) + 1
end
function UI_Key(name, char, kind) if name == "escape" then TriggerExit() end end
print("stage loaded")
LUA

start_host
wait_log "stage loaded"
focus_window
tap F12
wait_log "restored 6 bytes: gen 0 tail tail"
# the pass of the reload: UI_Loop in the old state, then the reload, then gcstep in the new state
expect_order "UI_Loop gen 0" "snapshot gen 0" "lua closing" "lua closed" "stage loaded" \
             "restored 6 bytes: gen 0 tail tail" "gcstep gen 1"
line_of() { grep -nFx -m1 -- "$1" "$LOG" | cut -d: -f1; }
between=$(sed -n "$(line_of 'snapshot gen 0'),$(line_of 'gcstep gen 1')p" "$LOG")
grep -q '^gcstep gen 0$' <<<"$between" && fail "gcstep ran in the old state during the reload pass"

sleep 0.3
tap F12
wait_log "restored 6 bytes: gen 1 tail tail"
sleep 0.3
tap F12  # generation 2 returns nil: the string of generation 1 is handed over again
wait_log "snapshot gen 2"
sleep 0.5
press Escape
wait_exit
expect_status 0
[ "$(count_lines 'restored 6 bytes: gen 1 tail tail')" -ge 2 ] ||
  fail "after a nil snapshot the previous string was not handed over again"
grep -q '^restored .* gen 2 ' "$LOG" && fail "a nil snapshot replaced the kept string"
echo "reload: all passed"
