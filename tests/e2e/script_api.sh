#!/usr/bin/env bash
# The script interface: after start-up and after every reload exactly the registered functions and
# classes exist (next to the standard library, the framework's wrap.lua and gl); mismatched calls are
# catchable script errors; objects behave as the game expects.
source "$(dirname "$0")/lib.sh" "$1"

# A PNG to load: 3 by 2 pixels, written by ImageMagick.
convert -size 3x2 xc:'#ff0000' "$GAME/data/red.png"
mkdir -p "$GAME/data/sub" && cp "$GAME/data/red.png" "$GAME/data/sub/b.png"

game_file stage.lua <<'LUA'
local failures = 0
local function check(ok, what) if not ok then failures = failures + 1; print("FAILED: " .. what) end end
local function raises(pattern, f)
  local ok, err = pcall(f)
  check(not ok and tostring(err):find(pattern, 1, true), "expected an error with " .. pattern .. ", got " .. tostring(err))
end

-- Globals that are not the standard library's, the binding layer's own (class, property, super), the
-- framework's, the stage loader's or gl must be exactly the interface.
local standard = {}
for name in ("_G _VERSION assert collectgarbage coroutine debug dofile error gcinfo getfenv getmetatable io ipairs " ..
             "jit bit load loadfile loadstring math module newproxy next os package pairs pcall print rawequal rawget " ..
             "rawset require select setfenv setmetatable string table tonumber tostring type unpack xpcall " ..
             "gl generic_wrap gcstep gc_step_size snapshot keep fuckshit de_fuckshit " ..
             "class class_info class_names property super file_temp file_err"):gmatch("%S+") do standard[name] = true end
local expected = {}
for name in ("debugstack_annotated get_stack_entry Perfbar_Set ShowMouseCursor GetMouseY GetMouseX TriggerExit " ..
             "ControlSound_Core PlaySound_Core WasKeyPressed_Frame IsKeyDownFrame SetNoTexture Text_SetColor Texture Screenshot " ..
             "Profile_Begin Profile_End Profile GlListID SourceSource_Make FancyTextFrame_Make TextFrame_Make Perfbar_Init " ..
             "WrappedTex_Internal Fader_Make Text_Make"):gmatch("%S+") do expected[name] = true end
local function interface_names()
  local found = {}
  for name in pairs(_G) do
    if not standard[name] and not stage_globals[name] then found[#found + 1] = name end
  end
  table.sort(found)
  return found
end
stage_globals = { stage_globals = true, UI_Loop = true, reloads = true }
local found = interface_names()
local missing, extra = {}, {}
local seen = {}
for _, name in ipairs(found) do seen[name] = true; if not expected[name] then extra[#extra + 1] = name end end
for name in pairs(expected) do if not seen[name] then missing[#missing + 1] = name end end
check(#missing == 0, "missing: " .. table.concat(missing, " "))
check(#extra == 0, "unexpected globals: " .. table.concat(extra, " "))

-- Mismatched calls are script errors the script can catch, in the script's terms, at the calling line.
for _, case in ipairs({
  { "bad argument #1 to 'Text_SetColor' (TextFrame_Make expected, got Text_Make)",
    function() Text_SetColor(Text_Make("x"), 1, 1, 1, 1) end },
  { "bad argument #5 to 'Text_SetColor' (number expected, got no value)",
    function() Text_SetColor(TextFrame_Make("x"), 1, 1, 1) end },
  { "bad argument #1 to 'IsKeyDownFrame' (string expected, got no value)", function() IsKeyDownFrame() end },
  { "wrong number of arguments to 'IsKeyDownFrame' (1 expected, got 2)", function() IsKeyDownFrame("a", "b") end },
  { "bad argument #1 to 'PlaySound_Core' (string expected, got number)", function() PlaySound_Core(1, 2, 3, 4) end },
  { "bad argument #1 to 'Text_Make' (string expected, got no value)", function() Text_Make() end },
  { "bad argument #1 to 'SetText' (string expected, got number)", function() Text_Make("y"):SetText(3) end },
  { "calling 'SetOpacity' on bad self (Fader_Make expected, got Text_Make)",
    function() Fader_Make().SetOpacity(Text_Make("y"), 1) end },
}) do
  local expected = "data/stage.lua:" .. debug.getinfo(case[2], "S").linedefined .. ": " .. case[1]
  local ok, err = pcall(case[2])
  check(not ok and err == expected, "expected the error " .. expected .. ", got " .. tostring(err))
end
raises("", function() SourceSource_Make() end)
raises("", function() WrappedTex_Internal() end)
raises("", function() Text_Make("x"):GetX() end)          -- a Text has only its five methods
raises("", function() TextFrame_Make("x"):Hide() end)     -- a free-standing frame has no Hide

-- Objects
local frame = TextFrame_Make("hello")
Text_SetColor(frame, 1, 0, 0, 1)
frame:SetText("hello there")
check(frame:GetText() == "hello there", "TextFrame text")
frame:SetPosition(10, 20, 0, 0, 0, 0)
check(frame:GetX() == 10 and frame:GetY() == 20, "TextFrame position")
check(frame:GetWidth() > 0 and frame:GetHeight() > 0, "TextFrame size")
local fancy = FancyTextFrame_Make("\1Cff0000ff\1red")
check(fancy:GetText() == "\1Cff0000ff\1red", "FancyTextFrame text")

local tex = Texture("red")
check(tex ~= nil, "Texture loads data/red.png")
check(tex:GetWidth() == 3 and tex:GetHeight() == 2, "texture size")
check(tex:GetInternalWidth() >= 3 and tex:GetInternalHeight() >= 2, "internal size")
check(tostring(Texture("sub/b")) == '<texture "sub/b>', "tostring: " .. tostring(Texture("sub/b")))
check(Texture("missing") == nil, "a missing texture is nil")
check(Texture("red") ~= Texture("red"), "each call makes a new texture")

local list = GlListID()
check(type(list:get()) == "number" and list:get() > 0, "GlListID makes a display list")
local bar = Perfbar_Init(1, 1, 0)
bar:Destroy()
bar:Destroy()  -- the second call does nothing

print(failures == 0 and "interface ok" or ("interface: " .. failures .. " failed"))
reloads = (reloads or 0)
function UI_Loop() end
LUA

start_host --noreport
wait_log "interface ok"
focus_window
tap F12
sleep 1
press Escape
kill -TERM "$HOST_PID"
wait_exit
expect_status 0
[ "$(count_lines 'interface ok')" -ge 2 ] || fail "the interface was not complete after the reload"
grep -q '^FAILED' "$LOG" && fail "a check failed"
echo "script api: all passed"
