#!/usr/bin/env bash
# Real key presses and mouse clicks reach UI_Key with their names, characters and kinds; the per-pass
# queries see held and pressed keys; the mouse position is the window position of the pointer.
source "$(dirname "$0")/lib.sh" "$1"

game_file stage.lua <<'LUA'
function UI_Key(name, char, kind)
  print(("key %s %s %s"):format(tostring(name), tostring(char), kind))
  if name == "mouse_left" and kind == "press" then print(("mouse at %d %d"):format(GetMouseX(), GetMouseY())) end
  if name == "escape" and kind == "press" then TriggerExit() end
end
local down_frames, pressed_frames, was_down = 0, 0, false
function UI_Loop()
  local down = IsKeyDownFrame("a")
  if down then down_frames = down_frames + 1 end
  if WasKeyPressed_Frame("a") then pressed_frames = pressed_frames + 1 end
  if was_down and not down then
    print(("a was down %s frames, pressed in %d"):format(down_frames > 3 and "several" or "few", pressed_frames))
    down_frames, pressed_frames = 0, 0
  end
  was_down = down
end
print("stage loaded")
LUA

start_host --noreport
wait_log "stage loaded"
focus_window

press a
wait_log "key a a release"
expect_order "key a a press" "key a a release"
sleep 0.4  # not a double press
press shift+a
wait_log "key a A press"
sleep 0.4
press space
wait_log "key nil   release"
expect_line "key nil   press"
press F1 Tab z          # F1 has neither a name nor a character; Tab has a character
wait_log "key z z release"
grep -q "^key nil nil" "$LOG" && fail "a key without name and character reached UI_Key"
expect_line "key nil 	 press"
press Right Delete F2 Return
wait_log $'key enter \r release'   # Enter types a carriage return
expect_line "key arrow_right nil press"
expect_line "key delete nil press"
expect_line "key f2 nil press"

xdotool mousemove --window "$WINDOW" 200 150
sleep 0.2
xdotool click 1
wait_log "key mouse_left nil release"
expect_line "mouse at 200 150"
xdotool click 5
wait_log "key mouse_wheel_down nil press"
xdotool click 4
wait_log "key mouse_wheel_up nil press"
xdotool click 3
wait_log "key mouse_right nil press"

xdotool keydown a; sleep 0.6; xdotool keyup a
wait_log "a was down several frames, pressed in 1"

press Escape
wait_exit
expect_status 0
echo "input: all passed"
