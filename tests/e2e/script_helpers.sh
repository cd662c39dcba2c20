#!/usr/bin/env bash
# The host's print, math.random, math.randomseed, debugstack_annotated and get_stack_entry, as a game
# sees them; the random sequence goes on across a reload.
source "$(dirname "$0")/lib.sh" "$1"

game_file stage.lua <<'LUA'
-- A reload keeps the sequence going: the first state ends by leaving the generator just before the
-- second value of seed 777 and noting that value in a file; the next state's first draw must be it.
-- (A tap on F12 may reload twice; only the first reloaded state checks.)
local note = io.open("next_draw.txt")
if note then
  local wanted = note:read("*a"); note:close()
  os.remove("next_draw.txt")
  print("sequence continues after reload: " .. tostring(("%.17g"):format(math.random()) == wanted))
  function UI_Loop() TriggerExit() end
  return
end

local failures = 0
local str = tostring
local function check(ok, what) if not ok then failures = failures + 1; print("FAILED: " .. what) end end
local function raises(pattern, f, ...)
  local ok, err = pcall(f, ...)
  check(not ok and str(err):find(pattern, 1, true), pattern .. " (got " .. str(err) .. ")")
end

-- print: one log line, tab-separated, through tostring
print("a", 1, nil)
print()
local real_tostring = tostring
tostring = function() return {} end
raises("'tostring' must return a string to 'print'", print, 1)
tostring = real_tostring

-- math.random on the lagged Fibonacci generator; reference values of seed 12345 were computed apart
math.randomseed(12345)
local expected = { 0.7505728511610746, 0.8779192421379678, 0.18871139426595662 }
for i = 1, 3 do check(math.random() == expected[i], "draw " .. i .. " after seed 12345") end
for _ = 4, 9689 do math.random() end
check(math.random() == 0.80441651195699, "first draw after the refill")
math.randomseed(12345)
local a, b = math.random(10), math.random(3, 7)
check(a == math.floor(expected[1] * 10) + 1 and b == math.floor(expected[2] * 5) + 3, "integer ranges")
for _ = 1, 50 do check(math.random(5, 5) == 5, "random(5, 5)") end
raises("bad argument #1 to 'random' (interval is empty)", function() local r = math.random(0) return r end)
raises("bad argument #2 to 'random' (interval is empty)", function() local r = math.random(3, 2) return r end)
raises("wrong number of arguments", function() local r = math.random(1, 2, 3) return r end)
raises("bad argument #1 to 'randomseed'", function() local r = math.randomseed(0) return r end)
raises("number expected", function() local r = math.random("x") return r end)

-- the annotated traceback and single entries
local Thing = setmetatable({}, { __index = { __name = "Thing" } })
function Thing:where() return debugstack_annotated(), get_stack_entry(1) end
local trace, entry = Thing:where()
check(trace:match("^stack traceback:\n\tdata/stage.lua:%d+: in function 'where' in frame %(Thing%)"),
      "annotated first entry: " .. trace)
check(entry:match("^data/stage.lua:%d+: in function 'where'$"), "get_stack_entry(1): " .. entry)
local function depth(n)  -- n levels of its own (no tail calls, which would fold levels)
  local trace = n == 1 and debugstack_annotated() or depth(n - 1)
  return trace
end
local function count_entries(t) local n = 0; for _ in t:gmatch("\n\t") do n = n + 1 end return n end
-- levels: depth frames, the main chunk, and the host's calls above it
local full = depth(10)
local base = count_entries(full) - 10
local short, long = depth(22 - base), depth(23 - base)
check(count_entries(short) == 22 and not short:find("\n\t...", 1, true), "22 levels shown in full")
check(count_entries(long) == 22 and long:find("\n\t...\n", 1, true), "23 levels cut after 11")

print(failures == 0 and "helpers ok" or ("helpers: " .. failures .. " failed"))
math.randomseed(777); math.random()
local second = ("%.17g"):format(math.random())
math.randomseed(777); math.random()
note = assert(io.open("next_draw.txt", "w")); note:write(second); note:close()
print("first state ready")

LUA
start_host --noreport
wait_log "first state ready"
focus_window
tap F12
wait_exit
expect_status 0
expect_line "helpers ok"
expect_order "a	1	nil" ""
expect_line "sequence continues after reload: true"
echo "script helpers: all passed"
