#!/usr/bin/env bash
# A game with sound files: its first picture is drawn as the script asks and shown before the sound output
# is opened (which happens after it, on a worker); the sounds the script started before then (a loop while
# the script loads, a sound in the first pass's drawing) do not stop the game or the drawing.
source "$(dirname "$0")/lib.sh" "$1"

[ -f "$ROOT/data/click.wav" ] || fail "data/click.wav is missing: build first (the build makes the game's sounds)"
cp "$ROOT/data/click.wav" "$GAME/data/click.wav"

game_file stage.lua <<'LUA'
ControlSound_Core("click", 1, true)  -- a loop started while the script loads, before any frame
local passes, elapsed = 0, 0
function render()
  if passes == 0 then PlaySound_Core("click", 0.5) end  -- while the first picture is drawn
  SetNoTexture()
  gl.Color(0, 0, 1)
  gl.Begin("QUADS") gl.Vertex(0, 0) gl.Vertex(512, 0) gl.Vertex(512, 768) gl.Vertex(0, 768) gl.End()
end
function UI_Loop(ms)
  passes = passes + 1
  elapsed = elapsed + ms
  print("pass " .. passes)
  if passes >= 30 and elapsed >= 1500 then TriggerExit() end
end
LUA

start_host --noreport --screenshot=1:first.png
wait_exit 60
expect_status 0
[ -f "$GAME/first.png" ] || fail "no picture of the first pass"
pixel() { convert "$GAME/first.png" -crop "1x1+$1+$2" -format '%[fx:int(255*r+0.5)],%[fx:int(255*g+0.5)],%[fx:int(255*b+0.5)]' info:; }
for at in "100 100" "100 600"; do
  [ "$(pixel $at)" = "0,0,255" ] || fail "the first picture lacks the script's quad (the left half): $(pixel $at) at $at"
done
[ "$(pixel 800 600)" = "0,0,0" ] || fail "the first picture is not black outside the quad: $(pixel 800 600) at 800,600"
line=$(grep -m1 "^quarn: sound goes to OpenAL's null output" "$LOG") || fail "the sound output was never opened"
expect_order "pass 1" "$line"
echo "sound start-up: all passed"
