#!/usr/bin/env bash
# The frame profile opened in a real viewer in a real browser: speedscope (npm, tests/profile) in headless
# Chromium loads the trace and the folded stacks of a headless run without an import error, shows the
# profile and lists the frame, the callbacks, a script zone and the hot line. The screenshots stay in
# the game folder (KEEP_E2E=1 keeps it).
source "$(dirname "$0")/lib.sh" "$1"
unset DISPLAY WAYLAND_DISPLAY
export XAUTHORITY=/nonexistent ALSOFT_DRIVERS=
VIEW="$ROOT/tests/profile/view_profile.js"
[ -d "$ROOT/tests/profile/node_modules/speedscope" ] ||
  fail "the viewer is not installed: run make (tools/install-npm-tools.sh installs tests/profile's npm tools)"
[ -x /usr/bin/chromium ] || fail "Chromium is not installed: run make (tools/packages.txt lists it)"

game_file stage.lua <<'LUA'
local function hot(n)
  local s = 0
  for i = 1, n do s = s + math.sqrt(i) end
  return s
end
function UI_Loop(ms)
  Profile("physics", hot, 300000)
end
function render()
  Profile_Begin("scene")
  gl.Color(1, 1, 1)
  gl.Rect(0, 0, 100, 100)
  Profile_End()
end
LUA

start_host --headless --fixed_ms=16 --frames=30 --profile=trace.json
wait_exit 120
expect_status 0
node "$VIEW" "$GAME/trace.json" "$GAME/trace.png" frame events draw render scene UI_Loop physics gcstep swap ||
  fail "speedscope did not show the trace"
node "$VIEW" "$GAME/trace.folded" "$GAME/folded.png" "data/stage.lua:function@1:3" "data/stage.lua:UI_Loop:7" ||
  fail "speedscope did not show the folded stacks"
# The screenshots hold the drawn profile, not an empty page: many colours.
for shot in trace.png folded.png; do
  colours=$(convert "$GAME/$shot" -format %k info:)
  [ "$colours" -gt 20 ] || fail "$shot shows only $colours colours"
done
