game = { count = 0, x = 0, ms = 0, name = "mira", list = {} }  -- the debugger tests name these lines
for i = 1, 150 do game.list[i] = i * 2 end
game.self = game
local function add(a, b)
  local sum = a + b
  return sum
end
local function step(n)
  local doubled = add(n, n)
  game.count = game.count + 1
  return doubled
end
function UI_Loop(ms)
  local frame = game.count; game.ms = game.ms + ms
  local value = step(frame)
  if game.x == 10 then game.x = 11 end
  while spin do game.x = game.x + 1 end
  if boom then boom = false; local reason = "boom"; error("exploded: " .. reason) end
  if catch then catch = false; pcall(function() local inner = 1; error("caught one") end) end
  if say then say = false; io.write("said ", game.name, "\n") end
end
function UI_Key(name, char, kind)
  local clicked = name
  game.key = clicked
end
function render() end
