-- Hot loops for measuring the hook check that LuaJIT's compiled code makes at each trace entry and
-- loop iteration: prints the best time of each kernel in seconds ("NAME T"). Run it on LuaJIT built
-- with and without the check and compare.
local N = tonumber(arg and arg[1]) or 20000000
local ROUNDS = 5

local kernels = {}

function kernels.sum(n)  -- the tightest loop: one add per iteration
  local s = 0
  for i = 1, n do s = s + i end
  return s
end

function kernels.array(n)  -- stores and loads of an array
  local t, s = {}, 0
  for i = 1, 1000 do t[i] = i end
  for i = 1, n do
    local j = i % 1000 + 1
    t[j] = t[j] + 1
    s = s + t[j]
  end
  return s
end

function kernels.global(n)  -- a while loop on a global, as in a script's frame function
  counter = 0
  while counter < n do counter = counter + 1 end
  return counter
end

function kernels.pairs(n)  -- a pairs loop, started over and over
  local t, s = {}, 0
  for i = 1, 100 do t["k" .. i] = i end
  for _ = 1, n / 100 do
    for _, v in pairs(t) do s = s + v end
  end
  return s
end

local names = { "sum", "array", "global", "pairs" }
for _, name in ipairs(names) do
  local best, result = math.huge, nil
  for _ = 1, ROUNDS do
    local start = os.clock()
    local r = kernels[name](N)
    best = math.min(best, os.clock() - start)
    assert(result == nil or r == result, name .. " gave two results")
    result = r
  end
  print(("%s %.6f"):format(name, best))
end
