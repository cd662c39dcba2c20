-- Runs the `continue` cases and the JIT check on the interpreter that runs this file.
--   holloway-lua run_cases.lua CASES_FILE
local cases = dofile(assert(arg[1], "usage: run_cases.lua CASES_FILE"))

local failures = 0
local function fail(name, what)
  failures = failures + 1
  io.stderr:write("FAIL ", name, "\n", what, "\n")
end

local function show(lines) return table.concat(lines, "\n") end

for _, case in ipairs(cases) do
  local chunk, err = loadstring(case.code, "=case")
  if case.err then
    if chunk then
      fail(case.name, "compiled, but expected the error:\n  " .. case.err)
    elseif err ~= case.err then
      fail(case.name, "error:\n  " .. err .. "\nexpected:\n  " .. case.err)
    end
  elseif not chunk then
    fail(case.name, "did not compile: " .. err)
  else
    local printed = {}
    local env = setmetatable({
      print = function(...)
        local parts = {}
        for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
        printed[#printed + 1] = table.concat(parts, "\t")
      end,
    }, { __index = _G })
    setfenv(chunk, env)
    local ok, runerr = pcall(chunk)
    if not ok then
      fail(case.name, "raised: " .. tostring(runerr))
    elseif show(printed) ~= show(case.out) then
      fail(case.name, "printed:\n" .. show(printed) .. "\nexpected:\n" .. show(case.out))
    end
  end
end

-- A hot loop with continue gives the same result interpreted and compiled, and the JIT compiles it
-- (the statement produces only stock bytecode).
local function hot(n)
  local s = 0
  for i = 1, n do
    if i % 3 == 0 then continue end
    local j = 0
    while j < 4 do j = j + 1; if j == 2 then continue end; s = s + j end
    s = s + i % 7
  end
  return s
end
local n = 200000
local expected = 0
for i = 1, n do if i % 3 ~= 0 then expected = expected + 1 + 3 + 4 + i % 7 end end

if jit then
  local stopped = 0
  jit.attach(function(what) if what == "stop" then stopped = stopped + 1 end end, "trace")
  jit.off()
  local interpreted = hot(n)
  jit.on()
  jit.flush()
  local compiled = hot(n)
  jit.attach(function() end)
  if interpreted ~= expected or compiled ~= expected then
    fail("hot loop with jit.off and jit.on", ("interpreted %s, compiled %s, expected %s"):format(
      tostring(interpreted), tostring(compiled), tostring(expected)))
  end
  if stopped == 0 then fail("hot loop is compiled", "no trace was completed for the loop") end
elseif hot(n) ~= expected then
  fail("hot loop", "got " .. tostring(hot(n)) .. ", expected " .. expected)
end

if failures > 0 then
  io.stderr:write(failures, " of ", #cases + 1, " cases failed\n")
  os.exit(1)
end
print(("%d cases passed on %s"):format(#cases + 1, jit and jit.version or _VERSION))
