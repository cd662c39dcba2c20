#!/usr/bin/env bash
# The scripts' zones are checked in development mode also while the overlay is hidden: a zone left open
# is a script error on the error screen at its Profile_Begin; a zone left by an error that a pcall caught
# is not (the same script runs without a word).
source "$(dirname "$0")/lib.sh" "$1"
heading="Script error (development mode: fix and save to reload, Escape to quit):"

game_file stage.lua <<'LUA'
function UI_Loop()
  Profile_Begin("left open")
end
LUA
start_host --dev
wait_log "$heading"
expect_order "$heading" "data/stage.lua:2: zone 'left open' (Profile_Begin) is still open when UI_Loop returns: close it with Profile_End in the same callback"
kill -0 "$HOST_PID" 2>/dev/null || fail "development mode ended on the zone left open"
kill -TERM "$HOST_PID"
wait_exit 30

game_file stage.lua <<'LUA'
local passes = 0
function UI_Loop()
  passes = passes + 1
  pcall(function() Profile_Begin("load") error("no such level") end)
  pcall(Profile, "step", error, "no such step")
  if passes == 30 then print("thirty passes") end
end
LUA
: > "$LOG"
start_host --dev
wait_log "thirty passes"
expect_no_line "$heading"
kill -TERM "$HOST_PID"
wait_exit 30
expect_status 0
echo "profile in development mode: all passed"
