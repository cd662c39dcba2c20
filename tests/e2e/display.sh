#!/usr/bin/env bash
# The window (title, size) and what scripts put on it, read back from screenshots: a text where Move put it,
# a fader darkening the picture, SetLayer ordering against the render layer, a texture drawn from a
# PNG, the texture matrix of SetTexture, and the performance bar's strips at the right edge.
source "$(dirname "$0")/lib.sh" "$1"

convert -size 16x16 xc:'#ff0000' "$GAME/data/red.png"

game_file stage.lua <<'LUA'
-- Phases advance on the key n; each prints "phase NAME" once it has been drawn a few times.
local phases = { "text", "fader", "fader_below", "texture", "perfbar" }
local phase, frames = 1, 0
local text, fader, tex

function UI_Key(name, char, kind)
  if kind ~= "press" then return end
  if name == "n" then phase = phase + 1; frames = 0 end
  if name == "escape" then TriggerExit() end
end

function UI_Loop()
  frames = frames + 1
  local name = phases[phase]
  if frames == 1 then
    if name == "text" then
      text = Text_Make("MMMM")
      text:Move(64, 48)                  -- a tenth of the way across and down
    elseif name == "fader" then
      text:Hide()
      fader = Fader_Make()
      fader:SetOpacity(0.5)
      fader:SetLayer(5)                  -- over the render layer
    elseif name == "fader_below" then
      fader:SetOpacity(1)
      fader:SetLayer(-5)                 -- under the render layer: the picture shows
    elseif name == "texture" then
      fader:Hide()
      tex = Texture("red")
    elseif name == "perfbar" then
      Perfbar_Set(true)
    end
  end
  if frames == 5 then print("phase " .. name) end
end

function render()
  -- grey background over the whole window, except in the text phase (black, for the white text)
  local name = phases[phase]
  SetNoTexture()
  if name ~= "text" then
    gl.Color(0.6, 0.6, 0.6)
    gl.Begin("QUADS") gl.Vertex(0, 0) gl.Vertex(1024, 0) gl.Vertex(1024, 768) gl.Vertex(0, 768) gl.End()
  end
  if name == "texture" and tex then
    tex:SetTexture()
    local m = { gl.Get("TEXTURE_MATRIX") }
    if frames == 4 then
      print(("texture matrix %g %g"):format(m[13] * 2 * tex:GetInternalWidth(), m[14] * 2 * tex:GetInternalHeight()))
    end
    gl.Color(1, 1, 1)
    gl.Begin("QUADS")
    gl.TexCoord(0, 0) gl.Vertex(300, 300) gl.TexCoord(1, 0) gl.Vertex(400, 300)
    gl.TexCoord(1, 1) gl.Vertex(400, 400) gl.TexCoord(0, 1) gl.Vertex(300, 400)
    gl.End()
    SetNoTexture()
  end
end
print("stage loaded")
LUA

# pixel X Y: "R,G,B" of the window's last screenshot
pixel() { convert "$GAME/shot.png" -crop "1x1+$1+$2" -format '%[fx:int(255*r+0.5)],%[fx:int(255*g+0.5)],%[fx:int(255*b+0.5)]' info:; }
shot() { import -window "$WINDOW" "$GAME/shot.png"; }
near() {  # near "R,G,B" R G B: each channel within 12
  local r g b
  IFS=, read -r r g b <<<"$1"
  local d
  for d in $((r - $2)) $((g - $3)) $((b - $4)); do [ "${d#-}" -le 12 ] || return 1; done
}
expect_pixel() {  # expect_pixel X Y R G B WHAT
  local got; got=$(pixel "$1" "$2")
  near "$got" "$3" "$4" "$5" || fail "$6: pixel ($1, $2) is $got, expected $3,$4,$5"
}

start_host --noreport
wait_log "stage loaded"
focus_window
[ "$(xdotool getwindowname "$WINDOW")" = "Mira Holloway Lantern Rally!" ] || fail "the window title"
xdotool getwindowgeometry "$WINDOW" | grep -q "Geometry: 1024x768" || fail "the window size"

wait_log "phase text"
shot
# white text somewhere in the box around (102, 77); nothing white far from it
white=$(convert "$GAME/shot.png" -crop 120x60+42+47 -threshold 90% -format '%[fx:mean]' info:)
awk -v w="$white" 'BEGIN { exit !(w > 0.05) }' || fail "no white text around the Move position (white fraction $white)"
elsewhere=$(convert "$GAME/shot.png" -crop 300x200+600+400 -threshold 90% -format '%[fx:mean]' info:)
awk -v w="$elsewhere" 'BEGIN { exit !(w == 0) }' || fail "white pixels far from the text"

press n; wait_log "phase fader"; shot
expect_pixel 500 500 77 77 77 "a half-opaque fader over grey"
press n; wait_log "phase fader_below"; shot
expect_pixel 500 500 153 153 153 "an opaque fader below the render layer"
press n; wait_log "phase texture"; shot
expect_pixel 350 350 255 0 0 "the red texture"
expect_pixel 200 200 153 153 153 "beside the texture"
expect_line "texture matrix -1 -1"
press n; wait_log "phase perfbar"; sleep 0.3; shot
# the white marker at 6/7 of the height, right edge; strips in the outermost column
expect_pixel 1020 661 255 255 255 "the bar's white marker"
column=$(convert "$GAME/shot.png" -crop 8x600+1006+0 -format '%[fx:maxima.b]' info:)
awk -v b="$column" 'BEGIN { exit !(b > 0.3) }' || fail "no strip in the bar's outermost column"
press Escape
wait_exit
expect_status 0
echo "display: all passed"
