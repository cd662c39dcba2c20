-- The count of the scripts' gl calls (the frame profile's counter): in a state opened with counting, every
-- call of a gl function counts once, on both paths (under LuaJIT the fast path, its fallback to the C
-- function for other argument forms, the C functions themselves), also a call that raises and calls made
-- from a compiled loop; in a state opened without counting, nothing counts. Run alone by gl_script_test;
-- fails by raising an error.
local failures = {}
local function check(ok, message)
  if not ok then failures[#failures + 1] = message end
end

-- The counter a fast function holds (LuaJIT): nil in a state opened without counting, where the test of it
-- is a constant that LuaJIT drops from compiled code.
local function counter_of(f)
  for i = 1, math.huge do
    local name, value = debug.getupvalue(f, i)
    if name == nil then return "no upvalue named calls" end
    if name == "calls" then return value end
  end
end

-- Opened without counting (as by the host when nothing can be recorded): no call counts.
if debug.getinfo(gl.Vertex, "S").what == "Lua" then
  check(counter_of(gl.Vertex) == nil and counter_of(gl.End) == nil, "a fast function holds a counter without counting")
end
local before = probe.gl_calls()
gl.Color(1, 1, 1) gl.ClearColor(0, 0, 0, 1) gl.Begin("POINTS") gl.Vertex(1, 2) gl.End()
pcall(gl.Enable, "NOSUCH")
check(probe.gl_calls() == before, "calls counted in a state opened without counting")

probe.reopen(true)
if debug.getinfo(gl.Vertex, "S").what == "Lua" then
  check(type(counter_of(gl.Vertex)) == "cdata", "the fast functions hold no counter with counting")
end
local c = debug.getregistry()["gl.c_functions"] or gl  -- the C functions as registered (Lua 5.1: gl itself)
local LIST = gl.GenLists(1)
gl.NewList(LIST, "COMPILE") gl.Begin("POINTS") gl.Vertex(3, 4) gl.End() gl.EndList()
local TEX = gl.GenTextures(1)[1]

-- { code, calls it makes, raises }: the hot functions in their fast forms and in the forms that go to the
-- C function, other functions, calls that raise.
local cases = {
  { "gl.Begin('POINTS') gl.Vertex(1, 2) gl.Vertex(1, 2, 3) gl.Vertex(1, 2, 3, 4) gl.End()", 5 },
  { "gl.Begin('POINTS') gl.Vertex({1, 2}) gl.Vertex('1', '2') gl.End()", 4 },  -- the C path's forms
  { "gl.Color(1, 0, 0) gl.Color(1, 0, 0, 1) gl.Color({1, 0, 0}) gl.Color(1, 0, 0, 1, 9)", 4 },
  { "gl.TexCoord(0) gl.TexCoord(0, 1) gl.TexCoord(0, 1, 2) gl.TexCoord(0, 1, 2, 3) gl.TexCoord({0, 1})", 5 },
  { "gl.Normal(0, 0, 1) gl.Normal({0, 0, 1})", 2 },
  { "gl.Enable('BLEND') gl.Disable('BLEND') gl.Enable('VERTEX_ARRAY') gl.Disable('VERTEX_ARRAY')", 4 },
  { "gl.BlendFunc('SRC_ALPHA', 'ONE_MINUS_SRC_ALPHA') gl.BindTexture('TEXTURE_2D', " .. TEX .. ") gl.BindTexture('TEXTURE_2D', 0)", 3 },
  { "gl.PushMatrix() gl.LoadIdentity() gl.Translate(1, 2, 3) gl.Rotate(5, 0, 0, 1) gl.Scale(2, 2, 1) gl.PopMatrix()", 6 },
  { "gl.Translate('1', 2, 3) gl.Rotate('5', 0, 0, 1) gl.Scale('1', 1, 1)", 3 },
  { "gl.Rect(0, 0, 1, 1) gl.Rect({0, 0}, {1, 1})", 2 },
  { "gl.CallList(" .. LIST .. ") gl.CallLists({" .. LIST .. ", " .. LIST .. "})", 2 },
  { "gl.ClearColor(0, 0, 0, 1) gl.GetError() gl.IsEnabled('BLEND') gl.MatrixMode('MODELVIEW') gl.Flush()", 5 },
  { "c.Begin('POINTS') c.Vertex(1, 2) c.Color(1, 1, 1) c.End() c.Enable('BLEND') c.Disable('BLEND')", 6 },
  { "gl.Enable('NOSUCH')", 1, true },                       -- the fast path hands it to the C path, which raises
  { "gl.Vertex(1)", 1, true },
  { "gl.ClearColor('x')", 1, true },
  { "gl.Begin('NOSUCH')", 1, true },
  { "c.Vertex()", 1, true },
  { "local f = gl.Vertex gl.Begin('POINTS') for i = 1, 3000 do f(i, i) end gl.End()", 3002 },  -- compiled
}
for _, case in ipairs(cases) do
  local code, expected, raises = case[1], case[2], case[3]
  local f = assert(loadstring(code, "=case"))
  setfenv(f, setmetatable({ c = c }, { __index = _G }))
  for round = 1, 3 do  -- the third time through, LuaJIT runs the loop compiled
    local at = probe.gl_calls()
    local ok, err = pcall(f)
    local counted = probe.gl_calls() - at
    check(ok == not raises, code .. ": " .. (ok and "did not raise" or tostring(err)))
    check(counted == expected, string.format("%s: %d calls counted, expected %d (round %d)", code, counted, expected, round))
  end
end
while probe.error() ~= 0 do end

-- Opened again without counting: nothing counts any more, on either path.
probe.reopen(false)
c = debug.getregistry()["gl.c_functions"] or gl
before = probe.gl_calls()
for i = 1, 100 do gl.Begin("POINTS") gl.Vertex(i, i) c.Vertex(i, i) gl.End() gl.Enable("BLEND") end
pcall(gl.Vertex, 1)
check(probe.gl_calls() == before, "calls counted after reopening without counting")
while probe.error() ~= 0 do end

if #failures > 0 then error(table.concat(failures, "\n")) end
print("count.lua: every gl call counted once with counting, none without")
