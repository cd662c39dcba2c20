-- Evaluators, selection and feedback. Feedback shows what GL evaluated and drew; selection what it hit.
local WINDOW = "gl.MatrixMode('PROJECTION') gl.LoadIdentity() gl.Ortho(0, 64, 0, 64, -1, 1) " ..
               "gl.MatrixMode('MODELVIEW') gl.LoadIdentity()"
local MID = 2147483648  -- depth 0.5 as selection records give it (scaled to 2^32 - 1)
return {
  -- maps: the order follows from the values and the target's components
  { "gl.Map('MAP1_VERTEX_3', 0, 1, {0, 0, 0, 1, 1, 0})", probe = "gl.GetMap('MAP1_VERTEX_3', 'ORDER')", probed = { { 2 } } },
  { "gl.Map('MAP1_VERTEX_3', 0, 1, {0, 0, 0, 1, 1, 0, 5})", probe = "gl.GetMap('MAP1_VERTEX_3', 'ORDER'), gl.GetMap('MAP1_VERTEX_3', 'COEFF')", probed = { { 2 }, { 0, 0, 0, 1, 1, 0 } } },
  { "gl.Map('MAP1_COLOR_4', 0, 1, {1, 0, 0, 1, 0, 0, 1, 1, 0, 1, 0, 1})", probe = "gl.GetMap('MAP1_COLOR_4', 'ORDER')", probed = { { 3 } } },
  { "gl.Map('MAP2_VERTEX_3', 0, 1, 0, 1, {0, 0, 0})", error = "incorrect argument to function 'gl.Map'" },
  { "gl.Map('MAP2_VERTEX_3', 0, 1, 0, 'x', {{0, 0, 0}})", error = "incorrect argument to function 'gl.Map'" },
  { "gl.Map('MAP2_VERTEX_3', 0, 1, 0, 1, {{0, 0, 0, 1, 0, 0}, {0, 1, 0, 1, 1, 0}})", probe = "gl.GetMap('MAP2_VERTEX_3', 'ORDER'), gl.GetMap('MAP2_VERTEX_3', 'DOMAIN')", probed = { { 2, 2 }, { 0, 1, 0, 1 } } },
  { "gl.Map('NOSUCH', 0, 1, {})", error = "incorrect string argument to function 'gl.Map'" },
  { "gl.Map('MAP1_VERTEX_3', 'x', 1, {})", error = "incorrect argument to function 'gl.Map'" },
  { "gl.Map('MAP1_VERTEX_3', 0, 1, 5)", error = "incorrect argument to function 'gl.Map'" },
  { "gl.Map('MAP1_VERTEX_3', 0, 1, {})", gl_error = "INVALID_VALUE" },

  { "gl.MapGrid(10, 0, 1)", probe = "probe.integers('MAP1_GRID_SEGMENTS', 1)[1], probe.doubles('MAP1_GRID_DOMAIN', 2)", probed = { 10, { 0, 1 } } },
  { "gl.MapGrid(12, 0, 2, 10, 0)", probe = "probe.integers('MAP1_GRID_SEGMENTS', 1)[1], probe.doubles('MAP1_GRID_DOMAIN', 2)", probed = { 12, { 0, 2 } } },
  { "gl.MapGrid(4, 0, 1, 5, 0, 2)", probe = "probe.integers('MAP2_GRID_SEGMENTS', 2), probe.doubles('MAP2_GRID_DOMAIN', 4)", probed = { { 4, 5 }, { 0, 1, 0, 2 } } },
  { "gl.MapGrid(1, 2)", error = "incorrect argument to function 'gl.MapGrid'" },

  -- feedback: evaluation and pass-through tokens as GL wrote them
  { "gl.FeedbackBuffer(64, '2D')", setup = WINDOW .. " gl.Map('MAP1_VERTEX_3', 0, 1, {0, 0, 0, 64, 32, 0}) gl.Enable('MAP1_VERTEX_3')",
    probe = "probe.integers('FEEDBACK_BUFFER_SIZE', 1)[1], gl.GetPointer('FEEDBACK_BUFFER_POINTER', 3)", probed = { 64, { 0, 0, 0 } } },
  { "gl.RenderMode('FEEDBACK')" },
  { "gl.PassThrough(5) gl.Begin('POINTS') gl.EvalCoord(0.5) gl.EvalCoord({1}) gl.EvalCoord({}) gl.EvalCoord() gl.End()" },
  { "gl.RenderMode('RENDER')", { 0x0700, 5, 0x0701, 32, 16, 0x0701, 64, 32 }, 8 },
  { "gl.RenderMode('RENDER')" },
  { "gl.RenderMode('FEEDBACK') gl.Begin('POINTS') gl.EvalPoint(5) gl.End() return gl.RenderMode('RENDER')",
    setup = "gl.MapGrid(10, 0, 1)", { 0x0701, 32, 16 }, 3 },
  { "gl.RenderMode('FEEDBACK') gl.EvalMesh('LINE', 0, 10) return gl.RenderMode('RENDER')", { 0x0702, 0, 0, 6.4, 3.2,
    0x0702, 6.4, 3.2, 12.8, 6.4, 0x0702, 12.8, 6.4, 19.2, 9.6, 0x0702, 19.2, 9.6, 25.6, 12.8, 0x0702, 25.6, 12.8, 32, 16,
    0x0702, 32, 16, 38.4, 19.2, 0x0702, 38.4, 19.2, 44.8, 22.4, 0x0702, 44.8, 22.4, 51.2, 25.6, 0x0702, 51.2, 25.6, 57.6, 28.8,
    0x0702, 57.6, 28.8, 64, 32 }, 50 },
  -- a feedback buffer too small: GL reports overflow (-1) and the table holds what fitted
  { "gl.FeedbackBuffer(4, '2D') gl.RenderMode('FEEDBACK') gl.Begin('POINTS') gl.EvalCoord(0.5) gl.EvalCoord(1) gl.End() return gl.RenderMode('RENDER')", { 0x0701, 32, 16, 0x0701 }, -1 },
  -- GL refuses a new buffer while in FEEDBACK mode and keeps writing into the old one, which stays
  { "gl.RenderMode('FEEDBACK') gl.FeedbackBuffer(100, '3D') gl.PassThrough(7) return gl.RenderMode('RENDER')", { 0x0700, 7 }, 2, gl_error = "INVALID_OPERATION" },
  { "gl.FeedbackBuffer(8, 'NOSUCH')", error = "incorrect string argument to function 'gl.FeedbackBuffer'" },
  { "gl.FeedbackBuffer('x', '2D')", error = "incorrect argument to function 'gl.FeedbackBuffer'" },
  { "gl.PassThrough('x')", error = "incorrect string argument to function 'gl.PassThrough'" },
  { "gl.EvalCoord('x')", error = "incorrect argument to function 'gl.EvalCoord'" },
  { "gl.EvalCoord(0.5, 'x')", error = "incorrect argument to function 'gl.EvalCoord'" },
  { "gl.EvalMesh('LINE', 0)", error = "incorrect argument to function 'gl.EvalMesh'" },
  { "gl.EvalMesh('LINE', 0, 'x')", error = "incorrect argument to function 'gl.EvalMesh'" },
  { "gl.EvalMesh('NOSUCH', 0, 1)", error = "incorrect string argument to function 'gl.EvalMesh'" },
  { "gl.EvalMesh('POINT', 'x', 1)" },
  { "gl.EvalPoint('x')", error = "incorrect argument to function 'gl.EvalPoint'" },
  { "gl.Disable('MAP1_VERTEX_3')" },

  -- selection: the hit records as GL wrote them, and GL's hit count
  { "gl.SelectBuffer(8)", { 0, 0, 0, 0, 0, 0, 0, 0 }, setup = WINDOW, probe = "probe.integers('SELECTION_BUFFER_SIZE', 1)[1]", probed = { 8 } },
  { "gl.RenderMode('SELECT')" },
  { "gl.InitNames() gl.PushName(7) gl.Rect(0, 0, 10, 10) gl.LoadName(9) gl.Rect(100, 100, 110, 110) gl.LoadName(11) gl.Rect(5, 5, 6, 6)" },
  { "gl.RenderMode('RENDER')", { 1, MID, MID, 7, 1, MID, MID, 11 }, 2 },
  { "gl.GetPointer('SELECTION_BUFFER_POINTER', 100)", { 1, MID, MID, 7, 1, MID, MID, 11 } },
  { "gl.RenderMode('SELECT') gl.InitNames() gl.PushName(1) gl.PushName(2) gl.Rect(0, 0, 10, 10) gl.PopName() gl.PopName() return gl.RenderMode('RENDER')", { 2, MID, MID, 1, 2 }, 1 },
  { "gl.SelectBuffer(3) gl.RenderMode('SELECT') gl.InitNames() gl.PushName(1) gl.Rect(0, 0, 10, 10) return gl.RenderMode('RENDER')", { 1, MID, MID }, -1 },
  { "gl.SelectBuffer(16) gl.RenderMode('SELECT') gl.SelectBuffer(2) gl.InitNames() gl.PushName(4) gl.Rect(0, 0, 10, 10) return gl.RenderMode('RENDER')",
    { 1, MID, MID, 4 }, 1, gl_error = "INVALID_OPERATION" },
  { "gl.RenderMode('SELECT') gl.PopName() return gl.RenderMode('RENDER')", {}, 0, gl_error = "STACK_UNDERFLOW" },
  { "gl.SelectBuffer(-1)", {}, gl_error = "INVALID_VALUE" },
  { "gl.SelectBuffer()", error = "incorrect argument to function 'gl.SelectBuffer'" },
  { "gl.RenderMode('NOSUCH')", error = "incorrect string argument to function 'gl.RenderMode'" },
  { "gl.LoadName('x')", error = "incorrect argument to function 'gl.LoadName'" },
  { "gl.PushName({})", error = "incorrect argument to function 'gl.PushName'" },
}
