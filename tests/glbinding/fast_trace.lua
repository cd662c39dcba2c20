-- Under LuaJIT, loops of the hot gl functions compile into one looping trace each: no trace aborted, none
-- stitched around a call LuaJIT cannot compile (what a call of a Lua C function does). A gl function that
-- lost its fast path, or a fast path that stopped compiling, fails here. The compiled loops must also
-- draw what the C functions draw. Run alone by gl_script_test; fails by raising an error.
local util = require("jit.util")
-- With "counted", the library is opened as the frame profile opens it: its loops compile all the same, and
-- count every call.
local counted = arg[1] == "counted"
if counted then probe.reopen(true) end
local c = debug.getregistry()["gl.c_functions"]
assert(jit and jit.status(), "the JIT is off")

local problems, loops = {}, {}
local watching = true  -- off while the C functions run: their calls stitch traces
local function on_trace(what, tr, func, pc, otr, oex)
  if not watching then return end
  if what == "abort" then
    local where = util.funcinfo(func, pc)
    problems[#problems + 1] = string.format("trace %d aborted at %s: %s %s", tr, tostring(where.loc),
                                            tostring(otr), tostring(oex))
  elseif what == "stop" then
    local info = util.traceinfo(tr)
    if info.linktype == "stitch" then
      problems[#problems + 1] = string.format("trace %d is stitched", tr)
    elseif info.linktype == "loop" then
      loops[func] = (loops[func] or 0) + 1
    end
  end
end
jit.attach(on_trace, "trace")

-- The benchmark's frame: blended quads, one Begin/End pair each.
local function quads(g, n)
  g.Enable("BLEND")
  g.BlendFunc("SRC_ALPHA", "ONE_MINUS_SRC_ALPHA")
  for i = 0, n - 1 do
    local x, y = (i % 100) * 10, math.floor(i / 100) * 7
    g.Begin("QUADS")
    g.Color(1, 0.5, 0.25, 0.5)
    g.Vertex(x, y) g.Vertex(x + 8, y) g.Vertex(x + 8, y + 6) g.Vertex(x, y + 6)
    g.End()
  end
  g.Disable("BLEND")
end

-- Every other function of the fast path, in its common forms.
local function others(g, n, list, texture)
  for i = 1, n do
    g.PushMatrix()
    g.LoadIdentity()
    g.Translate(i % 7, 2, 0) g.Rotate(i % 90, 0, 0, 1) g.Scale(1, 0.5, 1)
    g.Enable("TEXTURE_2D") g.BindTexture("TEXTURE_2D", texture) g.Disable("TEXTURE_2D")
    g.Normal(0, 0, 1)
    g.TexCoord(0.5) g.TexCoord(0.5, 0.25) g.TexCoord(1, 2, 3) g.TexCoord(1, 2, 3, 4)
    g.Color(1, 1, i % 2)
    g.Begin("POINTS") g.Vertex(1, 2, 0) g.Vertex(i % 5, 2, 0, 1) g.End()
    g.Rect(0, 0, i % 3, 1)
    g.CallList(list)
    g.PopMatrix()
  end
end

local list = c.GenLists(1)
c.NewList(list, "COMPILE") c.Begin("POINTS") c.Vertex(5, 5) c.End() c.EndList()
local texture = c.GenTextures(1)[1]
c.MatrixMode("PROJECTION") c.LoadIdentity() c.Ortho(0, 1000, 0, 700, -1, 1) c.MatrixMode("MODELVIEW")

-- What one run draws, as GL's feedback.
local function feedback(f, ...)
  c.FeedbackBuffer(1048576, "3D_COLOR_TEXTURE")
  c.RenderMode("FEEDBACK")
  f(...)
  local values, count = c.RenderMode("RENDER")
  assert(count > 0, "nothing was drawn")
  return values, count
end

local function same(a, b)
  if #a ~= #b then return false end
  for i = 1, #a do if a[i] ~= b[i] then return false end end
  return true
end

for _, t in ipairs({ { quads, 10000 }, { others, 1000, list, texture } }) do
  local f = t[1]
  f(gl, t[2], t[3], t[4])  -- compiles
  f(gl, t[2], t[3], t[4])
  local fast, fast_count = feedback(f, gl, 300, t[3], t[4])  -- runs compiled
  watching = false
  local slow, slow_count = feedback(f, c, 300, t[3], t[4])
  watching = true
  assert(fast_count == slow_count and same(fast, slow), "the compiled loop draws otherwise than the C functions")
  assert(loops[f], "a loop of gl calls did not compile into a looping trace")
  if counted and f == quads then
    local at = probe.gl_calls()
    quads(gl, 300)
    local n = probe.gl_calls() - at
    assert(n == 300 * 7 + 3, "the compiled loop counted " .. n .. " calls, expected " .. (300 * 7 + 3))
  end
end
assert(probe.error() == 0, "GL error")
jit.attach(on_trace)
if #problems > 0 then error(table.concat(problems, "\n")) end
print("fast_trace.lua: both loops compiled into looping traces, without aborts or stitching" ..
      (counted and ", with the calls counted" or ""))
