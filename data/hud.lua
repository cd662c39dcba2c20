-- The HUD strip of the run: the clock, the next lantern and a row of small lanterns for the lit count.

local sprites = require("sprites")

local hud = {}

local clock, next_text, lit_text

function hud.make()
  clock = TextFrame_Make("0.0 s")
  clock:SetTextSize(0.034)
  Text_SetColor(clock, 1, 0.85, 0.45, 1)
  next_text = TextFrame_Make("Next lantern 1")
  next_text:SetTextSize(0.03)
  Text_SetColor(next_text, 0.92, 0.94, 1, 1)
  lit_text = TextFrame_Make("Lit 0/8")
  lit_text:SetTextSize(0.03)
  Text_SetColor(lit_text, 1, 0.8, 0.5, 1)
end

function hud.format_time(t) return string.format("%.1f s", t) end

function hud.draw(run, total, t)
  -- the strip
  SetNoTexture()
  gl.Begin("QUADS")
  gl.Color(0.02, 0.03, 0.08, 0.85) gl.Vertex(0, 0) gl.Vertex(1024, 0)
  gl.Color(0.02, 0.03, 0.08, 0.55) gl.Vertex(1024, 40) gl.Vertex(0, 40)
  gl.End()
  gl.Color(1, 0.75, 0.35, 0.35)
  gl.Begin("LINES") gl.Vertex(0, 40.5) gl.Vertex(1024, 40.5) gl.End()

  clock:SetText("Time " .. hud.format_time(run.time))
  clock:SetPosition(16, math.floor(20 - clock:GetHeight() / 2), 0, 0, 0, 0)
  clock:Render()

  if run.next <= total then
    next_text:SetText("Next lantern " .. run.next)
    local pulse = 0.75 + 0.25 * math.sin(t * 4)
    Text_SetColor(next_text, 1, 0.85 + 0.15 * pulse, 0.45 + 0.4 * pulse, 1)
  else
    next_text:SetText("All lanterns lit!")
  end
  next_text:SetPosition(math.floor(512 - next_text:GetWidth() / 2), math.floor(20 - next_text:GetHeight() / 2),
                        0, 0, 0, 0)
  next_text:Render()

  -- small lanterns, lit ones warm, then the count
  local x0 = 1024 - 16 - total * 18 - 8
  for i = 1, total do
    local lit = i < run.next
    local s = lit and sprites.lantern_lit or sprites.lantern_unlit
    sprites.draw(s, x0 + (i - 1) * 18 + 8, 36, 16, 45, 0.6, 1, 1, 1, lit and 1 or 0.6)
  end
  SetNoTexture()
  lit_text:SetText("Lit " .. (run.next - 1) .. "/" .. total)
  lit_text:SetPosition(math.floor(x0 - 14 - lit_text:GetWidth()), math.floor(20 - lit_text:GetHeight() / 2),
                       0, 0, 0, 0)
  lit_text:Render()
end

return hud
