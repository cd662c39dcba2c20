-- The fast path of the hot gl functions (LuaJIT) against the C functions it stands in for. Each case runs
-- its calls once through `gl` and once through the C functions (kept in the registry field "gl.c_functions"),
-- each time from the same GL state, under GL's feedback mode; both runs must give the same pcall results and
-- messages (with the caller's position), the same feedback (what was drawn), the same GL errors and the same
-- state: current colour, normal, texture coordinates and raster position, matrices, enables, blend function,
-- bound texture. Run alone by gl_script_test; fails by raising an error.
local HOT = { "Begin", "End", "Vertex", "Color", "TexCoord", "Normal", "Enable", "Disable", "Translate", "Rotate",
              "Scale", "PushMatrix", "PopMatrix", "LoadIdentity", "BindTexture", "BlendFunc", "CallList", "Rect" }

-- With "counted", the library is opened as the frame profile opens it: the same results while counting.
if arg[1] == "counted" then probe.reopen(true) end
local c = debug.getregistry()["gl.c_functions"]
assert(type(c) == "table", "the registry holds no C functions: the fast path is not installed")
for _, name in ipairs(HOT) do
  assert(debug.getinfo(gl[name], "S").what == "Lua", "gl." .. name .. " has no fast path")
  assert(debug.getinfo(c[name], "S").what == "C", "the registry's " .. name .. " is not the C function")
end

-- A list that draws a point in red, a texture, a list name that does not exist.
local LIST = c.GenLists(2)
c.NewList(LIST, "COMPILE") c.Color(1, 0, 0) c.Begin("POINTS") c.Vertex(3, 4) c.End() c.EndList()
local NEWLIST = LIST + 1  -- compiled by a case
local TEX = c.GenTextures(1)[1]
c.BindTexture("TEXTURE_2D", TEX)
c.TexImage(0, 3, "RGB", { { 1, 0, 0, 0, 1, 0 } })
local EMPTY = LIST + 1000

local CAPS = { "BLEND", "DEPTH_TEST", "CULL_FACE", "TEXTURE_2D", "LIGHTING", "SCISSOR_TEST" }

local function errors()
  local list = {}
  for _ = 1, 16 do
    local e = probe.error()
    if e == 0 then break end
    list[#list + 1] = e
  end
  return list
end

local function reset()
  c.RenderMode("RENDER")
  if probe.integers("LIST_INDEX", 1)[1] ~= 0 then c.EndList() end
  c.DisableClientState("VERTEX_ARRAY")
  c.MatrixMode("PROJECTION") c.LoadIdentity() c.Ortho(0, 64, 0, 64, -1, 1)
  c.MatrixMode("MODELVIEW")
  while probe.integers("MODELVIEW_STACK_DEPTH", 1)[1] > 1 do c.PopMatrix() end
  c.LoadIdentity()
  c.Color(0.1, 0.2, 0.3, 0.4) c.Normal(0, 0, 1) c.TexCoord(0, 0, 0, 1) c.RasterPos(1, 1)
  for _, cap in ipairs(CAPS) do c.Disable(cap) end
  c.BlendFunc("ONE", "ZERO")
  c.BindTexture("TEXTURE_2D", 0)
  errors()
end

local function show(v)
  if type(v) == "number" then return string.format("%.17g", v) end
  if type(v) == "table" then
    local parts = {}
    for i = 1, #v do parts[i] = show(v[i]) end
    return "{" .. table.concat(parts, ",") .. "}"
  end
  return tostring(v)
end

local function pack(...) return { n = select("#", ...), ... } end

-- Runs the statements of a case through `g`; returns the text of everything observed.
local function run(case, g)
  reset()
  local env = setmetatable({ gl = g, LIST = LIST, NEWLIST = NEWLIST, TEX = TEX, EMPTY = EMPTY }, { __index = _G })
  for _, statement in ipairs(case.setup or {}) do
    local chunk = assert(loadstring(statement, "=setup"))
    setfenv(chunk, setmetatable({ gl = c }, { __index = env }))()
  end
  c.FeedbackBuffer(4096, "3D_COLOR_TEXTURE")
  c.RenderMode("FEEDBACK")
  local out = {}
  for _, statement in ipairs(case) do
    -- On the third line of its chunk, so that a message with the wrong position cannot pass.
    local chunk = assert(loadstring("\n\n" .. statement, "=case"))
    setfenv(chunk, env)
    local r = pack(pcall(chunk))
    local parts = {}
    for k = 1, r.n do parts[k] = show(r[k]) end
    out[#out + 1] = statement .. " -> " .. table.concat(parts, " ")
    if not r[1] and not (type(r[2]) == "string" and r[2]:find("^case:3: ")) then
      error(string.format("%s: the message does not name the caller's line: %s", statement, tostring(r[2])))
    end
    out.raised = out.raised or not r[1]
  end
  local feedback, count = c.RenderMode("RENDER")
  out[#out + 1] = "feedback " .. show(count) .. " " .. show(feedback)
  out[#out + 1] = "errors " .. show(errors())
  for _, q in ipairs({ { "CURRENT_COLOR", 4 }, { "CURRENT_NORMAL", 3 }, { "CURRENT_TEXTURE_COORDS", 4 },
                       { "CURRENT_RASTER_POSITION", 4 }, { "MODELVIEW_MATRIX", 16 }, { "PROJECTION_MATRIX", 16 } }) do
    out[#out + 1] = q[1] .. " " .. show(probe.doubles(q[1], q[2]))
  end
  for _, q in ipairs({ "MODELVIEW_STACK_DEPTH", "MATRIX_MODE", "BLEND_SRC", "BLEND_DST", "TEXTURE_BINDING_2D",
                       "LIST_INDEX" }) do
    out[#out + 1] = q .. " " .. show(probe.integers(q, 1))
  end
  for _, cap in ipairs(CAPS) do out[#out + 1] = cap .. " " .. tostring(probe.enabled(cap)) end
  out[#out + 1] = "errors after " .. show(errors())
  return out
end

-- Cases: a list of statements, run in order (each under its own pcall). `each` makes one case per call.
local cases = {}
local function each(calls)
  for _, call in ipairs(calls) do cases[#cases + 1] = { call } end
end
local function case(t) cases[#cases + 1] = t end

-- Vertex: 2 to 4 numbers; numeric strings, tables, nils, wrong types and counts
case { "gl.Begin('POINTS')", "gl.Vertex(1, 2)", "gl.Vertex(1, 2, 3)", "gl.Vertex(1, 2, 3, 4)", "gl.Vertex(1, 2, 3, 4, 5)",
       "gl.Vertex(0/0, 1)", "gl.End()" }
case { "gl.Begin('POINTS')", "gl.Vertex()", "gl.Vertex(1)", "gl.Vertex(1, nil)", "gl.Vertex(1, 2, nil)",
       "gl.Vertex(1, 2, 3, nil)", "gl.Vertex(1, 2, 3, 4, nil)", "gl.Vertex('1', 2)", "gl.Vertex(1, '2.5')",
       "gl.Vertex({3, 4})", "gl.Vertex({1})", "gl.Vertex({1, 2, 3, 4, 5})", "gl.Vertex(1, 'x')", "gl.Vertex(true, 2)",
       "gl.Vertex(1, 2, 3, 4, 'x')", "gl.Vertex({}, 1)", "gl.End()" }
each { "gl.Vertex(5, 6)", "gl.Vertex(1, 'x')" }  -- outside Begin/End

-- Color: 3 or 4 (or more) numbers
each { "gl.Color(1, 0.5, 0.25)", "gl.Color(1, 0.5, 0.25, 0.75)", "gl.Color(1, 0, 0, 1, 'x')", "gl.Color(1, 0, 0, 1, nil)",
       "gl.Color(1, 0)", "gl.Color()", "gl.Color(nil)", "gl.Color(1, 0, 0, nil)", "gl.Color(1, 0, nil)",
       "gl.Color('1', 0, 0)", "gl.Color(1, 0, '0.5', 1)", "gl.Color({0, 1, 0})", "gl.Color({0, 1, 0, 0.5, 9})",
       "gl.Color('x')", "gl.Color(1, 0, 0, 'x')", "gl.Color(1, 0, {}, 1)", "gl.Color(1, 0, 0, true)", "gl.Color(2, -1, 0)" }
case { "gl.Begin('POINTS')", "gl.Color(0, 1, 0)", "gl.Vertex(1, 1)", "gl.Color(0, 0, 1, 0.5)", "gl.Vertex(2, 2)",
       "gl.Color('x', 0, 0)", "gl.Vertex(3, 3)", "gl.End()" }

-- TexCoord: 1 to 4 numbers
each { "gl.TexCoord(0.5)", "gl.TexCoord(1, 2)", "gl.TexCoord(1, 2, 3)", "gl.TexCoord(1, 2, 3, 4)",
       "gl.TexCoord(1, 2, 3, 4, 'x')", "gl.TexCoord()", "gl.TexCoord(nil)", "gl.TexCoord(1, nil)",
       "gl.TexCoord(1, 2, 3, nil)", "gl.TexCoord('0.5')", "gl.TexCoord({1, 2, 3})", "gl.TexCoord({0, 0, 0, 0, 0})",
       "gl.TexCoord(1, 'x')", "gl.TexCoord(1, 2, 3, 'x')", "gl.TexCoord(false)" }

-- Normal: 3 numbers
each { "gl.Normal(1, 0, 0)", "gl.Normal(1, 0, 0, 'x')", "gl.Normal(1, 0)", "gl.Normal(1, 0, 'x')", "gl.Normal({0, 1, 0})",
       "gl.Normal({0, 1})", "gl.Normal('1', 0, 0)", "gl.Normal(1, 0, nil)", "gl.Normal()" }

-- Enable, Disable: a name
each { "gl.Enable('BLEND')", "gl.Enable('BLEND,DEPTH_TEST')", "gl.Enable('NOSUCH,DEPTH_TEST')", "gl.Enable('NOSUCH')",
       "gl.Enable('')", "gl.Enable('blend')", "gl.Enable(3042)", "gl.Enable('3042')", "gl.Enable()", "gl.Enable(nil)",
       "gl.Enable({})", "gl.Enable('CULL_FACE', 'x')", "gl.Enable('TRIANGLES')", "gl.Enable('BLEND\\0')" }
case { setup = { "gl.Enable('BLEND') gl.Enable('DEPTH_TEST')" }, "gl.Disable('BLEND')", "gl.Disable('NOSUCH')",
       "gl.Disable(2929)", "gl.Disable()", "gl.Disable('DEPTH_TEST', 1)" }
case { "gl.Begin('POINTS')", "gl.Enable('BLEND')", "gl.End()" }  -- inside Begin/End: GL's error
-- GL also takes the client arrays here: the bound of gl.ArrayElement follows
case { setup = { "gl.VertexPointer({{0, 0}, {8, 0}, {8, 8}})", "gl.ArrayElement(7)" }, "gl.Enable('VERTEX_ARRAY')",
       "gl.ArrayElement(3)", "gl.Begin('POINTS')", "gl.ArrayElement(2)", "gl.ArrayElement(3)", "gl.End()",
       "gl.Disable('VERTEX_ARRAY')", "gl.ArrayElement(5)", "gl.Begin('POINTS')", "gl.ArrayElement(5)", "gl.End()" }

-- BlendFunc: two names
each { "gl.BlendFunc('SRC_ALPHA', 'ONE_MINUS_SRC_ALPHA')", "gl.BlendFunc('SRC_ALPHA')", "gl.BlendFunc('SRC_ALPHA', nil)",
       "gl.BlendFunc('SRC_ALPHA', 'NOSUCH')", "gl.BlendFunc('NOSUCH', 'ONE')", "gl.BlendFunc('SRC_ALPHA,ONE', 'ONE')",
       "gl.BlendFunc(770, 771)", "gl.BlendFunc('SRC_ALPHA', {})", "gl.BlendFunc({}, 'NOSUCH')",
       "gl.BlendFunc('ONE', 'ZERO', 'x')", "gl.BlendFunc('TRIANGLES', 'ONE')" }

-- BindTexture: a name and a number
each { "gl.BindTexture('TEXTURE_2D', TEX)", "gl.BindTexture('TEXTURE_2D', 0)", "gl.BindTexture('TEXTURE_2D', TEX + 0.5)",
       "gl.BindTexture('TEXTURE_2D', 2^32 + TEX)", "gl.BindTexture('TEXTURE_2D', tostring(TEX))",
       "gl.BindTexture('TEXTURE_2D')", "gl.BindTexture('TEXTURE_2D', nil)", "gl.BindTexture('NOSUCH', TEX)",
       "gl.BindTexture(3553, TEX)", "gl.BindTexture('TEXTURE_2D', {})", "gl.BindTexture('TEXTURE_2D', 0/0)",
       "gl.BindTexture('TEXTURE_1D', TEX)", "gl.BindTexture('TEXTURE_2D', TEX, 'x')", "gl.BindTexture('TEXTURE_2D', 1e300)" }

-- Translate, Scale, Rotate: numbers
each { "gl.Translate(1, 2, 3)", "gl.Translate(1, 2)", "gl.Translate(1, 2, '3')", "gl.Translate(1, 2, 3, 4)",
       "gl.Translate(1, 2, nil)", "gl.Translate({1, 2, 3})", "gl.Translate(1, 'x', 3)",
       "gl.Scale(2, 3, 4)", "gl.Scale(2, 3)", "gl.Scale('2', 3, 4)", "gl.Scale(2, 3, 4, 'x')",
       "gl.Rotate(90, 0, 0, 1)", "gl.Rotate(90, 0, 0)", "gl.Rotate(90, 0, 0, '1')", "gl.Rotate(90, 0, 0, 1, 5)",
       "gl.Rotate('x', 0, 0, 1)", "gl.Rotate(90, 0, 0, nil)" }

-- PushMatrix, PopMatrix, LoadIdentity: no arguments (any given are ignored)
case { "gl.Translate(1, 2, 3)", "gl.PushMatrix()", "gl.Translate(5, 5, 5)", "gl.PopMatrix()" }
case { "gl.Translate(1, 2, 3)", "gl.PushMatrix('x', 1)", "gl.LoadIdentity(1)", "gl.Translate(7, 0, 0)" }
case { "gl.PushMatrix()", "gl.Scale(2, 2, 2)", "gl.PopMatrix({})", "gl.PopMatrix()" }  -- underflow: GL's error
case { "gl.Begin('POINTS')", "gl.PushMatrix()", "gl.LoadIdentity()", "gl.End()" }

-- Rect: four numbers or two tables
each { "gl.Rect(1, 2, 30, 40)", "gl.Rect({1, 2}, {30, 40})", "gl.Rect(1, 2, 30)", "gl.Rect(1, 2, 30, '40')",
       "gl.Rect(1, 2, 30, 40, 50)", "gl.Rect({1}, {2})", "gl.Rect(1, 2, 30, nil)", "gl.Rect({0, 0}, 8)" }

-- Begin, End
case { "gl.Begin('TRIANGLES')", "gl.Vertex(0, 0)", "gl.Vertex(10, 0)", "gl.Vertex(0, 10)", "gl.End()" }
case { "gl.Begin('POINTS,LINES')", "gl.Vertex(0, 0)", "gl.Vertex(5, 5)", "gl.End()" }
case { "gl.Begin('POINTS')", "gl.Begin('LINES')", "gl.Vertex(1, 1)", "gl.End('x')" }
each { "gl.Begin('NOSUCH')", "gl.Begin()", "gl.Begin(nil)", "gl.Begin(4)", "gl.Begin('4')", "gl.Begin({})",
       "gl.End()", "gl.Begin('TEXTURE_2D')" }
-- the bound gl.ArrayElement checks inside a primitive, taken by gl.Begin and gl.CallList
case { setup = { "gl.VertexPointer({{0, 0}, {8, 0}, {8, 8}})", "gl.EnableClientState('VERTEX_ARRAY')" },
       "gl.Begin('POINTS')", "gl.ArrayElement(2)", "gl.ArrayElement(3)", "gl.End()", "gl.ArrayElement(3)" }
case { setup = { "gl.VertexPointer({{0, 0}, {8, 0}})", "gl.EnableClientState('VERTEX_ARRAY')" },
       "gl.CallList(LIST)", "gl.ArrayElement(1)", "gl.ArrayElement(2)", "gl.Begin('POINTS')", "gl.ArrayElement(2)",
       "gl.End()" }

-- CallList: a number; while a list is compiled, a list that does not exist is refused
each { "gl.CallList(LIST)", "gl.CallList(EMPTY)", "gl.CallList(LIST + 0.5)", "gl.CallList(tostring(LIST))",
       "gl.CallList()", "gl.CallList(nil)", "gl.CallList(-1)", "gl.CallList({})", "gl.CallList(LIST, 'x')",
       "gl.CallList(2^32 + LIST)" }
case { "gl.NewList(NEWLIST, 'COMPILE')", "gl.CallList(EMPTY)", "gl.CallList(LIST)", "gl.Color(0, 1, 0)",
       "gl.Begin('POINTS')", "gl.Vertex(7, 8)", "gl.Vertex('x', 8)", "gl.End()", "gl.Enable('BLEND')", "gl.EndList()",
       "gl.Disable('BLEND')", "gl.CallList(NEWLIST)" }
case { "gl.NewList(NEWLIST, 'COMPILE_AND_EXECUTE')", "gl.Translate(1, 1, 0)", "gl.Rect(0, 0, 4, 4)",
       "gl.CallList(EMPTY + 0.5)", "gl.BindTexture('TEXTURE_2D', TEX)", "gl.EndList()", "gl.CallList(NEWLIST)" }

-- Mistakes in the hot functions and the whole message each gives, the same through both paths.
local S, A = "incorrect string argument to function ", "incorrect argument to function "
local MISTAKES = {
  { "gl.Enable('BLND')", S .. "'gl.Enable': bad argument #1 (unknown GL name 'BLND'; did you mean 'BLEND'?)" },
  { "gl.Disable('depth_test')", S .. "'gl.Disable': bad argument #1 (unknown GL name 'depth_test'; did you mean 'DEPTH_TEST'?)" },
  { "gl.Enable(nil)", A .. "'gl.Enable': bad argument #1 (string expected, got nil; GL names are strings such as \"BLEND\")" },
  { "gl.Begin(gl.QUADS)", A .. "'gl.Begin': bad argument #1 (string expected, got nil; GL names are strings such as \"QUADS\")" },
  { "gl.Begin('TRIANGLE_FAM')", S .. "'gl.Begin': bad argument #1 (unknown GL name 'TRIANGLE_FAM'; did you mean 'TRIANGLE_FAN'?)" },
  { "gl.BlendFunc('SRC_ALPHA', 'ONE_MINUS_SRC_ALHPA')",
    S .. "'gl.BlendFunc': bad argument #2 (unknown GL name 'ONE_MINUS_SRC_ALHPA'; did you mean 'ONE_MINUS_SRC_ALPHA'?)" },
  { "gl.BlendFunc('SRC_ALPHA')",
    A .. "'gl.BlendFunc': bad argument #2 (string expected, got no value; GL names are strings such as \"ONE_MINUS_SRC_ALPHA\")" },
  { "gl.BindTexture('TEXTURE2D', TEX)", S .. "'gl.BindTexture': bad argument #1 (unknown GL name 'TEXTURE2D'; did you mean 'TEXTURE_2D'?)" },
  { "gl.BindTexture('TEXTURE_2D', {})", A .. "'gl.BindTexture': bad argument #2 (number expected, got table)" },
  { "gl.Vertex(1, 'x')", A .. "'gl.Vertex': bad argument #2 (number expected, got string 'x')" },
  { "gl.Vertex(1)", A .. "'gl.Vertex': bad argument #2 (number expected, got no value)" },
  { "gl.Color(1, 0, nil)", A .. "'gl.Color': bad argument #3 (number expected, got nil)" },
  { "gl.TexCoord(1, true)", A .. "'gl.TexCoord': bad argument #2 (number expected, got boolean true)" },
  { "gl.Normal(0, 0, 'up')", A .. "'gl.Normal': bad argument #3 (number expected, got string 'up')" },
  { "gl.Translate(1, 2)", A .. "'gl.Translate': bad argument #3 (number expected, got no value)" },
  { "gl.Rotate(90, 0, 0, {})", A .. "'gl.Rotate': bad argument #4 (number expected, got table)" },
  { "gl.Scale('x', 1, 1)", A .. "'gl.Scale': bad argument #1 (number expected, got string 'x')" },
  { "gl.Rect(0, 0, 8, nil)", A .. "'gl.Rect': bad argument #4 (number expected, got nil)" },
  { "gl.CallList('list')", A .. "'gl.CallList': bad argument #1 (number expected, got string 'list')" },
}
local wrong = 0
for _, m in ipairs(MISTAKES) do
  for _, g in ipairs({ gl, c }) do
    local chunk = assert(loadstring("\n\n" .. m[1], "=case"))  -- on line 3, as the cases above
    setfenv(chunk, setmetatable({ gl = g, TEX = TEX }, { __index = _G }))
    local ok, message = pcall(chunk)
    if ok or message ~= "case:3: " .. m[2] then
      wrong = wrong + 1
      print(string.format("FAIL %s through %s:\n  got:      %s\n  expected: case:3: %s", m[1],
                          g == gl and "the fast path" or "the C function", tostring(message), m[2]))
    end
  end
end
reset()
assert(wrong == 0, "a mistake in a hot function does not give its message")

local failed, raised = 0, 0
for i, t in ipairs(cases) do
  local fast, slow = run(t, gl), run(t, c)
  if fast.raised then raised = raised + 1 end
  for k = 1, math.max(#fast, #slow) do
    if fast[k] ~= slow[k] then
      failed = failed + 1
      print(string.format("FAIL case %d (%s):\n  fast: %s\n  C:    %s", i, t[1], tostring(fast[k]), tostring(slow[k])))
      break
    end
  end
end
reset()
print(string.format("fast.lua: %d cases (%d raising), %d differ", #cases, raised, failed))
assert(failed == 0, "the fast path differs from the C functions")
assert(raised > 20, "too few cases raise an error")
