-- Night lighting: a darkness overlay whose opacity falls off around each light, additive glows over
-- it, and particles (fireflies, sparks, embers) drawn with the glow sprite.

local sprites = require("sprites")

local lights = {}

local W, H = 1024, 768
local CELL = 16                      -- the darkness grid's cell size in pixels
local COLS, ROWS = W / CELL, H / CELL
local DARK = { 0.01, 0.02, 0.07 }    -- the colour of the night
local AMBIENT = 0.9                  -- darkness opacity away from any light

local sources = {}  -- this frame's lights: {x, y, r, i}
local darkness = {} -- per grid vertex, reused each frame

function lights.clear() sources = {} end

-- Adds a light at (x, y) reaching radius r with intensity i (1: full daylight at its centre).
function lights.add(x, y, r, i)
  sources[#sources + 1] = { x = x, y = y, r = r, i = i or 1 }
end

-- Darkness opacity at every grid vertex from this frame's lights.
local function compute(ambient)
  local n = #sources
  for row = 0, ROWS do
    local y = row * CELL
    for col = 0, COLS do
      local x = col * CELL
      local light = 0
      for k = 1, n do
        local s = sources[k]
        local dx, dy = x - s.x, y - s.y
        if dx > s.r or dx < -s.r or dy > s.r or dy < -s.r then continue end
        local t = (dx * dx + dy * dy) / (s.r * s.r)
        if t >= 1 then continue end
        local f = 1 - t
        light = light + s.i * f * f
      end
      if light > 1 then light = 1 end
      darkness[row * (COLS + 1) + col] = ambient * (1 - light)
    end
  end
end

-- Draws the darkness over the whole window.
function lights.draw_darkness(ambient)
  ambient = ambient or AMBIENT
  local bar = Perfbar_Init(0.2, 0.4, 1)
  compute(ambient)
  bar:Destroy()
  SetNoTexture()
  local r, g, b = DARK[1], DARK[2], DARK[3]
  for row = 0, ROWS - 1 do
    local y0, y1 = row * CELL, (row + 1) * CELL
    local top, bottom = row * (COLS + 1), (row + 1) * (COLS + 1)
    gl.Begin("TRIANGLE_STRIP")
    for col = 0, COLS do
      local x = col * CELL
      gl.Color(r, g, b, darkness[top + col]) gl.Vertex(x, y0)
      gl.Color(r, g, b, darkness[bottom + col]) gl.Vertex(x, y1)
    end
    gl.End()
  end
end

-- Particles ----------------------------------------------------------------------------------------

local fireflies = {}
local sparks = {}

function lights.make_fireflies(count, top)
  fireflies = {}
  for i = 1, count do
    fireflies[i] = { x = math.random(0, W), y = math.random(top, H), a = math.random() * 6.28,
                     phase = math.random() * 6.28, speed = 14 + math.random() * 18 }
  end
end

-- A burst of sparks at (x, y): count sparks of colour (r, g, b).
function lights.burst(x, y, count, r, g, b)
  for _ = 1, count do
    local a = math.random() * 2 * math.pi
    local v = 40 + math.random() * 120
    sparks[#sparks + 1] = { x = x, y = y, vx = math.cos(a) * v, vy = math.sin(a) * v - 60,
                            life = 0.6 + math.random() * 0.8, age = 0, size = 9 + math.random() * 12,
                            r = r, g = g, b = b, gravity = 140 }
  end
end

-- One slow ember rising from (x, y).
function lights.ember(x, y)
  sparks[#sparks + 1] = { x = x + math.random(-3, 3), y = y, vx = math.random(-10, 10), vy = -20 - math.random() * 25,
                          life = 1 + math.random(), age = 0, size = 5 + math.random() * 4,
                          r = 1, g = 0.6, b = 0.2, gravity = -5 }
end

function lights.update(dt, top)
  for _, f in ipairs(fireflies) do
    f.a = f.a + (math.random() - 0.5) * 3 * dt
    f.x = f.x + math.cos(f.a) * f.speed * dt
    f.y = f.y + math.sin(f.a) * f.speed * dt
    f.phase = f.phase + dt * 2.2
    if f.x < -10 then f.x = W + 10 elseif f.x > W + 10 then f.x = -10 end
    if f.y < top then f.y = H elseif f.y > H + 10 then f.y = top end
  end
  local kept = {}
  for _, s in ipairs(sparks) do
    s.age = s.age + dt
    if s.age >= s.life then continue end
    s.vy = s.vy + s.gravity * dt
    s.vx = s.vx * (1 - 1.5 * dt)
    s.x, s.y = s.x + s.vx * dt, s.y + s.vy * dt
    kept[#kept + 1] = s
  end
  sparks = kept
end

-- Draws the particles (inside sprites.begin_glows/end_glows).
function lights.draw_particles()
  for _, f in ipairs(fireflies) do
    local blink = math.sin(f.phase)
    if blink < 0 then continue end
    sprites.halo(f.x, f.y, 22, 0.7, 1, 0.35, 0.35 * blink)
    sprites.halo(f.x, f.y, 6, 0.9, 1, 0.6, 0.9 * blink)
  end
  for _, s in ipairs(sparks) do
    local k = 1 - s.age / s.life
    sprites.halo(s.x, s.y, s.size * (0.5 + k), s.r, s.g, s.b, k)
  end
end

function lights.clear_particles() sparks = {} end

return lights
