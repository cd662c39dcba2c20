-- Screen texts and menus: retained texts (Text_Make) for the title, pause and finish screens, menus
-- that work with the keyboard and the mouse, run banners, and the faders for transitions and the
-- pause dim.

local sprites = require("sprites")

local menus = {}

local TEXT_LAYER = 20
local GOLD = "\1Cffd36aff\1"
local PALE = "\1Cb8c4e0ff\1"

-- Texts are placed in a 640 by 480 space over the 1024 by 768 window, centred on the point.
local function place(text, x, y)
  text:Move(x * 640 / 1024, y * 480 / 768)
end

local function make_text(s, x, y)
  local text = Text_Make(s)
  text:SetLayer(TEXT_LAYER)
  place(text, x, y)
  text:Hide()
  return text
end

-- Menus --------------------------------------------------------------------------------------------

local Menu = {}
Menu.__index = Menu

-- items: { {label = ..., action = ...}, ... } stacked downwards from window y0, centred at x = 512.
function menus.menu(items, y0, spacing)
  local m = setmetatable({ items = {}, selected = 1, shown = false }, Menu)
  local measure = TextFrame_Make("")  -- the default text size, as Text_Make uses
  for i, item in ipairs(items) do
    measure:SetText(item.label)
    local y = y0 + (i - 1) * spacing
    m.items[i] = { label = item.label, action = item.action, y = y,
                   w = measure:GetWidth(), h = measure:GetHeight(), text = make_text(item.label, 512, y) }
  end
  m:refresh()
  return m
end

function Menu:refresh()
  for i, item in ipairs(self.items) do
    item.text:SetText(i == self.selected and (GOLD .. "> " .. item.label .. " <") or (PALE .. item.label))
  end
end

function Menu:show()
  self.shown = true
  self.selected = 1
  self:refresh()
  for _, item in ipairs(self.items) do item.text:Show() end
end

function Menu:hide()
  self.shown = false
  for _, item in ipairs(self.items) do item.text:Hide() end
end

function Menu:move(delta)
  self.selected = (self.selected - 1 + delta) % #self.items + 1
  self:refresh()
end

-- The item under a window point, or nil.
function Menu:at(mx, my)
  for i, item in ipairs(self.items) do
    local half_w = math.max(item.w / 2 + 40, 110)
    if math.abs(mx - 512) <= half_w and math.abs(my - item.y) <= item.h / 2 + 6 then return i end
  end
  return nil
end

-- Follows the mouse: hovering an item selects it. True when the selection changed.
function Menu:hover(mx, my)
  local i = self:at(mx, my)
  if i and i ~= self.selected then
    self.selected = i
    self:refresh()
    return true
  end
  return false
end

function Menu:action() return self.items[self.selected].action end

-- The glowing bar behind the selected item (drawn from render, under the texts).
function Menu:draw(t)
  if not self.shown then return end
  local item = self.items[self.selected]
  local half_w = math.max(item.w / 2 + 40, 110)
  local pulse = 0.8 + 0.2 * math.sin(t * 5)
  SetNoTexture()
  gl.Begin("QUADS")
  gl.Color(1, 0.7, 0.3, 0) gl.Vertex(512 - half_w, item.y - item.h / 2 - 4)
  gl.Color(1, 0.7, 0.3, 0.28 * pulse) gl.Vertex(512, item.y - item.h / 2 - 4)
  gl.Color(1, 0.7, 0.3, 0.28 * pulse) gl.Vertex(512, item.y + item.h / 2 + 4)
  gl.Color(1, 0.7, 0.3, 0) gl.Vertex(512 - half_w, item.y + item.h / 2 + 4)
  gl.Color(1, 0.7, 0.3, 0.28 * pulse) gl.Vertex(512, item.y - item.h / 2 - 4)
  gl.Color(1, 0.7, 0.3, 0) gl.Vertex(512 + half_w, item.y - item.h / 2 - 4)
  gl.Color(1, 0.7, 0.3, 0) gl.Vertex(512 + half_w, item.y + item.h / 2 + 4)
  gl.Color(1, 0.7, 0.3, 0.28 * pulse) gl.Vertex(512, item.y + item.h / 2 + 4)
  gl.End()
end

-- Screens ------------------------------------------------------------------------------------------

local texts = {}

