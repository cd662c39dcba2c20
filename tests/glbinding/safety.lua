-- The library's bookkeeping follows what GL did, not what was asked; forms that make the GL under test
-- (Mesa) read or write memory it should not are refused; counts and sizes past the library's limits are
-- refused before anything is allocated. Each case is the smallest script that showed a fault.
local ARRAYS = "gl.VertexPointer({{1, 2}, {3, 4}}) gl.EnableClientState('VERTEX_ARRAY')"
local TEXTURE = "gl.BindTexture('TEXTURE_2D', 0) gl.TexImage(0, 4, 'RGBA', {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}})"
local WIDTH = "gl.GetTexLevelParameter('TEXTURE_2D', 0, 'TEXTURE_WIDTH')"
local STIPPLE = "{{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}, {11}, {12}, {13}, {14}, {15}, {16}, " ..
                "{17}, {18}, {19}, {20}, {21}, {22}, {23}, {24}, {25}, {26}, {27}, {28}, {29}, {30}, {31}, {32}}"
local ARG = function(fn) return "incorrect argument to function 'gl." .. fn .. "'" end
local NAME = function(fn) return "incorrect string argument to function 'gl." .. fn .. "'" end
return {
  -- A PopClientAttrib that GL refuses (inside Begin/End) releases nothing: the saved arrays stay alive.
  { "gl.Begin('POINTS') gl.PopClientAttrib() gl.End()", gl_error = "INVALID_OPERATION",
    setup = ARRAYS .. " gl.PushClientAttrib('CLIENT_VERTEX_ARRAY_BIT') gl.VertexPointer({{5, 6}})" },
  { "gl.PopClientAttrib() return gl.GetPointer('VERTEX_ARRAY_POINTER', 9)", { 1, 2, 3, 4 } },
  { "gl.DrawArrays('POINTS', 0, 2)" },
  { "gl.DrawArrays('POINTS', 0, 3)", error = ARG("DrawArrays") },

  -- The bound of ArrayElement survives a Begin that GL refuses, a nested Begin, and a list that begins.
  { "gl.Begin('LIGHT0')", gl_error = "INVALID_ENUM", setup = ARRAYS },
  { "gl.VertexPointer({{1, 2}}) gl.ArrayElement(1)", error = ARG("ArrayElement") },
  { "gl.Begin('POINTS') gl.Begin('POINTS') local ok = pcall(gl.ArrayElement, 5) gl.End() return ok", false,
    gl_error = "INVALID_OPERATION", setup = ARRAYS },
  { "gl.CallList(LIST) local ok = pcall(gl.ArrayElement, 2) gl.ArrayElement(1) gl.End() return ok", false,
    setup = ARRAYS .. " LIST = gl.GenLists(1) gl.NewList(LIST, 'COMPILE') gl.Begin('POINTS') gl.EndList() gl.End() probe.error()" },
  { "gl.CallLists({LIST}) local ok = pcall(gl.ArrayElement, 2) gl.End() return ok", false },
  { "gl.Begin('POINTS') gl.VertexPointer({{1, 2}}) local ok = pcall(gl.ArrayElement, 1) gl.End() return ok", true,
    gl_error = "INVALID_OPERATION" },
  { "gl.ArrayElement(1)", error = ARG("ArrayElement"), setup = "gl.VertexPointer({{1, 2}})" },
  { "gl.DisableClientState('VERTEX_ARRAY')" },

  -- A selection buffer GL took stays alive; a refused size leaves the old one in place.
  { "gl.SelectBuffer(2^31 - 1)", error = ARG("SelectBuffer"), setup = "gl.SelectBuffer(4)",
    probe = "gl.GetPointer('SELECTION_BUFFER_POINTER', 100)", probed = { { 0, 0, 0, 0 } } },
  { "gl.FeedbackBuffer(2^24 + 1, '2D')", error = ARG("FeedbackBuffer") },
  { "gl.Begin('POINTS') gl.SelectBuffer(3) gl.End() return #gl.GetPointer('SELECTION_BUFFER_POINTER', 100)", 4,
    gl_error = "INVALID_OPERATION" },

  -- No count of 0 reaches GL (inside Begin/End GL would record an error for any call).
  { "gl.Begin('POINTS') local t = gl.GenTextures(0) gl.End() return t", {} },

  -- Colour-index images read past the end of the rows when the row length is shorter than the width
  -- (padded), and are refused under an unpack skip.
  { "gl.PixelStore('UNPACK_ROW_LENGTH', 1) gl.DrawPixels(8, 8, 'COLOR_INDEX', {}) gl.PixelStore('UNPACK_ROW_LENGTH', 0)",
    setup = "gl.RasterPos(0, 0)" },
  { "gl.DrawPixels(4, 4, 'COLOR_INDEX', {})", error = ARG("DrawPixels"), setup = "gl.PixelStore('UNPACK_SKIP_PIXELS', 3)" },
  { "gl.TexImage(0, 4, 'COLOR_INDEX', {{1, 2, 3, 4}})", error = ARG("TexImage"), probe = WIDTH, probed = { 2 },
    setup = TEXTURE .. " gl.PixelStore('UNPACK_SKIP_PIXELS', 0) gl.PixelStore('UNPACK_SKIP_ROWS', 1)" },
  { "gl.TexSubImage(0, 'COLOR_INDEX', {{1, 2}}, 0, 0)", error = ARG("TexSubImage") },
  { "gl.DrawPixels(4, 4, 'RGBA', {})", error = ARG("DrawPixels"), setup = "gl.PixelStore('UNPACK_SWAP_BYTES', true)" },
  { "gl.PixelStore('UNPACK_SWAP_BYTES', false) gl.PixelStore('UNPACK_SKIP_ROWS', 0) gl.DrawPixels(4, 4, 'COLOR_INDEX', {})" },
  { "gl.PolygonStipple(" .. STIPPLE .. ")", error = ARG("PolygonStipple"), setup = "gl.PixelStore('UNPACK_SKIP_PIXELS', 5)",
    probe = "gl.PixelStore('UNPACK_SKIP_PIXELS', 0) return gl.GetPolygonStipple()[1]", probed = { 255 } },

  -- Copies from no read buffer, or through a pixel-transfer scale or bias, are refused; the texture stays.
  { "gl.CopyTexImage(0, 'RGBA', 0, 0, 0, 4, 4)", error = ARG("CopyTexImage"), setup = TEXTURE .. " gl.ReadBuffer('NONE')",
    probe = WIDTH, probed = { 2 } },
  { "gl.CopyTexImage(0, 'RGBA', 0, 0, 0, 4, 4)", error = ARG("CopyTexImage"), setup = "gl.ReadBuffer('NOSUCH,NONE')" },
  { "gl.CopyTexImage(0, 'RGBA', 0, 0, 0, 4, 4)", error = ARG("CopyTexImage"),
    setup = "gl.ReadBuffer('BACK') gl.PixelTransfer('RED_SCALE', 2)", probe = WIDTH, probed = { 2 } },
  { "gl.CopyTexImage(0, 'RGBA', 0, 0, 0, 4, 4)", error = ARG("CopyTexImage"),
    setup = "gl.PixelTransfer('RED_SCALE', 1) gl.PixelTransfer('ALPHA_BIAS', 0.5)" },
  { "gl.PixelTransfer('ALPHA_BIAS', 0) gl.CopyTexImage(0, 'RGBA', 0, 0, 0, 4, 4)", probe = WIDTH, probed = { 4 } },

  -- A query parameter must OR to a name the library lists.
  { "gl.Get('TEXTURE_COORD_ARRAY_POINTER,INVERT')", error = NAME("Get") },
  { "gl.GetArray('TEXTURE_COORD_ARRAY_POINTER,INVERT')", error = NAME("GetArray") },
  { "gl.GetConst('TEXTURE_COORD_ARRAY_POINTER,INVERT')", error = NAME("GetConst") },
  { "gl.GetConst('NOSUCH,MATRIX_MODE')", "MODELVIEW" },

  -- While a list is compiled, every list it calls must exist.
  { "gl.CallList(999)", error = ARG("CallList"), setup = "gl.NewList(5, 'COMPILE')" },
  { "gl.CallLists({999})", error = ARG("CallLists") },
  { "gl.CallLists({0.5})", error = ARG("CallLists") },
  { "gl.CallLists({LIST}) gl.EndList() gl.CallList(999) gl.CallLists({999}) return gl.IsList(5)", true },
  { "gl.CallList(999)", error = ARG("CallList"), setup = "gl.NewList(2^31, 'COMPILE_AND_EXECUTE')",
    probe = "gl.EndList() return gl.IsList(2^31)", probed = { true } },

  -- Textures are not deleted while a saved texture group may name them.
  { "gl.DeleteTextures(T)", error = ARG("DeleteTextures"),
    setup = "T = gl.GenTextures(2) gl.BindTexture('TEXTURE_2D', T[1]) gl.PushAttrib('ENABLE_BIT') gl.PushAttrib('TEXTURE_BIT') gl.PushAttrib('LIGHTING_BIT')" },
  { "gl.PopAttrib() gl.DeleteTextures(T)", error = ARG("DeleteTextures") },
  { "gl.PopAttrib() gl.DeleteTextures(T) gl.PopAttrib() return gl.IsTexture(T[1])", false },

  -- Counts and sizes past the limits: refused before anything is allocated or GL is asked.
  { "gl.GenTextures(1e7)", error = ARG("GenTextures") },
  { "#gl.GenTextures(65536)", 65536 },
  { "gl.GenLists(2^31 - 1)", error = ARG("GenLists") },
  { "gl.DeleteLists(1, 2^31 - 1)", error = ARG("DeleteLists") },
  { "gl.ReadPixels(0, 0, 8192, 8192, 'RGBA', {})", error = ARG("ReadPixels") },
  { "gl.DrawPixels(100000, 100000, 'RGBA', {})", error = ARG("DrawPixels") },
  { "gl.TexImage(0, 1, 'LUMINANCE', {{1}, {1}})", error = ARG("TexImage"), setup = "gl.PixelStore('UNPACK_ROW_LENGTH', 2^30)" },
  { "gl.Bitmap(0, 0, 0, 0, {{1}, {1}})", error = ARG("Bitmap") },
  { "gl.PixelStore('UNPACK_ROW_LENGTH', 0) gl.EvalMesh('LINE', 0, 2^30)", error = ARG("EvalMesh") },
  { "gl.EvalMesh('LINE', 0, 5000, 0, 5000)", error = ARG("EvalMesh") },

  -- A list that enables an array and begins a primitive: the array may point nowhere, so no element is drawn
  -- inside that primitive (Mesa read through the null pointer).
  { "gl.CallList(LIST) local ok = pcall(gl.ArrayElement, 0) gl.End() return ok", false,
    setup = "gl.VertexPointer({{1, 2}}) gl.EnableClientState('VERTEX_ARRAY') LIST = gl.GenLists(1) gl.NewList(LIST, 'COMPILE') gl.Enable('COLOR_ARRAY') gl.Begin('POINTS') gl.EndList()" },
  { "gl.Disable('COLOR_ARRAY') gl.DisableClientState('VERTEX_ARRAY')", probe = "probe.enabled('COLOR_ARRAY')", probed = { false } },
}
