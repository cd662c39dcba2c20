-- The same loop written with `continue` and with `if ... else`: prints the best time of each in
-- seconds, as "continue T" and "ifelse T". Both must compute the same sum.
local N = tonumber(arg and arg[1]) or 5000000
local ROUNDS = 5

local function with_continue(n)
  local s = 0
  for i = 1, n do
    if i % 3 == 0 then continue end
    if i % 5 == 0 then continue end
    s = s + i % 11
  end
  return s
end

local function with_ifelse(n)
  local s = 0
  for i = 1, n do
    if i % 3 == 0 then
    elseif i % 5 == 0 then
    else
      s = s + i % 11
    end
  end
  return s
end

local function best(f)
  local t, result = math.huge, nil
  for _ = 1, ROUNDS do
    local start = os.clock()
    result = f(N)
    t = math.min(t, os.clock() - start)
  end
  return t, result
end

local tc, rc = best(with_continue)
local ti, ri = best(with_ifelse)
assert(rc == ri, "the two loops disagree")
print(("continue %.6f"):format(tc))
print(("ifelse %.6f"):format(ti))