-- Makes every screen's texts and menus; actions are the names the stage acts on.
function menus.make()
  texts.title_name = make_text(GOLD .. "Mira Holloway" .. "\1Cffffffff\1" .. " Lantern Rally!", 512, 392)
  texts.title_prompt = make_text(PALE .. "Press Enter or click to start", 512, 440)
  texts.title_best = make_text("", 512, 700)
  menus.title_menu = menus.menu({ { label = "Start", action = "start" }, { label = "Quit", action = "quit" } },
                                540, 52)

  texts.pause_banner = make_text(GOLD .. "Paused", 512, 260)
  texts.pause_hint = make_text(PALE .. "P resumes, Escape quits", 512, 560)
  menus.pause_menu = menus.menu({ { label = "Resume", action = "resume" }, { label = "Title", action = "title" },
                                  { label = "Quit", action = "quit" } }, 340, 52)

  texts.finish_banner = make_text(GOLD .. "Every lantern is lit!", 512, 250)
  texts.finish_time = make_text("", 512, 330)
  texts.finish_best = make_text("", 512, 380)
  texts.finish_prompt = make_text(PALE .. "Press Enter or click for the title", 512, 480)

  texts.banner = make_text("", 512, 96)

  -- The pause dim sits over the scene and under the texts; the transition fader covers everything.
  menus.dim = Fader_Make()
  menus.dim:SetLayer(10)
  menus.dim:SetOpacity(0.6)
  menus.dim:Hide()
  menus.fader = Fader_Make()
  menus.fader:SetLayer(50)
  menus.fader:SetOpacity(1)
end

local function best_line(best)
  if best then return PALE .. "Best time  " .. GOLD .. string.format("%.1f s", best) end
  return PALE .. "No best time yet"
end

-- Shows the texts of one screen and hides the others.
function menus.show(screen, info)
  for _, text in pairs(texts) do text:Hide() end
  menus.title_menu:hide()
  menus.pause_menu:hide()
  menus.dim:Hide()
  if screen == "title" then
    texts.title_name:Show()
    texts.title_prompt:Show()
    texts.title_best:SetText(best_line(info.best))
    texts.title_best:Show()
    menus.title_menu:show()
  elseif screen == "pause" then
    menus.dim:Show()
    texts.pause_banner:Show()
    texts.pause_hint:Show()
    menus.pause_menu:show()
  elseif screen == "finish" then
    texts.finish_banner:Show()
    texts.finish_time:SetText("Your time  " .. GOLD .. string.format("%.1f s", info.time))
    texts.finish_time:Show()
    if info.new_best then
      texts.finish_best:SetText(GOLD .. "A new best time!")
    else
      texts.finish_best:SetText(best_line(info.best))
    end
    texts.finish_best:Show()
    texts.finish_prompt:Show()
  end
  ShowMouseCursor(screen ~= "run")
end

-- Run banners: a line in the middle of the screen for a moment.
local banner_left = 0

function menus.banner(s, seconds)
  texts.banner:SetText(s)
  texts.banner:Show()
  banner_left = seconds
end

function menus.update_banner(dt)
  if banner_left <= 0 then return end
  banner_left = banner_left - dt
  if banner_left <= 0 then texts.banner:Hide() end
end

-- A dark panel with a warm border, behind screen texts.
function menus.draw_panel(x, y, w, h)
  SetNoTexture()
  gl.Color(0.02, 0.03, 0.08, 0.78)
  gl.Begin("QUADS")
  gl.Vertex(x, y) gl.Vertex(x + w, y) gl.Vertex(x + w, y + h) gl.Vertex(x, y + h)
  gl.End()
  gl.Color(1, 0.75, 0.35, 0.6)
  gl.Begin("LINE_LOOP")
  gl.Vertex(x + 4.5, y + 4.5) gl.Vertex(x + w - 4.5, y + 4.5) gl.Vertex(x + w - 4.5, y + h - 4.5) gl.Vertex(x + 4.5, y + h - 4.5)
  gl.End()
end

-- The title screen's emblem (drawn from render).
function menus.draw_title(t)
  local bob = math.sin(t * 1.6) * 4
  sprites.begin_glows()
  sprites.halo(512, 225 + bob, 420, 1, 0.65, 0.3, 0.35 + 0.05 * math.sin(t * 3))
  sprites.end_glows()
  sprites.draw(sprites.title, 512, 225 + bob, 128, 64, 2)
  SetNoTexture()
end

return menus
