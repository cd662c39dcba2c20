-- What the argument messages say about a mistake: the fixed text, then the argument's number, its value,
-- and for a name the nearest listed name (among the names that argument takes where the library knows
-- them), its upper-case form, or the name whose value a number is. Each error text here is the whole message.
local S = "incorrect string argument to function "
local A = "incorrect argument to function "
return {
  -- names that name nothing: a near miss, a lower-case spelling, a GL_ prefix, a number, nothing near
  { "gl.Enable('BLND')", error = S .. "'gl.Enable': bad argument #1 (unknown GL name 'BLND'; did you mean 'BLEND'?)" },
  { "gl.Enable('blend')", error = S .. "'gl.Enable': bad argument #1 (unknown GL name 'blend'; did you mean 'BLEND'?)" },
  { "gl.Enable('GL_BLEND')", error = S .. "'gl.Enable': bad argument #1 (unknown GL name 'GL_BLEND'; did you mean 'BLEND'?)" },
  { "gl.Enable(3042)", error = S .. "'gl.Enable': bad argument #1 (unknown GL name '3042'; did you mean 'BLEND'?)" },
  { "gl.Enable(12345)", error = S .. "'gl.Enable': bad argument #1 (unknown GL name '12345'; GL names are strings such as \"BLEND\")" },
  { "gl.Enable('QWERTYUIOP')", error = S .. "'gl.Enable': bad argument #1 (unknown GL name 'QWERTYUIOP')" },
  { "gl.Enable('')", error = S .. "'gl.Enable': bad argument #1 (unknown GL name '')" },
  { "gl.Enable('BLEND\\0')", error = S .. "'gl.Enable': bad argument #1 (unknown GL name 'BLEND\\0'; did you mean 'BLEND'?)" },
  { "gl.Enable(string.rep('X', 80))",
    error = S .. "'gl.Enable': bad argument #1 (unknown GL name '" .. string.rep("X", 48) .. "...')" },
  { "gl.Begin('QAUDS')", error = S .. "'gl.Begin': bad argument #1 (unknown GL name 'QAUDS'; did you mean 'QUADS'?)" },
  { "gl.Begin('triangles')", error = S .. "'gl.Begin': bad argument #1 (unknown GL name 'triangles'; did you mean 'TRIANGLES'?)" },
  { "gl.Begin(7)", error = S .. "'gl.Begin': bad argument #1 (unknown GL name '7'; did you mean 'QUADS'?)" },
  { "gl.DrawArrays('TRIANGLE', 0, 3)",
    error = S .. "'gl.DrawArrays': bad argument #1 (unknown GL name 'TRIANGLE'; did you mean 'TRIANGLES'?)" },
  { "gl.BlendFunc('SRC_ALPHA', 'ONE_MINUS_SCR_ALPHA')",
    error = S .. "'gl.BlendFunc': bad argument #2 (unknown GL name 'ONE_MINUS_SCR_ALPHA'; did you mean 'ONE_MINUS_SRC_ALPHA'?)" },
  { "gl.MatrixMode('MODELVEIW')", error = S .. "'gl.MatrixMode': bad argument #1 (unknown GL name 'MODELVEIW'; did you mean 'MODELVIEW'?)" },
  { "gl.BindTexture('TEXTURE2D', 1)",
    error = S .. "'gl.BindTexture': bad argument #1 (unknown GL name 'TEXTURE2D'; did you mean 'TEXTURE_2D'?)" },
  { "gl.Light('LIGHT0', 'POSITON', {1, 2, 3, 0})",
    error = S .. "'gl.Light': bad argument #2 (unknown GL name 'POSITON'; did you mean 'POSITION'?)" },
  { "gl.PolygonMode('FRONT_AND_BACK', 'FILLED')",
    error = S .. "'gl.PolygonMode': bad argument #2 (unknown GL name 'FILLED'; did you mean 'FILL'?)" },
  { "gl.GetString('VENDER')", error = S .. "'gl.GetString': bad argument #1 (unknown GL name 'VENDER'; did you mean 'VENDOR'?)" },
  -- no set known: the nearest of every listed name
  { "gl.Get('MODELVIEW_MATRX')", error = S .. "'gl.Get': bad argument #1 (unknown GL name 'MODELVIEW_MATRX'; did you mean 'MODELVIEW_MATRIX'?)" },
  -- a comma list: the last segment decides, and is the one corrected
  { "gl.Clear('COLOR_BUFFER_BIT,NOSUCH')", setup = "gl.ClearColor(0, 0, 0, 1)" },
  { "gl.Begin('POINTS,TRIANGLS')",
    error = S .. "'gl.Begin': bad argument #1 (unknown GL name 'POINTS,TRIANGLS'; did you mean 'POINTS,TRIANGLES'?)" },

  -- arguments of the wrong type: its number, what was expected, what came (quoted)
  { "gl.Begin(gl.QUADS)", error = A .. "'gl.Begin': bad argument #1 (string expected, got nil; GL names are strings such as \"QUADS\")" },
  { "gl.Enable()", error = A .. "'gl.Enable': bad argument #1 (string expected, got no value; GL names are strings such as \"BLEND\")" },
  { "gl.Enable({})", error = A .. "'gl.Enable': bad argument #1 (string expected, got table; GL names are strings such as \"BLEND\")" },
  { "gl.Clear({})",
    error = A .. "'gl.Clear': bad argument #1 (string expected, got table; GL names are strings such as \"COLOR_BUFFER_BIT\")" },
  { "gl.Clear('COLOR_BUFER_BIT')",
    error = S .. "'gl.Clear': bad argument #1 (unknown GL name 'COLOR_BUFER_BIT'; did you mean 'COLOR_BUFFER_BIT'?)" },
  { "gl.Vertex(1, 'x')", error = A .. "'gl.Vertex': bad argument #2 (number expected, got string 'x')" },
  { "gl.Vertex('x', 2)", error = A .. "'gl.Vertex': bad argument #1 (number or table expected, got string 'x')" },
  { "gl.Vertex(1)", error = A .. "'gl.Vertex': bad argument #2 (number expected, got no value)" },
  { "gl.Vertex()", error = A .. "'gl.Vertex'" },
  { "gl.Color(1, 0, nil)", error = A .. "'gl.Color': bad argument #3 (number expected, got nil)" },
  { "gl.Rect({0, 0}, 8)", error = A .. "'gl.Rect': bad argument #2 (table expected, got number 8)" },
  { "gl.DepthMask(1)", error = A .. "'gl.DepthMask': bad argument #1 (boolean expected, got number 1)" },
  { "gl.ColorMask(true, true, true, 'yes')", error = A .. "'gl.ColorMask': bad argument #4 (boolean expected, got string 'yes')" },
  { "gl.BindTexture('TEXTURE_2D', \"it's\")", error = A .. "'gl.BindTexture': bad argument #2 (number expected, got string 'it\\'s')" },
  { "gl.Fog('FOG_MODE', nil)",
    error = A .. "'gl.Fog': bad argument #2 (number, string or table expected, got nil; GL names are strings, written without GL_)" },
  { "gl.LineStipple(1, {})", error = A .. "'gl.LineStipple': bad argument #2 (string or number expected, got table)" },
  { "gl.StencilFunc('ALWAYS', 1, true)", error = A .. "'gl.StencilFunc': bad argument #3 (string or number expected, got boolean true)" },
  { "gl.GenTextures('a')", error = A .. "'gl.GenTextures': bad argument #1 (number expected, got string 'a')" },
  { "gl.TexImage(0, 'RGBA', 'RGBA', {})", error = A .. "'gl.TexImage': bad argument #2 (number expected, got string 'RGBA')" },
  -- the five functions that give the name message for a number
  { "gl.Ortho(0, 640, 480, 0, -1)", error = S .. "'gl.Ortho': bad argument #6 (number expected, got no value)" },
  { "gl.PointSize('big')", error = S .. "'gl.PointSize': bad argument #1 (number expected, got string 'big')" },
  -- a table of the wrong shape: the fixed text alone
  { "gl.LoadMatrix({1, 2, 3})", error = A .. "'gl.LoadMatrix'" },
  -- a fault of an earlier call is never reported by a later one
  { "pcall(gl.Vertex, 1, 'x') gl.LoadMatrix({})", error = A .. "'gl.LoadMatrix'" },
}
