#!/usr/bin/env bash
# Where the start-up scripts come from and what the stage chunk receives: data/wrap.lua before
# vantor/wrap.lua, stage.lua from data/, vantor/ or the working directory, the program's arguments
# without the consumed -- options, the fatal ends when a script cannot be found, and require's advice for
# a module kept in data/.
source "$(dirname "$0")/lib.sh" "$1"

quit_stage='function UI_Loop() TriggerExit() end'

# The stage chunk gets the program path first, then the arguments the flags parse left.
game_file stage.lua <<LUA
local args = { ... }
print("stage args " .. #args .. ": " .. table.concat(args, " ", 2))
print("arg 1 is the program: " .. tostring(args[1]:match("holloway\$") ~= nil))
$quit_stage
LUA
start_host --noreport first second
wait_exit
expect_status 0
expect_line "stage args 3: first second"
expect_line "arg 1 is the program: true"

# data/wrap.lua is preferred; one that fails while running is followed by vantor/wrap.lua in the same state.
game_file wrap.lua <<'LUA'
from_data_wrap = true
error("data wrap fails")
LUA
game_file stage.lua <<LUA
print("data wrap ran: " .. tostring(from_data_wrap) .. ", framework wrap ran: " .. tostring(keep ~= nil))
$quit_stage
LUA
start_host
wait_exit
expect_status 0
expect_line "data wrap ran: true, framework wrap ran: true"
rm "$GAME/data/wrap.lua"

# stage.lua found in the working directory by the third loader.
mv "$GAME/data/stage.lua" "$GAME/stage.lua"
start_host
wait_exit
expect_status 0
expect_line "data wrap ran: nil, framework wrap ran: true"

# A module kept in data/ is not found by require without package.path naming data/: the error says how.
game_file enemy.lua <<<"return { name = 'enemy' }"
printf 'local enemy = require("enemy")\n' > "$GAME/stage.lua"
start_host --noreport
wait_exit
expect_status 1
expect_line '	data/enemy.lua is there, but require does not look in data/: put package.path = "data/?.lua;" .. package.path at the top of stage.lua'
printf 'package.path = "data/?.lua;" .. package.path\nprint("required " .. require("enemy").name)\n%s\n' "$quit_stage" > "$GAME/stage.lua"
start_host
wait_exit
expect_status 0
expect_line "required enemy"
rm "$GAME/data/enemy.lua"

# No stage.lua anywhere: fatal, with the third loader's error.
rm "$GAME/stage.lua"
start_host --noreport
wait_exit
expect_status 1
grep -q '^Error at vantor/core/script/script_state.cpp:[0-9]* - 0$' "$LOG" || fail "no failed check for the missing stage"
grep -q 'cannot open stage.lua' "$LOG" || fail "the missing stage.lua is not named"

# No wrap.lua anywhere: fatal, with the error of the vantor/ attempt.
game_file stage.lua <<<"$quit_stage"
rm "$GAME/vantor/wrap.lua"
start_host --noreport
wait_exit
expect_status 1
grep -q 'cannot open vantor/wrap.lua' "$LOG" || fail "the missing vantor/wrap.lua is not named"
expect_no_line "lua closing"

# A missing font ends the start-up before any script runs.
cp "$ROOT/vantor/wrap.lua" "$GAME/vantor/wrap.lua"
game_file stage.lua <<<"print('stage ran') $quit_stage"
rm "$GAME/vavoreze.ttf"
start_host --noreport
wait_exit
expect_status 1
grep -q '^Error at vantor/core/host.cpp:[0-9]* - font$' "$LOG" || fail "no failed check of the font"
expect_no_line "stage ran"
# Without a display the start-up says what to do instead of failing bare.
cp "$ROOT/vavoreze.ttf" "$GAME/vavoreze.ttf" 2>/dev/null || cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$GAME/vavoreze.ttf"
(cd "$GAME" && env -u DISPLAY -u WAYLAND_DISPLAY "$HOST" --noreport 2>"$LOG" >/dev/null); status=$?
expect_status 1
grep -q "xvfb-run" "$LOG" || fail "no advice on running without a display"
grep -q 'window()->Create(width, height, false, gws)' "$LOG" || fail "the failed window creation is not named"
echo "script loading: all passed"
