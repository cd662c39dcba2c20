-- Sprites: the game's textures and the quads that draw them.
--
-- Textures are padded to powers of two, so texture coordinates are pixel / internal size. The host's
-- SetTexture shifts the texture matrix by half a texel; the half texel added here brings nearest
-- sampling back onto texel centres, so sprites drawn at whole pixels are sharp and stable.

local sprites = {}

local function load(name)
  local tex = Texture(name)
  assert(tex, "missing texture data/" .. name .. ".png")
  return { tex = tex, w = tex:GetWidth(), h = tex:GetHeight(),
           iw = tex:GetInternalWidth(), ih = tex:GetInternalHeight() }
end

function sprites.load()
  for _, name in ipairs({ "mira", "lantern_unlit", "lantern_lit", "glow", "tree", "rock", "ground", "title" }) do
    sprites[name] = load(name)
  end
end

-- Binds a sprite's texture. Smooth sprites (the glow, the emblem) get linear magnification.
function sprites.bind(s, smooth)
  s.tex:SetTexture()
  if smooth then gl.TexParameter("TEXTURE_2D", "TEXTURE_MAG_FILTER", "LINEAR") end
end

-- Emits one textured quad (inside gl.Begin("QUADS")): the source rectangle (sx, sy, sw, sh) of the
-- sprite onto the screen rectangle (x, y, w, h); flip mirrors it horizontally.
function sprites.quad(s, sx, sy, sw, sh, x, y, w, h, flip)
  local u0, u1 = (sx + 0.5) / s.iw, (sx + sw + 0.5) / s.iw
  local v0, v1 = (sy + 0.5) / s.ih, (sy + sh + 0.5) / s.ih
  if flip then u0, u1 = u1, u0 end
  gl.TexCoord(u0, v0) gl.Vertex(x, y)
  gl.TexCoord(u1, v0) gl.Vertex(x + w, y)
  gl.TexCoord(u1, v1) gl.Vertex(x + w, y + h)
  gl.TexCoord(u0, v1) gl.Vertex(x, y + h)
end

-- Draws a whole sprite with its pivot (px, py) at (x, y), at a scale, tinted.
function sprites.draw(s, x, y, px, py, scale, r, g, b, a)
  scale = scale or 1
  sprites.bind(s, scale ~= 1)
  gl.Color(r or 1, g or 1, b or 1, a or 1)
  gl.Begin("QUADS")
  sprites.quad(s, 0, 0, s.w, s.h, math.floor(x - px * scale + 0.5), math.floor(y - py * scale + 0.5),
               s.w * scale, s.h * scale)
  gl.End()
end

-- Additive glows: begin_glows binds the glow texture and switches to additive blending; glow emits
-- one centred quad of a size and colour; end_glows goes back to ordinary blending.
function sprites.begin_glows()
  sprites.bind(sprites.glow, true)
  gl.BlendFunc("SRC_ALPHA", "ONE")
  gl.Begin("QUADS")
end

function sprites.halo(x, y, size, r, g, b, a)
  local h = size / 2
  gl.Color(r, g, b, a)
  gl.TexCoord(0, 0) gl.Vertex(x - h, y - h)
  gl.TexCoord(1, 0) gl.Vertex(x + h, y - h)
  gl.TexCoord(1, 1) gl.Vertex(x + h, y + h)
  gl.TexCoord(0, 1) gl.Vertex(x - h, y + h)
end

function sprites.end_glows()
  gl.End()
  gl.BlendFunc("SRC_ALPHA", "ONE_MINUS_SRC_ALPHA")
  SetNoTexture()
end

-- An untextured rectangle.
function sprites.rect(x, y, w, h, r, g, b, a)
  SetNoTexture()
  gl.Color(r, g, b, a)
  gl.Begin("QUADS")
  gl.Vertex(x, y) gl.Vertex(x + w, y) gl.Vertex(x + w, y + h) gl.Vertex(x, y + h)
  gl.End()
end

return sprites
