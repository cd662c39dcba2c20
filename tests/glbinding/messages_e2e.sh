#!/usr/bin/env bash
# The gl argument messages as a game sees them in the real host: each names the script file and line of
# the call, in render (where the LuaJIT fast path runs) as in a loaded chunk, caught by pcall or not.
source "$(dirname "$0")/../e2e/lib.sh" "$1"

game_file stage.lua <<'LUA'
local function try(f, ...) local ok, message = pcall(f, ...) print("caught: " .. tostring(message)) end
function render()
  try(function() gl.Begin(gl.QUADS) end)
  try(function() gl.Color(1, "red", 0) end)
  try(function() gl.BlendFunc("SRC_ALPHA", "one_minus_src_alpha") end)
  try(function() gl.TexParameter("TEXTURE_2D", "TEXTURE_MIN_FILTR", "LINEAR") end)
  gl.Enable("BLND")
end
print("stage loaded")
LUA
start_host --noreport
wait_exit
expect_status 1
expect_order "stage loaded" \
  "caught: data/stage.lua:3: incorrect argument to function 'gl.Begin': bad argument #1 (string expected, got nil; GL names are strings such as \"QUADS\")" \
  "caught: data/stage.lua:4: incorrect argument to function 'gl.Color': bad argument #2 (number expected, got string 'red')" \
  "caught: data/stage.lua:5: incorrect string argument to function 'gl.BlendFunc': bad argument #2 (unknown GL name 'one_minus_src_alpha'; did you mean 'ONE_MINUS_SRC_ALPHA'?)" \
  "caught: data/stage.lua:6: incorrect string argument to function 'gl.TexParameter': bad argument #2 (unknown GL name 'TEXTURE_MIN_FILTR'; did you mean 'TEXTURE_MIN_FILTER'?)" \
  "data/stage.lua:7: incorrect string argument to function 'gl.Enable': bad argument #1 (unknown GL name 'BLND'; did you mean 'BLEND'?)"
