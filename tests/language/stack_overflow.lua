-- A runaway recursion under an error handler that does some work, more than once: every round must come
-- back as a "stack overflow" error, not end the process.
--   holloway-lua stack_overflow.lua [WRAP_LUA]
-- With the host's wrap.lua, the same through its generic_wrap (every call from the host into the game
-- goes through it; debugstack_annotated stands in for the host's annotated call stack).
local function runaway() return 1 + runaway() end
local function handler(err) return tostring(err) .. "\n" .. debug.traceback() end

local function check(name, call)
  for round = 1, 3 do
    local ok, err = call()
    assert(not ok, name .. ", round " .. round .. ": the recursion did not fail")
    assert(tostring(err):find("stack overflow", 1, true), name .. ", round " .. round .. ": " .. tostring(err))
  end
  print(name .. ": every round recovered")
end

check("xpcall", function() return xpcall(runaway, handler) end)
if arg[1] then
  debugstack_annotated = function() return debug.traceback() end
  dofile(arg[1])
  check("generic_wrap", function() return pcall(generic_wrap, runaway) end)
end
