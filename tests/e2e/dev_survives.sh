#!/usr/bin/env bash
# Development mode survives the mistakes that used to end or freeze it: a missing sound (on the error
# screen, fixed by adding the file), a huge error text (cut for the screen; Escape and saves keep
# working), the cause of a later error (a missing texture) shown with it, the framework's frames hidden,
# and warnings (once each, in the log and on a bar in the window) for a misspelled callback, a text
# collected before it was drawn and a print flood.
source "$(dirname "$0")/lib.sh" "$1"

printf 'dev\n' > "$GAME/vantor/settings"
# save FILE: writes standard input to data/FILE as editors do (write, then rename).
save() { cat > "$GAME/data/$1.part" && mv "$GAME/data/$1.part" "$GAME/data/$1"; }
shot() { import -window "$WINDOW" "$GAME/shot.png"; }
pixel() { convert "$GAME/shot.png" -crop "1x1+$1+$2" -format '%[fx:int(255*r+0.5)],%[fx:int(255*g+0.5)],%[fx:int(255*b+0.5)]' info:; }
# error_screen_up: the error screen is in the window within a few seconds (it comes up a frame or two
# after the error is logged).
error_screen_up() {
  local i
  for ((i = 0; i < 50; i++)); do shot; [ "$(pixel 600 400)" = "29,5,5" ] && return 0; sleep 0.1; done
  return 1
}
alive() { kill -0 "$HOST_PID" 2>/dev/null || fail "the host ended: $*"; }
heading="Script error (development mode: fix and save to reload, Escape to quit):"

## A missing sound: the error screen with the files looked for; adding the file goes on.
save stage.lua <<'LUA'
local game = keep("game", { played = 0 })
function UI_Loop()
  if game.played == 0 then PlaySound_Core("jump", 1); game.played = 1; print("played jump") end
end
LUA
start_host --report
wait_log "data/stage.lua:3: sound 'jump' not found (looked for data/jump.ogg, data/jump.wav)"
focus_window
expect_order "$heading" "data/stage.lua:3: sound 'jump' not found (looked for data/jump.ogg, data/jump.wav)"
error_screen_up || fail "no error screen for a missing sound: $(pixel 600 400)"
alive "a missing sound ended the session"
cp "$ROOT/data/click.wav" "$GAME/data/jump.wav.part" && mv "$GAME/data/jump.wav.part" "$GAME/data/jump.wav"
wait_log "played jump"
expect_line "Reloaded: the game goes on"
expect_no_line "Crash"
kill -TERM "$HOST_PID"
wait_exit
expect_status 0

## The cause of a later error is shown with it; the stack starts with the script's frames and hides the
## framework's, unless the error is in the framework.
convert -size 2x2 xc:'#ff0000' "$GAME/data/head.png"
save stage.lua <<'LUA'
local head = Texture("Head")
local function draw_head() return head:GetWidth() end
function UI_Loop() draw_head() end
LUA
start_host
cause="data/stage.lua:1: texture 'Head' not found (looked for data/Head.png; data/head.png differs only in letter case)"
wait_log "$heading"
expect_order "$cause" "$heading" "data/stage.lua:2: attempt to index upvalue 'head' (a nil value)" "$cause"
sed -n "/^$heading\$/,\$p" "$LOG" > "$GAME/shown.log"
grep -q 'vantor/wrap.lua' "$GAME/shown.log" && fail "the framework's frames are shown: $(cat "$GAME/shown.log")"
first=$(grep -m1 -E '^	' "$GAME/shown.log")
[[ $first == *"data/stage.lua:2"* ]] || fail "the stack does not start with the script's frame: $first"
save stage.lua <<<'de_fuckshit("{")'  # the framework's decode fails inside the framework
wait_log_start "vantor/wrap.lua:"
sed -n "/vantor\/wrap.lua:[0-9]*: snapshot.decode: /,\$p" "$LOG" | grep -q '^	vantor/wrap.lua:' ||
  fail "an error in the framework does not show the framework's frames"
kill -TERM "$HOST_PID"
wait_exit

## A huge error (one word of 25,000 characters, or 5,000 words): cut for the screen; saves and Escape work.
for huge in 'string.rep("x", 25000)' 'string.rep("word ", 5000)'; do
  save stage.lua <<LUA
function UI_Loop() error($huge, 0) end
LUA
  : > "$LOG"
  start_host
  wait_log "$heading"
  focus_window
  error_screen_up || fail "no error screen for $huge"
  long=$(awk 'length($0) >= 25000' "$LOG" | wc -l)
  [ "$long" -ge 1 ] || fail "the log does not hold the whole error text of $huge"
  # A save reloads (the same error again), and Escape still quits.
  save stage.lua <<LUA
function UI_Loop() error($huge .. "!", 0) end
LUA
  for ((i = 0; i < 100; i++)); do [ "$(count_lines "$heading")" -ge 2 ] && break; sleep 0.1; done
  [ "$(count_lines "$heading")" -ge 2 ] || fail "a save on the error screen of $huge did not reload"
  press Escape
  wait_exit 10
  expect_status 1
done

## Warnings, once each, in the log and on a bar in the window.
save stage.lua <<'LUA'
function UI_loop(ms) end
function Render() end
function ui_key(name) end
local function greet() local t = Text_Make("lost hello") end
local frames = 0
function UI_Loop()
  frames = frames + 1
  if frames == 3 then greet(); collectgarbage() end
  if frames == 4 then seen = Text_Make("seen") end
  if frames == 8 then seen = nil; collectgarbage() end
  if frames >= 10 and frames < 20 then for i = 1, 20 do print(string.rep("p", 65536)) end end
  if frames == 30 then print("frames done") end
end
LUA
: > "$LOG"
start_host
wait_log "frames done"
focus_window
while IFS= read -r line; do
  [ "$(count_lines "$line")" = 1 ] || fail "expected once in the log ($(count_lines "$line") times): $line"
done <<'LINES'
data/stage.lua:1: warning: the host never calls 'UI_loop'; did you mean 'UI_Loop'?
data/stage.lua:2: warning: the host never calls 'Render'; did you mean 'render'?
data/stage.lua:3: warning: the host never calls 'ui_key'; did you mean 'UI_Key'?
data/stage.lua:4: warning: a text made here ("lost hello") was collected before it was ever drawn; keep it in a variable that lives on (a global, or a field of a table that stays)
LINES
grep -q '^data/stage.lua:11: warning: print wrote more than [0-9]* MB in a second' "$LOG" || fail "no warning for a print flood"
[ "$(grep -c 'warning: print wrote' "$LOG")" = 1 ] || fail "the print warning came more than once"
grep -q '"seen") was collected before' "$LOG" && fail "a text that was drawn was reported as never drawn"
shot
[ "$(pixel 4 763)" = "64,48,0" ] || fail "no warning bar at the bottom of the window: $(pixel 4 763)"
# A reload runs it all again: the warnings are not repeated, and the closed state's texts are not reported.
save stage.lua < "$GAME/data/stage.lua"
for ((i = 0; i < 200; i++)); do [ "$(count_lines "frames done")" -ge 2 ] && break; sleep 0.1; done
[ "$(count_lines "frames done")" = 2 ] || fail "the save did not reload the game"
[ "$(grep -c ': warning: ' "$LOG")" = 5 ] || fail "warnings were repeated after the reload: $(grep ': warning: ' "$LOG")"
kill -TERM "$HOST_PID"
wait_exit
expect_status 0
echo "development mode survives: all passed"
