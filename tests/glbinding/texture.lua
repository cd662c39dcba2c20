-- Textures, pixels and bitmaps; texels are read back with glGetTexImage (probe.texel), pixels with glReadPixels.
local PIXELS = "gl.MatrixMode('PROJECTION') gl.LoadIdentity() gl.Ortho(0, 64, 0, 64, -1, 1) " ..
               "gl.MatrixMode('MODELVIEW') gl.LoadIdentity() gl.ClearColor(0, 0, 0, 1) gl.Clear('COLOR_BUFFER_BIT')"
local function rows(n, row) local t = {} for i = 1, n do t[i] = row end return t end
EIGHT_BY_EIGHT = rows(8, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 })
STIPPLE_ROWS = rows(32, { 0xF0, 0x0F, 0xFF, 0x00 })
return {
  -- texture objects
  { "local t = gl.GenTextures(2) TEX = t return #t, t[1] ~= t[2], t[1] > 0", 2, true, true },
  { "gl.GenTextures(0)", {} },
  { "gl.GenTextures(-1)", {}, gl_error = "INVALID_VALUE" },
  { "gl.GenTextures('x')", error = "incorrect argument to function 'gl.GenTextures'" },
  { "gl.BindTexture('TEXTURE_2D', TEX[1])", probe = "probe.integers('TEXTURE_BINDING_2D', 1)[1] == TEX[1], gl.IsTexture(TEX[1])", probed = { true, true } },
  { "gl.BindTexture('NOSUCH', 1)", error = "incorrect string argument to function 'gl.BindTexture'" },
  { "gl.BindTexture('TEXTURE_2D')", error = "incorrect argument to function 'gl.BindTexture'" },

  -- images: rows make a 2D texture, a flat table a 1D one
  { "gl.TexImage(0, 3, 'RGB', {{1, 0, 0, 0, 1, 0}})", probe = "{probe.texel(0, 0)}, {probe.texel(1, 0)}, gl.GetTexLevelParameter('TEXTURE_2D', 0, 'TEXTURE_WIDTH'), gl.GetTexLevelParameter('TEXTURE_2D', 0, 'TEXTURE_HEIGHT')",
    probed = { { 1, 0, 0, 1 }, { 0, 1, 0, 1 }, 2, 1 } },
  { "gl.TexImage(0, 3, 'RGB', {1, 0, 0, 0, 0, 1})", probe = "gl.GetTexImage('TEXTURE_1D', 0, 'RGB')", probed = { { 1, 0, 0, 0, 0, 1 } } },
  { "gl.TexImage(0, 3, 'NOSUCH', {})", error = "incorrect string argument to function 'gl.TexImage'" },
  { "gl.TexImage(0, 3, 'RGB', 'x')", error = "incorrect argument to function 'gl.TexImage'" },
  { "gl.TexImage(0, 0, 'RGB', {{1, 2, 3}})", gl_error = "INVALID_VALUE" },
  -- an RGBA image counted with 3 components per pixel: GL reads 4 per pixel, from a padded array
  { "gl.TexImage(0, 3, 'RGBA', {{1, 0, 0, 0, 1, 0}})", probe = "{probe.texel(0, 0)}, {probe.texel(1, 0)}", probed = { { 1, 0, 0, 1 }, { 1, 0, 0, 1 } } },
  -- a long unpack row length makes GL read far past the table: the array is padded to what GL reads
  { "gl.PixelStore('UNPACK_ROW_LENGTH', 1000) gl.TexImage(0, 3, 'RGB', {{0, 0, 1}, {0, 1, 0}}) gl.PixelStore('UNPACK_ROW_LENGTH', 0)",
    probe = "{probe.texel(0, 0)}, {probe.texel(0, 1)}", probed = { { 0, 0, 1, 1 }, { 0, 0, 0, 1 } } },
  { "gl.TexSubImage(0, 'RGBA', {{1, 1, 1, 1}}, 4, 5)", setup = "gl.TexImage(0, 4, 'RGBA', EIGHT_BY_EIGHT)",
    probe = "{probe.texel(4, 5)}, {probe.texel(5, 5)}, {probe.texel(4, 4)}", probed = { { 1, 1, 1, 1 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } } },
  { "gl.TexSubImage(0, 'LUMINANCE_ALPHA', {{1, 1, 0, 1}}, 0, 0)", probe = "{probe.texel(0, 0)}, {probe.texel(1, 0)}", probed = { { 1, 1, 1, 1 }, { 0, 0, 0, 1 } } },
  { "gl.TexSubImage(0, 'RGB', {0, 1, 0}, 1)", setup = "gl.TexImage(0, 3, 'RGB', {1, 0, 0, 1, 0, 0})", probe = "gl.GetTexImage('TEXTURE_1D', 0, 'RGB')", probed = { { 1, 0, 0, 0, 1, 0 } } },
  { "gl.TexSubImage(0, 'RGB', {}, 'x')", error = "incorrect argument to function 'gl.TexSubImage'" },
  { "gl.TexSubImage(0, 'NOSUCH', {}, 0)", error = "incorrect string argument to function 'gl.TexSubImage'" },

  -- copies from the frame buffer
  { "gl.CopyTexImage(0, 'RGB', 0, 0, 0, 16, 16)", setup = PIXELS .. " gl.ClearColor(0, 0, 1, 1) gl.Clear('COLOR_BUFFER_BIT')",
    probe = "gl.GetTexLevelParameter('TEXTURE_2D', 0, 'TEXTURE_WIDTH'), gl.GetTexLevelParameter('TEXTURE_2D', 0, 'TEXTURE_HEIGHT'), probe.texel(15, 15)", probed = { 16, 16, 0, 0, 1, 1 } },
  { "gl.CopyTexImage(0, 'RGB', 0, 0, 0, 16)", probe = "gl.GetTexLevelParameter('TEXTURE_1D', 0, 'TEXTURE_WIDTH')", probed = { 16 } },
  { "gl.CopyTexImage(0, 'NOSUCH', 0, 0, 0, 16)", error = "incorrect string argument to function 'gl.CopyTexImage'" },
  { "gl.CopyTexImage(0, 'RGB', 0, 0, 0)", error = "incorrect argument to function 'gl.CopyTexImage'" },
  { "gl.CopyTexSubImage(0, 0, 0, 2, 4, 3, 4)", setup = "gl.TexImage(0, 4, 'RGBA', EIGHT_BY_EIGHT)",
    probe = "{probe.texel(2, 3)}, {probe.texel(5, 6)}, {probe.texel(6, 3)}", probed = { { 0, 0, 1, 1 }, { 0, 0, 1, 1 }, { 0, 0, 0, 0 } } },
  { "gl.CopyTexSubImage(0, 0, 0, 4, 2)", setup = "gl.TexImage(0, 3, 'RGB', {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})",
    probe = "gl.GetTexImage('TEXTURE_1D', 0, 'RGB')", probed = { { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1 } } },
  { "gl.CopyTexSubImage(0, 0, 'x')", error = "incorrect argument to function 'gl.CopyTexSubImage'" },

  -- parameters, environment, coordinate generation
  { "gl.TexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER', 'NEAREST')", probe = "gl.GetTexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER')", probed = { "NEAREST" } },
  { "gl.TexParameter('TEXTURE_2D', 'TEXTURE_BORDER_COLOR', {1, 0.5})", probe = "gl.GetTexParameter('TEXTURE_2D', 'TEXTURE_BORDER_COLOR')", probed = { { 1, 0.5, 0, 0 } } },
  { "gl.TexParameter('TEXTURE_2D', 'TEXTURE_PRIORITY', 0.25)", probe = "gl.GetTexParameter('TEXTURE_2D', 'TEXTURE_PRIORITY')", probed = { 0.25 } },
  { "gl.TexParameter('TEXTURE_2D', 'TEXTURE_WRAP_S', 'NOSUCH')", gl_error = "INVALID_ENUM" },
  { "gl.TexParameter('NOSUCH', 'TEXTURE_WRAP_S', 'CLAMP')", error = "incorrect string argument to function 'gl.TexParameter'" },
  { "gl.TexParameter('TEXTURE_2D', 'TEXTURE_WRAP_S', true)", error = "incorrect argument to function 'gl.TexParameter'" },
  { "gl.TexEnv('TEXTURE_ENV_MODE', 'DECAL')", probe = "gl.GetTexEnv('TEXTURE_ENV_MODE')", probed = { "DECAL" } },
  { "gl.TexEnv('TEXTURE_ENV_COLOR', {1, 0, 0, 1})", probe = "gl.GetTexEnv('TEXTURE_ENV_COLOR')", probed = { { 1, 0, 0, 1 } } },
  { "gl.TexEnv('NOSUCH', 1)", error = "incorrect string argument to function 'gl.TexEnv'" },
  { "gl.TexGen('S', 'TEXTURE_GEN_MODE', 'SPHERE_MAP')", probe = "gl.GetTexGen('S', 'TEXTURE_GEN_MODE')", probed = { "SPHERE_MAP" } },
  { "gl.TexGen('T', 'OBJECT_PLANE', {1, 2})", probe = "gl.GetTexGen('T', 'OBJECT_PLANE')", probed = { { 1, 2, 0, 0 } } },
  { "gl.TexGen('S', 'TEXTURE_GEN_MODE', 5)", gl_error = "INVALID_ENUM" },
  { "gl.TexGen('S', 'TEXTURE_GEN_MODE', true)", error = "incorrect argument to function 'gl.TexGen'" },
  { "gl.TexGen('S', 'NOSUCH', 'SPHERE_MAP')", error = "incorrect string argument to function 'gl.TexGen'" },

  -- pixel rectangles
  { "gl.DrawPixels(2, 2, 'RGB', {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1})", setup = PIXELS .. " gl.RasterPos(10, 10)",
    probe = "{probe.pixel(10, 10)}, {probe.pixel(11, 10)}, {probe.pixel(10, 11)}, {probe.pixel(11, 11)}",
    probed = { { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 }, { 255, 255, 255, 255 } } },
  { "gl.DrawPixels(2, 2, 'RGB', {1, 0, 0})", setup = PIXELS .. " gl.RasterPos(10, 10)",
    probe = "{probe.pixel(10, 10)}, {probe.pixel(11, 11)}", probed = { { 255, 0, 0, 255 }, { 0, 0, 0, 255 } } },
  { "gl.DrawPixels(2, 2, 'NOSUCH', {})", error = "incorrect string argument to function 'gl.DrawPixels'" },
  { "gl.DrawPixels(2, 2, 'RGB')", error = "incorrect argument to function 'gl.DrawPixels'" },
  { "local t = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9} local r = gl.ReadPixels(10, 10, 2, 1, 'RGB', t) return r == t, t",
    setup = PIXELS .. " gl.RasterPos(10, 10) gl.DrawPixels(2, 1, 'RGB', {1, 0, 0, 0, 1, 0})", true, { 1, 0, 0, 0, 1, 0 } },
  { "gl.ReadPixels(10, 10, 1, 1, 'LUMINANCE_ALPHA', {})", { 1, 1 } },
  { "gl.ReadPixels(0, 0, 1, 1, 'RGB')", error = "incorrect argument to function 'gl.ReadPixels'" },
  { "gl.ReadPixels(0, 0, 1, 1, 'NOSUCH', {})", error = "incorrect string argument to function 'gl.ReadPixels'" },
  -- what GL writes under the pack state: rows padded to 8 bytes, or spaced by a row length
  { "gl.PixelStore('PACK_ALIGNMENT', 8) local t = gl.ReadPixels(10, 10, 1, 2, 'RGB', {}) gl.PixelStore('PACK_ALIGNMENT', 4) return #t, t[1], t[5]", 7, 1, 0 },
  { "gl.PixelStore('PACK_ROW_LENGTH', 10) local t = gl.ReadPixels(10, 10, 1, 2, 'RGBA', {}) gl.PixelStore('PACK_ROW_LENGTH', 0) return #t", 44 },
  { "gl.CopyPixels(10, 10, 2, 1, 'COLOR')", setup = "gl.RasterPos(30, 30)", probe = "{probe.pixel(30, 30)}, {probe.pixel(31, 30)}", probed = { { 255, 0, 0, 255 }, { 0, 255, 0, 255 } } },
  { "gl.CopyPixels(10, 10, 2, 1, 'NOSUCH')", error = "incorrect string argument to function 'gl.CopyPixels'" },
  { "gl.PixelMap('PIXEL_MAP_R_TO_R', {0, 0.5})", probe = "probe.integers('PIXEL_MAP_R_TO_R_SIZE', 1)[1], gl.GetPixelMap('PIXEL_MAP_R_TO_R')", probed = { 2, { 0, 0.5 } } },
  { "gl.PixelMap('PIXEL_MAP_R_TO_R', {})", gl_error = "INVALID_VALUE" },
  { "gl.PixelMap('PIXEL_MAP_R_TO_R', 1)", error = "incorrect argument to function 'gl.PixelMap'" },
  { "gl.PixelStore('UNPACK_ALIGNMENT', 1)", probe = "probe.integers('UNPACK_ALIGNMENT', 1)", probed = { { 1 } } },
  { "gl.PixelStore('UNPACK_SWAP_BYTES', true)", probe = "probe.integers('UNPACK_SWAP_BYTES', 1)", probed = { { 1 } } },
  { "gl.PixelStore('UNPACK_SWAP_BYTES', false)", probe = "probe.integers('UNPACK_SWAP_BYTES', 1)", probed = { { 0 } } },
  { "gl.PixelStore('UNPACK_ALIGNMENT', 'x')", error = "incorrect argument to function 'gl.PixelStore'" },
  { "gl.PixelStore('NOSUCH', 1)", error = "incorrect string argument to function 'gl.PixelStore'" },
  { "gl.PixelTransfer('RED_SCALE', 2)", probe = "probe.doubles('RED_SCALE', 1)", probed = { { 2 } } },
  { "gl.PixelTransfer('RED_SCALE', 1) gl.PixelTransfer('MAP_COLOR', true)", probe = "probe.integers('MAP_COLOR', 1)", probed = { { 1 } } },
  { "gl.PixelTransfer('MAP_COLOR', false)" },
  { "gl.PixelTransfer('RED_SCALE', {})", error = "incorrect argument to function 'gl.PixelTransfer'" },
  { "gl.PixelZoom(2, 3)", probe = "probe.doubles('ZOOM_X', 1)[1], probe.doubles('ZOOM_Y', 1)[1]", probed = { 2, 3 } },
  { "gl.PixelZoom(1, 1) gl.PixelZoom(2)", error = "incorrect string argument to function 'gl.PixelZoom'" },

  -- bitmaps and the stipple (each entry is one byte)
  { "gl.Bitmap(0, 0, 8, 0, 5)", error = "incorrect argument to function 'gl.Bitmap'" },
  { "gl.Bitmap(0, 0, 8, 0, {1, 2})", error = "incorrect argument to function 'gl.Bitmap'" },
  { "gl.Bitmap(0, 0, 8, 0, {{0x80}, {0x00}})", setup = PIXELS .. " gl.Color(1, 1, 1) gl.RasterPos(20, 20)",
    probe = "{probe.pixel(20, 20)}, {probe.pixel(20, 21)}, probe.doubles('CURRENT_RASTER_POSITION', 1)[1]", probed = { { 255, 255, 255, 255 }, { 0, 0, 0, 255 }, 28 } },
  { "gl.PolygonStipple({1, 2, 3})", error = "incorrect argument to function 'gl.PolygonStipple'" },
  { "gl.PolygonStipple({{1, 2}})", error = "incorrect argument to function 'gl.PolygonStipple'" },
  { "gl.PolygonStipple(7)", error = "incorrect argument to function 'gl.PolygonStipple'" },
  { "gl.PolygonStipple(STIPPLE_ROWS)", probe = "(function() local s = gl.GetPolygonStipple() return #s, s[1], s[2], s[3], s[4], s[128] end)()", probed = { 128, 0xF0, 0x0F, 0xFF, 0x00, 0x00 } },
  { "gl.PolygonStipple({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32})",
    probe = "(function() local s = gl.GetPolygonStipple() return #s, s[1], s[32], s[33], s[128] end)()", probed = { 128, 1, 32, 0, 0 } },

  -- residency and priorities
  { "gl.AreTexturesResident({TEX[1], TEX[2]})", setup = "gl.BindTexture('TEXTURE_2D', TEX[2]) gl.BindTexture('TEXTURE_2D', TEX[1])", { 1, 1 } },
  { "gl.AreTexturesResident({})", {} },
  { "gl.PrioritizeTextures({TEX[1]}, {0.5, 0.75})", probe = "gl.GetTexParameter('TEXTURE_2D', 'TEXTURE_PRIORITY')", probed = { 0.5 } },
  { "gl.PrioritizeTextures({TEX[1]})", error = "incorrect argument to function 'gl.PrioritizeTextures'" },
  { "gl.DeleteTextures({TEX[1], TEX[2]})", probe = "gl.IsTexture(TEX[1]), gl.IsTexture(TEX[2])", probed = { false, false } },
  { "gl.DeleteTextures(TEX[1])", error = "incorrect argument to function 'gl.DeleteTextures'" },
}
