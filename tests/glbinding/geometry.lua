-- Primitives, client arrays and display lists; drawing is checked on the pixels, attributes through glGet.
local PIXELS = "gl.MatrixMode('PROJECTION') gl.LoadIdentity() gl.Ortho(0, 64, 0, 64, -1, 1) " ..
               "gl.MatrixMode('MODELVIEW') gl.LoadIdentity() gl.ClearColor(0, 0, 0, 1) gl.Clear('COLOR_BUFFER_BIT')"
local QUAD = "{{0, 0}, {32, 0}, {32, 32}, {0, 32}}"
return {
  -- immediate mode
  { "gl.Vertex()", error = "incorrect argument to function 'gl.Vertex'" },
  { "gl.Vertex(1)", error = "incorrect argument to function 'gl.Vertex'" },
  { "gl.Vertex(1, 'x')", error = "incorrect argument to function 'gl.Vertex'" },
  { "gl.Vertex(1, 2, 3, 4, 'x')", error = "incorrect argument to function 'gl.Vertex'" },
  { "gl.Begin('NOSUCH')", error = "incorrect string argument to function 'gl.Begin'" },
  { "gl.Begin('QUADS') gl.Color(1, 0, 0) gl.Vertex(0, 0) gl.Vertex({32, 0}) gl.Vertex(32, 32, 0) gl.Vertex({0, 32, 0, 1}) gl.Vertex({1}) gl.End()",
    setup = PIXELS, probe = "{probe.pixel(10, 10)}, {probe.pixel(40, 40)}", probed = { { 255, 0, 0, 255 }, { 0, 0, 0, 255 } } },
  { "gl.Begin('TRIANGLES') gl.Color(0, 1, 0) gl.Vertex(0, 0, 0, 1, 99) gl.Vertex(64, 0, 0, 1) gl.Vertex({0, 64, 0, 1, 99}) gl.End()",
    setup = PIXELS, probe = "probe.pixel(5, 5)", probed = { 0, 255, 0, 255 } },

  -- attributes: forms by count
  { "gl.Color(1, 0)", setup = "gl.Color(0, 0, 1, 1)", probe = "probe.doubles('CURRENT_COLOR', 4)", probed = { { 0, 0, 1, 1 } } },
  { "gl.Color(1, 0, 0, 0.5, 'x')", probe = "probe.doubles('CURRENT_COLOR', 4)", probed = { { 1, 0, 0, 0.5 } } },
  { "gl.Color({0, 1, 0, 0.25, 9})", probe = "probe.doubles('CURRENT_COLOR', 4)", probed = { { 0, 1, 0, 0.25 } } },
  { "gl.Color({0, 0, 1})", probe = "probe.doubles('CURRENT_COLOR', 4)", probed = { { 0, 0, 1, 1 } } },
  { "gl.Color('x')", error = "incorrect argument to function 'gl.Color'" },
  { "gl.TexCoord({0, 0, 0, 0, 0})", setup = "gl.TexCoord(9, 9)", probe = "probe.doubles('CURRENT_TEXTURE_COORDS', 4)", probed = { { 9, 9, 0, 1 } } },
  { "gl.TexCoord(0.5)", probe = "probe.doubles('CURRENT_TEXTURE_COORDS', 4)", probed = { { 0.5, 0, 0, 1 } } },
  { "gl.TexCoord({1, 2, 3})", probe = "probe.doubles('CURRENT_TEXTURE_COORDS', 4)", probed = { { 1, 2, 3, 1 } } },
  { "gl.TexCoord(1, 2, 3, 4, 'x')", probe = "probe.doubles('CURRENT_TEXTURE_COORDS', 4)", probed = { { 1, 2, 3, 4 } } },
  { "gl.TexCoord()", error = "incorrect argument to function 'gl.TexCoord'" },
  { "gl.Normal({0, 1})", error = "incorrect argument to function 'gl.Normal'" },
  { "gl.Normal({0, 1, 0, 7})", probe = "probe.doubles('CURRENT_NORMAL', 3)", probed = { { 0, 1, 0 } } },
  { "gl.Normal(1, 0, 0)", probe = "probe.doubles('CURRENT_NORMAL', 3)", probed = { { 1, 0, 0 } } },
  { "gl.Normal(1, 0, 'x')", error = "incorrect argument to function 'gl.Normal'" },
  { "gl.Index(5)", probe = "probe.doubles('CURRENT_INDEX', 1)", probed = { { 5 } } },
  { "gl.Index({})", probe = "probe.doubles('CURRENT_INDEX', 1)", probed = { { 0 } } },
  { "gl.Index('x')", error = "incorrect argument to function 'gl.Index'" },
  { "gl.EdgeFlag(false)", probe = "probe.integers('EDGE_FLAG', 1)", probed = { { 0 } } },
  { "gl.EdgeFlag({true})", probe = "probe.integers('EDGE_FLAG', 1)", probed = { { 1 } } },
  { "gl.EdgeFlag({})", probe = "probe.integers('EDGE_FLAG', 1)", probed = { { 0 } } },
  { "gl.EdgeFlag(1)", error = "incorrect argument to function 'gl.EdgeFlag'" },
  { "gl.RasterPos(10, 20)", setup = PIXELS, probe = "probe.doubles('CURRENT_RASTER_POSITION', 4)", probed = { { 10, 20, 0.5, 1 } } },
  { "gl.RasterPos({5})", probe = "probe.doubles('CURRENT_RASTER_POSITION', 4)", probed = { { 10, 20, 0.5, 1 } } },
  { "gl.RasterPos({3, 4, 0, 1, 9})", probe = "probe.doubles('CURRENT_RASTER_POSITION', 4)", probed = { { 3, 4, 0.5, 1 } } },
  { "gl.RasterPos(3, 'x')", error = "incorrect argument to function 'gl.RasterPos'" },
  { "gl.Rect({0, 0}, {16, 16})", setup = PIXELS .. " gl.Color(1, 1, 0)", probe = "{probe.pixel(8, 8)}, {probe.pixel(20, 20)}", probed = { { 255, 255, 0, 255 }, { 0, 0, 0, 255 } } },
  { "gl.Rect(0, 0, 64, 64)", setup = PIXELS .. " gl.Color(0, 1, 1)", probe = "probe.pixel(60, 60)", probed = { 0, 255, 255, 255 } },
  { "gl.Rect({1}, {2})" },
  { "gl.Rect(0, 0, 8)", error = "incorrect argument to function 'gl.Rect'" },
  { "gl.Rect({0, 0}, 8)", error = "incorrect argument to function 'gl.Rect'" },

  -- client arrays
  { "gl.VertexPointer({0, 0, 1, 0})", error = "incorrect argument to function 'gl.VertexPointer'" },
  { "gl.VertexPointer({{0, 0}, 5})", error = "incorrect argument to function 'gl.VertexPointer'" },
  { "gl.VertexPointer(5, 2)", error = "incorrect argument to function 'gl.VertexPointer'" },
  { "gl.VertexPointer({{0, 0}, {1, 0}, {1, 1}})", probe = "probe.integers('VERTEX_ARRAY_SIZE', 1)[1], probe.integers('VERTEX_ARRAY_TYPE', 1)[1], gl.GetPointer('VERTEX_ARRAY_POINTER', 6)", probed = { 2, 0x140A, { 0, 0, 1, 0, 1, 1 } } },
  { "gl.VertexPointer({0, 0, 1, 0, 1, 1, 5}, 3)", probe = "probe.integers('VERTEX_ARRAY_SIZE', 1)[1], gl.GetPointer('VERTEX_ARRAY_POINTER', 100)", probed = { 3, { 0, 0, 1, 0, 1, 1, 5 } } },
  { "gl.GetPointer('VERTEX_ARRAY_POINTER', 3)", setup = "gl.VertexPointer({{1, 2}, {3, 4}})", { 1, 2, 3 } },
  { "gl.GetPointer('VERTEX_ARRAY_POINTER', -1)", {} },
  -- a size GL refuses leaves GL, and the slot, with the old array
  { "gl.VertexPointer({{1, 2, 3, 4, 5}})", gl_error = "INVALID_VALUE", probe = "gl.GetPointer('VERTEX_ARRAY_POINTER', 10)", probed = { { 1, 2, 3, 4 } } },
  { "gl.EnableClientState('VERTEX_ARRAY')", setup = "gl.VertexPointer(" .. QUAD .. ")", probe = "probe.enabled('VERTEX_ARRAY')", probed = { true } },
  { "gl.EnableClientState('NOSUCH')", error = "incorrect string argument to function 'gl.EnableClientState'" },
  { "gl.DrawArrays('QUADS', 0, 4)", setup = PIXELS .. " gl.Color(0, 1, 0)", probe = "{probe.pixel(10, 10)}, {probe.pixel(40, 40)}", probed = { { 0, 255, 0, 255 }, { 0, 0, 0, 255 } } },
  -- draw calls never run past the arrays
  { "gl.DrawArrays('QUADS', 0, 8)", error = "incorrect argument to function 'gl.DrawArrays'" },
  { "gl.DrawArrays('QUADS', 2, 4)", error = "incorrect argument to function 'gl.DrawArrays'" },
  { "gl.DrawArrays('QUADS', -1, 4)", error = "incorrect argument to function 'gl.DrawArrays'" },
  { "gl.DrawArrays('QUADS', 0, 0)" },
  { "gl.DrawArrays('NOSUCH', 0, 4)", error = "incorrect string argument to function 'gl.DrawArrays'" },
  { "gl.DrawElements('TRIANGLES', {0, 1, 2})", setup = PIXELS .. " gl.Color(1, 0, 1)", probe = "{probe.pixel(20, 5)}, {probe.pixel(5, 20)}", probed = { { 255, 0, 255, 255 }, { 0, 0, 0, 255 } } },
  { "gl.DrawElements('TRIANGLES', {0, 1, 4})", error = "incorrect argument to function 'gl.DrawElements'" },
  { "gl.DrawElements('TRIANGLES', {0, 1, -1})", error = "incorrect argument to function 'gl.DrawElements'" },
  { "gl.DrawElements('TRIANGLES', 5)", error = "incorrect argument to function 'gl.DrawElements'" },
  { "gl.Begin('POINTS') gl.ArrayElement(3) gl.End()" },
  { "gl.Begin('POINTS') local ok, e = pcall(function() gl.ArrayElement(4) end) gl.End() return e",
    "case:1: incorrect argument to function 'gl.ArrayElement'" },
  { "gl.ArrayElement(-1)", error = "incorrect argument to function 'gl.ArrayElement'" },
  -- a shorter colour array bounds the draw; colours come from it
  { "gl.ColorPointer({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}}) gl.EnableClientState('COLOR_ARRAY')", probe = "probe.enabled('COLOR_ARRAY')", probed = { true } },
  { "gl.DrawArrays('QUADS', 0, 4)", error = "incorrect argument to function 'gl.DrawArrays'" },
  { "gl.DrawArrays('TRIANGLES', 0, 3)", setup = PIXELS, probe = "probe.pixel(20, 5)", probed = { 255, 0, 0, 255 } },
  { "gl.ColorPointer({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, 3)", setup = PIXELS, probe = "gl.DrawArrays('QUADS', 0, 4) return probe.pixel(10, 10)", probed = { 0, 0, 255, 255 } },
  { "gl.DisableClientState('COLOR_ARRAY')", probe = "probe.enabled('COLOR_ARRAY')", probed = { false } },
  -- an enabled array that points nowhere allows no draw
  { "gl.EnableClientState('TEXTURE_COORD_ARRAY') local ok, e = pcall(function() gl.DrawArrays('QUADS', 0, 4) end) gl.DisableClientState('TEXTURE_COORD_ARRAY') return e",
    "case:1: incorrect argument to function 'gl.DrawArrays'" },
  -- a state saved by PushClientAttrib keeps its array alive; PopClientAttrib brings it back
  { "gl.PushClientAttrib('CLIENT_VERTEX_ARRAY_BIT') gl.VertexPointer({{7, 7}}) gl.VertexPointer({{8, 8}}) gl.PopClientAttrib()",
    probe = "gl.GetPointer('VERTEX_ARRAY_POINTER', 8)", probed = { { 0, 0, 32, 0, 32, 32, 0, 32 } } },
  { "gl.DrawArrays('QUADS', 0, 4)", setup = PIXELS .. " gl.Color(1, 1, 1)", probe = "probe.pixel(10, 10)", probed = { 255, 255, 255, 255 } },
  { "gl.VertexPointer({{0, 0}}) gl.VertexPointer(" .. QUAD .. ")", probe = "gl.GetPointer('VERTEX_ARRAY_POINTER', 2)", probed = { { 0, 0 } } },
  { "gl.PushClientAttrib('NOSUCH')", error = "incorrect string argument to function 'gl.PushClientAttrib'" },
  { "gl.PopClientAttrib()", gl_error = "STACK_UNDERFLOW" },
  { "gl.NormalPointer({{0, 0, 1}, {0, 1, 0}})", probe = "gl.GetPointer('NORMAL_ARRAY_POINTER', 9)", probed = { { 0, 0, 1, 0, 1, 0 } } },
  { "gl.NormalPointer({1, 0, 0})", probe = "probe.integers('NORMAL_ARRAY_TYPE', 1)[1], gl.GetPointer('NORMAL_ARRAY_POINTER', 3)", probed = { 0x140A, { 1, 0, 0 } } },
  { "gl.IndexPointer({1, 2, 'x'})", probe = "gl.GetPointer('INDEX_ARRAY_POINTER', 5)", probed = { { 1, 2, 0 } } },
  { "gl.EdgeFlagPointer({true, false, 0})", probe = "gl.GetPointer('EDGE_FLAG_ARRAY_POINTER', 5)", probed = { { 1, 0, 1 } } },
  { "gl.TexCoordPointer({0.5, 0.25}, 1)", probe = "probe.integers('TEXTURE_COORD_ARRAY_SIZE', 1)[1], gl.GetPointer('TEXTURE_COORD_ARRAY_POINTER', 5)", probed = { 1, { 0.5, 0.25 } } },
  { "gl.EdgeFlagPointer('x')", error = "incorrect argument to function 'gl.EdgeFlagPointer'" },
  { "gl.DisableClientState('VERTEX_ARRAY')", probe = "probe.enabled('VERTEX_ARRAY')", probed = { false } },

  -- display lists
  { "local l = gl.GenLists(3) gl.NewList(l + 1, 'COMPILE') gl.ClearColor(0, 0, 1, 1) gl.EndList() gl.ClearColor(0, 0, 0, 1) gl.CallList(l + 1) return gl.IsList(l + 1), gl.IsList(100000)",
    true, false, probe = "probe.doubles('COLOR_CLEAR_VALUE', 4)", probed = { { 0, 0, 1, 1 } } },
  { "local a, b = gl.GenLists(1), gl.GenLists(1) gl.NewList(a, 'COMPILE') gl.Translate(1, 0, 0) gl.EndList() gl.NewList(b, 'COMPILE_AND_EXECUTE') gl.Translate(0, 2, 0) gl.EndList() gl.ListBase(a - 1) gl.CallLists({1, 1, b - a + 1}) gl.ListBase(0)",
    setup = "gl.MatrixMode('MODELVIEW') gl.LoadIdentity()", probe = "probe.doubles('MODELVIEW_MATRIX', 16)", probed = { { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 4, 0, 1 } } },
  { "gl.CallLists({})" },
  { "gl.GenLists(0)", 0 },
  { "local l = gl.GenLists(2) gl.NewList(l, 'COMPILE') gl.EndList() gl.DeleteLists(l, 2) return gl.IsList(l)", false },
  { "gl.NewList(1, 'NOSUCH')", error = "incorrect string argument to function 'gl.NewList'" },
  { "gl.NewList('x', 'COMPILE')", error = "incorrect argument to function 'gl.NewList'" },
  { "gl.CallList()", error = "incorrect argument to function 'gl.CallList'" },
  { "gl.GenLists()", error = "incorrect argument to function 'gl.GenLists'" },

  -- The draw calls' bound is kept between calls and follows every change of the client arrays.
  { "gl.VertexPointer(" .. QUAD .. ") gl.EnableClientState('VERTEX_ARRAY') gl.Begin('POINTS') gl.ArrayElement(3) gl.End()" },
  -- a steady frame asks GL nothing; one change, one question
  { "local n = probe.array_queries() for i = 1, 10 do gl.Begin('POINTS') gl.ArrayElement(3) gl.Vertex(1, 2) gl.End() gl.DrawArrays('POINTS', 0, 4) end return probe.array_queries() - n", 0 },
  { "local n = probe.array_queries() gl.Enable('BLEND') gl.Disable('BLEND') gl.CallLists({}) for i = 1, 3 do gl.Begin('POINTS') gl.End() end return probe.array_queries() - n", 0 },
  { "local n = probe.array_queries() gl.EnableClientState('VERTEX_ARRAY') for i = 1, 3 do gl.Begin('POINTS') gl.End() end return probe.array_queries() - n", 1 },
  -- a shorter array replaces the bound
  { "gl.VertexPointer({{0, 0}, {1, 1}}) gl.Begin('POINTS') local ok = pcall(gl.ArrayElement, 3) gl.ArrayElement(1) gl.End() return ok", false },
  { "gl.DrawArrays('POINTS', 0, 3)", error = "incorrect argument to function 'gl.DrawArrays'" },
  -- disabled, the array bounds nothing; enabled again, it does
  { "gl.DisableClientState('VERTEX_ARRAY') gl.Begin('POINTS') gl.ArrayElement(3) gl.End() gl.DrawArrays('POINTS', 0, 3)" },
  { "gl.EnableClientState('VERTEX_ARRAY') gl.Begin('POINTS') local ok = pcall(gl.ArrayElement, 3) gl.End() return ok", false },
  -- gl.Enable and gl.Disable of an array change client state as well (the normal array holds one normal)
  { "gl.Enable('NORMAL_ARRAY') local ok = pcall(gl.DrawArrays, 'POINTS', 0, 2) gl.Disable('NORMAL_ARRAY') gl.DrawArrays('POINTS', 0, 2) return ok", false,
    probe = "probe.enabled('NORMAL_ARRAY')", probed = { false } },
  -- ... also right after a Begin that GL refused
  { "gl.Begin('LIGHT0') gl.Enable('NORMAL_ARRAY') local ok = pcall(gl.DrawArrays, 'POINTS', 0, 2) gl.Disable('NORMAL_ARRAY') return ok", false,
    gl_error = "INVALID_ENUM" },
  -- inside Begin/End GL refuses every change of the client arrays, so the bound taken before holds
  { "gl.Begin('POINTS') gl.EnableClientState('NORMAL_ARRAY') gl.ArrayElement(1) gl.End()", gl_error = "INVALID_OPERATION",
    probe = "probe.enabled('NORMAL_ARRAY')", probed = { false } },
  { "gl.Begin('POINTS') gl.Enable('NORMAL_ARRAY') gl.ArrayElement(1) gl.End()", gl_error = "INVALID_OPERATION",
    probe = "probe.enabled('NORMAL_ARRAY')", probed = { false } },
  -- PopClientAttrib brings back the saved state, and its bound
  { "gl.PushClientAttrib('CLIENT_VERTEX_ARRAY_BIT') gl.VertexPointer(" .. QUAD .. ") gl.DrawArrays('POINTS', 0, 4) gl.PopClientAttrib() local ok = pcall(gl.DrawArrays, 'POINTS', 0, 4) return ok", false },
  { "gl.PushClientAttrib('CLIENT_VERTEX_ARRAY_BIT') gl.DisableClientState('VERTEX_ARRAY') gl.DrawArrays('POINTS', 0, 4) gl.PopClientAttrib() local ok = pcall(gl.DrawArrays, 'POINTS', 0, 4) return ok", false },
  { "gl.PushClientAttrib('CLIENT_VERTEX_ARRAY_BIT') gl.EnableClientState('NORMAL_ARRAY') gl.PopClientAttrib() gl.DrawArrays('POINTS', 0, 2)" },
  -- a new script state asks GL afresh: a change made behind the library's back is seen after it
  { "probe.client_state('NORMAL_ARRAY', true) probe.reopen() local ok = pcall(gl.DrawArrays, 'POINTS', 0, 2) probe.client_state('NORMAL_ARRAY', false) probe.reopen() gl.DrawArrays('POINTS', 0, 2) return ok", false },
  -- client state is not compiled into a list: array calls made while compiling act at once, and calling the
  -- list later changes no array
  { "LIST = gl.GenLists(1) gl.NewList(LIST, 'COMPILE') gl.VertexPointer(" .. QUAD .. ") gl.Begin('POINTS') gl.ArrayElement(3) gl.End() gl.EndList() gl.DrawArrays('POINTS', 0, 4)" },
  { "gl.VertexPointer({{0, 0}}) gl.CallList(LIST) local ok = pcall(gl.DrawArrays, 'POINTS', 0, 2) return ok", false },
  -- except gl.Enable and gl.Disable of an array, which a list holds: a primitive the list leaves open is
  -- then bounded by every array (here the one normal), and the arrays' state is asked again after the list
  { "LIST = gl.GenLists(1) gl.NewList(LIST, 'COMPILE') gl.Enable('NORMAL_ARRAY') gl.Begin('POINTS') gl.EndList() gl.VertexPointer(" .. QUAD .. ")" },
  { "gl.CallList(LIST) local ok = pcall(gl.ArrayElement, 1) gl.ArrayElement(0) gl.End() return ok", false },
  { "local ok = pcall(gl.DrawArrays, 'POINTS', 0, 2) gl.DisableClientState('NORMAL_ARRAY') gl.DrawArrays('POINTS', 0, 4) return ok", false },
  { "gl.CallLists({LIST}) local ok = pcall(gl.ArrayElement, 1) gl.End() gl.Disable('NORMAL_ARRAY') return ok", false },
  { "gl.DisableClientState('VERTEX_ARRAY')", probe = "probe.enabled('VERTEX_ARRAY'), probe.enabled('NORMAL_ARRAY')", probed = { false, false } },
}
