-- Mira Holloway Lantern Rally!: Mira carries her lantern through a dark course and lights the
-- numbered lanterns in order against the clock.
--
-- Command-line arguments (after the host's own --options):
--   demo      a fixed course whose lanterns 1 to 3 stand in a row right of the start
--   seed=N    every run uses course N

package.path = "data/?.lua;" .. package.path

local sprites = require("sprites")
local course = require("course")
local player = require("player")
local lanterns = require("lanterns")
local lights = require("lights")
local hud = require("hud")
local menus = require("menus")
local sound = require("sound")

-- Arguments: the program path first, then the arguments.
local demo, fixed_seed = false, nil
do
  local args = { ... }
  for i = 2, #args do
    local a = args[i]
    if a == "demo" then demo = true end
    local n = tonumber(a:match("^seed=(%d+)$") or "")
    if n and n > 0 then fixed_seed = n end
  end
  if demo and not fixed_seed then fixed_seed = 4242 end
end

-- What F12 keeps: the screen, the run and the best time.
local game = keep("game", { screen = "title", new_best = false, perfbar = false })
local run = keep("run", { seed = 1, demo = false, x = 0, y = 0, facing = 1, time = 0, next = 1, done = false })
local best = keep("best", {})

-- Stage objects (made again after every reload).
local c                -- the course of the run
local backdrop         -- the course behind the title
local BACKDROP_RUN = { next = math.huge }  -- every backdrop lantern shines
local t = 0            -- seconds since the stage loaded, for animation
local fade = { alpha = 1, dir = -1, after = nil }  -- transition fader: fades in from black at start
local finish_wait = 0  -- seconds left to enjoy the last lantern before the finish screen
local mouse_x, mouse_y = -1, -1
local ember_clock = 0
local dawn = 0         -- 0 at night; rises to 1 after the last lantern, lifting the darkness

sprites.load()
hud.make()
menus.make()

local function new_seed()
  return (os.time() * 7919 + math.floor(os.clock() * 1000000)) % 999983 + 1
end

-- Builds what the current screen draws from the kept state. It runs once per load of the stage: from
-- on_reload when a reload brought kept state back, else at the first frame (setup_pending).
local setup_pending = false
local function setup()
  setup_pending = false
  if game.screen == "title" then
    if not backdrop then
      backdrop = course.backdrop()
      course.build_list(backdrop)
    end
  else
    c = course.generate(run.seed, run.demo)
    course.build_list(c)
    lanterns.make_labels(c)
    backdrop = nil
  end
  lights.make_fireflies(40, course.TOP)
  Perfbar_Set(game.perfbar)
  menus.show(game.screen, { best = best.time, time = run.time, new_best = game.new_best })
  sound.music(game.screen == "title" or game.screen == "run")
end

-- Fades to black, runs f, fades back in.
local function transition(f)
  fade.dir, fade.after = 1, f
end

local function to_title()
  game.screen = "title"
  dawn = 0
  lanterns.reset()
  setup()
  print("title")
end

local function start_run()
  local seed = fixed_seed or new_seed()
  for k in pairs(run) do run[k] = nil end
  run.seed, run.demo, run.time, run.next, run.facing, run.done = seed, demo, 0, 1, 1, false
  game.screen, game.new_best = "run", false
  lanterns.reset()
  lights.clear_particles()
  dawn = 0
  setup()
  run.x, run.y = c.start_x, c.start_y
  menus.banner("\1Cffd36aff\1Light the lanterns in order!", 2.5)
  print("run started seed " .. seed)
end

local function pause()
  game.screen = "pause"
  sound.music(false)
  menus.show("pause", {})
  print("paused")
end

local function resume()
  game.screen = "run"
  sound.music(true)
  menus.show("run", {})
  print("resumed")
end

local function quit()
  print("quit")
  sound.music(false)
  TriggerExit()
end

local function show_finish()
  game.screen = "finish"
  dawn = 1
  menus.show("finish", { best = best.time, time = run.time, new_best = game.new_best })
end

-- The last lantern is lit: stop the clock, keep the best time, celebrate.
local function finish_run()
  run.done = true
  if not best.time or run.time < best.time then
    best.time = run.time
    game.new_best = true
  end
  sound.music(false)
  sound.play("finish")
  finish_wait = 1.6
  menus.banner("\1Cffd36aff\1" .. "Rally complete!", 1.6)
  print(string.format("run finished in %.1f s", run.time))
end

local function do_action(action)
  sound.play("click")
  if action == "start" then transition(start_run)
  elseif action == "resume" then resume()
  elseif action == "title" then transition(to_title)
  elseif action == "quit" then quit() end
end

-- The menu of the current screen, if it has one.
local function current_menu()
  if game.screen == "title" then return menus.title_menu end
  if game.screen == "pause" then return menus.pause_menu end
  return nil
end

-- Frame update -------------------------------------------------------------------------------------

local function update_run(dt)
  if run.done then
    dawn = math.min(1, dawn + dt / 2)
    finish_wait = finish_wait - dt
    if finish_wait <= 0 then show_finish() end
    return
  end
  run.time = run.time + dt
  local bar = Perfbar_Init(1, 0.5, 0)
  player.update(run, c, dt)
  bar:Destroy()
  local result, n = lanterns.update(run, c, dt, WasKeyPressed_Frame(" "))
  if result == "lit" then
    sound.play("light")
    local l = c.lanterns[n]
    local gx, gy = lanterns.glass(l)
    lights.burst(gx, gy, 50, 1, 0.7, 0.3)
    print(string.format("lantern %d lit at %.1f s", n, run.time))
    if n == #c.lanterns then
      finish_run()
    else
      menus.banner(string.format("Lantern %d lit!  Next: %d", n, n + 1), 1.4)
    end
  elseif result == "wrong" then
    sound.play("wrong")
    menus.banner(string.format("\1Cff8080ff\1Not yet: light lantern %d first", run.next), 1.4)
    print(string.format("wrong lantern %d (next is %d)", n, run.next))
  end
end

function UI_Loop(ms)
  if setup_pending then setup() end
  local dt = math.min(ms / 1000, 0.1)
  t = t + dt

  -- the transition fader
  if fade.dir ~= 0 then
    fade.alpha = fade.alpha + fade.dir * dt / 0.3
    if fade.alpha >= 1 then
      fade.alpha, fade.dir = 1, -1
      local after = fade.after
      fade.after = nil
      if after then after() end
    elseif fade.alpha <= 0 then
      fade.alpha, fade.dir = 0, 0
    end
    menus.fader:SetOpacity(fade.alpha)
    if fade.alpha > 0 then menus.fader:Show() else menus.fader:Hide() end
  end

  -- the mouse selects menu items by hovering (only when it moves, so keys can select too)
  local menu = current_menu()
  local mx, my = GetMouseX(), GetMouseY()
  if menu and (mx ~= mouse_x or my ~= mouse_y) and menu:hover(mx, my) then sound.play("click") end
  mouse_x, mouse_y = mx, my

  if game.screen == "run" and c then update_run(dt) end
  menus.update_banner(dt)

  local bar = Perfbar_Init(0.3, 1, 0.3)
  if game.screen ~= "pause" then
    lights.update(dt, course.TOP)
    ember_clock = ember_clock + dt
    if ember_clock > 0.25 and c and game.screen ~= "title" then
      ember_clock = 0
      local lit = run.next - 1
      if lit > 0 then
        local l = c.lanterns[math.random(1, lit)]
        local gx, gy = lanterns.glass(l)
        lights.ember(gx, gy - 6)
      end
    end
  end
  bar:Destroy()
end

-- Keys ---------------------------------------------------------------------------------------------

function UI_Key(name, char, kind)
  if setup_pending then setup() end
  if name == "f2" and kind == "press" then
    game.perfbar = not game.perfbar
    Perfbar_Set(game.perfbar)
    return
  end
  local pressed = kind == "press"  -- a double press also arrives as a press first
  if not (pressed or kind == "press_repeat") then return end
  if fade.dir == 1 then return end  -- in the middle of a transition
  local screen = game.screen
  local menu = current_menu()

  if menu then
    if name == "arrow_up" or name == "w" then menu:move(-1) sound.play("click") return end
    if name == "arrow_down" or name == "s" then menu:move(1) sound.play("click") return end
  end
  if not pressed then return end

  if screen == "title" then
    if name == "escape" then quit()
    elseif name == "enter" then do_action(menu:action())
    elseif name == "mouse_left" then
      local i = menu:at(GetMouseX(), GetMouseY())
      do_action(i and menu.items[i].action or "start")
    end
  elseif screen == "run" then
    if (name == "p" or name == "escape") and not run.done then pause() end
  elseif screen == "pause" then
    if name == "escape" then quit()
    elseif name == "p" then do_action("resume")
    elseif name == "enter" then do_action(menu:action())
    elseif name == "mouse_left" then
      local i = menu:at(GetMouseX(), GetMouseY())
      if i then do_action(menu.items[i].action) end
    end
  elseif screen == "finish" then
    if name == "enter" or name == "mouse_left" then do_action("title") end
  end
end

-- Drawing ------------------------------------------------------------------------------------------

-- The course, the lanterns and Mira in depth order, then the darkness, glows and particles.
local function draw_world(field, r, with_mira)
  Profile_Begin("course")  -- zones of the frame profile (--profile, F3 in development mode)
  course.draw(field)
  local things = {}
  for _, l in ipairs(field.lanterns) do things[#things + 1] = { y = l.y, lantern = l } end
  if with_mira then things[#things + 1] = { y = r.y, mira = true } end
  table.sort(things, function(a, b) return a.y < b.y end)
  for _, thing in ipairs(things) do
    if thing.mira then player.draw(r) else lanterns.draw(r, thing.lantern) end
  end
  if with_mira then
    -- trees whose canopy hides her
    for _, tree in ipairs(course.trees_in_front(field, r.x, r.y)) do
      sprites.draw(sprites.tree, tree.x, tree.y, 24, 44)
    end
  end
  Profile_End()

  -- light sources, then darkness
  Profile_Begin("lights")
  lights.clear()
  local flicker = 1 + 0.04 * math.sin(t * 13) + 0.03 * math.sin(t * 7.3)
  local lx, ly
  if with_mira then
    lx, ly = player.lantern_pos(r)
    lights.add(lx, ly, 185 * flicker, 1.15)
  end
  for _, l in ipairs(field.lanterns) do
    local gx, gy = lanterns.glass(l)
    if lanterns.is_lit(r, l.n) then
      local since = lanterns.since_lit(l.n)
      local flare = since and 140 * math.exp(-since * 2.5) or 0
      lights.add(gx, gy + 10, (150 + flare) * (2 - flicker), 1)
    else
      lights.add(gx, gy + 10, 38, 0.35)
    end
  end
  lights.draw_darkness(0.87 - 0.4 * dawn)
  Profile_End()

  Profile_Begin("glows")
  sprites.begin_glows()
  if with_mira then
    sprites.halo(lx, ly + 20, 360 * flicker, 1, 0.55, 0.2, 0.13)
    sprites.halo(lx, ly, 190 * flicker, 1, 0.68, 0.32, 0.38)
    sprites.halo(lx, ly, 26, 1, 0.92, 0.65, 0.9)
  end
  for _, l in ipairs(field.lanterns) do
    local gx, gy = lanterns.glass(l)
    if lanterns.is_lit(r, l.n) then
      sprites.halo(gx, gy + 20, 340 * (2 - flicker), 1, 0.55, 0.2, 0.12)
      sprites.halo(gx, gy, 230 * (2 - flicker), 1, 0.6, 0.25, 0.36)
      sprites.halo(gx, gy, 36, 1, 0.88, 0.55, 0.85)
    elseif l.n == r.next then
      local pulse = 0.5 + 0.5 * math.sin(t * 4)
      sprites.halo(gx, gy, 50 + 20 * pulse, 0.55, 0.75, 1, 0.2 + 0.25 * pulse)
    end
  end
  lights.draw_particles()
  sprites.end_glows()
  Profile_End()
  if with_mira then lanterns.draw_labels(r, field, t) end
end

function render()
  if setup_pending then setup() end
  if game.screen == "title" then
    if not backdrop then return end
    draw_world(backdrop, BACKDROP_RUN, false)
    -- a veil so the emblem and menu stand out
    sprites.rect(0, 0, 1024, 768, 0.01, 0.02, 0.06, 0.35)
    menus.draw_title(t)
    menus.title_menu:draw(t)
    return
  end
  if not c then return end
  draw_world(c, run, true)
  hud.draw(run, #c.lanterns, t)
  if game.screen == "finish" then menus.draw_panel(232, 196, 560, 340) end
  if game.screen == "pause" then menus.pause_menu:draw(t) end
end

-- Reloads ------------------------------------------------------------------------------------------

-- The music handle does not survive a reload: stop the music before the state goes.
local keep_snapshot = fuckshit
function fuckshit()
  sound.music(false)
  return keep_snapshot()
end

function on_reload()
  if game.screen == "finish" and not run.done then game.screen = "title" end
  setup()
  if game.screen == "title" then
    print("reloaded: title")
  else
    if c then run.x, run.y = course.collide(c, run.x, run.y) end
    if run.done then dawn, finish_wait = 1, 0.5 end
    print(string.format("reloaded: run continues at lantern %d, seed %d, %d lit", run.next, run.seed, run.next - 1))
  end
end

setup_pending = true
print("stage loaded" .. (demo and " (demo course)" or ""))
