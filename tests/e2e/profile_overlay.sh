#!/usr/bin/env bash
# The profile overlay: with the flag profile_overlay (headless) and with F3 in development mode (under
# X, toggled on and off), the panel with the frame-time graph and the zone lines is drawn over the game;
# without either it is not.
source "$(dirname "$0")/lib.sh" "$1"

# The game clears to blue; a key press ("a") asks for a screenshot five passes later.
game_file stage.lua <<'LUA'
local passes, shot_at, shots = 0, nil, 0
function UI_Key(name, char, kind)
  if name == "a" and kind == "press" then shot_at = passes + 5 end
end
function UI_Loop(ms)
  passes = passes + 1
  Profile("game logic", function() local s = 0 for i = 1, 20000 do s = s + i end return s end)
  if passes == shot_at then
    shots = shots + 1
    Screenshot("shot" .. shots .. ".png")
    print("shot " .. shots)
  end
end
function render()
  gl.ClearColor(0, 0, 1, 1)
  gl.Clear("COLOR_BUFFER_BIT")
end
LUA

pixel() { convert "$GAME/$1" -format "%[pixel:p{$2,$3}]" info:; }
# colours FILE: how many colours the overlay's corner of the picture holds (text and bars: many).
colours() { convert "$GAME/$1" -crop 360x200+0+0 -format %k info:; }
expect_overlay() {
  [ "$(pixel "$1" 6 6)" != "srgb(0,0,255)" ] || fail "$1: no panel at the top left"
  [ "$(pixel "$1" 900 700)" = "srgb(0,0,255)" ] || fail "$1: the panel covers the whole picture"
  [ "$(colours "$1")" -gt 20 ] || fail "$1: the panel holds no graph or text ($(colours "$1") colours)"
}
expect_no_overlay() {
  [ "$(colours "$1")" = 1 ] || fail "$1: something is drawn over the game ($(colours "$1") colours)"
}

## The flag, headless: the panel from the first passes on; a picture of it.
saved_display=${DISPLAY:-}
unset DISPLAY
start_host --headless --frames=40 --profile_overlay --screenshot=40:flag.png
wait_exit 60
expect_status 0
export DISPLAY=$saved_display
[ -f "$GAME/flag.png" ] || fail "no picture of the overlay"
expect_overlay flag.png
# The graph: one bar a pass at the right end of the 300 passes, its bottom at 8 + 100 pixels, at least a
# pixel high (a pass shorter than a third of a millisecond still shows).
case "$(pixel flag.png 305 107)" in
  "srgb(76,217,76)"|"srgb(242,76,76)") ;;
  *) fail "no bar of the last pass in the graph: $(pixel flag.png 305 107)" ;;
esac

## F3 in development mode shows and hides it.
start_host --dev
focus_window
sleep 1
tap a
wait_log "shot 1"
tap F3
sleep 0.5
tap a
wait_log "shot 2"
tap F3
sleep 0.5
tap a
wait_log "shot 3"
sleep 0.5
kill "$HOST_PID"
wait_exit 20
expect_no_overlay shot1.png
expect_overlay shot2.png
expect_no_overlay shot3.png
