-- State, transforms and lighting; GL's state is read back through raw glGet (probe), not through gl.
local IDENTITY = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 }
return {
  -- the table itself
  { "(function() local n = 0 for _, f in pairs(gl) do if type(f) == 'function' then n = n + 1 end end return n end)()", 138 },
  { "package.loaded.gl == gl and getmetatable(gl) == nil", true },

  -- clears and comma lists of bits
  { "gl.ClearColor(1, 0, 0, 1)", probe = "probe.doubles('COLOR_CLEAR_VALUE', 4)", probed = { { 1, 0, 0, 1 } } },
  { "gl.ClearDepth(0.25)", probe = "probe.doubles('DEPTH_CLEAR_VALUE', 1)", probed = { { 0.25 } } },
  { "gl.Clear('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')", probe = "probe.pixel(5, 5)", probed = { 255, 0, 0, 255 } },
  { "gl.ReadPixels(5, 5, 1, 1, 'DEPTH_COMPONENT', {})", { 0.25 } },
  { "gl.Clear('COLOR_BUFFER_BIT,NOSUCH')", setup = "gl.ClearColor(0, 1, 0, 1)", probe = "probe.pixel(5, 5)", probed = { 0, 255, 0, 255 } },
  { "gl.Clear('NOSUCH')", error = "incorrect string argument to function 'gl.Clear'" },
  { "gl.Clear()", error = "incorrect argument to function 'gl.Clear'" },
  { "gl.ClearColor(1, 0, 0)", error = "incorrect argument to function 'gl.ClearColor'" },
  { "gl.ClearAccum(0.5, 0.25, 0, 1)", probe = "probe.doubles('ACCUM_CLEAR_VALUE', 4)", probed = { { 0.5, 0.25, 0, 1 } } },
  { "gl.ClearStencil(7.9)", probe = "probe.integers('STENCIL_CLEAR_VALUE', 1)", probed = { { 7 } } },
  { "gl.ClearIndex(3)", probe = "probe.doubles('INDEX_CLEAR_VALUE', 1)", probed = { { 3 } } },

  -- capabilities: numbers are never names
  { "gl.Enable(2929)", error = "incorrect string argument to function 'gl.Enable'" },
  { "gl.Enable('DEPTH_TEST')", probe = "probe.enabled('DEPTH_TEST')", probed = { true } },
  { "gl.Disable('DEPTH_TEST')", probe = "probe.enabled('DEPTH_TEST')", probed = { false } },
  { "gl.Enable('triangles')", error = "incorrect string argument to function 'gl.Enable'" },
  { "gl.Enable('TEXTURE')", gl_error = "INVALID_ENUM" },
  { "gl.Enable({})", error = "incorrect argument to function 'gl.Enable'" },

  -- order of checks: the name is converted before the number is tested
  { "gl.Accum('NOSUCH', 'x')", error = "incorrect string argument to function 'gl.Accum'" },
  { "gl.Accum('LOAD', 'x')", error = "incorrect argument to function 'gl.Accum'" },
  { "gl.Accum(true, 1)", error = "incorrect argument to function 'gl.Accum'" },
  { "gl.Accum('LOAD', 0.5)" },
  { "gl.AlphaFunc('GREATER', '0.5')", probe = "probe.integers('ALPHA_TEST_FUNC', 1)[1], probe.doubles('ALPHA_TEST_REF', 1)[1]", probed = { 0x0204, 0.5 } },
  { "gl.AlphaFunc('NOSUCH', {})", error = "incorrect string argument to function 'gl.AlphaFunc'" },

  -- two and three names
  { "gl.BlendFunc('SRC_ALPHA', 'ONE_MINUS_SRC_ALPHA')", probe = "probe.integers('BLEND_SRC', 1)[1], probe.integers('BLEND_DST', 1)[1]", probed = { 0x0302, 0x0303 } },
  { "gl.BlendFunc('SRC_ALPHA', 'NOSUCH')", error = "incorrect string argument to function 'gl.BlendFunc'" },
  { "gl.BlendFunc('SRC_ALPHA')", error = "incorrect argument to function 'gl.BlendFunc'" },
  { "gl.ColorMaterial('FRONT', 'DIFFUSE')", probe = "probe.integers('COLOR_MATERIAL_FACE', 1)[1], probe.integers('COLOR_MATERIAL_PARAMETER', 1)[1]", probed = { 0x0404, 0x1201 } },
  { "gl.StencilOp('KEEP', 'REPLACE', 'INCR')", probe = "probe.integers('STENCIL_PASS_DEPTH_PASS', 1)[1]", probed = { 0x1E02 } },
  { "gl.StencilOp('KEEP', 'REPLACE', 'NOSUCH')", error = "incorrect string argument to function 'gl.StencilOp'" },
  { "gl.Hint('FOG_HINT', 'NICEST')", probe = "probe.integers('FOG_HINT', 1)", probed = { { 0x1102 } } },
  { "gl.PolygonMode('FRONT_AND_BACK', 'LINE')", probe = "probe.integers('POLYGON_MODE', 2)", probed = { { 0x1B01, 0x1B01 } } },
  { "gl.PolygonMode('FRONT_AND_BACK', 'FILL')" },

  -- one name each
  { "gl.CullFace('FRONT')", probe = "probe.integers('CULL_FACE_MODE', 1)", probed = { { 0x0404 } } },
  { "gl.DepthFunc('LEQUAL')", probe = "probe.integers('DEPTH_FUNC', 1)", probed = { { 0x0203 } } },
  { "gl.FrontFace('CW')", probe = "probe.integers('FRONT_FACE', 1)", probed = { { 0x0900 } } },
  { "gl.FrontFace('CCW')" },
  { "gl.LogicOp('XOR')", probe = "probe.integers('LOGIC_OP_MODE', 1)", probed = { { 0x1506 } } },
  { "gl.ShadeModel('FLAT')", probe = "probe.integers('SHADE_MODEL', 1)", probed = { { 0x1D00 } } },
  { "gl.ShadeModel('SMOOTH')" },
  { "gl.ReadBuffer('BACK')", probe = "probe.integers('READ_BUFFER', 1)", probed = { { 0x0405 } } },
  { "gl.DrawBuffer('BACK')", probe = "probe.integers('DRAW_BUFFER', 1)", probed = { { 0x0405 } } },
  { "gl.MatrixMode('PROJECTION')", probe = "probe.integers('MATRIX_MODE', 1)", probed = { { 0x1701 } } },

  -- booleans are exactly booleans
  { "gl.DepthMask(1)", error = "incorrect argument to function 'gl.DepthMask'" },
  { "gl.DepthMask(false)", probe = "probe.integers('DEPTH_WRITEMASK', 1)", probed = { { 0 } } },
  { "gl.DepthMask(true)" },
  { "gl.ColorMask(true, false, true, false)", probe = "probe.integers('COLOR_WRITEMASK', 4)", probed = { { 1, 0, 1, 0 } } },
  { "gl.ColorMask(true, true, true, 1)", error = "incorrect argument to function 'gl.ColorMask'" },
  { "gl.ColorMask(true, true, true, true)" },

  -- masks: 0/1 strings or numbers, by exact Lua type
  { "gl.StencilMask('11111111')", probe = "probe.integers('STENCIL_WRITEMASK', 1)", probed = { { 0xFF } } },
  { "gl.StencilMask(true)", error = "incorrect argument to function 'gl.StencilMask'" },
  { "gl.StencilMask(255.9)", probe = "probe.integers('STENCIL_WRITEMASK', 1)", probed = { { 255 } } },
  { "gl.IndexMask('1010')", probe = "probe.integers('INDEX_WRITEMASK', 1)", probed = { { 10 } } },
  { "gl.IndexMask()", error = "incorrect argument to function 'gl.IndexMask'" },
  { "gl.StencilFunc('EQUAL', 3, '11110000')", probe = "probe.integers('STENCIL_FUNC', 1)[1], probe.integers('STENCIL_REF', 1)[1], probe.integers('STENCIL_VALUE_MASK', 1)[1]", probed = { 0x0202, 3, 0xF0 } },
  { "gl.StencilFunc('NOSUCH', 3, true)", error = "incorrect string argument to function 'gl.StencilFunc'" },
  { "gl.StencilFunc('EQUAL', 3, true)", error = "incorrect argument to function 'gl.StencilFunc'" },
  { "gl.StencilFunc('EQUAL', 'x', 1)", error = "incorrect argument to function 'gl.StencilFunc'" },
  { "gl.LineStipple(2, '1111000011110000')", probe = "probe.integers('LINE_STIPPLE_PATTERN', 1)[1], probe.integers('LINE_STIPPLE_REPEAT', 1)[1]", probed = { 0xF0F0, 2 } },
  { "gl.LineStipple(1, 0x1ABCD)", probe = "probe.integers('LINE_STIPPLE_PATTERN', 1)", probed = { { 0xABCD } } },
  { "gl.LineStipple(1)", error = "incorrect argument to function 'gl.LineStipple'" },

  -- numbers
  { "gl.DepthRange(0.25, 0.75)", probe = "probe.doubles('DEPTH_RANGE', 2)", probed = { { 0.25, 0.75 } } },
  { "gl.DepthRange(0, 1)" },
  { "gl.LineWidth(2)", probe = "probe.doubles('LINE_WIDTH', 1)", probed = { { 2 } } },
  { "gl.LineWidth(1)" },
  { "gl.PointSize('3')", probe = "probe.doubles('POINT_SIZE', 1)", probed = { { 3 } } },
  { "gl.PointSize('x')", error = "incorrect string argument to function 'gl.PointSize'" },
  { "gl.PolygonOffset(1, 2)", probe = "probe.doubles('POLYGON_OFFSET_FACTOR', 1)[1], probe.doubles('POLYGON_OFFSET_UNITS', 1)[1]", probed = { 1, 2 } },
  { "gl.PolygonOffset(1)", error = "incorrect string argument to function 'gl.PolygonOffset'" },
  { "gl.Scissor(1.9, 2, 3, 4)", probe = "probe.integers('SCISSOR_BOX', 4)", probed = { { 1, 2, 3, 4 } } },
  { "gl.Viewport(0, 0, 32, 16)", probe = "probe.integers('VIEWPORT', 4)", probed = { { 0, 0, 32, 16 } } },
  { "gl.Viewport(0, 0, 64, 64)" },
  { "gl.Viewport(0, 0, 64)", error = "incorrect argument to function 'gl.Viewport'" },

  -- matrices (column-major)
  { "gl.LoadIdentity()", probe = "probe.doubles('PROJECTION_MATRIX', 16)", probed = { IDENTITY } },
  { "gl.Frustum(-1, 1, -1, 1, 1, 3)", probe = "probe.doubles('PROJECTION_MATRIX', 16)", probed = { { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0 } } },
  { "gl.Frustum(-1, 1, -1, 1, 1, 'x')", error = "incorrect argument to function 'gl.Frustum'" },
  { "gl.Ortho(0, 1, 0, 1, -1)", error = "incorrect string argument to function 'gl.Ortho'" },
  { "gl.Ortho(0, 2, 0, 4, -1, 1)", setup = "gl.LoadIdentity()", probe = "probe.doubles('PROJECTION_MATRIX', 16)", probed = { { 1, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1 } } },
  { "gl.MatrixMode('MODELVIEW')" },
  { "gl.LoadMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0})", error = "incorrect argument to function 'gl.LoadMatrix'" },
  { "gl.LoadMatrix({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1, 99})", probe = "probe.doubles('MODELVIEW_MATRIX', 16)", probed = { { 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1 } } },
  { "gl.MultMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1})", probe = "probe.doubles('MODELVIEW_MATRIX', 16)", probed = { { 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 3, 4, 5, 1 } } },
  { "gl.MultMatrix(5)", error = "incorrect argument to function 'gl.MultMatrix'" },
  { "gl.Translate(1, 2, 3)", setup = "gl.LoadIdentity()", probe = "probe.doubles('MODELVIEW_MATRIX', 16)", probed = { { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1 } } },
  { "gl.Scale(2, 3, 4)", setup = "gl.LoadIdentity()", probe = "probe.doubles('MODELVIEW_MATRIX', 16)", probed = { { 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1 } } },
  { "gl.Rotate(90, 0, 0, 1)", setup = "gl.LoadIdentity()", probe = "probe.doubles('MODELVIEW_MATRIX', 16)", probed = { { 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 } } },
  { "gl.Rotate(90, 0, 0)", error = "incorrect argument to function 'gl.Rotate'" },
  { "gl.PushMatrix()", setup = "gl.LoadIdentity()", probe = "probe.integers('MODELVIEW_STACK_DEPTH', 1)", probed = { { 2 } } },
  { "gl.PopMatrix()", probe = "probe.integers('MODELVIEW_STACK_DEPTH', 1)", probed = { { 1 } } },
  { "gl.PopMatrix()", gl_error = "STACK_UNDERFLOW" },

  -- the attribute stack
  { "gl.PushAttrib('ENABLE_BIT,TRANSFORM_BIT')", probe = "probe.integers('ATTRIB_STACK_DEPTH', 1)", probed = { { 1 } } },
  { "gl.PopAttrib()", setup = "gl.Enable('BLEND') gl.MatrixMode('TEXTURE')", probe = "probe.enabled('BLEND'), probe.integers('MATRIX_MODE', 1)[1]", probed = { false, 0x1700 } },
  { "gl.PushAttrib('ALL_ATTRIB_BITS')", probe = "probe.integers('ATTRIB_STACK_DEPTH', 1)", probed = { { 1 } } },
  { "gl.PopAttrib()", setup = "gl.ClearColor(0, 0, 1, 1)", probe = "probe.doubles('COLOR_CLEAR_VALUE', 4)", probed = { { 0, 1, 0, 1 } } },
  { "gl.PushAttrib('NOSUCH')", error = "incorrect string argument to function 'gl.PushAttrib'" },

  -- clip planes: a short equation is padded with zeros
  { "gl.ClipPlane('CLIP_PLANE0', {1, 2})", probe = "gl.GetClipPlane('CLIP_PLANE0')", probed = { { 1, 2, 0, 0 } } },
  { "gl.ClipPlane('CLIP_PLANE1', {1, 2, 3, 4, 5})", probe = "gl.GetClipPlane('CLIP_PLANE1')", probed = { { 1, 2, 3, 4 } } },
  { "gl.ClipPlane('CLIP_PLANE0', 5)", error = "incorrect argument to function 'gl.ClipPlane'" },
  { "gl.ClipPlane('NOSUCH', {})", error = "incorrect string argument to function 'gl.ClipPlane'" },

  -- the multi-form setters
  { "gl.Light('LIGHT0', 'POSITION', {0, 0, 1, 0})", probe = "gl.GetLight('LIGHT0', 'POSITION')", probed = { { 0, 0, 1, 0 } } },
  { "gl.Light('LIGHT0', 'SPOT_CUTOFF', 45)", probe = "gl.GetLight('LIGHT0', 'SPOT_CUTOFF')", probed = { { 45 } } },
  { "gl.Light('LIGHT0', 'DIFFUSE', {0.5})", probe = "gl.GetLight('LIGHT0', 'DIFFUSE')", probed = { { 0.5, 0, 0, 0 } } },
  { "gl.Light('LIGHT0', 'SPOT_DIRECTION', {})", probe = "gl.GetLight('LIGHT0', 'SPOT_DIRECTION')", probed = { { 0, 0, 0 } } },
  { "gl.Light('LIGHT0', 'POSITION', 'x')", error = "incorrect argument to function 'gl.Light'" },
  { "gl.Light('LIGHT0', 'NOSUCH', 1)", error = "incorrect string argument to function 'gl.Light'" },
  { "gl.Light('LIGHT0', {}, 1)", error = "incorrect argument to function 'gl.Light'" },
  { "gl.LightModel('LIGHT_MODEL_AMBIENT', {0.1, 0.2, 0.3, 0.4})", probe = "probe.doubles('LIGHT_MODEL_AMBIENT', 4)", probed = { { 0.1, 0.2, 0.3, 0.4 } } },
  { "gl.LightModel('LIGHT_MODEL_TWO_SIDE', 1)", probe = "probe.integers('LIGHT_MODEL_TWO_SIDE', 1)", probed = { { 1 } } },
  { "gl.LightModel('LIGHT_MODEL_TWO_SIDE', 'ONE')", error = "incorrect argument to function 'gl.LightModel'" },
  { "gl.Material('FRONT', 'SHININESS', 10)", probe = "gl.GetMaterial('FRONT', 'SHININESS')", probed = { { 10 } } },
  { "gl.Material('FRONT_AND_BACK', 'EMISSION', {0.25, 0.5})", probe = "gl.GetMaterial('BACK', 'EMISSION')", probed = { { 0.25, 0.5, 0, 0 } } },
  { "gl.Material('FRONT', 'NOSUCH', {})", error = "incorrect string argument to function 'gl.Material'" },
  { "gl.Fog('FOG_MODE', 'LINEAR')", probe = "probe.integers('FOG_MODE', 1)", probed = { { 0x2601 } } },
  { "gl.Fog('FOG_DENSITY', 0.5)", probe = "probe.doubles('FOG_DENSITY', 1)", probed = { { 0.5 } } },
  { "gl.Fog('FOG_START', '2')", probe = "probe.doubles('FOG_START', 1)", probed = { { 2 } } },
  { "gl.Fog('FOG_COLOR', {1, 0.5})", probe = "probe.doubles('FOG_COLOR', 4)", probed = { { 1, 0.5, 0, 0 } } },
  { "gl.Fog('FOG_MODE', 'NOSUCH')", gl_error = "INVALID_ENUM" },
  { "gl.Fog('FOG_MODE', true)", error = "incorrect argument to function 'gl.Fog'" },
  { "gl.Fog('NOSUCH', 1)", error = "incorrect string argument to function 'gl.Fog'" },

  { "gl.Finish()" },
  { "gl.Flush()" },
}
