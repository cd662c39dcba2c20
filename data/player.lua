-- Mira: walking with the arrow keys or WASD, colliding with the course, her walk cycle and lantern.

local sprites = require("sprites")
local course = require("course")
local sound = require("sound")

local player = {}

local SPEED = 170          -- pixels per second
local FRAME_TIME = 0.12    -- seconds per walk frame
local STEP_TIME = 0.3      -- seconds between footsteps

local anim = { t = 0, moving = false, step = 0 }

local function held(...)
  for i = 1, select("#", ...) do
    if IsKeyDownFrame((select(i, ...))) then return true end
  end
  return false
end

-- Moves Mira (the kept run table holds her position and facing) by the held keys over dt seconds.
function player.update(run, c, dt)
  local dx, dy = 0, 0
  if held("arrow_left", "a") then dx = dx - 1 end
  if held("arrow_right", "d") then dx = dx + 1 end
  if held("arrow_up", "w") then dy = dy - 1 end
  if held("arrow_down", "s") then dy = dy + 1 end
  anim.moving = dx ~= 0 or dy ~= 0
  if not anim.moving then
    anim.t, anim.step = 0, 0
    return
  end
  local len = math.sqrt(dx * dx + dy * dy)
  local x, y = run.x + dx / len * SPEED * dt, run.y + dy / len * SPEED * dt
  run.x, run.y = course.collide(c, x, y)
  if dx ~= 0 then run.facing = dx end
  anim.t = anim.t + dt
  anim.step = anim.step - dt
  if anim.step <= 0 then
    sound.play("step")
    anim.step = STEP_TIME
  end
end

-- Where the glass of her lantern is.
function player.lantern_pos(run)
  return run.x + 8.5 * run.facing, run.y - 8
end

function player.draw(run)
  local s = sprites.mira
  local frame = anim.moving and math.floor(anim.t / FRAME_TIME) % 4 or 1
  local x, y = math.floor(run.x + 0.5), math.floor(run.y + 0.5)
  -- a soft shadow at her feet
  SetNoTexture()
  gl.Color(0, 0, 0, 0.35)
  gl.Begin("TRIANGLE_FAN")
  gl.Vertex(x, y + 1)
  for i = 0, 16 do
    local a = i / 16 * 2 * math.pi
    gl.Vertex(x + math.cos(a) * 11, y + 1 + math.sin(a) * 4)
  end
  gl.End()
  sprites.bind(s)
  gl.Color(1, 1, 1, 1)
  gl.Begin("QUADS")
  local px = run.facing < 0 and 48 - 24 or 24
  sprites.quad(s, frame * 48, 0, 48, 48, x - px, y - 44, 48, 48, run.facing < 0)
  gl.End()
  SetNoTexture()
end

function player.moving() return anim.moving end

return player
