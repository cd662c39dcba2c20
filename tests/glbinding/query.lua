-- State queries, against GL's defaults and against state set through raw-checked setters.
local IDENTITY = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 }
-- A comma list can OR single bits into any value, here COMPRESSED_TEXTURE_FORMATS (0x86A3), which no listed
-- name has: a query parameter must be a listed value, so it is refused.
local FORMATS = "'HINT_BIT,STENCIL_BUFFER_BIT,ACCUM_BUFFER_BIT,FOG_BIT,PIXEL_MODE_BIT,POINT_BIT,CURRENT_BIT'"
return {
  -- the error flag
  { "gl.GetError()", "NO_ERROR" },
  { "gl.Enable('TEXTURE') return gl.GetError(), gl.GetError()", "INVALID_ENUM", "NO_ERROR" },
  { "gl.PopMatrix() return gl.GetError()", "STACK_UNDERFLOW" },

  -- gl.Get: separate numbers, masks as strings
  { "gl.Get('VIEWPORT')", 0, 0, 64, 64 },
  { "select('#', gl.Get('MODELVIEW_MATRIX'))", 16 },
  { "gl.GetArray('MODELVIEW_MATRIX')", IDENTITY },
  { "gl.GetArray('CURRENT_COLOR')", { 1, 1, 1, 1 } },
  { "gl.Get('DEPTH_TEST')", 0 },
  { "gl.Get('LINE_STIPPLE_PATTERN')", "1111111111111111" },
  { "gl.StencilMask('1010101010101010') return gl.Get('STENCIL_WRITEMASK')", "1010101010101010" },
  { "gl.StencilMask(0x1F0F0) return gl.Get('STENCIL_WRITEMASK')", "1111000011110000" },
  { "gl.IndexMask(5) return gl.Get('INDEX_WRITEMASK')", "0000000000000101" },
  { "gl.Get('NOSUCH')", error = "incorrect string argument to function 'gl.Get'" },
  { "gl.Get(5)", error = "incorrect string argument to function 'gl.Get'" },
  { "gl.Get({})", error = "incorrect argument to function 'gl.Get'" },
  { "type(gl.Get('LINE_WIDTH_RANGE'))", "number" },
  { "select('#', gl.Get(" .. FORMATS .. "))", error = "incorrect string argument to function 'gl.Get'" },
  { "#gl.GetArray(" .. FORMATS .. ")", error = "incorrect string argument to function 'gl.GetArray'" },
  { "gl.Get('POINT_SIZE_RANGE') ~= nil, select('#', gl.Get('POINT_SIZE_RANGE'))", true, 2 },

  -- gl.GetConst: the first name of each value
  { "gl.GetConst('MATRIX_MODE')", "MODELVIEW" },
  { "gl.GetConst('CULL_FACE_MODE')", "BACK" },
  { "gl.GetConst('SHADE_MODEL')", "SMOOTH" },
  { "gl.GetConst('DEPTH_TEST')", "POINTS" },
  { "gl.Enable('DEPTH_TEST') local v = gl.GetConst('DEPTH_TEST') gl.Disable('DEPTH_TEST') return v", "VERSION_1_1" },
  { "gl.GetConst('POLYGON_MODE')", "FILL", "FILL" },
  { "gl.GetConst('NOSUCH')", error = "incorrect string argument to function 'gl.GetConst'" },
  { "gl.GetArray()", error = "incorrect argument to function 'gl.GetArray'" },

  { "type(gl.GetString('VERSION')), gl.GetString('VERSION') == gl.GetString('VERSION')", "string", true },
  { "gl.GetString('NOSUCH')", error = "incorrect string argument to function 'gl.GetString'" },
  { "gl.GetString('TRIANGLES')", NIL, gl_error = "INVALID_ENUM" },

  -- lights, materials, clip planes: 1, 3 or 4 values
  { "gl.GetLight('LIGHT0', 'SPOT_DIRECTION')", { 0, 0, -1 } },
  { "gl.GetLight('LIGHT0', 'DIFFUSE')", { 1, 1, 1, 1 } },
  { "gl.GetLight('LIGHT1', 'DIFFUSE')", { 0, 0, 0, 1 } },
  { "gl.GetLight('LIGHT0', 'SPOT_CUTOFF')", { 180 } },
  { "gl.GetLight('LIGHT0', 'NOSUCH')", error = "incorrect string argument to function 'gl.GetLight'" },
  { "gl.GetMaterial('FRONT', 'AMBIENT')", { 0.2, 0.2, 0.2, 1 } },
  { "gl.GetMaterial('FRONT', 'COLOR_INDEXES')", { 0, 1, 1 } },
  { "gl.GetMaterial('FRONT', 'SHININESS')", { 0 } },
  { "gl.GetMaterial('FRONT')", error = "incorrect argument to function 'gl.GetMaterial'" },
  { "gl.GetClipPlane('CLIP_PLANE3')", { 0, 0, 0, 0 } },

  -- evaluator maps: ORDER and DOMAIN give what GL wrote
  { "gl.GetMap('MAP1_VERTEX_3', 'COEFF')", setup = "gl.Map('MAP1_VERTEX_3', 0, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9})", { 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
  { "gl.GetMap('MAP1_VERTEX_3', 'ORDER')", { 3 } },
  { "gl.GetMap('MAP1_VERTEX_3', 'DOMAIN')", { 0, 2 } },
  { "gl.GetMap('MAP2_TEXTURE_COORD_2', 'COEFF')", setup = "gl.Map('MAP2_TEXTURE_COORD_2', 0, 1, 0, 3, {{1, 2, 3, 4}, {5, 6, 7, 8}})", { 1, 2, 5, 6, 3, 4, 7, 8 } },  -- GL's order: v fastest
  { "gl.GetMap('MAP2_TEXTURE_COORD_2', 'ORDER')", { 2, 2 } },
  { "gl.GetMap('MAP2_TEXTURE_COORD_2', 'DOMAIN')", { 0, 1, 0, 3 } },
  { "gl.GetMap('MAP1_COLOR_4', 'COEFF')", { 1, 1, 1, 1 } },
  { "gl.GetMap('MAP1_VERTEX_3', 'NOSUCH')", error = "incorrect string argument to function 'gl.GetMap'" },

  { "gl.GetPixelMap('PIXEL_MAP_I_TO_I')", { 0 } },
  { "gl.PixelMap('PIXEL_MAP_I_TO_G', {0, 0.25, 0.5, 1}) return gl.GetPixelMap('PIXEL_MAP_I_TO_G')", { 0, 0.25, 0.5, 1 } },
  { "gl.GetPixelMap('NOSUCH')", error = "incorrect string argument to function 'gl.GetPixelMap'" },

  -- pointers: only the library's own arrays are read, never past their end
  { "select('#', gl.GetPointer('COLOR_ARRAY_POINTER', 3))", 0 },
  { "gl.GetPointer('VERTEX_ARRAY_POINTER', 3)", setup = "gl.VertexPointer({{1, 2}, {3, 4}})", { 1, 2, 3 } },
  { "gl.GetPointer('VERTEX_ARRAY_POINTER', 1e9)", { 1, 2, 3, 4 } },
  { "gl.GetPointer('VERTEX_ARRAY_POINTER')", error = "incorrect argument to function 'gl.GetPointer'" },
  { "gl.GetPointer('NOSUCH', 1)", error = "incorrect string argument to function 'gl.GetPointer'" },

  { "(function() local s = gl.GetPolygonStipple() return #s, s[1], s[128] end)()", 128, 255, 255 },

  -- texture environment, generation, images, parameters
  { "gl.GetTexEnv('TEXTURE_ENV_MODE')", "MODULATE" },
  { "gl.GetTexEnv('TEXTURE_ENV_COLOR')", { 0, 0, 0, 0 } },
  { "gl.GetTexEnv('NOSUCH')", error = "incorrect string argument to function 'gl.GetTexEnv'" },
  { "gl.GetTexEnv('TEXTURE_ENV')", error = "incorrect string argument to function 'gl.GetTexEnv'" },
  { "gl.GetTexGen('S', 'TEXTURE_GEN_MODE')", "EYE_LINEAR" },
  { "gl.GetTexGen('S', 'EYE_PLANE')", { 1, 0, 0, 0 } },
  { "gl.GetTexGen('Q', 'NOSUCH')", error = "incorrect string argument to function 'gl.GetTexGen'" },
  { "gl.GetTexImage('TEXTURE_2D', 0, 'RGBA')", setup = "gl.TexImage(0, 4, 'RGBA', {{1, 0, 0, 1, 0, 1, 0, 1}, {0, 0, 1, 1, 1, 1, 1, 1}})",
    { 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1 } },
  { "gl.GetTexImage('TEXTURE_2D', 0, 'GREEN')", { 0, 1, 0, 1 } },
  { "gl.GetTexImage('TEXTURE_2D', 0, 'COLOR_INDEX')", error = "incorrect string argument to function 'gl.GetTexImage'" },
  { "gl.GetTexImage('NOSUCH', 0, 'RGB')", {}, gl_error = "INVALID_ENUM" },
  { "gl.GetTexImage('TEXTURE_2D', 'x', 'RGB')", error = "incorrect argument to function 'gl.GetTexImage'" },
  { "gl.GetTexLevelParameter('TEXTURE_2D', 0, 'TEXTURE_WIDTH'), gl.GetTexLevelParameter('TEXTURE_2D', 0, 'TEXTURE_HEIGHT')", 2, 2 },
  { "type(gl.GetTexLevelParameter('TEXTURE_2D', 0, 'NOSUCH'))", "number", gl_error = "INVALID_ENUM" },
  { "gl.GetTexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER')", "NEAREST_MIPMAP_LINEAR" },
  { "gl.GetTexParameter('TEXTURE_2D', 'TEXTURE_WRAP_S')", "REPEAT" },
  { "gl.GetTexParameter('TEXTURE_2D', 'TEXTURE_BORDER_COLOR')", { 0, 0, 0, 0 } },
  { "gl.GetTexParameter('TEXTURE_2D', 'NOSUCH')", "POINTS", gl_error = "INVALID_ENUM" },  -- GL wrote nothing: 0

  { "gl.IsEnabled('BLEND')", false },
  { "gl.Enable('BLEND') local on = gl.IsEnabled('BLEND') gl.Disable('BLEND') return on", true },
  { "gl.IsEnabled('NOSUCH')", error = "incorrect string argument to function 'gl.IsEnabled'" },
  -- names made afresh and freed again, so new strings reuse the memory of old ones: each is still read
  -- by its own bytes (DITHER is on, LIGHT0 off; both six letters long)
  { [[gl.Enable(('dither'):upper()) gl.Disable(('light0'):upper())  -- no constant keeps these strings
      for i = 1, 2000 do
        local name = i % 2 == 0 and ('DITH' .. string.char(69, 82)) or ('LIGH' .. string.char(84, 48))
        if gl.IsEnabled(name) ~= (i % 2 == 0) then return 'wrong at ' .. i end
        name = nil collectgarbage()
      end
      return 'right']], "right" },
  { "gl.IsTexture(0)", false },
  { "gl.IsList(0)", false },
  { "gl.IsList('x')", error = "incorrect argument to function 'gl.IsList'" },
}
