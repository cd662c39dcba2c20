-- The course: generated from a seed with math.random (the same seed always gives the same course),
-- its collision circles, and a display list that draws its ground and obstacles.

local sprites = require("sprites")

local course = {}

course.W, course.H = 1024, 768
course.TOP = 44                 -- the HUD strip above the field
course.LANTERNS = 8
course.PLAYER_R = 9             -- Mira's collision circle around her feet

-- Collision radii, and where each sprite's pivot is.
local TREE_R, ROCK_R, POST_R = 6, 15, 6
local MARGIN = 2 * course.PLAYER_R + 8  -- the free gap kept between any two obstacles

local function dist2(ax, ay, bx, by) return (ax - bx) ^ 2 + (ay - by) ^ 2 end

-- Distance from a point to the segment (ax, ay)-(bx, by).
local function seg_dist(px, py, ax, ay, bx, by)
  local dx, dy = bx - ax, by - ay
  local t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
  t = math.max(0, math.min(1, t))
  return math.sqrt(dist2(px, py, ax + t * dx, ay + t * dy))
end

-- Makes the course of a seed. With demo, lanterns 1 to 3 stand in a row just right of the start, so
-- walking right lights them (used by the tests and the screenshot tool).
function course.generate(seed, demo)
  math.randomseed(seed)
  local c = { seed = seed, demo = demo, lanterns = {}, solids = {}, trees = {}, rocks = {} }
  local top, W, H = course.TOP, course.W, course.H

  c.start_x = 80
  c.start_y = math.random(top + 160, H - 160)

  -- Every collision circle, with the rule that keeps the free space connected: no two inflated
  -- circles touch, and none touches the border.
  local function fits(x, y, r)
    if x - r < MARGIN or x + r > W - MARGIN or y - r < top + MARGIN or y + r > H - MARGIN then return false end
    for _, s in ipairs(c.solids) do
      if dist2(x, y, s.x, s.y) < (r + s.r + MARGIN) ^ 2 then return false end
    end
    return true
  end
  local function add_solid(x, y, r) c.solids[#c.solids + 1] = { x = x, y = y, r = r } end

  -- Lanterns, numbered in the order they are placed.
  local spots = {}
  if demo then
    for i = 1, 3 do
      spots[i] = { x = c.start_x + 90 * i, y = c.start_y + (i % 2 == 1 and -30 or 30) }
    end
  end
  local tries = 0
  while #spots < course.LANTERNS and tries < 5000 do
    tries = tries + 1
    local x, y = math.random(70, W - 70), math.random(top + 80, H - 50)
    if dist2(x, y, c.start_x, c.start_y) < 160 ^ 2 then continue end
    local ok = true
    for _, s in ipairs(spots) do
      if dist2(x, y, s.x, s.y) < 170 ^ 2 then ok = false break end
    end
    if ok then spots[#spots + 1] = { x = x, y = y } end
  end
  for i, s in ipairs(spots) do
    c.lanterns[i] = { n = i, x = s.x, y = s.y }
    add_solid(s.x, s.y, POST_R)
  end

  -- Keeps obstacles off the start, the lanterns' faces and the demo's walk to the right.
  local function clear_spot(x, y, r)
    if dist2(x, y, c.start_x, c.start_y) < (70 + r) ^ 2 then return false end
    for _, l in ipairs(c.lanterns) do
      if dist2(x, y - 10, l.x, l.y - 20) < (44 + r) ^ 2 then return false end
    end
    if demo and seg_dist(x, y, c.start_x, c.start_y, c.start_x + 420, c.start_y) < 48 + r then return false end
    return true
  end

  -- Trees in clumps, then rocks.
  for _ = 1, 20 do
    local cx, cy = math.random(40, W - 40), math.random(top + 40, H - 20)
    for _ = 1, math.random(3, 6) do
      local x, y = cx + math.random(-70, 70), cy + math.random(-50, 50)
      if clear_spot(x, y - 20, 20) and fits(x, y - 3, TREE_R) then
        add_solid(x, y - 3, TREE_R)
        c.trees[#c.trees + 1] = { x = x, y = y }
      end
    end
  end
  for _ = 1, 22 do
    local x, y = math.random(40, W - 40), math.random(top + 40, H - 20)
    if clear_spot(x, y, ROCK_R) and fits(x, y, ROCK_R) then
      add_solid(x, y, ROCK_R)
      c.rocks[#c.rocks + 1] = { x = x, y = y }
    end
  end
  return c
end

-- The course behind the title: six lanterns framing the emblem and the menu, nothing growing on them.
function course.backdrop()
  local c = course.generate(777, false)
  c.lanterns = {}
  for i, p in ipairs({ { 120, 190 }, { 904, 190 }, { 210, 450 }, { 814, 450 }, { 130, 690 }, { 894, 690 } }) do
    c.lanterns[i] = { n = i, x = p[1], y = p[2] }
  end
  local function clear(list)
    local kept = {}
    for _, o in ipairs(list) do
      local near = false
      for _, l in ipairs(c.lanterns) do
        if math.abs(o.x - l.x) < 56 and o.y - l.y > -30 and o.y - l.y < 80 then near = true break end
      end
      if not near then kept[#kept + 1] = o end
    end
    return kept
  end
  c.trees, c.rocks = clear(c.trees), clear(c.rocks)
  return c
end

-- Compiles the ground and the obstacles, back to front, into a display list.
function course.build_list(c)
  c.list = GlListID()
  gl.NewList(c.list:get(), "COMPILE")
  local g = sprites.ground
  sprites.bind(g)
  gl.Color(1, 1, 1, 1)
  gl.Begin("QUADS")
  for ty = 0, course.H - 1, g.h do
    for tx = 0, course.W - 1, g.w do
      sprites.quad(g, 0, 0, g.w, g.h, tx, ty, g.w, g.h)
    end
  end
  gl.End()

  local things = {}
  for _, t in ipairs(c.trees) do things[#things + 1] = { s = sprites.tree, x = t.x, y = t.y, px = 24, py = 44 } end
  for _, r in ipairs(c.rocks) do things[#things + 1] = { s = sprites.rock, x = r.x, y = r.y, px = 24, py = 27 } end
  table.sort(things, function(a, b) return a.y < b.y end)

  local last
  for _, t in ipairs(things) do
    if t.s ~= last then
      if last then gl.End() end
      sprites.bind(t.s)
      gl.Color(1, 1, 1, 1)
      gl.Begin("QUADS")
      last = t.s
    end
    sprites.quad(t.s, 0, 0, t.s.w, t.s.h, t.x - t.px, t.y - t.py, t.s.w, t.s.h)
  end
  if last then gl.End() end
  SetNoTexture()
  gl.EndList()
end

function course.draw(c)
  gl.CallList(c.list:get())
  SetNoTexture()
end

-- Trees whose canopy covers a point and stands in front of it (drawn again over Mira).
function course.trees_in_front(c, x, y)
  local found = {}
  for _, t in ipairs(c.trees) do
    if t.y <= y or t.y - y > 48 or math.abs(t.x - x) > 40 then continue end
    found[#found + 1] = t
  end
  return found
end

-- Pushes a circle at (x, y) out of every obstacle and back into the field.
function course.collide(c, x, y)
  local r = course.PLAYER_R
  for _ = 1, 3 do
    for _, s in ipairs(c.solids) do
      local dx, dy = x - s.x, y - s.y
      local min = r + s.r
      local d2 = dx * dx + dy * dy
      if d2 >= min * min then continue end
      local d = math.sqrt(d2)
      if d < 0.001 then dx, dy, d = 1, 0, 1 end
      x, y = s.x + dx / d * min, s.y + dy / d * min
    end
  end
  x = math.max(r + 4, math.min(course.W - r - 4, x))
  y = math.max(course.TOP + r + 24, math.min(course.H - r - 2, y))
  return x, y
end

return course
