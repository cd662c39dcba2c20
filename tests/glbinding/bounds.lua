-- Short tables and pixel-store states that make GL read or write more than a table holds. Each case must
-- run without GL touching memory past the library's arrays (the address-sanitizer build proves it) and
-- give what GL read or wrote.
local PIXELS = "gl.MatrixMode('PROJECTION') gl.LoadIdentity() gl.Ortho(0, 64, 0, 64, -1, 1) " ..
               "gl.MatrixMode('MODELVIEW') gl.LoadIdentity() gl.ClearColor(0, 0, 0, 1) gl.Clear('COLOR_BUFFER_BIT')"
local WHITE = PIXELS .. " gl.ClearColor(1, 1, 1, 1) gl.Clear('COLOR_BUFFER_BIT')"
return {
  -- unpack: skipped rows and pixels and long rows are read from zeros past the table
  { "gl.PixelStore('UNPACK_SKIP_ROWS', 40) gl.PixelStore('UNPACK_SKIP_PIXELS', 7) gl.DrawPixels(4, 4, 'RGBA', {1, 1, 1, 1}) gl.PixelStore('UNPACK_SKIP_ROWS', 0) gl.PixelStore('UNPACK_SKIP_PIXELS', 0)",
    setup = WHITE .. " gl.RasterPos(0, 0)", probe = "probe.pixel(0, 0)", probed = { 0, 0, 0, 255 } },
  { "gl.PixelStore('UNPACK_ROW_LENGTH', 5000) gl.TexImage(0, 4, 'RGBA', {{1, 1, 1, 1}, {}, {}}) gl.PixelStore('UNPACK_ROW_LENGTH', 0)",
    probe = "gl.GetTexLevelParameter('TEXTURE_2D', 0, 'TEXTURE_HEIGHT')", probed = { 3 } },
  { "gl.PixelStore('UNPACK_ALIGNMENT', 8) gl.Bitmap(0, 0, 0, 0, {{0xFF}, {0xFF}, {0xFF}}) gl.PixelStore('UNPACK_ALIGNMENT', 4)" },
  { "gl.PixelStore('UNPACK_ROW_LENGTH', 1000) gl.PolygonStipple({{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}, {11}, {12}, {13}, {14}, {15}, {16}, {17}, {18}, {19}, {20}, {21}, {22}, {23}, {24}, {25}, {26}, {27}, {28}, {29}, {30}, {31}, {32}}) gl.PixelStore('UNPACK_ROW_LENGTH', 0)" },
  -- BGRA counts one value per pixel for the width (4 pixels here), GL reads four per pixel
  { "gl.TexSubImage(0, 'BGRA_EXT', {{1, 0, 0, 1}}, 0, 0)", setup = "gl.TexImage(0, 4, 'RGBA', {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}})",
    probe = "{probe.texel(0, 0)}, {probe.texel(3, 0)}", probed = { { 0, 0, 1, 1 }, { 0, 0, 0, 0 } } },
  { "gl.DrawPixels(64, 64, 'RGBA', {})", setup = WHITE .. " gl.RasterPos(0, 0)", probe = "probe.pixel(63, 63)", probed = { 0, 0, 0, 255 } },

  -- pack: what GL writes under the pack state fits the buffer, and the table holds all of it
  { "gl.PixelStore('PACK_SKIP_ROWS', 3) gl.PixelStore('PACK_SKIP_PIXELS', 2) local t = gl.ReadPixels(0, 0, 2, 2, 'RGBA', {}) gl.PixelStore('PACK_SKIP_ROWS', 0) gl.PixelStore('PACK_SKIP_PIXELS', 0) return #t", 48 },
  { "gl.PixelStore('PACK_ROW_LENGTH', 64) local s = gl.GetPolygonStipple() gl.PixelStore('PACK_ROW_LENGTH', 0) return #s", 32 * 8 - 4 },
  { "gl.PixelStore('PACK_ALIGNMENT', 8) local t = gl.GetTexImage('TEXTURE_2D', 0, 'RGB') gl.PixelStore('PACK_ALIGNMENT', 4) return #t", 4 * 3 },
  { "#gl.ReadPixels(0, 0, 64, 64, 'BGRA_EXT', {})", 64 * 64 * 4 },
  { "#gl.ReadPixels(0, 0, 3, 3, 'TRIANGLES', {})", 36, gl_error = "INVALID_ENUM" },

  -- short parameter tables and large counts
  { "gl.Material('FRONT', 'AMBIENT_AND_DIFFUSE', {})" },
  { "gl.TexEnv('TEXTURE_ENV_COLOR', {})" },
  { "gl.TexParameter('TEXTURE_2D', 'TEXTURE_BORDER_COLOR', {})" },
  { "gl.LightModel('LIGHT_MODEL_AMBIENT', {})" },
  { "gl.PixelMap('PIXEL_MAP_I_TO_R', {0, 1, 1, 0, 1})", gl_error = "INVALID_VALUE" },
  { "gl.CallLists({1e10, -5, 0/0})" },
  { "gl.DeleteTextures({-1, 1e300, 'x'})" },
  { "#gl.GenTextures(1000)", 1000 },
  { "#gl.SelectBuffer(100000)", 100000 },
  { "gl.GetPointer('SELECTION_BUFFER_POINTER', 1e300)[100000]", 0 },
  { "gl.GetPointer('SELECTION_BUFFER_POINTER', 0/0)", {} },
  { "gl.DrawArrays('POINTS', 0, 2147483647)", setup = "gl.VertexPointer({{1, 2}}) gl.EnableClientState('VERTEX_ARRAY')", error = "incorrect argument to function 'gl.DrawArrays'" },
  { "gl.DrawArrays('POINTS', 2147483647, 1)", error = "incorrect argument to function 'gl.DrawArrays'" },
  { "gl.DrawElements('POINTS', {4294967295})", error = "incorrect argument to function 'gl.DrawElements'" },
  { "gl.Begin('POINTS') gl.ArrayElement(0) gl.End()" },
  { "gl.DisableClientState('VERTEX_ARRAY')" },
  -- the client arrays GL has beside the six get no pointer from a script, so enabling one is refused: GL read
  -- them from address 0 at every draw call ('RGBA12,FRONT' ORs to SECONDARY_COLOR_ARRAY, 'RGB5_A1,FRONT_LEFT'
  -- to FOG_COORD_ARRAY), also through a display list
  { "gl.EnableClientState('RGBA12,FRONT')", error = "incorrect argument to function 'gl.EnableClientState'",
    probe = "gl.IsEnabled('RGBA12,FRONT')", probed = { false } },
  { "gl.Enable('RGB5_A1,FRONT_LEFT')", error = "incorrect argument to function 'gl.Enable'",
    probe = "gl.IsEnabled('RGB5_A1,FRONT_LEFT')", probed = { false } },
  { "gl.ArrayElement(16777216) gl.DrawArrays('POINTS', 16777216, 1) gl.DrawElements('POINTS', {16777216})",
    setup = "pcall(gl.EnableClientState, 'RGBA12,FRONT') gl.NewList(1, 'COMPILE') pcall(gl.Enable, 'RGB5_A1,FRONT_LEFT') gl.EndList() gl.CallList(1)" },
  { "gl.Map('MAP2_VERTEX_4', 0, 1, 0, 1, {{1, 2, 3, 4, 5}, {1}})", probe = "gl.GetMap('MAP2_VERTEX_4', 'COEFF')", probed = { { 1, 2, 3, 4, 1, 0, 0, 0 } } },
  { "gl.Map('MAP1_INDEX', 0, 1, {})", gl_error = "INVALID_VALUE" },
}
