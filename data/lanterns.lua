-- The numbered lanterns: lighting them in order, the wrong-lantern buzz, their sprites and numbers.
-- The run lights lanterns 1 .. run.next - 1; run.next is the one to light now.

local sprites = require("sprites")

local lanterns = {}

local TOUCH = 34   -- walking this close to a lantern's base touches it
local REACH = 50   -- space lights the next lantern from this close

local touching = {}  -- lanterns Mira touches now (a wrong one buzzes once per touch)
local labels = {}    -- number texts, one per lantern
local since_lit = {} -- seconds since each lantern was lit in this session (for the flare)

function lanterns.reset()
  touching, since_lit = {}, {}
end

function lanterns.make_labels(c)
  labels = {}
  for i, l in ipairs(c.lanterns) do
    local label = TextFrame_Make(tostring(l.n))
    label:SetTextSize(0.026)
    labels[i] = label
  end
end

-- Checks what Mira touches. Returns "lit", n when she lights the next lantern, "wrong", n when she
-- touches an unlit lantern out of order, else nil.
function lanterns.update(run, c, dt, space)
  for n, t in pairs(since_lit) do since_lit[n] = t + dt end
  local result, which
  for _, l in ipairs(c.lanterns) do
    local d2 = (run.x - l.x) ^ 2 + (run.y - l.y) ^ 2
    local touch = d2 < TOUCH * TOUCH
    local was = touching[l.n]
    touching[l.n] = touch or nil
    if l.n < run.next then continue end  -- already lit
    if l.n == run.next and (touch or (space and d2 < REACH * REACH)) then
      run.next = run.next + 1
      since_lit[l.n] = 0
      result, which = "lit", l.n
    elseif l.n > run.next and touch and not was and not result then
      result, which = "wrong", l.n
    end
  end
  return result, which
end

function lanterns.is_lit(run, n) return n < run.next end

-- Seconds since lantern n was lit (nil if not lit in this session: no flare).
function lanterns.since_lit(n) return since_lit[n] end

function lanterns.draw(run, l)
  local s = lanterns.is_lit(run, l.n) and sprites.lantern_lit or sprites.lantern_unlit
  -- shadow on the grass
  SetNoTexture()
  gl.Color(0, 0, 0, 0.3)
  gl.Begin("TRIANGLE_FAN")
  gl.Vertex(l.x, l.y)
  for i = 0, 14 do
    local a = i / 14 * 2 * math.pi
    gl.Vertex(l.x + math.cos(a) * 12, l.y + math.sin(a) * 4)
  end
  gl.End()
  sprites.draw(s, l.x, l.y, 16, 45)
  SetNoTexture()
end

-- The glass centre of a lantern.
function lanterns.glass(l) return l.x, l.y - 29.5 end

-- The numbers over the lanterns, drawn over the darkness so the course can be read.
function lanterns.draw_labels(run, c, t)
  for i, l in ipairs(c.lanterns) do
    local label = labels[i]
    if not label then continue end
    local r, g, b, a
    if l.n < run.next then
      r, g, b, a = 1, 0.9, 0.6, 0.85
    elseif l.n == run.next then
      local pulse = 0.5 + 0.5 * math.sin(t * 5)
      r, g, b, a = 1, 0.85 + 0.15 * pulse, 0.3 + 0.4 * pulse, 1
    else
      r, g, b, a = 0.6, 0.7, 0.95, 0.55
    end
    Text_SetColor(label, r, g, b, a)
    label:SetPosition(math.floor(l.x - label:GetWidth() / 2 + 0.5), math.floor(l.y - 52 - label:GetHeight() + 4),
                      0, 0, 0, 0)
    label:Render()
  end
end

return lanterns
